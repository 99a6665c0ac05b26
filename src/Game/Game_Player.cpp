// Game_Player: objPlayer, the golf ball. A child of objBox: the inherited events give it the box
// model; its own add the shot (press, drag, release), rolling with friction, wall and bouncer
// rebounds, strokes, checkpoints, death zones, the respawn, the goal, a fading trail and the
// aiming guide.
// Depends on: Game_Common, the instance creation, blend mode, alpha and maths direct entries.
#include "Base/Base_Math.h"
#include "Game/Game_Common.h"
#include "Game/Game_Events.h"
#include "Graphics/Graphics_DrawState.h"
#include "Run/Run_Main.h"

#include <cmath>

using namespace Quenbo;

namespace
{
// Moves and draws the ball from a small set of state flags: can allows a shot, holding marks an
// aim in progress, dead waits for alarm 2, and fade runs from 1 in the air to 0 on the ground. A
// step goes through checkpoint, rest, aim, death zones, movement, trail, then goal or landing, and
// ends with friction, so later parts see what earlier ones changed. Alarm 2 resets that state at
// the last checkpoint. The draw event reads the three parallel trail lists and the press point
// saved by the step.
UnitResult s_create, s_alarm2, s_step, s_draw;

// Colours hold red in the lowest byte, then green, then blue, so 255 is pure red and 65535 is red
// with green.
constexpr double kYellow = 65535;
constexpr double kAqua = 16776960;
constexpr double kRed = 255;
// The number of trail points kept, one being added per step.
constexpr double kTrailLength = 60;

void PlayPitched(CInstance* self, CInstance* other, Value& r, SoundIndex sound, double pitch)
{
    // The pitch is set on the sound before it starts, so the play that follows already has it.
    Call(self, other, r, F_audio_sound_pitch, {double(sound), pitch});
    PlaySound(self, other, r, sound);
}

// One axis of the movement: a solid box on the way is met pixel by pixel and rebounds the ball;
// a bouncer sends it back faster unless it was hit a moment ago. Answers the bounce kind (0 none,
// 1 wall, 2 bouncer).
int MoveAxis(CInstance* self, CInstance* other, Value& r, bool horizontal)
{
    // Both axes share this code; the speed slot and the position variable chosen here are what it
    // changes.
    const InstanceSlot speedSlot = horizontal ? S_hsp : S_vsp;
    const VariableRecord position = horizontal ? V_x : V_y;
    int bounce = 0;
    const double x = BuiltinGet(self, V_x), y = BuiltinGet(self, V_y);
    const double speed = Get(self, speedSlot);
    // The test reaches as far as this step's movement, so a fast ball cannot jump over a thin box.
    // The hit counts only if that box is solid.
    const double b = Call(self, other, r, F_collision_line,
                          {x, y, horizontal ? x + speed : x, horizontal ? y : y + speed, OBJ_BOX, 1, 1});
    if (Ne(b, NOONE) && Truth(OtherGet(b, S_sld)))
    {
        // The walk relies on place_meeting agreeing with collision_line; when it never meets the
        // box within the line's length the ball stops on this axis instead of walking on.
        const double step = Math_Sign(speed);
        // A speed of 7.4 allows int(7.4) + 2 = 9 tries. The cap of 1e6 keeps the conversion to int
        // in range.
        const int limit = int(std::fmin(std::fabs(speed), 1e6)) + 2;
        bool met = false;
        for (int i = 0; i < limit; ++i)
        {
            const double px = BuiltinGet(self, V_x), py = BuiltinGet(self, V_y);
            // The test looks one pixel ahead and the ball moves only if that place is free, so it
            // stops right beside the box and not inside it.
            const double meets = Call(self, other, r, F_place_meeting,
                                      {horizontal ? px + step : px, horizontal ? py : py + step, b});
            if (Truth(meets))
            {
                met = true;
                break;
            }
            BuiltinSet(self, position, BuiltinGet(self, position) + step);
        }
        if (!met) Set(self, speedSlot, 0);
        else if (Truth(OtherGet(b, S_bouncer)))
        {
            // Together with the halving below, a rested bouncer multiplies the speed by -1.5: 4
            // becomes -12, then -6. With bounceFade at 0.5 the factor is -0.75, and at 1 it is 0.
            Set(self, speedSlot, (1 - OtherGet(b, S_bounceFade)) * -3 * Get(self, speedSlot));
            Value halved = Value_MakeUndefined();
            Value_DivReal(halved, Slot(self, speedSlot), 2);
            MoveInto(Slot(self, speedSlot), halved);
            bounce = 2;
            // Set after the speed has been worked out, since that formula still needs the old
            // value.
            OtherSet(b, S_bounceFade, 1);
        }
        else
        {
            Set(self, speedSlot, -Get(self, speedSlot));
            bounce = 1;
        }
    }
    // Limits the speed on this axis to 20 pixels a step, whether it comes from a shot or from a
    // bouncer.
    Call(self, other, r, F_median, {-20, Get(self, speedSlot), 20});
    PutValue(Slot(self, speedSlot), r);
    // The speed is already reversed after a hit, so the same step carries the ball away from the
    // box.
    BuiltinSet(self, position, BuiltinGet(self, position) + Get(self, speedSlot));
    return bounce;
}

void AddToList(CInstance* self, CInstance* other, Value& r, InstanceSlot list, double value)
{
    Call(self, other, r, F_ds_list_add, {Get(self, list), value});
}
} // namespace

void vns_Object_objPlayer_Create_0(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Value& r = s_create.value;
    Set(self, S_holdOffset, 0);
    Set(self, S_holding, 0);
    Set(self, S_holdX, 0);
    Set(self, S_holdY, 0);
    Set(self, S_fall, 0);
    // The purple spawn marker.
    const double x = BuiltinGet(self, V_x), y = BuiltinGet(self, V_y);
    // The marker is offset by 16 pixels, half of a 32 pixel box, to centre it on the ball. Its
    // look is set only if the instance was created.
    if (CInstance* marker = Run_CreateInstance(OBJ_BOX_ROT, float(x - 16), float(y - 16)))
    {
        const double id = marker->id;
        OtherSet(id, S_height, 20);
        OtherSet(id, S_col, 8388736);
        OtherSet(id, S_alp, 0.2);
        OtherSet(id, S_start, 1);
    }
    // The box's own create event runs before the ball's values are set, so that the ball's colour,
    // base and height have the last word.
    Inherited(self, other, r);
    Set(self, S_col, kYellow);
    Set(self, S_base, 0);
    Set(self, S_height, 0.05);
    BuiltinSet(self, V_image_xscale, 0.25);
    BuiltinSet(self, V_image_yscale, 0.25);
    Set(self, S_hsp, 0);
    Set(self, S_vsp, 0);
    // The ball starts in the air: a fade of 1 with an alpha of 0, which the step event then brings
    // down to the ground.
    Set(self, S_fade, 1);
    Set(self, S_alp, 0);
    // The three lists run in parallel: the same index gives x, y and angle of one trail point.
    for (InstanceSlot list : {S_trailX, S_trailY, S_dir})
    {
        Call(self, other, r, F_ds_list_create);
        PutValue(Slot(self, list), r);
    }
    // An alarm of -1 is off, so alarm 1 will not fire from whatever the inherited event may have
    // set.
    BuiltinSet(self, V_alarm, -1, 1);
    Set(self, S_dead, 0);
    Set(self, S_can, 1);
    // With 0 the first landing takes the slow rate; alarm 2 sets it to 1 for the quicker one.
    Set(self, S_respawn, 0);
    PlayPitched(self, other, r, SND_SPAWN, 0.5);
}

// The respawn at the last checkpoint, with its stroke allowance.
void vns_Object_objPlayer_Alarm_2(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Value& r = s_alarm2.value;
    Set(self, S_fall, 0);
    Set(self, S_can, 1);
    Set(self, S_respawn, 1);
    Set(self, S_holdOffset, 0);
    Set(self, S_holding, 0);
    Set(self, S_holdX, 0);
    Set(self, S_holdY, 0);
    // Dying eased both scales towards 0.5, so they are taken again from the image scale, which the
    // death code leaves alone.
    Set(self, S_xs, BuiltinGet(self, V_image_xscale));
    Set(self, S_ys, BuiltinGet(self, V_image_yscale));
    BuiltinSetValue(self, V_x, Global(G_checkX));
    BuiltinSetValue(self, V_y, Global(G_checkY));
    // The allowance is copied, not moved, so each further death at this checkpoint gives the same
    // number again.
    PutValue(Global(G_strokes), Global(G_checkStrokes));
    Set(self, S_col, kYellow);
    Set(self, S_base, 0);
    Set(self, S_height, 0.05);
    BuiltinSet(self, V_image_xscale, 0.25);
    BuiltinSet(self, V_image_yscale, 0.25);
    Set(self, S_hsp, 0);
    Set(self, S_vsp, 0);
    // Back to the airborne state, so the landing plays again and no shot is possible until it has
    // finished.
    Set(self, S_fade, 1);
    Set(self, S_alp, 0);
    Set(self, S_dead, 0);
    PlayPitched(self, other, r, SND_SPAWN, 1);
}

void vns_Object_objPlayer_Step_0(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Value& r = s_step.value;
    Inherited(self, other, r);
    // Runs through 0 .. 4.5 in ten steps. The guide's dots are 5 apart, so the jump back to 0 puts
    // each dot where the next one was and the flow looks unbroken.
    Set(self, S_holdOffset, std::fmod(Get(self, S_holdOffset) + 0.5, 5));

    // A checkpoint not taken yet: its centre becomes the respawn point, its allowance the strokes.
    const double c = Call(self, other, r, F_instance_position,
                          {BuiltinGet(self, V_x), BuiltinGet(self, V_y), OBJ_CHECK});
    if (Ne(c, NOONE) && !Truth(OtherGet(c, S_activated)))
    {
        // Marked as taken at once, so a ball that stays on the checkpoint does not refill its
        // strokes in every step.
        OtherSet(c, S_activated, 1);
        // Half the box's width added to its start: an xs of 1 and a cx of 320 give 336.
        SetGlobal(G_checkX, OtherGet(c, S_xs) * 32 * 0.5 + OtherGet(c, S_cx));
        SetGlobal(G_checkY, OtherGet(c, S_ys) * 32 * 0.5 + OtherGet(c, S_cy));
        SetGlobal(G_checkStrokes, OtherGet(c, S_checkStrokes));
        PutValue(Global(G_strokes), Global(G_checkStrokes));
        PlaySound(self, other, r, SND_CHECK);
    }

    // An aim already under way counts as pressed. Otherwise a new press is needed, so a button
    // held down since before the ball was ready starts nothing.
    bool pressed = Ne(Get(self, S_holding), 0);

    // Coming to rest; with no strokes left the ball dies.
    if (Lt(Math_Abs(Get(self, S_hsp)), 0.005) && Lt(Math_Abs(Get(self, S_vsp)), 0.005) &&
        !Truth(Get(self, S_can)) && !Truth(Get(self, S_dead)))
    {
        // The game state is tested too, so a ball that reached the goal with its last stroke does
        // not die there.
        if (Eq(GetGlobal(G_strokes), 0) && Eq(GetGlobal(G_gameState), 0))
        {
            Set(self, S_dead, 1);
            Set(self, S_hsp, 0);
            Set(self, S_vsp, 0);
            Sec(self, other, r, 0.5);
            BuiltinSetValue(self, V_alarm, r, 2);
            PlaySound(self, other, r, SND_NO_STROKES_LEFT);
        }
        // This also closes the branch, which requires can to be 0, so coming to rest is handled
        // once per shot.
        Set(self, S_can, 1);
        Set(self, S_col, kYellow);
    }

    // Aiming and the shot, once the ball has landed.
    if (Eq(Get(self, S_fade), 0) && !Truth(Get(self, S_dead)) && ToId(Get(self, S_can)) > 0)
    {
        if (Truth(Call(self, other, r, F_mouse_check_button_pressed, {1}))) pressed = true;
        if (Truth(Call(self, other, r, F_mouse_check_button, {1})) && pressed)
        {
            if (!Truth(Get(self, S_holding)))
            {
                // The press point is kept twice: in display coordinates to measure the drag, which
                // a moving view does not disturb, and in room coordinates to draw the guide.
                Set(self, S_holdX, Call(self, other, r, F_display_mouse_get_x));
                Set(self, S_holdY, Call(self, other, r, F_display_mouse_get_y));
                Set(self, S_holdX2, BuiltinGet(self, V_mouse_x));
                Set(self, S_holdY2, BuiltinGet(self, V_mouse_y));
                Set(self, S_holding, 1);
                PlaySound(self, other, r, SND_READY);
            }
        }
        else if (Truth(Get(self, S_holding)))
        {
            // Reached only with the button up, since holding already makes pressed true.
            const double mx = Call(self, other, r, F_display_mouse_get_x);
            const double my = Call(self, other, r, F_display_mouse_get_y);
            const double hx = Get(self, S_holdX), hy = Get(self, S_holdY);
            // A release where the aim started keeps the aim on.
            if (!(Eq(mx, hx) && Eq(my, hy)))
            {
                const double distance = Call(self, other, r, F_point_distance, {mx, my, hx, hy});
                // A drag of 160 gives a power of 20 and a speed of 10. Along one axis a drag of
                // 320 reaches the limit of 20 set in MoveAxis, so pulling further adds nothing
                // there.
                const double power = Call(self, other, r, F_min, {distance * 0.125, 200});
                // The angle runs from the release point back to the press point, so the ball flies
                // against the drag, as from a sling.
                const double a = Math_DegToRad(Math_PointDirection(float(mx), float(my), float(hx), float(hy)));
                Set(self, S_hsp, Math_Cos(a) * (power * 0.5));
                Set(self, S_vsp, power * -0.5 * Call(self, other, r, F_sin, {a}));
                AddTo(Slot(self, S_angleFade),
                      Call(self, other, r, F_median, {Get(self, S_hsp), Get(self, S_vsp)}));
                // No second shot until the ball has come to rest and the code above has set can
                // again.
                Set(self, S_can, 0);
                Set(self, S_col, kAqua);
                AddTo(Global(G_strokes), -1);
                Set(self, S_holding, 0);
                PlayPitched(self, other, r, SND_STROKE, Math_RandomRange(0.8, 1.8));
            }
        }
    }

    // Death zones: two steps over one sink the ball.
    {
        // The test runs ahead of the movement, along the path the current speed would take in this
        // step.
        const double x = BuiltinGet(self, V_x), y = BuiltinGet(self, V_y);
        const double hit = Call(self, other, r, F_collision_line,
                                {x, y, x + Get(self, S_hsp), y + Get(self, S_vsp), OBJ_DEATH, 1, 1});
        if (Ne(hit, NOONE) && !Truth(Get(self, S_dead)))
            Set(self, S_fall, Call(self, other, r, F_min, {Get(self, S_fall) + 0.5, 1}));
        else Set(self, S_fall, Call(self, other, r, F_max, {Get(self, S_fall) - 0.5, 0}));
    }
    if (Ge(Get(self, S_fall), 1))
    {
        // This runs once per fall: from the next step on dead is set, fall drops to 0.5, and
        // neither the alarm nor the sound starts again.
        Set(self, S_col, kRed);
        Set(self, S_dead, 1);
        Set(self, S_hsp, 0);
        Set(self, S_vsp, 0);
        Sec(self, other, r, 0.5);
        BuiltinSetValue(self, V_alarm, r, 2);
        PlaySound(self, other, r, SND_FALL);
    }
    if (Truth(Get(self, S_dead)))
    {
        AddTo(Slot(self, S_angle), 10);
        // A tenth of the remaining way each step: 0.25 becomes 0.275, then 0.2975.
        AddTo(Slot(self, S_xs), (0.5 - Get(self, S_xs)) / 10);
        AddTo(Slot(self, S_ys), (0.5 - Get(self, S_ys)) / 10);
        // Flipped every step, so the dead ball flickers.
        BuiltinSet(self, V_visible, Truth(BuiltinGet(self, V_visible)) ? 0 : 1);
    }

    if (Eq(GetGlobal(G_gameState), 0))
    {
        // The horizontal move comes first and the vertical one tests from the new x. If both hit
        // something, the vertical kind decides, so at most one bounce sound plays per step.
        int bounce = MoveAxis(self, other, r, true);
        const int vertical = MoveAxis(self, other, r, false);
        if (vertical != 0) bounce = vertical;
        if (bounce == 1) PlayPitched(self, other, r, SND_BOUNCE, Math_RandomRange(0.7, 1.5));
        else if (bounce == 2) PlayPitched(self, other, r, SND_BOUNCER, Math_RandomRange(0.7, 1.5));
    }

    // The trail follows the lifted, projected ball while it is in the air.
    {
        const double x = BuiltinGet(self, V_x), y = BuiltinGet(self, V_y);
        if (Ne(Get(self, S_fade), 0))
        {
            const double extra = Get(self, S_extra);
            // The same projection away from the view centre as for lifted boxes, so the trail
            // stays with the ball as it appears on the screen.
            AddToList(self, other, r, S_trailX, x - (Get(self, S_vX) - x) * extra);
            AddToList(self, other, r, S_trailY, y - (Get(self, S_vY) - y) * extra);
        }
        else
        {
            AddToList(self, other, r, S_trailX, x);
            AddToList(self, other, r, S_trailY, y);
        }
    }

    if (Truth(Call(self, other, r, F_place_meeting, {BuiltinGet(self, V_x), BuiltinGet(self, V_y), OBJ_FINISH})))
        SetGlobal(G_gameState, 1);

    if (Ne(GetGlobal(G_gameState), 0))
    {
        // The goal: the ball sits on the hole, rises and fades, and the room changes once the
        // white fade has passed 1.
        BuiltinSet(self, V_x, OtherBuiltinGet(OBJ_FINISH, V_x) + 16);
        BuiltinSet(self, V_y, OtherBuiltinGet(OBJ_FINISH, V_y) + 16);
        // The fade now climbs instead of falling, and since base is 30 times the fade the ball
        // rises while its alpha sinks from 0.7.
        AddTo(Slot(self, S_fade), 0.0025);
        Set(self, S_alp, 0.7 - Get(self, S_fade) * 0.7);
        Set(self, S_base, Get(self, S_fade) * 30);
        // From 0 this takes a little over 100 steps to pass 1, when the screen is fully white and
        // the room may change.
        Call(self, other, r, F_min, {GetGlobal(G_roomFade) + 0.01, 1.5});
        PutValue(Global(G_roomFade), r);
        if (Gt(GetGlobal(G_roomFade), 1)) Call(self, other, r, F_room_goto, {ROOM_END});
    }
    else if (Ne(Get(self, S_fade), 0))
    {
        // Landing: faster after a respawn.
        const double fade = Get(self, S_fade);
        // A fixed share of what is left each step: from 1 the landing takes about 204 steps at a
        // thirtieth and about 66 at a tenth.
        AddTo(Slot(self, S_fade), Truth(Get(self, S_respawn)) ? fade / -10 : fade / -30);
        Set(self, S_alp, 0.7 - Get(self, S_fade) * 0.7);
        Set(self, S_base, Get(self, S_fade) * 30);
        if (Lt(Get(self, S_fade), 0.001))
        {
            // Shrinking by a share would never quite reach 0, but aiming is allowed only at
            // exactly 0, so the small rest is cut off here.
            Set(self, S_fade, 0);
            Set(self, S_base, 0);
        }
    }

    // The third entry of this step, which brings the three lists back to equal length. The size of
    // one can then stand for all, and the oldest point is removed from each together.
    AddToList(self, other, r, S_dir, Get(self, S_angle));
    if (Gt(Call(self, other, r, F_ds_list_size, {Get(self, S_trailX)}), kTrailLength))
        for (InstanceSlot list : {S_trailX, S_trailY, S_dir})
            Call(self, other, r, F_ds_list_delete, {Get(self, list), 0});

    // Friction takes 5 percent per step after the move. A speed of 20 needs about 162 steps to
    // fall below the 0.005 that counts as rest.
    AddTo(Slot(self, S_hsp), Get(self, S_hsp) / -20);
    AddTo(Slot(self, S_vsp), Get(self, S_vsp) / -20);
    AddTo(Slot(self, S_angleFade), Get(self, S_angleFade) / -20);
    // The spin fades at the same rate as the speed. An airborne ball turns up to 10 degrees more
    // per step on top of it.
    Set(self, S_angle, std::fmod(Get(self, S_angle) + Get(self, S_angleFade), 360));
    AddTo(Slot(self, S_angle), Get(self, S_fade) * 10);
    BuiltinSet(self, V_depth, 0);
}

void vns_Object_objPlayer_Draw_0(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Value& r = s_draw.value;

    // The trail ribbon, added: black (invisible) at its oldest end, the ball's colour at the ball.
    Call(self, other, r, F_draw_set_colour, {WHITE});
    GR_SetBlendMode(1);
    // Kind 5 is a triangle strip: each trail point adds one vertex on either side, and
    // neighbouring pairs join into a ribbon.
    Call(self, other, r, F_draw_primitive_begin, {5});
    const double n = Call(self, other, r, F_ds_list_size, {Get(self, S_trailX)});
    const double col = Get(self, S_col);
    for (double i = 0; Lt(i, n); i += 1)
    {
        const double tx = Call(self, other, r, F_ds_list_find_value, {Get(self, S_trailX), i});
        const double ty = Call(self, other, r, F_ds_list_find_value, {Get(self, S_trailY), i});
        const double ta = Call(self, other, r, F_ds_list_find_value, {Get(self, S_dir), i});
        // Half the ribbon's width: 4 on the ground, which matches the ball of 8 pixels, and 194 at
        // a fade of 1.
        const double w = Get(self, S_fade) * 190 + 4;
        // With 60 points the mix runs from 0 at the oldest to 59 / 60 at the newest; the last
        // vertex, at the ball, has the full colour.
        const double c = Call(self, other, r, F_merge_colour, {0, col, i / n});
        for (double side : {-90.0, 90.0})
        {
            // A quarter turn to either side of the angle the ball had at that point, so the ribbon
            // twists with its spin.
            const double rad = Math_DegToRad(ta + side);
            const double s = Call(self, other, r, F_sin, {rad});
            Call(self, other, r, F_draw_vertex_colour, {tx + Math_Cos(rad) * w, ty - s * w, c, 1});
        }
    }
    Call(self, other, r, F_draw_vertex_colour, {BuiltinGet(self, V_x), BuiltinGet(self, V_y), col, 1});
    Call(self, other, r, F_draw_primitive_end);
    GR_SetBlendMode(0);

    // The ball is drawn after the trail and in normal blending, so it lies on top.
    Inherited(self, other, r);

    // The aiming guide: dots from the press point and from the ball in the drag direction.
    if (!Truth(Get(self, S_holding))) return;
    const double mx = Call(self, other, r, F_display_mouse_get_x);
    const double my = Call(self, other, r, F_display_mouse_get_y);
    const double hx = Get(self, S_holdX), hy = Get(self, S_holdY);
    // The drag is capped at 200, which gives at most 20 dots.
    const double d = Call(self, other, r, F_min, {Call(self, other, r, F_point_distance, {mx, my, hx, hy}), 200});
    // The half turn reverses the shot's angle, so the dots run from the press point towards the
    // mouse.
    const float degrees = float(Math_PointDirection(float(mx), float(my), float(hx), float(hy))) + 180.0f;
    const double theta = Math_DegToRad(degrees);
    const double cosTheta = Math_Cos(theta);
    const double sinTheta = Call(self, other, r, F_sin, {theta});
    // With no drag d is 0 and the loop does not start, which also keeps the divisions by d from
    // ever meeting a zero.
    for (double j = 0; Lt(j, d * 0.5); j += 5)
    {
        const double k = j + Get(self, S_holdOffset);
        // The dots start invisible and grow denser outwards: with d at 200 the last one, at j =
        // 95, has an alpha of 0.475.
        Draw_SetAlpha(j / d);
        GR_SetBlendMode(3);
        Call(self, other, r, F_draw_set_colour, {8421504});
        // The radius grows over the first fifth of the drag and then stays: with d at 200 it is
        // 0.5 at j = 20 and 1 from j = 40.
        Call(self, other, r, F_draw_circle,
             {Get(self, S_holdX2) + cosTheta * k, Get(self, S_holdY2) - sinTheta * k,
              Call(self, other, r, F_min, {j / (d / 5), 1}), 0});
        const double bx = BuiltinGet(self, V_x) + cosTheta * k, by = BuiltinGet(self, V_y) - sinTheta * k;
        GR_SetBlendMode(3);
        Call(self, other, r, F_draw_set_colour, {WHITE});
        // Subtracted first with a radius of up to 3; the coloured dot of up to 2 then covers its
        // middle and leaves a dark rim.
        Call(self, other, r, F_draw_circle, {bx, by, Call(self, other, r, F_min, {j / (d / 5) * 3, 3}), 0});
        GR_SetBlendMode(0);
        Call(self, other, r, F_draw_set_colour, {Call(self, other, r, F_merge_colour, {WHITE, 4235519, j / d})});
        Call(self, other, r, F_draw_circle, {bx, by, Call(self, other, r, F_min, {j / (d / 5) * 2, 2}), 0});
        // Blend mode and alpha are back to normal after each dot, and the colour after the loop,
        // so drawing that follows is not affected.
        Draw_SetAlpha(1);
    }
    Call(self, other, r, F_draw_set_colour, {WHITE});
}
