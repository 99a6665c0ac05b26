// Game_Objects: the level's smaller objects: objHurt (a low box whose floor height jitters; the
// level places none), objBackDraw (the two scrolling backdrop layers), objCheck (the checkpoint,
// bobbing and cycling its hue, slowing down once taken) and objFinish (the goal).
// Depends on: Game_Common, the blend mode and random range direct entries.
#include "Base/Base_Math.h"
#include "Game/Game_Common.h"
#include "Game/Game_Events.h"
#include "Graphics/Graphics_DrawState.h"

#include <cmath>

using namespace Quenbo;

namespace
{
UnitResult s_hurtCreate, s_hurtStep, s_backDraw, s_checkCreate, s_checkStep, s_finishCreate, s_finishStep;

// The hue cycle of the checkpoint and the goal.
void CycleHue(CInstance* self, CInstance* other, Value& r)
{
    AddTo(Slot(self, S_curHue), Get(self, S_multiplier) * 5);
    Call(self, other, r, F_make_color_hsv, {std::fmod(Get(self, S_curHue), 255), 200, 255});
    PutValue(Slot(self, S_col), r);
}

void CopyStart(CInstance* self)
{
    Set(self, S_cx, BuiltinGet(self, V_xstart));
    Set(self, S_cy, BuiltinGet(self, V_ystart));
}
} // namespace

// The backdrop: background2 tiled twice, moving against the view at a third and a fifth of its
// speed. The title and end screens draw it the same way.
void Game_DrawBackdrop(CInstance* self, CInstance* other, Value& r)
{
    GR_SetBlendMode(0);
    Call(self, other, r, F_draw_background_tiled_ext,
         {BACKGROUND_BACKDROP, View(self, V_view_xview) / -3, View(self, V_view_yview) / -3, 5, 5, WHITE, 0.5});
    Call(self, other, r, F_draw_background_tiled_ext,
         {BACKGROUND_BACKDROP, View(self, V_view_xview) / -5, View(self, V_view_yview) / -5, 10, 10, WHITE, 0.5});
}

void vns_Object_objHurt_Create_0(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Inherited(self, other, s_hurtCreate.value);
    Set(self, S_col, 65535);
    Set(self, S_height, 0.2);
}

void vns_Object_objHurt_Step_0(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Inherited(self, other, s_hurtStep.value);
    Set(self, S_base, Math_RandomRange(0, 0.2));
}

void vns_Object_objBackDraw_Draw_0(CInstance* self, CInstance* other)
{
    Game_DrawBackdrop(self, other, s_backDraw.value);
}

void vns_Object_objCheck_Create_0(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Set(self, S_activated, 0);
    Set(self, S_curHue, 0);
    Inherited(self, other, s_checkCreate.value);
    Set(self, S_baseHeight, 0.05);
    Set(self, S_sineAmplitude, 0.01);
    Set(self, S_sine, 1);
    Set(self, S_sineSpeed, 0.25);
    CopyStart(self);
    Set(self, S_checkStrokes, 0);
}

void vns_Object_objCheck_Step_0(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Value& r = s_checkStep.value;
    Inherited(self, other, r);
    CycleHue(self, other, r);
    // Once taken the checkpoint sinks and its colour cycle slows to a tenth.
    if (Truth(Get(self, S_activated))) AddTo(Slot(self, S_multiplier), (0.1 - Get(self, S_multiplier)) / 40);
}

void vns_Object_objFinish_Create_0(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Set(self, S_activated, 0);
    Set(self, S_curHue, 0);
    Inherited(self, other, s_finishCreate.value);
    CopyStart(self);
    Set(self, S_checkStrokes, 0);
}

void vns_Object_objFinish_Step_0(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Value& r = s_finishStep.value;
    Inherited(self, other, r);
    CycleHue(self, other, r);
}
