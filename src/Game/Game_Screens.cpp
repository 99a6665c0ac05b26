// Game_Screens: objTitle and objEnd, the title and end screens: the moving backdrop, an additive
// colour gradient, a large text with its shadow, a pulsing prompt and a white overlay that fades
// in at the start and out after a click. The title leads into the level; the end screen fades
// the music and ends the game.
// Depends on: Game_Common, the blend mode, alpha, font, alignment and game end direct entries.
#include "Font/Font_Direct.h"
#include "Game/Game_Common.h"
#include "Game/Game_Events.h"
#include "Graphics/Graphics_DrawState.h"
#include "Run/Run_Global.h"

using namespace Quenbo;

namespace
{
UnitResult s_titleStep, s_titleGui, s_titleDraw, s_endStep, s_endGui, s_endDraw;

constexpr double kMouseAny = -1;

const char* const kHelpText =
    "+/- - Sound volume | Alt + Enter - Fullscreen#Made with the Vantor runner";

void ScreenCreate(CInstance* self)
{
    if (!HasSlots(self)) return;
    SetGlobal(G_hueOffset, 0);
    Set(self, S_fade, 2);
    Set(self, S_fadeState, 0);
    Set(self, S_xx, 0);
}

// The part of the step both screens share, before the leaving branch.
void ScreenStepStart(CInstance* self, CInstance* other, Value& r)
{
    AddTo(Slot(self, S_xx), 0.05);
    Set(self, S_sineAlp, Call(self, other, r, F_sin, {Get(self, S_xx)}) * 0.5 + 0.5);
    BuiltinSet(self, V_view_xview, View(self, V_view_xview) + 1, 0);
    SetGlobal(G_hueOffset, GetGlobal(G_hueOffset) + 2);
}

// While waiting the overlay clears; once leaving it whitens again. Answers true in the step in
// which the screen leaves.
bool ScreenFade(CInstance* self, CInstance* other, Value& r)
{
    if (Eq(Get(self, S_fadeState), 0))
    {
        Call(self, other, r, F_max, {Get(self, S_fade) - 0.01, 0});
        PutValue(Slot(self, S_fade), r);
        return false;
    }
    Call(self, other, r, F_min, {Get(self, S_fade) + 0.01, 1.5});
    PutValue(Slot(self, S_fade), r);
    return Gt(Get(self, S_fade), 1);
}

void ScreenClick(CInstance* self, CInstance* other, Value& r)
{
    if (Truth(Call(self, other, r, F_mouse_check_button_pressed, {kMouseAny}))) Set(self, S_fadeState, 1);
}

void DrawText(CInstance* self, CInstance* other, Value& r, double x, double y, const char* text, double scale)
{
    Value vx = Value_MakeReal(x), vy = Value_MakeReal(y), vs = Value_MakeReal(scale), zero = Value_MakeReal(0);
    Value t = Value_MakeUndefined();
    Value_SetString(t, text);
    CallValues(self, other, r, F_draw_text_transformed, {&vx, &vy, &t, &vs, &vs, &zero});
    Value_Release(t);
}

void ScreenGui(CInstance* self, CInstance* other, Value& r, const char* large, const char* prompt, const char* help)
{
    if (!HasSlots(self)) return;
    Call(self, other, r, F_draw_set_colour, {0});
    const double hue = GetGlobal(G_hueOffset);
    Call(self, other, r, F_make_colour_hsv, {hue, 150, 100});
    PutValue(Slot(self, S_c1), r);
    Call(self, other, r, F_make_colour_hsv, {hue + 30, 150, 100});
    PutValue(Slot(self, S_c2), r);
    const double w = Call(self, other, r, F_display_get_gui_width);
    const double h = Call(self, other, r, F_display_get_gui_height);
    const double c1 = Get(self, S_c1), c2 = Get(self, S_c2);
    GR_SetBlendMode(1);
    Call(self, other, r, F_draw_rectangle_colour, {0, 0, w, h, c1, c1, c2, c2, 0});
    GR_SetBlendMode(0);
    DrawSetFont(FONT_MAIN);
    DrawSetVAlign(1);
    DrawSetHAlign(1);
    Draw_SetAlpha(0.5);
    DrawText(self, other, r, w * 0.5, h * 0.5 - 95, large, 5);
    Draw_SetAlpha(1);
    DrawText(self, other, r, w * 0.5, h * 0.5 - 100, large, 5);
    Draw_SetAlpha(Get(self, S_sineAlp));
    DrawText(self, other, r, w * 0.5, h * 0.5 + 90, prompt, 1);
    Draw_SetAlpha(1);
    DrawSetVAlign(2);
    if (help) DrawText(self, other, r, w * 0.5, h - 5, help, 1);
    const double fade = Get(self, S_fade);
    Draw_SetAlpha(fade < 1 ? fade : 1);
    Call(self, other, r, F_draw_rectangle_colour, {0, 0, w, h, WHITE, WHITE, WHITE, WHITE, 0});
    Draw_SetAlpha(1);
    DrawSetVAlign(0);
    DrawSetHAlign(0);
}
} // namespace

void vns_Object_objTitle_Create_0(CInstance* self, CInstance*)
{
    ScreenCreate(self);
}

void vns_Object_objTitle_Step_0(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Value& r = s_titleStep.value;
    ScreenStepStart(self, other, r);
    if (ScreenFade(self, other, r)) Call(self, other, r, F_room_goto, {ROOM_GAME});
    ScreenClick(self, other, r);
}

void vns_Object_objTitle_Draw_0(CInstance* self, CInstance* other)
{
    Game_DrawBackdrop(self, other, s_titleDraw.value);
}

void vns_Object_objTitle_Draw_64(CInstance* self, CInstance* other)
{
    ScreenGui(self, other, s_titleGui.value, "QUENBO", "Click to continue", kHelpText);
}

void vns_Object_objEnd_Create_0(CInstance* self, CInstance*)
{
    ScreenCreate(self);
}

void vns_Object_objEnd_Step_0(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Value& r = s_endStep.value;
    ScreenStepStart(self, other, r);
    if (!Eq(Get(self, S_fadeState), 0))
    {
        // The music fades out over half a second, asked again in every leaving step.
        Call(self, other, r, F_audio_sound_gain, {SND_MUS, 0, 500});
    }
    if (ScreenFade(self, other, r)) RequestGameEnd();
    ScreenClick(self, other, r);
}

void vns_Object_objEnd_Draw_0(CInstance* self, CInstance* other)
{
    Game_DrawBackdrop(self, other, s_endDraw.value);
}

void vns_Object_objEnd_Draw_64(CInstance* self, CInstance* other)
{
    ScreenGui(self, other, s_endGui.value, "You won!", "Click to exit!", nullptr);
}
