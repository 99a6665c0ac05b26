// Motion_Planning: the straight-line and potential-field planners, one step at a time or as a
// whole path recorded by trying the steps and putting the caller back.
#include "Motion/Motion_Main.h"
#include "Path/Path_Class.h"
#include "Run/Run_Instance.h"

#include <cmath>

// Kept for the whole run; nothing resets them at a room change or a restart.
PotentialSettings MP_Settings = {30.0f, 10.0f, 3.0f, true};

namespace
{
constexpr float kPiF = 3.1415927f;
// Every recorded point gets this same speed value.
constexpr float kPathPointSpeed = 100.0f;

// Into [0, 360); fmod first so a huge angle costs nothing, and NaN stays NaN.
float Normalise(float d)
{
    // Infinity is returned unchanged as well, since fmod would turn it into NaN.
    if (!std::isfinite(d)) return d;
    d = std::fmod(d, 360.0f);
    if (d < 0.0f) d += 360.0f;
    // Adding 360 to a tiny negative value such as -0.000001 rounds to exactly 360 in single
    // precision, which must become 0 to stay in range.
    if (d >= 360.0f) d -= 360.0f;
    return d;
}

float Distance(float x1, float y1, float x2, float y2)
{
    const float dx = x1 - x2, dy = y1 - y2;
    const float sum = dx * dx + dy * dy;
    return float(std::sqrt(double(sum)));
}

// The caller's place and heading, put back when a path has been recorded.
struct SavedPlace
{
    // Not owned. No destructor puts the caller back, so each way out of a planner after the save
    // has to call Restore itself.
    CInstance* caller;
    float x, y, direction;
    explicit SavedPlace(CInstance* c) : caller(c), x(c->x), y(c->y), direction(c->direction) {}
    void Restore() const
    {
        caller->SetPosition(x, y);
        caller->SetDirection(direction);
    }
};

// Discards the earlier points and leaves the path open. The planners check their arguments first,
// so a refused call keeps the old path, but a failed search does not.
void StartRecording(CPath* path)
{
    path->ClearPoints();
    path->SetKind(0);
    path->SetClosed(false);
}

void MoveTo(CInstance* caller, float x, float y)
{
    // The heading is worked out before the move; from the new place both differences would be 0
    // and so would the direction.
    caller->SetDirection(MP_PointDirection(caller->x, caller->y, x, y));
    caller->SetPosition(x, y);
}
} // namespace

// The all flag matters only for TARGET_ALL. For other targets the caller is tested at floored
// coordinates, so 10.7 is tested as 10.
bool MP_IsFree(CInstance* caller, float x, float y, int32_t target, bool all)
{
    if (target == TARGET_ALL) return all ? Place_Empty(caller, x, y) : Place_Free(caller, x, y);
    return Instance_Place(caller, x, y, target) == nullptr;
}

float MP_PointDirection(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1, dy = y2 - y1;
    // Vertical directions are answered exactly, without rounding from atan2, and two equal points
    // give 0.
    if (dx == 0.0f) return dy > 0.0f ? 270.0f : dy < 0.0f ? 90.0f : 0.0f;
    const float d = float(std::atan2(double(dy), double(dx)) * 180.0 / double(kPiF));
    // atan2 counts clockwise here because y grows downwards, so the angle is turned round:
    // down-right gives 45 and becomes 315, up-right gives -45 and becomes 45.
    return d <= 0.0f ? -d : 360.0f - d;
}

// The result says that the goal was within one step, not that the caller moved. A blocked step
// leaves place and heading untouched.
bool MP_LinearStep(CInstance* caller, float gx, float gy, float step, int32_t target, bool all)
{
    if (caller == nullptr) return false;
    const float x = caller->x, y = caller->y;
    if (x == gx && y == gy) return true;
    const float dist = Distance(x, y, gx, gy);
    float px = gx, py = gy;
    const bool within = step >= dist;
    if (!within)
    {
        // The offset is scaled to the step length: from (0, 0) to (30, 40) the distance is 50, so
        // a step of 5 leads to (3, 4).
        px = x + (gx - x) * step / dist;
        py = y + (gy - y) * step / dist;
    }
    // Within one step of a blocked goal the answer is still true, without a move.
    if (MP_IsFree(caller, px, py, target, all)) MoveTo(caller, px, py);
    return within;
}

bool MP_LinearPath(CInstance* caller, CPath* path, float gx, float gy, float step, int32_t target, bool all)
{
    // A negative step would walk away from the goal, and the loop below has no length limit to
    // stop it.
    if (caller == nullptr || path == nullptr || step <= 0.0f) return false;
    const SavedPlace saved(caller);
    StartRecording(path);
    for (;;)
    {
        const float x = caller->x, y = caller->y;
        path->AddPoint(x, y, kPathPointSpeed);
        // The goal becomes the last point whenever it is within one step, even if the caller could
        // not be placed there.
        if (MP_LinearStep(caller, gx, gy, step, target, all))
        {
            path->AddPoint(gx, gy, kPathPointSpeed);
            saved.Restore();
            return true;
        }
        // No movement means the step was blocked or too small to change the position. The next one
        // would start from the same place and fail alike, so the search ends; the path keeps the
        // points so far.
        if (caller->x == x && caller->y == y) break;
    }
    saved.Restore();
    return false;
}

void MP_PotentialSettings(float maxRotation, float rotationStep, float ahead, bool onSpot)
{
    // NaN settings count as below the bound too.
    MP_Settings.maxRotation = maxRotation >= 1.0f ? maxRotation : 1.0f;
    // The lower bound also keeps the search in MP_PotentialStep going, which adds this value to
    // its angle each round and would never end with 0.
    MP_Settings.rotationStep = rotationStep >= 1.0f ? rotationStep : 1.0f;
    MP_Settings.ahead = ahead >= 1.0f ? ahead : 1.0f;
    MP_Settings.onSpot = onSpot;
}

// Moves the caller one step in the direction if the turn is small enough and the way is clear;
// otherwise it changes nothing. The caller must not be null.
bool MP_PotentialTry(float direction, CInstance* caller, float step, int32_t target, bool all)
{
    // Both angles are normalised because the search passes values such as d0 - m that can be
    // negative. The shorter way round counts: 350 against 10 differs by 340, which becomes 20.
    float diff = std::fabs(Normalise(direction) - Normalise(caller->direction));
    if (diff > 180.0f) diff = 360.0f - diff;
    // Written so that a NaN turn is refused rather than taken.
    if (!(diff <= MP_Settings.maxRotation)) return false;
    const float a = direction * kPiF / 180.0f;
    const float c = float(std::cos(double(a))), s = float(std::sin(double(a)));
    const float x = caller->x, y = caller->y;
    // Looks further ahead than the step itself: with ahead 3 and a step of 4 the place 12 pixels
    // away must be free, and then the one 4 pixels away. Places in between are not tested.
    if (!MP_IsFree(caller, x + c * MP_Settings.ahead * step, y - s * MP_Settings.ahead * step, target, all))
        return false;
    const float px = x + c * step, py = y - s * step;
    if (!MP_IsFree(caller, px, py, target, all)) return false;
    caller->SetDirection(direction);
    caller->SetPosition(px, py);
    return true;
}

// True means the goal was within one step, even if it was blocked. False covers both a step taken
// and a caller that found no way.
bool MP_PotentialStep(CInstance* caller, float gx, float gy, float step, int32_t target, bool all)
{
    if (caller == nullptr) return false;
    const float x = caller->x, y = caller->y;
    if (x == gx && y == gy) return true;
    if (step >= Distance(x, y, gx, gy))
    {
        if (MP_IsFree(caller, gx, gy, target, all)) MoveTo(caller, gx, gy);
        return true;
    }
    const float d0 = MP_PointDirection(x, y, gx, gy);
    // Fans out from the direct heading d0 in growing turns, trying d0 - m before d0 + m, so the
    // free heading closest to the goal wins. With a rotation step of 10 the last pair is 170
    // degrees off.
    for (float m = 0.0f; m < 180.0f; m += MP_Settings.rotationStep)
    {
        if (MP_PotentialTry(d0 - m, caller, step, target, all)) return false;
        if (MP_PotentialTry(d0 + m, caller, step, target, all)) return false;
    }
    // Headings beyond maxRotation are refused, so turning in place brings others into reach on
    // later calls. With a limit of 30, a caller facing 0 whose only way out is 90 turns to 30,
    // then 60, and moves on the third call.
    if (MP_Settings.onSpot) caller->SetDirection(caller->direction + MP_Settings.maxRotation);
    return false;
}

bool MP_PotentialPath(CInstance* caller, CPath* path, float gx, float gy, float step, float factor,
                      int32_t target, bool all)
{
    // A factor below 1 would set a limit shorter than the straight line to the goal.
    if (caller == nullptr || path == nullptr || factor < 1.0f || step <= 0.0f) return false;
    const SavedPlace saved(caller);
    StartRecording(path);
    path->AddPoint(caller->x, caller->y, kPathPointSpeed);
    // Bounds detours: a goal 200 pixels away with factor 4 allows 800 pixels of path before the
    // search gives up.
    const float limit = Distance(caller->x, caller->y, gx, gy) * factor;
    float previous = path->GetLength();
    int32_t stalls = 0;
    while (!MP_PotentialStep(caller, gx, gy, step, target, all))
    {
        path->AddPoint(caller->x, caller->y, kPathPointSpeed);
        const float length = path->GetLength();
        if (length > limit)
        {
            saved.Restore();
            return false;
        }
        // An unchanged length means the caller only turned or did nothing. Turning may still open
        // a way, so 100 such calls in a row are allowed and the next one ends the search.
        if (length == previous)
        {
            if (++stalls > 100)
            {
                saved.Restore();
                return false;
            }
        }
        else
        {
            // Any progress starts the count afresh, so only unbroken stalls add up.
            stalls = 0;
        }
        previous = length;
    }
    path->AddPoint(gx, gy, kPathPointSpeed);
    saved.Restore();
    return true;
}
