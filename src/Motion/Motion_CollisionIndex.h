// Motion_CollisionIndex: the collision index. Equal square cells over the whole plane, hashed into
// buckets (an instance far outside the room costs what any other does), hold every instance of the
// current active list and of the objects' lists by its bounding box, so that a query gathers the
// instances whose boxes may meet its region instead of testing them all. The walks that answer in
// the lists' own order are in Motion_Target.h.
//
// Instances report changes through CInstance::MarkBoxDirty and TouchIndex; CollisionIndex_Sync
// places each reported instance again, bringing its box up to date then, as a query that tested it
// would have. Two kinds are held loose, outside the cells, and gathered by every query that their
// box may meet: boxes over more than kCollisionIndexMaxCells cells, and instances showing a
// skeleton sprite, whose box follows the pose (they are gathered always).
//
// The cell size follows the boxes held: a power of two between the mean box extent and twice it,
// changed (and every instance placed again) only when the mean moved by a factor of four.
// Depends on: Run_Instance (boxes, lists), the sprite table (skeleton sprites). Main thread only.
#pragma once
#include <cstdint>

class CInstance;

constexpr int32_t kCollisionIndexMaxCells = 64;

// A region of room pixels, edges inclusive (left <= right, top <= bottom).
struct IndexRegion
{
    int32_t left, top, right, bottom;
};

// The region of pixels a shape over the given bounds can reach, a pixel wider on each side than
// the rules of the shape tests need; false when a bound is not finite or lies beyond the 32-bit
// pixel range (the query then walks its list).
bool IndexRegion_FromBounds(double minX, double minY, double maxX, double maxY, IndexRegion* out);
// The region of an instance's box (brought up to date first, its edges put in order); false when
// the instance shows a skeleton sprite, whose box follows the pose (the query walks its list).
bool IndexRegion_OfInstance(CInstance* instance, IndexRegion* out);

// The instance is going away: it leaves the index at once.
void CollisionIndex_Forget(CInstance* instance);
// The current active list was replaced (a room change): membership is looked at again for all.
void CollisionIndex_ActiveListChanged();
// Places every reported instance again. Every query calls it first, before it moves a probe.
void CollisionIndex_Sync();
// The instances whose placed boxes may meet the region, and the loose instances that may, each
// once and in no order. The array is the index's own (the caller may reorder it): valid until the
// next gather or sync.
int32_t CollisionIndex_Gather(const IndexRegion& region, CInstance*** out);

// For tests: the instances held, the cell size in pixels, and whether the instance is held loose.
int32_t CollisionIndex_MemberCount();
int32_t CollisionIndex_CellSize();
bool CollisionIndex_IsLoose(const CInstance* instance);
