// Game_Box: objBox, the pseudo-3D box the level is built of, and objBoxRot, the box that swings
// once a second. A box keeps its footprint (`corner`, four corners in room coordinates) and two
// layers of corners pushed away from the view centre, the bottom layer by `base` and the top layer
// by `extra`; the draw event builds the box from the two layers. The children (the ball, the
// checkpoints, the goal) run these events through event_inherited.
// Depends on: Game_Common, the maths direct entries and the blend mode.
#include "Base/Base_Math.h"
#include "Game/Game_Common.h"
#include "Game/Game_Events.h"
#include "Function/Function_Graphics.h"
#include "Graphics/Graphics_DrawState.h"

using namespace Quenbo;

namespace
{
UnitResult s_boxCreate, s_boxAlarm0, s_boxAlarm1, s_boxStep, s_boxDraw, s_boxDrawEnd;
UnitResult s_rotAlarm1, s_rotStep;

// corner[k, j]: row k, column j.
int32_t CornerIndex(int32_t k, int32_t j)
{
    return k * ARRAY_ROW_STRIDE + j;
}

// The Value of corner[k, j]; a Real 0 when `corner` is not the array the events keep (the
// runtime has reported that).
const Value& CornerRead(CInstance* self, int32_t k, int32_t j)
{
    static Value zero;
    Value_SetReal(zero, 0.0);
    const Value* v = Array_ElementForRead(Slot(self, S_corner), CornerIndex(k, j));
    return v ? *v : zero;
}

void CornerWrite(CInstance* self, int32_t k, int32_t j, double d)
{
    Value* e = Array_ElementForWrite(Slot(self, S_corner), CornerIndex(k, j));
    if (e) PutReal(*e, d);
}

void CornerWriteValue(CInstance* self, int32_t k, int32_t j, const Value& v)
{
    Value copy;
    Value_Copy(copy, v);
    Value* e = Array_ElementForWrite(Slot(self, S_corner), CornerIndex(k, j));
    if (e) Value_Assign(*e, copy);
    Value_Release(copy);
}

// Layer slots: axis j of corner k.
InstanceSlot Layer1(int32_t k, int32_t j)
{
    return InstanceSlot(S_c00 + 2 * k + j);
}
InstanceSlot Layer2(int32_t k, int32_t j)
{
    return InstanceSlot(S_c00_2 + 2 * k + j);
}

// out = p - (v - p) * f, through the value operators.
void PushAway(Value& out, const Value& p, const Value& v, const Value& f)
{
    Value diff = Value_MakeUndefined(), product = Value_MakeUndefined(), result = Value_MakeUndefined();
    Value_Sub(diff, v, p);
    Value_Mul(product, diff, f);
    Value_Sub(result, p, product);
    MoveInto(out, result);
    Value_Release(diff);
    Value_Release(product);
}

// The create event's and alarm 0's projection: the bottom layer keeps its y in room coordinates,
// the top layer is pushed by `fH` and made relative to the view.
void ProjectToView(CInstance* self)
{
    Value& vxx = Slot(self, S_vxx);
    for (int32_t k = 0; k < 4; ++k)
    {
        Value t = Value_MakeUndefined();
        Value_Sub(t, CornerRead(self, k, 0), vxx);
        PutValue(Slot(self, Layer1(k, 0)), t);
        Value_Release(t);
        Value copy;
        Value_Copy(copy, CornerRead(self, k, 1));
        PutValue(Slot(self, Layer1(k, 1)), copy);
        Value_Release(copy);
    }
    for (int32_t k = 0; k < 4; ++k)
    {
        for (int32_t j = 0; j < 2; ++j)
        {
            Value corner;
            Value_Copy(corner, CornerRead(self, k, j));
            Value pushed = Value_MakeUndefined(), t = Value_MakeUndefined();
            PushAway(pushed, corner, Slot(self, j == 0 ? S_vX : S_vY), Slot(self, S_fH));
            Value_Sub(t, pushed, Slot(self, j == 0 ? S_vxx : S_vyy));
            PutValue(Slot(self, Layer2(k, j)), t);
            Value_Release(corner);
            Value_Release(pushed);
            Value_Release(t);
        }
    }
}

// shade = merge_colour(col, 0, 0.5): the face colour at half brightness.
void SetShade(CInstance* self, CInstance* other, Value& r)
{
    Value zero = Value_MakeReal(0.0), half = Value_MakeReal(0.5);
    CallValues(self, other, r, F_merge_colour, {&Slot(self, S_col), &zero, &half});
    PutValue(Slot(self, S_shade), r);
}

void CopyBuiltin(CInstance* self, VariableRecord from, InstanceSlot to, int32_t index = ARRAY_INDEX_NONE)
{
    Value v = Value_MakeReal(0.0);
    Variable_Get(self, VarId(from), index, v);
    PutValue(Slot(self, to), v);
    Value_Release(v);
}

// slot = max(slot, 0) through the built-in.
void ClampAtZero(CInstance* self, CInstance* other, Value& r, InstanceSlot s)
{
    Value zero = Value_MakeReal(0.0);
    CallValues(self, other, r, F_max, {&Slot(self, s), &zero});
    PutValue(Slot(self, s), r);
}

struct Point
{
    double x, y;
};

// The footprint corners of this step (the box's rectangle, or the ball's square), turned by
// `angle` unless it is a multiple of 90 degrees.
void Footprint(CInstance* self, CInstance* other, Value& r)
{
    const bool player = Eq(BuiltinGet(self, V_object_index), OBJ_PLAYER);
    const double angle = Get(self, S_angle);
    const bool square = Eq(angle, 0) || Eq(angle, 90) || Eq(angle, 180) || Eq(angle, 270);
    const double x = BuiltinGet(self, V_x), y = BuiltinGet(self, V_y);
    const double xs = Get(self, S_xs), ys = Get(self, S_ys);
    Point p[4];
    Point c;
    if (!player)
    {
        p[0] = {x, y};
        p[1] = {x + 32 * xs, y};
        p[2] = {x + 32 * xs, y + 32 * ys};
        p[3] = {x, y + 32 * ys};
        const double h = xs * 32 * 0.5;
        c = {x + h, y + h};
    }
    else if (square)
    {
        p[0] = {x - 4, y - 4};
        p[1] = {x + 4, y - 4};
        p[2] = {x + 4, y + 4};
        p[3] = {x - 4, y + 4};
        c = {x, y};
    }
    else
    {
        p[0] = {x - 16 * xs, y - 16 * ys};
        p[1] = {x + 16 * xs, y - 16 * ys};
        p[2] = {x + 16 * xs, y + 16 * ys};
        p[3] = {x - 16 * xs, y + 16 * ys};
        c = {x, y};
    }
    for (int32_t k = 0; k < 4; ++k)
    {
        if (square)
        {
            CornerWrite(self, k, 0, p[k].x);
            CornerWrite(self, k, 1, p[k].y);
            continue;
        }
        const double d = Math_PointDirection(float(c.x), float(c.y), float(p[k].x), float(p[k].y));
        const double radius = Call(self, other, r, F_point_distance, {c.x, c.y, p[k].x, p[k].y});
        const double rad = Math_DegToRad(d + angle);
        CornerWrite(self, k, 0, c.x + Math_Cos(rad) * radius);
        const double s = Call(self, other, r, F_sin, {rad});
        CornerWrite(self, k, 1, c.y - s * radius);
    }
}
} // namespace

void vns_Object_objBox_Create_0(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Value& r = s_boxCreate.value;
    Set(self, S_base, 0);
    Set(self, S_sld, 0);
    Set(self, S_sine, 0);
    BuiltinSet(self, V_image_single, 1);
    Set(self, S_start, 0);
    Set(self, S_multiplier, 1);
    Set(self, S_bouncer, 0);
    Set(self, S_bounceFade, 0);
    Set(self, S_baseHeight, 0);
    Set(self, S_sineAmplitude, 0);
    Set(self, S_height, 1);
    BuiltinSet(self, V_depth, -BuiltinGet(self, V_y));
    CopyBuiltin(self, V_image_blend, S_col);
    CopyBuiltin(self, V_image_xscale, S_xs);
    CopyBuiltin(self, V_image_yscale, S_ys);

    // The four scaled corners around the position; their directions are taken from the point
    // 16 pixels right of and below it, their distances from the position itself.
    auto cornerPoint = [&](int32_t k)
    {
        const double x = BuiltinGet(self, V_x), y = BuiltinGet(self, V_y);
        const double dx = 16 * Get(self, S_xs), dy = 16 * Get(self, S_ys);
        switch (k)
        {
        case 0: return Point{x - dx, y - dy};
        case 1: return Point{x + dx, y - dy};
        case 2: return Point{x + dx, y + dy};
        default: return Point{x - dx, y + dy};
        }
    };
    for (int32_t k = 0; k < 4; ++k)
    {
        const Point p = cornerPoint(k);
        const double x = BuiltinGet(self, V_x), y = BuiltinGet(self, V_y);
        const double degrees = Math_PointDirection(float(x + 16), float(y + 16), float(p.x), float(p.y));
        Value* e = Array_ElementForWrite(Slot(self, S_dir), k);
        if (e) PutReal(*e, Math_DegToRad(degrees));
    }
    Set(self, S_extra, 0);
    for (int32_t k = 0; k < 4; ++k)
    {
        const Point p = cornerPoint(k);
        const double x = BuiltinGet(self, V_x), y = BuiltinGet(self, V_y);
        const double d = Call(self, other, r, F_point_distance, {x, y, p.x, p.y});
        const Value* de = Array_ElementForRead(Slot(self, S_dir), k);
        const double dir = de ? Num(*de) : 0.0;
        CornerWrite(self, k, 0, (x + 16) + Math_Cos(dir) * d);
        Call(self, other, r, F_sin, {dir});
        Value dv = Value_MakeReal(d), product = Value_MakeUndefined(), difference = Value_MakeUndefined();
        Value_Mul(product, r, dv);
        Value_RealSub(difference, y + 16, product);
        CornerWriteValue(self, k, 1, difference);
        Value_Release(product);
        Value_Release(difference);
    }
    Set(self, S_xx, BuiltinGet(self, V_x) / 120 + BuiltinGet(self, V_y) / 120);
    if (Value_IsReal(Slot(self, S_xs))) Set(self, S_xs, Get(self, S_xs) - 0.2);
    if (Value_IsReal(Slot(self, S_ys))) Set(self, S_ys, Get(self, S_ys) - 0.2);
    SetShade(self, other, r);
    BuiltinSet(self, V_alarm, 2, 0);
    Set(self, S_vX, 0);
    Set(self, S_vY, 0);
    Set(self, S_fH, 0);
    Set(self, S_fH2, 0);
    CopyBuiltin(self, V_view_xview, S_vxx, 0);
    CopyBuiltin(self, V_view_yview, S_vyy, 0);
    ProjectToView(self);
    Set(self, S_alp, 1);
    CopyBuiltin(self, V_image_angle, S_angle);
    Set(self, S_angleFade, 0);
    Set(self, S_sineSpeed, 0.08);
    Sec(self, other, r, 1);
    BuiltinSetValue(self, V_alarm, r, 1);
}

void vns_Object_objBox_Alarm_0(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Value& r = s_boxAlarm0.value;
    SetShade(self, other, r);
    PutValue(Slot(self, S_vX), Global(G_viewCenterX));
    PutValue(Slot(self, S_vY), Global(G_viewCenterY));
    CopyBuiltin(self, V_view_xview, S_vxx, 0);
    CopyBuiltin(self, V_view_yview, S_vyy, 0);
    CopyBuiltin(self, V_image_xscale, S_xs);
    CopyBuiltin(self, V_image_yscale, S_ys);
    ProjectToView(self);
}

void vns_Object_objBox_Alarm_1(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Value& r = s_boxAlarm1.value;
    Set(self, S_angleFade, 1);
    Sec(self, other, r, 1);
    BuiltinSetValue(self, V_alarm, r, 1);
}

void vns_Object_objBox_Step_0(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Value& r = s_boxStep.value;
    PutValue(Slot(self, S_vX), Global(G_viewCenterX));
    PutValue(Slot(self, S_vY), Global(G_viewCenterY));
    ClampAtZero(self, other, r, S_base);
    // `extra` takes the height the previous step left, so it lags `height` by one step.
    const double base = Get(self, S_base);
    Set(self, S_extra, base + (0.5 * base + Get(self, S_height)));
    Value phase = Value_MakeUndefined();
    Value_Add(phase, Slot(self, S_xx), Slot(self, S_sineSpeed));
    MoveInto(Slot(self, S_xx), phase);
    ClampAtZero(self, other, r, S_height);
    if (Truth(Get(self, S_sine)))
    {
        Call(self, other, r, F_sin, {Get(self, S_xx)});
        Value scaled = Value_MakeUndefined(), sum = Value_MakeUndefined();
        Value_Mul(scaled, r, Slot(self, S_sineAmplitude));
        Value_Add(sum, Slot(self, S_baseHeight), scaled);
        Value height = Value_MakeUndefined();
        Value_Mul(height, sum, Slot(self, S_multiplier));
        MoveInto(Slot(self, S_height), height);
        Value_Release(scaled);
        Value_Release(sum);
    }
    const double x = BuiltinGet(self, V_x), y = BuiltinGet(self, V_y);
    BuiltinSet(self, V_depth,
               Call(self, other, r, F_point_distance,
                    {x + 0.5 * Get(self, S_xs), y + 0.5 * Get(self, S_ys), Get(self, S_vX), Get(self, S_vY)}));
    Footprint(self, other, r);
    if (Truth(Get(self, S_start)))
    {
        const double h = Get(self, S_height);
        if (Eq(Get(self, S_col), 255)) AddTo(Slot(self, S_height), (0.1 - h) / 45);
        else AddTo(Slot(self, S_height), h / -45);
    }
    CopyBuiltin(self, V_view_xview, S_vxx, 0);
    CopyBuiltin(self, V_view_yview, S_vyy, 0);
    for (InstanceSlot f : {S_base, S_extra})
        for (int32_t k = 0; k < 4; ++k)
            for (int32_t j = 0; j < 2; ++j)
            {
                Value corner;
                Value_Copy(corner, CornerRead(self, k, j));
                PushAway(Slot(self, f == S_base ? Layer1(k, j) : Layer2(k, j)), corner,
                         Slot(self, j == 0 ? S_vX : S_vY), Slot(self, f));
                Value_Release(corner);
            }
    if (Truth(Get(self, S_bouncer)))
    {
        Value yellow = Value_MakeReal(65535), white = Value_MakeReal(WHITE);
        CallValues(self, other, r, F_merge_colour, {&yellow, &white, &Slot(self, S_bounceFade)});
        PutValue(Slot(self, S_col), r);
        if (Value_IsReal(Slot(self, S_bounceFade)))
            AddTo(Slot(self, S_bounceFade), Get(self, S_bounceFade) / -20);
        Set(self, S_height, Get(self, S_bounceFade) * 0.1 + 0.2);
    }
}

void vns_Object_objBox_Draw_0(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Value& r = s_boxDraw.value;
    // Corner i of a layer, optionally pushed one pixel outwards.
    static const double kOut[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    auto vertex = [&](bool top, int32_t i, bool grown)
    {
        const double gx = grown ? kOut[i][0] : 0, gy = grown ? kOut[i][1] : 0;
        const InstanceSlot sx = top ? Layer2(i, 0) : Layer1(i, 0);
        Call(self, other, r, F_draw_vertex, {Get(self, sx) + gx, Get(self, InstanceSlot(sx + 1)) + gy});
    };
    // The four walls as one strip: (top layer?, corner).
    static const struct
    {
        bool top;
        int32_t i;
    } kWalls[16] = {{true, 0},  {true, 1},  {false, 0}, {false, 1}, {false, 1}, {false, 2}, {true, 1},  {true, 2},
                    {true, 2},  {true, 3},  {false, 2}, {false, 3}, {false, 3}, {false, 0}, {true, 3},  {true, 0}};
    static const int32_t kFace[4] = {0, 1, 3, 2};

    // The silhouette, subtracted: the box and a pixel around it go dark, the outline.
    Call(self, other, r, F_draw_set_colour, {WHITE});
    DrawSetBlendMode(3);
    Call(self, other, r, F_draw_primitive_begin, {5});
    for (int32_t i : kFace) vertex(true, i, true);
    for (const auto& w : kWalls) vertex(w.top, w.i, false);
    for (const auto& w : kWalls) vertex(w.top, w.i, true);
    for (int32_t i : kFace) vertex(true, i, true);
    Call(self, other, r, F_draw_primitive_end);

    // The walls, added: `col` at the top edge, `shade` at the bottom.
    Call(self, other, r, F_draw_set_colour, {WHITE});
    DrawSetBlendMode(1);
    Call(self, other, r, F_draw_primitive_begin, {5});
    for (const auto& w : kWalls)
    {
        const InstanceSlot sx = w.top ? Layer2(w.i, 0) : Layer1(w.i, 0);
        Call(self, other, r, F_draw_vertex_colour,
             {Get(self, sx), Get(self, InstanceSlot(sx + 1)), Get(self, w.top ? S_col : S_shade), 0.7});
    }
    Call(self, other, r, F_draw_primitive_end);

    // The top face.
    Call(self, other, r, F_draw_primitive_begin, {5});
    for (int32_t i : kFace)
        Call(self, other, r, F_draw_vertex_colour,
             {Get(self, Layer2(i, 0)), Get(self, Layer2(i, 1)), Get(self, S_col), 1});
    Call(self, other, r, F_draw_primitive_end);
    DrawSetBlendMode(0);
}

void vns_Object_objBox_Draw_73(CInstance* self, CInstance* other)
{
    Call(self, other, s_boxDrawEnd.value, F_draw_set_colour, {WHITE});
}

void vns_Object_objBoxRot_Alarm_1(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    Value& r = s_rotAlarm1.value;
    Set(self, S_angleFade, 1);
    Sec(self, other, r, 1);
    BuiltinSetValue(self, V_alarm, r, 1);
}

void vns_Object_objBoxRot_Step_0(CInstance* self, CInstance* other)
{
    if (!HasSlots(self)) return;
    AddTo(Slot(self, S_angleFade), Get(self, S_angleFade) / -10);
    if (Lt(Get(self, S_angleFade), 0.015)) Set(self, S_angleFade, 0);
    Set(self, S_angle, Get(self, S_angleFade) * 90);
    Inherited(self, other, s_rotStep.value);
}
