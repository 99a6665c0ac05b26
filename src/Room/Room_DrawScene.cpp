// The room-drawing scene over the live room (Run_Room): its views, its active instance list
// walked from the end (deepest first) and its depth-sorted tiles. Sprite, background and tile
// images are drawn by the sprite and background areas once they exist; until then an instance
// without a draw event, a tile and a background layer draw nothing.
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Room/Room_Draw.h"
#include "Room/Room_Main.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"

namespace
{
constexpr int kDrawEvent = 8;

bool Drawable(const CInstance* i)
{
    return !i->marked && !i->deactivated && i->visible;
}

CInstance* DeepestFrom(CInstance* i, float* depth)
{
    while (i && !Drawable(i))
        i = i->activePrev;
    if (i) *depth = i->depth;
    return i;
}

class LiveRoomScene final : public IRoomDrawScene
{
  public:
    int32_t Width() const override { return Run_Room->width; }
    int32_t Height() const override { return Run_Room->height; }
    bool ShowColour() const override { return Run_Room->show_colour; }
    uint32_t Colour() const override { return uint32_t(Run_Room->colour); }
    bool ViewsEnabled() const override { return Run_Room->views_enabled; }
    bool ClearDisplayBuffer() const override { return Run_Room->clear_display_buffer; }
    bool ClearViewBackground() const override { return Run_Room->clear_view_background; }
    RoomDrawView* View(int index) override
    {
        return (index >= 0 && index < 8) ? &Run_Room->views[index] : nullptr;
    }

    bool FollowPosition(int32_t object, float* x, float* y) override
    {
        CInstance* target = nullptr;
        if (object > 99999)
        {
            CInstance* i = Instance_FindById(object);
            if (i && !i->marked && !i->deactivated) target = i;
        }
        else if (CObject* o = Object_GetByIndex(object))
        {
            for (InstanceNode* n = o->instancesWithDescendants.head; n; n = n->next)
                if (n->instance && !n->instance->marked && !n->instance->deactivated)
                {
                    target = n->instance;
                    break;
                }
        }
        if (!target) return false;
        target->RefreshBoundingBox();
        *x = target->x;
        *y = target->y;
        return true;
    }

    int PerformDrawEvent(int number, void (*beforeFirst)()) override
    {
        int performed = 0;
        for (CInstance* i = Instance_ActiveList().last; i;)
        {
            CInstance* prev = i->activePrev; // an event may move the instance in the list
            if (Drawable(i) && i->object && i->object->HasEvent(kDrawEvent, number))
            {
                if (performed++ == 0 && beforeFirst) beforeFirst();
                PerformEvent(i, i, i->object_index, kDrawEvent, number);
            }
            i = prev;
        }
        return performed;
    }

    void* FirstInstance(float* depth) override { return DeepestFrom(Instance_ActiveList().last, depth); }
    void* NextInstance(void* instance, float* depth) override
    {
        return DeepestFrom(static_cast<CInstance*>(instance)->activePrev, depth);
    }
    void DrawInstance(void* instance) override
    {
        CInstance* i = static_cast<CInstance*>(instance);
        if (i->object && i->object->HasEvent(kDrawEvent, 0))
            PerformEvent(i, i, i->object_index, kDrawEvent, 0);
    }

    int NextTile(int previous, float* depth) override
    {
        for (int t = previous + 1; t < Run_Room->tile_count; ++t)
            if (Run_Room->tiles[t].visible)
            {
                *depth = Run_Room->tiles[t].depth;
                return t;
            }
        return -1;
    }
    void DrawTile(int, int, int, int, int) override {}
    void DrawBackgrounds(bool, int, int, int, int) override {}
};

LiveRoomScene s_live;
} // namespace

IRoomDrawScene* Room_LiveDrawScene()
{
    if (!Run_Room) return nullptr;
    Run_Room->SortTiles();
    return &s_live;
}
