// Motion_Move: moves of the caller in unit steps up to contact and out of contact, bouncing off
// what blocks it, random free places, snapping tests, wrapping and the distance to a point.
#include "Base/Base_Random.h"
#include "Base/Convert.h"
#include "Motion/Motion_Main.h"
#include "Room/Room_Main.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Sprite/Sprite_Query.h"

#include <algorithm>
#include <cmath>

namespace
{
// The single-precision pi of every angle conversion here.
constexpr float kPiF = 3.1415927f;

// With all set, every active instance blocks the move, otherwise only solid ones. A move passes
// the same flag to each of its tests, so they agree on what counts as an obstacle.
bool IsFree(CInstance* caller, float x, float y, bool all)
{
    return all ? Place_Empty(caller, x, y) : Place_Free(caller, x, y);
}

struct UnitStep
{
    // The sign of dy is already turned for a y axis that grows downwards, so callers add both
    // parts.
    float dx, dy;
};

// Degrees run counter-clockwise from the right: 90 gives dx close to 0 and dy = -1, one pixel up
// the screen.
UnitStep StepFor(float direction)
{
    const float a = direction * kPiF / 180.0f;
    return {float(std::cos(double(a))), float(-std::sin(double(a)))};
}

// Steps are one pixel long, so the rounded distance is also their number. Zero or a negative
// distance selects the limit of 1000 steps, while 0.3 rounds to no step at all.
int32_t StepCount(float maxDistance)
{
    return maxDistance <= 0.0f ? 1000 : Real_ToInt32Round(maxDistance);
}

// Without a current room the size is 0, so callers need no null test of their own.
int32_t RoomWidth()
{
    return Run_Room ? Run_Room->width : 0;
}

int32_t RoomHeight()
{
    return Run_Room ? Run_Room->height : 0;
}

// Either the sprite or the mask is enough. Only the success of the lookup matters here;
// Move_Random uses it to decide whether the bounding box can be relied on.
bool HasSpriteOrMask(const CInstance* i)
{
    SpriteCollisionInfo info;
    return Sprite_GetCollisionInfo(i->sprite_index, &info) || Sprite_GetCollisionInfo(i->mask_index, &info);
}

// A draw from [low, high); an empty range gives its low bound. Bounds of an instance far outside
// the room can lie further apart than 32 bits hold: the span is then the widest there is.
float DrawBetween(int32_t low, int32_t high)
{
    // Taken in 64 bits because the difference of two 32-bit bounds can overflow. Low 16 and high
    // 625 give a span of 609, so the draw lies in 16 to 624.
    const int64_t span = int64_t(high) - int64_t(low);
    if (span == 0) return float(low);
    const int32_t n = int32_t(std::clamp<int64_t>(span, INT32_MIN, INT32_MAX));
    return float(double(low) + double(Random_Int(n)));
}
} // namespace

// Walks pixel by pixel while the next place is free, so the caller ends on the last free place
// tried. A caller that is already blocked does not move.
void Move_Contact(CInstance* caller, float direction, float maxDistance, bool all)
{
    if (caller == nullptr || !IsFree(caller, caller->x, caller->y, all)) return;
    const UnitStep u = StepFor(direction);
    const int32_t steps = StepCount(maxDistance);
    for (int32_t k = 0; k < steps; ++k)
    {
        const float nx = caller->x + u.dx, ny = caller->y + u.dy;
        // The place is tested before the caller is put there, so a blocked step leaves it on the
        // free place it already had.
        if (!IsFree(caller, nx, ny, all)) break;
        caller->SetPosition(nx, ny);
    }
}

// The reverse of Move_Contact: steps while the caller is blocked, so one that starts free stays
// put and gets true. If the steps run out, it stays where the last one took it.
bool Move_Outside(CInstance* caller, float direction, float maxDistance, bool all)
{
    if (caller == nullptr) return true;
    const UnitStep u = StepFor(direction);
    const int32_t steps = StepCount(maxDistance);
    for (int32_t k = 0; k < steps && !IsFree(caller, caller->x, caller->y, all); ++k)
        caller->SetPosition(caller->x + u.dx, caller->y + u.dy);
    // The loop can end by its step count straight after a move, so the last place still needs a
    // test of its own.
    return IsFree(caller, caller->x, caller->y, all);
}

void Move_ContactOrOutside(CInstance* caller, float direction)
{
    if (caller == nullptr) return;
    // The distance -1 selects the 1000-step limit, and false keeps both moves on the same
    // solid-only rule as this test.
    if (Place_Free(caller, caller->x, caller->y))
        Move_Contact(caller, direction, -1.0f, false);
    else
        Move_Outside(caller, direction, -1.0f, false);
}

// A caller that overlaps something is first put back to its previous position. Then the simple
// mode flips speed components, while the advanced mode estimates the slope of the obstacle from
// probes around the heading.
void Move_Bounce(CInstance* caller, bool advanced, bool all)
{
    if (caller == nullptr) return;
    bool collided = false;
    if (!IsFree(caller, caller->x, caller->y, all))
    {
        caller->SetPosition(caller->xprevious, caller->yprevious);
        collided = true;
    }
    const float x = caller->x, y = caller->y;
    if (!advanced)
    {
        const float h = caller->hspeed, v = caller->vspeed;
        // All three probes finish before a speed changes, since each setter may alter what a later
        // probe would read.
        const bool freeH = IsFree(caller, x + h, y, all);
        const bool freeV = IsFree(caller, x, y + v, all);
        const bool freeD = IsFree(caller, x + h, y + v, all);
        if (!freeH) caller->SetHspeed(-caller->hspeed);
        if (!freeV) caller->SetVspeed(-caller->vspeed);
        // Both axes are free alone but not together, which means a corner is hit head-on: a speed
        // of (4, 3) becomes (-4, -3). Against a plain wall on the side only the first flip
        // applies, giving (-4, 3).
        if (freeH && freeV && !freeD)
        {
            caller->SetHspeed(-caller->hspeed);
            caller->SetVspeed(-caller->vspeed);
        }
        return;
    }
    // The direction on the 10-degree grid; probes fan out from it both ways until one is free.
    // (A NaN direction rounds to the lowest integer: the product is taken in double.)
    const float t = float(double(Real_ToInt32Round(caller->direction / 10.0f)) * 10.0);
    const float speed = caller->speed;
    // Probes one step's distance away in direction theta. A blocked probe also sets collided,
    // which later decides whether there is a bounce at all.
    auto probeFree = [&](float theta)
    {
        const float a = theta * kPiF / 180.0f;
        const float px = x + float(std::cos(double(a))) * speed, py = y - float(std::sin(double(a))) * speed;
        const bool free = IsFree(caller, px, py, all);
        if (!free) collided = true;
        return free;
    };
    // These defaults hold when no probe on a side is free. They cancel out in the final sum, so a
    // fully enclosed caller turns straight back to t + 180.
    float a = t - 350.0f, b = t + 350.0f;
    for (int32_t k = 1; k <= 35; ++k)
        if (probeFree(t - 10.0f * k))
        {
            a = t - 10.0f * k;
            break;
        }
    for (int32_t k = 1; k <= 35; ++k)
        if (probeFree(t + 10.0f * k))
        {
            b = t + 10.0f * k;
            break;
        }
    // Nothing was overlapped and the first probe on each side was free, so the direction stays as
    // it was, without being rounded to the grid.
    if (!collided) return;
    // The free directions a and b border the obstacle, and the heading is mirrored on it. Falling
    // at 300 onto a flat floor, the first free probes are 180 and 360, so the result is 180 + 360
    // + 180 - 300 = 420, which is 60 degrees.
    caller->SetDirection(a + b + 180.0f - t);
}

// Draws places until one is free of solid instances; when all tries fail the caller stays where it
// is.
void Move_Random(CInstance* caller, float hsnap, float vsnap, int32_t tries)
{
    if (caller == nullptr) return;
    int32_t xlo = 0, xhi = RoomWidth(), ylo = 0, yhi = RoomHeight();
    if (HasSpriteOrMask(caller))
    {
        // Keep the whole box inside the room.
        caller->RefreshBoundingBox();
        const float x = caller->x, y = caller->y;
        // The bounds are for the origin, not the box. With x = 100, a box from 84 to 115 and a
        // room 640 wide, xlo is 16 and xhi is 625.
        xlo = Real_ToInt32Round(x - float(caller->bbox_left));
        xhi = Real_ToInt32Round(float(RoomWidth()) + x - float(caller->bbox_right));
        ylo = Real_ToInt32Round(y - float(caller->bbox_top));
        yhi = Real_ToInt32Round(float(RoomHeight()) + y - float(caller->bbox_bottom));
    }
    for (int32_t attempt = 0; attempt < tries; ++attempt)
    {
        float nx = DrawBetween(xlo, xhi);
        float ny = DrawBetween(ylo, yhi);
        // Snapping rounds down to a multiple (70 with a snap of 32 gives 64) and comes before the
        // free test, so the place tested is the place taken.
        if (hsnap > 0.0f) nx = std::floor(nx / hsnap) * hsnap;
        if (vsnap > 0.0f) ny = std::floor(ny / vsnap) * vsnap;
        if (Place_Free(caller, nx, ny))
        {
            caller->SetPosition(nx, ny);
            return;
        }
    }
}

bool Place_Snapped(const CInstance* caller, float hsnap, float vsnap)
{
    if (caller == nullptr) return false;
    // Measured against the nearest multiple, so a small error on either side passes: with a snap
    // of 32, 63.9995 counts as 64. A snap of zero or less leaves the axis unchecked.
    if (hsnap > 0.0f && std::fabs(caller->x - std::nearbyint(caller->x / hsnap) * hsnap) >= 0.001f)
        return false;
    if (vsnap > 0.0f && std::fabs(caller->y - std::nearbyint(caller->y / vsnap) * vsnap) >= 0.001f)
        return false;
    return true;
}

void Move_Wrap(CInstance* caller, bool horizontal, bool vertical, float margin)
{
    if (caller == nullptr) return;
    float x = caller->x, y = caller->y;
    const float w = float(RoomWidth()), h = float(RoomHeight());
    if (horizontal)
    {
        // The shift is the room size plus both margins, which lands the caller inside the opposite
        // margin. With a width of 640 and a margin of 16, -20 becomes 652, still below 656, so the
        // next test does not send it back.
        if (x < -margin) x = x + w + 2.0f * margin;
        if (x > w + margin) x = x - w - 2.0f * margin;
    }
    if (vertical)
    {
        if (y < -margin) y = y + h + 2.0f * margin;
        if (y > h + margin) y = y - h - 2.0f * margin;
    }
    caller->SetPosition(x, y);
}

// Measures to the caller's bounding box, not its origin. An axis on which the point lies within
// the box adds nothing, so a point inside gives 0, and one 3 right of and 4 below the box gives 5.
double Distance_ToPoint(CInstance* caller, float px, float py)
{
    if (caller == nullptr) return 0.0;
    caller->RefreshBoundingBox();
    double dx = 0.0, dy = 0.0;
    if (px > caller->bbox_right)
        dx = double(px) - caller->bbox_right;
    else if (px < caller->bbox_left)
        dx = double(px) - caller->bbox_left;
    if (py > caller->bbox_bottom)
        dy = double(py) - caller->bbox_bottom;
    else if (py < caller->bbox_top)
        dy = double(py) - caller->bbox_top;
    return std::sqrt(dx * dx + dy * dy);
}
