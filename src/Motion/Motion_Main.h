// Motion: the runner's spatial questions about instances and the moves built on them. Which
// instance covers a point or meets a shape, whether the caller would meet something elsewhere,
// counts and nearest instances, moves up to and out of contact, bouncing, the straight-line and
// potential-field planners, and activation by object and by region.
// Every operation works on the current room's lists and runs on the main thread. A walk reads the
// next list entry before it handles the current one, so event code run from a walk may mark,
// create or change instances; list membership changes only at the next list update.
// Depends on: Run_Instance (shape tests, lists), Object_Main (instance lists), Run_Main (the room,
// the run commands), Path_Class (the planners' paths).
#pragma once
#include <cstdint>

class CInstance;
class CPath;

// Target selectors: -3 every active instance, 0 .. 99999 an object and its descendants, 100000 and
// above one instance by id; anything else names nothing.
constexpr int32_t TARGET_ALL = -3;
constexpr int32_t TARGET_NOONE = -4;
constexpr int32_t INSTANCE_ID_BASE = 100000;

// --- Queries (Motion_Query.cpp) ---------------------------------------------------------------
// Each answers the first instance of the target that passes the test, or null. With notMe set the
// caller is skipped, and a target equal to the caller's own id finds nothing.
CInstance* Collision_Point(CInstance* caller, float x, float y, int32_t target, bool precise, bool notMe);
CInstance* Collision_Rectangle(CInstance* caller, float x1, float y1, float x2, float y2, int32_t target,
                               bool precise, bool notMe);
CInstance* Collision_Ellipse(CInstance* caller, float x1, float y1, float x2, float y2, int32_t target,
                             bool precise, bool notMe);
CInstance* Collision_Line(CInstance* caller, float x1, float y1, float x2, float y2, int32_t target,
                          bool precise, bool notMe);
// The point test, always precise.
CInstance* Instance_Position(float x, float y, int32_t target);
// The caller placed at (floor(x), floor(y)) against every instance of the target; put back after.
CInstance* Instance_Place(CInstance* caller, float x, float y, int32_t target);
// The caller placed at exactly (x, y) against the whole active list (Place_Free: solid instances
// only). True when nothing meets it.
bool Place_Empty(CInstance* caller, float x, float y);
bool Place_Free(CInstance* caller, float x, float y);
int32_t Instance_Number(int32_t target);
CInstance* Instance_Nearest(float x, float y, int32_t target);
CInstance* Instance_Furthest(float x, float y, int32_t target);
void Position_Destroy(float x, float y);
void Position_Change(float x, float y, int32_t objectIndex, bool performEvents);
// The gap between two bounding boxes; 1,000,000 when a is missing, is b, or is destroyed or
// deactivated.
float Instance_BoxDistance(CInstance* a, CInstance* b);
// The smallest box distance from the target's instances to the caller (1,000,000 when none).
float Instance_DistanceToObject(CInstance* caller, CInstance* other, int32_t target);
// The n-th live instance of a target, or null (instance_find).
CInstance* Instance_Find(int32_t target, int32_t n);
// instance_exists for every selector except -1 and -2.
bool Instance_Exists(int32_t target);

// --- Moves (Motion_Move.cpp) ------------------------------------------------------------------
void Move_Contact(CInstance* caller, float direction, float maxDistance, bool all);
bool Move_Outside(CInstance* caller, float direction, float maxDistance, bool all);
// move_contact(dir): contact when the place is free by the solid rule, else out of contact.
void Move_ContactOrOutside(CInstance* caller, float direction);
void Move_Bounce(CInstance* caller, bool advanced, bool all);
// Tries at most `tries` random places (the move action gives up one sooner than the built-in).
void Move_Random(CInstance* caller, float hsnap, float vsnap, int32_t tries = 100);
bool Place_Snapped(const CInstance* caller, float hsnap, float vsnap);
void Move_Wrap(CInstance* caller, bool horizontal, bool vertical, float margin);
double Distance_ToPoint(CInstance* caller, float px, float py);

// --- Motion planning (Motion_Planning.cpp) ----------------------------------------------------
struct PotentialSettings
{
    float maxRotation;
    float rotationStep;
    float ahead;
    bool onSpot;
};
extern PotentialSettings MP_Settings;

bool MP_IsFree(CInstance* caller, float x, float y, int32_t target, bool all);
float MP_PointDirection(float x1, float y1, float x2, float y2);
bool MP_LinearStep(CInstance* caller, float gx, float gy, float step, int32_t target, bool all);
bool MP_LinearPath(CInstance* caller, CPath* path, float gx, float gy, float step, int32_t target, bool all);
void MP_PotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot);
bool MP_PotentialTry(float direction, CInstance* caller, float step, int32_t target, bool all);
bool MP_PotentialStep(CInstance* caller, float gx, float gy, float step, int32_t target, bool all);
bool MP_PotentialPath(CInstance* caller, CPath* path, float gx, float gy, float step, float factor,
                      int32_t target, bool all);

// --- Activation (Motion_Activation.cpp) -------------------------------------------------------
// Only flags and PendingActivationChanges change here; the lists follow at the next list update.
void Instance_Deactivate(CInstance* instance);
void Instance_Activate(CInstance* instance);
void Instance_DeactivateAll(CInstance* caller, bool notMe);
void Instance_DeactivateObject(CInstance* caller, CInstance* other, int32_t target);
void Instance_DeactivateRegion(CInstance* caller, float left, float top, float width, float height,
                               bool inside, bool notMe);
void Instance_ActivateAll();
void Instance_ActivateObject(CInstance* caller, CInstance* other, int32_t target);
void Instance_ActivateRegion(float left, float top, float width, float height, bool inside);
