// The room-drawing scene over the live room (Run_Room): its views, its active instance list
// walked from the end (deepest first), its depth-sorted tiles culled against the view, its
// background and foreground layers tiled over the view, and the default draw (the sprite) of an
// instance without a draw event.
#include "Background/Background_Main.h"
#include "Base/Convert.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Particle/Particle_Main.h"
#include "Room/Room_Draw.h"
#include "Room/Room_Main.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Sprite/Sprite_Main.h"

#include <cmath>

namespace
{
constexpr int kDrawEvent = 8;

bool Drawable(const CInstance* i)
{
    return !i->marked && !i->deactivated && i->visible;
}

// The first drawable instance at or before i (towards the front), reached through the list's
// members with the work bits only.
CInstance* DeepestFrom(CInstance* i, float* depth, uint16_t bits)
{
    i = i ? Instance_AtOrBeforeWith(i, bits) : nullptr;
    while (i && !Drawable(i))
        i = Instance_BeforeWith(i, bits);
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
        // Most games have few of the draw events: a walk for one no object has performs nothing.
        if (!Object_AnyFindsEvent(kDrawEvent, number)) return performed;
        // The walk goes from the deepest towards the front over the drawn instances whose object
        // has this event (all drawn ones for a number without a bit of its own). Each next one is
        // looked for from the place the walk would go next, taken before the event runs, so that
        // what the event adds between the two is passed over as the walk over the list does.
        InstanceList& list = Instance_ActiveList();
        const uint16_t own = InstanceWork_DrawEvent(number);
        const uint16_t bits = own ? own : uint16_t(WORK_DRAWN);
        list.SyncWork();
        for (CInstance* i = list.LastWith(bits); i;)
        {
            CInstance* prev = i->activePrev;
            if (Drawable(i) && i->object && i->object->HasEvent(kDrawEvent, number))
            {
                if (performed++ == 0 && beforeFirst) beforeFirst();
                PerformEvent(i, i, i->object_index, kDrawEvent, number);
                list.SyncWork(); // the event may have changed objects' events or parents
            }
            i = prev ? Instance_AtOrBeforeWith(prev, bits) : nullptr;
        }
        return performed;
    }

    void* FirstInstance(float* depth) override
    {
        // With neither tiles nor particle systems to merge with (the merge takes those it has at
        // its start), an instance that draws nothing, having no sprite index and no draw event,
        // changes nothing where it stands: the walk passes over those too.
        bool others = ParticleSystem_MaxDepth() > -1e8f;
        for (int t = 0; t < Run_Room->tile_count && !others; ++t)
            others = Run_Room->tiles[t].visible;
        m_walk = others ? WORK_DRAWN : WORK_DRAWS;
        // Whether an instance draws follows its object's events and parents, which may have
        // changed since the bits were made (no draw event walk before this one need have run).
        Instance_ActiveList().SyncWork();
        return DeepestFrom(Instance_ActiveList().last, depth, m_walk);
    }
    void* NextInstance(void* instance, float* depth) override
    {
        Instance_ActiveList().SyncWork(); // the draw event just performed may have changed them
        return DeepestFrom(static_cast<CInstance*>(instance)->activePrev, depth, m_walk);
    }
    void DrawInstance(void* instance) override
    {
        CInstance* i = static_cast<CInstance*>(instance);
        if (i->object && i->object->HasEvent(kDrawEvent, 0))
        {
            PerformEvent(i, i, i->object_index, kDrawEvent, 0);
            return;
        }
        CSprite* sprite = Sprite_Exists(i->sprite_index) ? Sprite_Data(i->sprite_index) : nullptr;
        if (!sprite) return;
        InstanceBeingDrawn = i;
        if (i->image_xscale == 1.0f && i->image_yscale == 1.0f && i->image_angle == 0.0f &&
            (i->image_blend & 0xFFFFFF) == 0xFFFFFF && i->image_alpha == 1.0f)
            sprite->SpriteDrawSimple(Real_TruncToInt32OrMin(std::floor(i->image_index)), i->x, i->y);
        else
            sprite->SpriteDraw(Real_TruncToInt32OrMin(std::floor(i->image_index)), i->x, i->y, i->image_xscale,
                               i->image_yscale, i->image_angle, i->image_blend, i->image_alpha);
        InstanceBeingDrawn = nullptr;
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
    void DrawTile(int tile, int left, int top, int right, int bottom) override
    {
        const RoomTile& t = Run_Room->tiles[tile];
        CBackground* b = Background_Exists(t.background) ? Background_Data(t.background) : nullptr;
        if (!b) return;
        // Its area, either way round for negative scales, must meet the view (edges inclusive).
        const float x2 = t.x + float(t.width) * t.xscale, y2 = t.y + float(t.height) * t.yscale;
        if (std::fmax(t.x, x2) < float(left) || std::fmin(t.x, x2) > float(right) ||
            std::fmax(t.y, y2) < float(top) || std::fmin(t.y, y2) > float(bottom))
            return;
        b->DrawPart(float(t.left), float(t.top), float(t.width), float(t.height), t.x, t.y, t.xscale, t.yscale,
                    uint32_t(t.blend), t.alpha);
    }
    void DrawBackgrounds(bool foreground, int left, int top, int right, int bottom) override
    {
        for (const RoomBackground& layer : Run_Room->backgrounds)
        {
            if (!layer.visible || layer.foreground != foreground) continue;
            CBackground* b = Background_Exists(layer.index) ? Background_Data(layer.index) : nullptr;
            if (!b) continue;
            b->DrawTiled(layer.x, layer.y, layer.xscale, layer.yscale, layer.htiled, layer.vtiled, float(left),
                         float(top), float(right - left), float(bottom - top), uint32_t(layer.blend), layer.alpha);
        }
    }

  private:
    uint16_t m_walk = WORK_DRAWN; // the work bits the depth merge walks by
};

LiveRoomScene s_live;
} // namespace

IRoomDrawScene* Room_LiveDrawScene()
{
    if (!Run_Room) return nullptr;
    Run_Room->SortTiles();
    return &s_live;
}
