// The collision queries and the collision stage as walks over whole lists: every instance of the
// target tested in list order, the first that passes answered. The tests hold the runner's
// answers, event order and counts against these on random scenes.
#pragma once
#include "Motion/Motion_Target.h"
#include "Object/Object_Event.h"
#include "Run/Run_Instance.h"

#include <cmath>

namespace CollisionModel
{
// Answers collision questions by plain walks, with no shortcut that could change which instance
// comes first. The shape queries share Shape, which adds the rule for leaving out the caller;
// Place and Clear move the caller to the tested spot through a Probe, whose destructor puts it
// back on every return. PositionWalk and HandleCollision act on what they find, so they must allow
// for instances that change during the walk.
struct Probe
{
    CInstance* caller;
    float x, y;
    // The old position is stored by the initialisers, before the body moves the caller.
    Probe(CInstance* c, float px, float py) : caller(c), x(c->x), y(c->y) { c->SetPosition(px, py); }
    ~Probe() { caller->SetPosition(x, y); }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
};

template <class Test> CInstance* Shape(CInstance* caller, int32_t target, bool notMe, Test&& test)
{
    // When the target is the caller's own id, the caller is the only candidate and notMe rules it
    // out, so no walk is needed. A null caller excludes nothing.
    if (notMe && caller && target == caller->id) return nullptr;
    return Target_Walk(target, [&](CInstance* i) { return !(notMe && i == caller) && test(i); });
}

inline CInstance* Point(CInstance* caller, float x, float y, int32_t target, bool precise, bool notMe)
{
    return Shape(caller, target, notMe, [&](CInstance* i) { return i->ContainsPoint(x, y, precise); });
}
inline CInstance* Rectangle(CInstance* caller, float x1, float y1, float x2, float y2, int32_t target,
                            bool precise, bool notMe)
{
    return Shape(caller, target, notMe,
                 [&](CInstance* i) { return i->CollidesRectangle(x1, y1, x2, y2, precise); });
}
inline CInstance* Ellipse(CInstance* caller, float x1, float y1, float x2, float y2, int32_t target,
                          bool precise, bool notMe)
{
    return Shape(caller, target, notMe,
                 [&](CInstance* i) { return i->CollidesEllipse(x1, y1, x2, y2, precise); });
}
inline CInstance* Line(CInstance* caller, float x1, float y1, float x2, float y2, int32_t target,
                       bool precise, bool notMe)
{
    return Shape(caller, target, notMe,
                 [&](CInstance* i) { return i->CollidesLine(x1, y1, x2, y2, precise); });
}
inline CInstance* Position(float x, float y, int32_t target)
{
    return Target_Walk(target, [&](CInstance* i) { return i->ContainsPoint(x, y, true); });
}
inline CInstance* Place(CInstance* caller, float x, float y, int32_t target)
{
    if (caller == nullptr) return nullptr;
    // Coordinates are rounded down, so 10.7 is tested at 10 and -0.5 at -1. Clear below uses its
    // coordinates unrounded. The probe lives until the walk has its answer.
    Probe probe(caller, std::floor(x), std::floor(y));
    return Target_Walk(target, [&](CInstance* i) { return Collision_Instance(caller, i, true); });
}
inline bool Clear(CInstance* caller, float x, float y, bool solidOnly)
{
    if (caller == nullptr) return true;
    Probe probe(caller, x, y);
    for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
    {
        if (solidOnly && !i->solid) continue;
        if (Collision_Instance(caller, i, true)) return false;
    }
    return true;
}
// Position_Destroy and Position_Change: `act` on each instance of the active list that `takes`
// admits and that covers the point, the next one read first.
template <class Takes, class Act> void PositionWalk(float x, float y, Takes&& takes, Act&& act)
{
    for (CInstance* i = Instance_ActiveFirst(); i;)
    {
        // act may take i out of the active list, after which i->activeNext could no longer be
        // relied on.
        CInstance* next = i->activeNext;
        if (takes(i) && i->ContainsPoint(x, y, true)) act(i);
        i = next;
    }
}

inline bool Takes(const CInstance* i, int64_t stage)
{
    // A stamp equal to the stage passes and a later one does not: at stage 7, stamp 7 is taken and
    // stamp 8 is left out.
    return !i->marked && !i->deactivated && i->creationStamp <= stage;
}

// The collision stage: every instance of the pair's first object against every instance of the
// second, both in their own lists' order.
inline void HandleCollision()
{
    for (int32_t p = 0; p < CollisionPairCount; ++p)
    {
        CObject* a = Object_GetByIndex(CollisionPairs[p].first);
        CObject* b = Object_GetByIndex(CollisionPairs[p].second);
        // Skipped pairs draw no stage number, as Stage_Next is called only after this check.
        if (a == nullptr || b == nullptr || a->instances.head == nullptr) continue;
        int64_t stage = Stage_Next();
        for (InstanceNode* nq = a->instances.head; nq; nq = nq->next)
        {
            CInstance* q = nq->instance;
            if (!Takes(q, stage)) continue;
            for (InstanceNode* nr = b->instances.head; nr; nr = nr->next)
            {
                CInstance* r = nr->instance;
                // q is checked again for each r because the events of an earlier pair may have
                // marked or deactivated it.
                if (!Takes(r, stage) || !Takes(q, stage)) continue;
                if (!Collision_Instance(q, r, true)) continue;
                // Read once before the events, so a handler that changes solid does not alter how
                // this pair is finished.
                bool solid = q->solid || r->solid;
                if (solid)
                {
                    q->SetPosition(q->xprevious, q->yprevious);
                    r->SetPosition(r->xprevious, r->yprevious);
                    q->path_position = q->path_positionprevious;
                    r->path_position = r->path_positionprevious;
                }
                PerformInstanceEvent(q, r, EVENT_COLLISION, r->object_index);
                // q->object_index is read after q's own event has run, so if that event changed
                // it, r's event gets the new index.
                PerformInstanceEvent(r, q, EVENT_COLLISION, q->object_index);
                if (solid)
                {
                    q->AdvancePath();
                    r->AdvancePath();
                    // Example without a path, r at rest: q moved from 10 to 14 with hspeed 4 and
                    // hit r, so it was put back to 10 before the events. If its handler sets
                    // hspeed to -4, it goes on to 6. If hspeed stays 4, it reaches 14, overlaps
                    // again and returns to 10. This second return leaves path_position as
                    // AdvancePath set it.
                    q->SetPosition(q->x + q->hspeed, q->y + q->vspeed);
                    r->SetPosition(r->x + r->hspeed, r->y + r->vspeed);
                    if (Collision_Instance(q, r, true))
                    {
                        q->SetPosition(q->xprevious, q->yprevious);
                        r->SetPosition(r->xprevious, r->yprevious);
                    }
                }
            }
        }
    }
}
} // namespace CollisionModel
