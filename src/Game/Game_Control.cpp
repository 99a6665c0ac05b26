// Game_Control: objControl, the level's controller. It owns the level's global state (strokes,
// the stroke allowance, the game state, the white fade), the camera that eases after the ball,
// the projection values every box needs, the soft shadows of lifted boxes drawn into a surface,
// the background hue, the strokes counter, the volume keys, the frame-skip rule and the periodic
// deactivation of what lies outside the view.
// Depends on: Game_Common, the instance creation, surface target, blend mode, alpha, font and
// keyboard direct entries, and the with statement.
#include "Base/Base_Math.h"
#include "Code/Code_With.h"
#include "Font/Font_Direct.h"
#include "Game/Game_Common.h"
#include "Game/Game_Events.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Surface.h"
#include "IO/IO_Main.h"
#include "Run/Run_Main.h"

#include <cstdint>

using namespace Quenbo;

namespace
{
// Runs the level through events that feed one another. The begin step sets the draw switch and
// blackens the shadow surface; the step event then lowers the white fade, publishes the view
// centre and walks the boxes, painting shadows and projecting raised floors; the end step moves
// the view. Drawing subtracts the shadows, then lays tint, counter and fade on top. These statics
// are scratch results, one per event, and the next call given the same one overwrites it, so a
// result must be stored before that.
UnitResult s_create, s_alarm0, s_beginStep, s_step, s_endStep, s_gameEnd, s_drawBegin, s_drawGui;

constexpr int kKeypadMinus = 109;
constexpr int kKeypadPlus = 107;

void SetTarget(GlobalSlot surface)
{
    // Drawing goes to this surface until Surface_ResetTarget, so every caller pairs the two before
    // it returns.
    Surface_SetTarget(0, ToId(GetGlobal(surface)));
}

bool SurfaceExists(CInstance* self, CInstance* other, Value& r, GlobalSlot surface)
{
    return Truth(Call(self, other, r, F_surface_exists, {GetGlobal(surface)}));
}

// A new view-sized surface into the global.
void CreateViewSurface(CInstance* self, CInstance* other, Value& r, GlobalSlot surface)
{
    // The size is the view's at this moment. The old id in the global is overwritten, not freed,
    // which is why the begin step comes here only after the existence test has failed.
    Call(self, other, r, F_surface_create, {View(self, V_view_wview), View(self, V_view_hview)});
    PutValue(Global(surface), r);
}

// The box surface is kept transparent white.
void ClearBoxSurface(CInstance* self, CInstance* other, Value& r)
{
    SetTarget(G_boxSurface);
    Call(self, other, r, F_draw_clear_alpha, {WHITE, 0});
    Surface_ResetTarget();
}

// The shadow of one lifted box into the shadow surface, then its bottom layer lifted.
void DrawShadowAndLift(CInstance* box, CInstance* other, Value& r)
{
    SetTarget(G_shadowSurface);
    // Kind 6 is a triangle fan, so the four vertices below must follow one another round the
    // outline.
    Call(box, other, r, F_draw_primitive_begin, {6});
    const double base = Get(box, S_base);
    // The median clamps the mix to 0 .. 1. A base of 2.5 gives 0.5, a mid grey; from 5 up the
    // colour is black. As the surface is later subtracted, white darkens most, so a shadow fades
    // out as its box rises.
    const double amount = Call(box, other, r, F_median, {0, base / 5, 1});
    const double c = Call(box, other, r, F_merge_colour, {WHITE, 0, amount});
    // The margin added on each side: an fH2 of 0.5 widens the shadow by 4 pixels all round.
    const double e = Get(box, S_fH2) * 8;
    const double x = BuiltinGet(box, V_x), y = BuiltinGet(box, V_y);
    // The view's corner, copied into the box earlier in the same step. Subtracting it turns room
    // positions into positions on the view-sized surface.
    const double vxx = Get(box, S_vxx), vyy = Get(box, S_vyy);
    if (Ne(BuiltinGet(box, V_object_index), OBJ_PLAYER))
    {
        // Scales count in units of 32 pixels, so an xs of 2 makes a shadow 64 pixels wide before
        // the margin.
        const double w = Get(box, S_xs) * 32, h = Get(box, S_ys) * 32;
        Call(box, other, r, F_draw_vertex_colour, {x - e - vxx, y - e - vyy, c, 1});
        Call(box, other, r, F_draw_vertex_colour, {w + x + e - vxx, y - e - vyy, c, 1});
        Call(box, other, r, F_draw_vertex_colour, {w + x + e - vxx, h + y + e - vyy, c, 1});
        Call(box, other, r, F_draw_vertex_colour, {x - e - vxx, h + y + e - vyy, c, 1});
    }
    else
    {
        // The ball's shadow: a square turned with its spin.
        for (double a : {45.0, 135.0, 225.0, 315.0})
        {
            Value sum = Value_MakeUndefined();
            Value_AddReal(sum, Slot(box, S_angle), a);
            // The angle and the four offsets are in degrees, while the sine and cosine take
            // radians.
            const double rad = Math_DegToRad(Num(sum));
            Value_Release(sum);
            const double vx = x + 4 + Math_Cos(rad) * (e + 4) - vxx;
            const double s = Call(box, other, r, F_sin, {rad});
            // The sine is subtracted because y grows downwards while angles turn anticlockwise.
            Call(box, other, r, F_draw_vertex_colour, {vx, y - s * (e + 4) - vyy, c, 1});
        }
    }
    Call(box, other, r, F_draw_primitive_end);
    Surface_ResetTarget();

    // The lift pushes each corner away from the view centre in proportion to its distance. With a
    // corner at 100, the centre at 200 and f at 0.1, the corner lands at 100 - 100 * 0.1 = 90.
    const double vX = Get(box, S_vX), vY = Get(box, S_vY), f = Get(box, S_fH2);
    for (int32_t k = 0; k < 4; ++k)
    {
        // The corner array is two-dimensional, one row per corner with x in column 0 and y in
        // column 1; an element that is absent counts as 0.
        const Value* px = Array_ElementForRead(Slot(box, S_corner), k * ARRAY_ROW_STRIDE);
        const Value* py = Array_ElementForRead(Slot(box, S_corner), k * ARRAY_ROW_STRIDE + 1);
        const double cx = px ? Num(*px) : 0.0, cy = py ? Num(*py) : 0.0;
        // Slot arithmetic: k = 0 .. 3 reaches S_c00 plus 0, 2, 4 and 6, and S_c01 likewise. The x
        // and y slots of the four corners must therefore stay interleaved and consecutive in the
        // slot numbering.
        Set(box, InstanceSlot(S_c00 + 2 * k), cx - (vX - cx) * f);
        Set(box, InstanceSlot(S_c01 + 2 * k), cy - (vY - cy) * f);
    }
}
} // namespace

void vns_Object_objControl_Create_0(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Value& r = s_create.value;
    SetGlobal(G_textFade, 1);
    SetGlobal(G_checkStrokes, 10);
    SetGlobal(G_strokes, 10);
    SetGlobal(G_gameState, 0);
    Run_CreateInstance(OBJ_BACK_DRAW, 0.0f, 0.0f);
    // The fade starts at 2 and drops 0.025 a step, so it stays at 1 or above for about 40 steps
    // and needs about 80 to vanish.
    SetGlobal(G_roomFade, 2);
    CreateViewSurface(self, other, r, G_shadowSurface);
    CreateViewSurface(self, other, r, G_boxSurface);
    ClearBoxSurface(self, other, r);
    Set(self, S_draw, 0);
    Set(self, S_current_frame, 0);
    SetGlobal(G_hueOffset, 0);
    Set(self, S_vol, 1);
    // The camera target starts at the present view position, so the easing has nothing to catch up
    // until a target is taken from the ball.
    Set(self, S_view_xInt, View(self, V_view_xview));
    Set(self, S_view_yInt, View(self, V_view_yview));
    // Sec leaves the alarm count in r, which the next call stores in alarm 0. The first cull thus
    // comes a second in, the later ones at a tenth.
    Sec(self, other, r, 1);
    BuiltinSetValue(self, V_alarm, r, 0);
}

// Every 0.1 seconds: only what lies within 100 pixels of the view stays active, besides the ball
// and the backdrop.
void vns_Object_objControl_Alarm_0(CInstance* self, CInstance* other)
{
    Value& r = s_alarm0.value;
    // The argument 1 spares the caller. Without it the controller would switch itself off with the
    // rest.
    Call(self, other, r, F_instance_deactivate_all, {1});
    // The region takes a corner and a size, hence 200 more on the size for 100 on either side: a
    // view at 400 that is 640 wide keeps 300 .. 1140.
    Call(self, other, r, F_instance_activate_region,
         {View(self, V_view_xview) - 100, View(self, V_view_yview) - 100, View(self, V_view_wview) + 200,
          View(self, V_view_hview) + 200, 1});
    // The ball may be outside the region, for instance while the camera is still catching up, yet
    // the end step reads it every time.
    Call(self, other, r, F_instance_activate_object, {OBJ_PLAYER});
    Call(self, other, r, F_instance_activate_object, {OBJ_BACK_DRAW});
    // An alarm fires once, so it has to be set again here for the cull to repeat.
    Sec(self, other, r, 0.1);
    BuiltinSetValue(self, V_alarm, r, 0);
}

// Frame skip below 50 frames per second, and the surfaces made anew when lost.
void vns_Object_objControl_Step_1(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Value& r = s_beginStep.value;
    Set(self, S_draw, 0);
    // A draw of 1 means that frames are being skipped, not that this one is drawn.
    if (Lt(BuiltinGet(self, V_fps_real), 50)) Set(self, S_draw, 1);
    if (Eq(Get(self, S_draw), 1))
    {
        AddTo(Slot(self, S_current_frame), 1);
        const double frame = Get(self, S_current_frame);
        // The range test comes first because converting a double that does not fit an int64_t is
        // undefined. The lowest bit then alternates: frame 7 draws, frame 8 does not.
        const int64_t c = (frame >= -9.2e18 && frame <= 9.2e18) ? int64_t(frame) : 0;
        Call(self, other, r, F_draw_enable_drawevent, {double(c & 1)});
    }
    else
    {
        Call(self, other, r, F_draw_enable_drawevent, {1});
    }
    if (!SurfaceExists(self, other, r, G_boxSurface))
    {
        CreateViewSurface(self, other, r, G_boxSurface);
        ClearBoxSurface(self, other, r);
    }
    // No clear is tied to the creation, because the shadow surface is blackened below in every
    // step anyway.
    if (!SurfaceExists(self, other, r, G_shadowSurface)) CreateViewSurface(self, other, r, G_shadowSurface);
    SetTarget(G_shadowSurface);
    // Black subtracts nothing, so places without a shadow stay unchanged. This must come before
    // the step event paints the boxes' shadows.
    Call(self, other, r, F_draw_clear, {0});
    Surface_ResetTarget();
}

void vns_Object_objControl_Step_0(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Value& r = s_step.value;
    // A held key moves the volume by 0.05 each step, so 20 steps cross the whole range; the max
    // and min keep it within 0 .. 1.
    if (Keyboard_Check(kKeypadMinus))
    {
        Call(self, other, r, F_max, {0, Get(self, S_vol) - 0.05});
        PutValue(Slot(self, S_vol), r);
        Call(self, other, r, F_audio_master_gain, {Get(self, S_vol)});
    }
    if (Keyboard_Check(kKeypadPlus))
    {
        Call(self, other, r, F_min, {1, Get(self, S_vol) + 0.05});
        PutValue(Slot(self, S_vol), r);
        Call(self, other, r, F_audio_master_gain, {Get(self, S_vol)});
    }
    // Once the goal is reached the ball's step raises the same global, so the lowering has to stop
    // or the two would work against each other.
    if (!Truth(GetGlobal(G_gameState)))
    {
        Call(self, other, r, F_max, {GetGlobal(G_roomFade) - 0.025, 0});
        PutValue(Global(G_roomFade), r);
    }
    AddTo(Global(G_hueOffset), 2);
    // Set before the loop, because each box copies the centre and is projected from it straight
    // away.
    SetGlobal(G_viewCenterX, View(self, V_view_xview) + View(self, V_view_wview) * 0.5);
    SetGlobal(G_viewCenterY, View(self, V_view_yview) + View(self, V_view_hview) * 0.5);

    WithState with;
    CInstance* box = self;
    CInstance* withOther = other;
    if (With_Begin(&with, &box, &withOther, OBJ_BOX) > 0)
    {
        do
        {
            // In a do-while loop, continue jumps to the condition, so With_Next still moves on to
            // the next box.
            if (!HasSlots(box)) continue;
            PutValue(Slot(box, S_vX), Global(G_viewCenterX));
            PutValue(Slot(box, S_vY), Global(G_viewCenterY));
            Set(box, S_vxx, View(box, V_view_xview));
            Set(box, S_vyy, View(box, V_view_yview));
            // A box resting on the floor, with a base of 0, casts no shadow and its bottom corners
            // are not moved here.
            if (Ne(Get(box, S_base), 0)) DrawShadowAndLift(box, withOther, r);
        } while (With_Next(&with, &box));
    }
    // Outside the if, so the with state is closed even when no box was found.
    With_End(&with, &box, &withOther);
}

// The camera: a twentieth of the way to the ball each step; it keeps its target while the ball
// is dead.
void vns_Object_objControl_Step_2(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Value& r = s_endStep.value;
    if (!Truth(OtherGet(OBJ_PLAYER, S_dead)))
    {
        // The view corner that would centre the ball: a ball at 1000 in a view 640 wide gives 680.
        Set(self, S_view_xInt, OtherBuiltinGet(OBJ_PLAYER, V_x) - View(self, V_view_wview) * 0.5);
        Set(self, S_view_yInt, OtherBuiltinGet(OBJ_PLAYER, V_y) - View(self, V_view_hview) * 0.5);
    }
    // With the view at 600 and the target at 680 it moves by 80 / 20 to 604, the next step by 3.8,
    // so it slows as it closes in.
    const double vx = View(self, V_view_xview);
    BuiltinSet(self, V_view_xview, vx + (Get(self, S_view_xInt) - vx) / 20, 0);
    const double vy = View(self, V_view_yview);
    BuiltinSet(self, V_view_yview, vy + (Get(self, S_view_yInt) - vy) / 20, 0);
    // While frames are being skipped this wipe is left out and the box surface keeps its content.
    if (!Truth(Get(self, S_draw)))
    {
        Call(self, other, r, F_draw_enable_alphablend, {0});
        SetTarget(G_boxSurface);
        Call(self, other, r, F_draw_clear_alpha, {WHITE, 0});
        Call(self, other, r, F_draw_set_colour, {0});
        Surface_ResetTarget();
        Call(self, other, r, F_draw_set_colour, {WHITE});
        Call(self, other, r, F_draw_enable_alphablend, {1});
    }
}

// The shadow surface is left to the runner's shutdown.
void vns_Object_objControl_Other_3(CInstance* self, CInstance* other)
{
    Value& r = s_gameEnd.value;
    if (SurfaceExists(self, other, r, G_boxSurface)) Call(self, other, r, F_surface_free, {GetGlobal(G_boxSurface)});
}

// The shadows, subtracted four times one pixel apart, darken what is drawn after them.
void vns_Object_objControl_Draw_72(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Value& r = s_drawBegin.value;
    const double hue = GetGlobal(G_hueOffset);
    // Both colours are kept in the instance because the GUI event uses them for its gradient; the
    // second is 30 hue units ahead.
    Call(self, other, r, F_make_colour_hsv, {hue, 150, 100});
    PutValue(Slot(self, S_c1), r);
    Call(self, other, r, F_make_colour_hsv, {hue + 30, 150, 100});
    PutValue(Slot(self, S_c2), r);
    const double vx = View(self, V_view_xview), vy = View(self, V_view_yview);
    Call(self, other, r, F_draw_set_colour, {0});
    GR_SetBlendMode(3);
    const double surface = GetGlobal(G_shadowSurface);
    // Where all four copies overlap the scene is darkened four times, at the rim fewer times,
    // which gives the shadow its soft edge.
    Call(self, other, r, F_draw_surface, {surface, vx - 1, vy});
    Call(self, other, r, F_draw_surface, {surface, vx + 1, vy});
    Call(self, other, r, F_draw_surface, {surface, vx, vy - 1});
    Call(self, other, r, F_draw_surface, {surface, vx, vy + 1});
    Call(self, other, r, F_draw_set_colour, {WHITE});
    GR_SetBlendMode(0);
}

void vns_Object_objControl_Draw_64(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Value& r = s_drawGui.value;
    const double w = Call(self, other, r, F_display_get_gui_width);
    const double h = Call(self, other, r, F_display_get_gui_height);
    const double c1 = Get(self, S_c1), c2 = Get(self, S_c2);
    // Added over the finished scene, so the gradient tints it rather than covering it: the first
    // colour along the top, the second along the bottom.
    GR_SetBlendMode(1);
    Call(self, other, r, F_draw_rectangle_colour, {0, 0, w, h, c1, c1, c2, c2, 0});
    GR_SetBlendMode(0);
    DrawSetFont(FONT_MAIN);

    Value label = Value_MakeUndefined(), text = Value_MakeUndefined();
    Value_SetString(label, "Strokes left: ");
    CallValues(self, other, r, F_string, {&Global(G_strokes)});
    // The joined text is kept in its own Value, since the drawing calls below reuse r.
    Value_Add(text, label, r);
    Value_Release(label);
    Value x = Value_MakeReal(0), y = Value_MakeReal(0), two = Value_MakeReal(2), zero = Value_MakeReal(0);
    Value top = Value_MakeReal(c1), bottom = Value_MakeReal(c2), half = Value_MakeReal(0.5);
    static const double kOutline[4][2] = {{31, 30}, {28, 30}, {30, 29}, {30, 31}};
    // Four half-transparent copies around (30, 30) form the outline, so the white text has to be
    // drawn after them.
    for (const auto& at : kOutline)
    {
        Value_SetReal(x, at[0]);
        Value_SetReal(y, at[1]);
        CallValues(self, other, r, F_draw_text_transformed_colour,
                   {&x, &y, &text, &two, &two, &zero, &top, &top, &bottom, &bottom, &half});
    }
    Call(self, other, r, F_draw_set_colour, {WHITE});
    Value_SetReal(x, 30);
    Value_SetReal(y, 30);
    CallValues(self, other, r, F_draw_text_transformed, {&x, &y, &text, &two, &two, &zero});
    Value_Release(text);

    // The fade comes last so that it covers the counter too. The alpha is put back to 1
    // afterwards, as it would otherwise apply to later drawing.
    Draw_SetAlpha(float(GetGlobal(G_roomFade)));
    Call(self, other, r, F_draw_rectangle_colour, {0, 0, w, h, WHITE, WHITE, WHITE, WHITE, 0});
    Draw_SetAlpha(1);
}
