// Game_Common: what every unit of the game's compiled logic shares. The slot numbering of the
// global and instance slot arrays, the name records the runner binds at load, and the small
// access helpers through which the compiled code reaches the runner: own and global slots read
// and written in place, built-in variables by id, other instances through selectors, built-ins by
// table index, and the script language's evaluation rules (truth above 0.5, comparisons within
// the runtime's epsilon). Depends on: values and their operators, the variable and built-in call
// paths, the runner's hand-over types. Main thread only.
#pragma once
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Runner/Runner_Form.h"
#include "Run/Run_Instance.h"
#include "Variable/Variable_Main.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace Quenbo
{
// Global slots, in the order of the runner's global slot array.
enum GlobalSlot : int32_t
{
    G_viewCenterX = 0,
    G_viewCenterY = 1,
    G_textFade = 2,
    G_checkStrokes = 3,
    G_strokes = 4,
    G_gameState = 5,
    G_roomFade = 6,
    G_shadowSurface = 7,
    G_boxSurface = 8,
    G_hueOffset = 9,
    G_checkX = 10,
    G_checkY = 11,
    G_fov = 12,
    GLOBAL_SLOT_COUNT = 13
};

// Instance slots: slot k of every instance's slot array.
enum InstanceSlot : int32_t
{
    S_base = 0,
    S_sld = 1,
    S_sine = 2,
    S_start = 3,
    S_multiplier = 4,
    S_bouncer = 5,
    S_bounceFade = 6,
    S_baseHeight = 7,
    S_sineAmplitude = 8,
    S_tex0 = 9,
    S_height = 10,
    S_col = 11,
    S_xs = 12,
    S_ys = 13,
    S_dir = 14,
    S_extra = 15,
    S_corner = 16,
    S_corner2 = 17,
    S_xx = 18,
    S_shade = 19,
    S_vX = 20,
    S_vY = 21,
    S_fH = 22,
    S_fH2 = 23,
    S_vxx = 24,
    S_vyy = 25,
    S_c00 = 26,
    S_c01 = 27,
    S_c10 = 28,
    S_c11 = 29,
    S_c20 = 30,
    S_c21 = 31,
    S_c30 = 32,
    S_c31 = 33,
    S_c00_2 = 34,
    S_c01_2 = 35,
    S_c10_2 = 36,
    S_c11_2 = 37,
    S_c20_2 = 38,
    S_c21_2 = 39,
    S_c30_2 = 40,
    S_c31_2 = 41,
    S_c00_3 = 42,
    S_c01_3 = 43,
    S_c10_3 = 44,
    S_c11_3 = 45,
    S_c20_3 = 46,
    S_c21_3 = 47,
    S_c30_3 = 48,
    S_c31_3 = 49,
    S_alp = 50,
    S_angle = 51,
    S_angleFade = 52,
    S_sineSpeed = 53,
    S_cl2 = 54,
    S_draw = 55,
    S_ot = 56,
    S_current_frame = 57,
    S_mouseIntpX = 58,
    S_mouseIntpY = 59,
    S_view_xInt = 60,
    S_view_yInt = 61,
    S_dead = 62,
    S_vol = 63,
    S_vx = 64,
    S_vy = 65,
    S_c1 = 66,
    S_c2 = 67,
    S_holdOffset = 68,
    S_holding = 69,
    S_holdX = 70,
    S_holdY = 71,
    S_fall = 72,
    S_hsp = 73,
    S_vsp = 74,
    S_fade = 75,
    S_trailX = 76,
    S_trailY = 77,
    S_can = 78,
    S_respawn = 79,
    S_activated = 80,
    S_cx = 81,
    S_cy = 82,
    S_checkStrokes = 83,
    S_holdX2 = 84,
    S_holdY2 = 85,
    S_a = 86,
    S_dirFromCent = 87,
    S_curHue = 88,
    S_fadeState = 89,
    S_sineAlp = 90,
    INSTANCE_SLOT_COUNT = 91
};

// Variable name records, in list order.
enum VariableRecord : int32_t
{
    V_room_speed = 0,
    V_base = 1,
    V_sld = 2,
    V_sine = 3,
    V_image_single = 4,
    V_start = 5,
    V_multiplier = 6,
    V_bouncer = 7,
    V_bounceFade = 8,
    V_baseHeight = 9,
    V_sineAmplitude = 10,
    V_tex0 = 11,
    V_height = 12,
    V_y = 13,
    V_depth = 14,
    V_image_blend = 15,
    V_col = 16,
    V_image_xscale = 17,
    V_xs = 18,
    V_image_yscale = 19,
    V_ys = 20,
    V_x = 21,
    V_dir = 22,
    V_extra = 23,
    V_corner = 24,
    V_corner2 = 25,
    V_xx = 26,
    V_shade = 27,
    V_alarm = 28,
    V_vX = 29,
    V_vY = 30,
    V_fH = 31,
    V_fH2 = 32,
    V_view_xview = 33,
    V_vxx = 34,
    V_view_yview = 35,
    V_vyy = 36,
    V_c00 = 37,
    V_c01 = 38,
    V_c10 = 39,
    V_c11 = 40,
    V_c20 = 41,
    V_c21 = 42,
    V_c30 = 43,
    V_c31 = 44,
    V_c00_2 = 45,
    V_c01_2 = 46,
    V_c10_2 = 47,
    V_c11_2 = 48,
    V_c20_2 = 49,
    V_c21_2 = 50,
    V_c30_2 = 51,
    V_c31_2 = 52,
    V_c00_3 = 53,
    V_c01_3 = 54,
    V_c10_3 = 55,
    V_c11_3 = 56,
    V_c20_3 = 57,
    V_c21_3 = 58,
    V_c30_3 = 59,
    V_c31_3 = 60,
    V_alp = 61,
    V_image_angle = 62,
    V_angle = 63,
    V_angleFade = 64,
    V_sineSpeed = 65,
    V_viewCenterX = 66,
    V_viewCenterY = 67,
    V_cl2 = 68,
    V_object_index = 69,
    V_textFade = 70,
    V_checkStrokes = 71,
    V_strokes = 72,
    V_gameState = 73,
    V_roomFade = 74,
    V_view_wview = 75,
    V_view_hview = 76,
    V_shadowSurface = 77,
    V_boxSurface = 78,
    V_draw = 79,
    V_delta_time = 80,
    V_ot = 81,
    V_current_frame = 82,
    V_mouse_x = 83,
    V_mouseIntpX = 84,
    V_mouse_y = 85,
    V_mouseIntpY = 86,
    V_hueOffset = 87,
    V_view_xInt = 88,
    V_view_yInt = 89,
    V_dead = 90,
    V_fps_real = 91,
    V_vol = 92,
    V_vx = 93,
    V_vy = 94,
    V_c1 = 95,
    V_c2 = 96,
    V_holdOffset = 97,
    V_holding = 98,
    V_holdX = 99,
    V_holdY = 100,
    V_fall = 101,
    V_hsp = 102,
    V_vsp = 103,
    V_fade = 104,
    V_trailX = 105,
    V_trailY = 106,
    V_can = 107,
    V_respawn = 108,
    V_checkX = 109,
    V_checkY = 110,
    V_activated = 111,
    V_cx = 112,
    V_cy = 113,
    V_holdX2 = 114,
    V_holdY2 = 115,
    V_visible = 116,
    V_a = 117,
    V_id = 118,
    V_dirFromCent = 119,
    V_curHue = 120,
    V_xstart = 121,
    V_ystart = 122,
    V_fadeState = 123,
    V_sineAlp = 124,
    V_fov = 125,
    VARIABLE_RECORD_COUNT = 126
};

// Function name records, in list order.
enum FunctionRecord : int32_t
{
    F_background_get_texture = 0,
    F_point_distance = 1,
    F_sin = 2,
    F_merge_colour = 3,
    F_max = 4,
    F_draw_set_colour = 5,
    F_draw_primitive_begin = 6,
    F_draw_vertex = 7,
    F_draw_primitive_end = 8,
    F_draw_vertex_colour = 9,
    F_surface_create = 10,
    F_draw_clear_alpha = 11,
    F_instance_deactivate_all = 12,
    F_instance_activate_region = 13,
    F_instance_activate_object = 14,
    F_draw_enable_alphablend = 15,
    F_draw_enable_drawevent = 16,
    F_surface_exists = 17,
    F_draw_clear = 18,
    F_audio_master_gain = 19,
    F_min = 20,
    F_median = 21,
    F_surface_free = 22,
    F_make_colour_hsv = 23,
    F_draw_surface = 24,
    F_display_get_gui_width = 25,
    F_display_get_gui_height = 26,
    F_draw_rectangle_colour = 27,
    F_string = 28,
    F_draw_text_transformed_colour = 29,
    F_draw_text_transformed = 30,
    F_event_inherited = 31,
    F_ds_list_create = 32,
    F_audio_sound_pitch = 33,
    F_audio_play_sound = 34,
    F_instance_position = 35,
    F_mouse_check_button_pressed = 36,
    F_mouse_check_button = 37,
    F_display_mouse_get_x = 38,
    F_display_mouse_get_y = 39,
    F_collision_line = 40,
    F_place_meeting = 41,
    F_ds_list_add = 42,
    F_room_goto = 43,
    F_ds_list_size = 44,
    F_ds_list_delete = 45,
    F_ds_list_find_value = 46,
    F_draw_circle = 47,
    F_draw_background_tiled_ext = 48,
    F_make_color_hsv = 49,
    F_audio_sound_gain = 50,
    F_window_set_position = 51,
    F_display_get_width = 52,
    F_window_get_width = 53,
    F_display_get_height = 54,
    F_window_get_height = 55,
    F_window_set_size = 56,
    F_window_set_cursor = 57,
    FUNCTION_RECORD_COUNT = 58
};

// Resource indexes of the game data.
enum ObjectIndex : int32_t
{
    OBJ_BOX = 0,
    OBJ_CONTROL = 1,
    OBJ_BOX_ROT = 2,
    OBJ_PLAYER = 3,
    OBJ_HURT = 4,
    OBJ_SOLID_BOX = 5,
    OBJ_DEATH = 6,
    OBJ_BACK_DRAW = 7,
    OBJ_CHECK = 8,
    OBJ_FINISH = 9,
    OBJ_TITLE = 10,
    OBJ_END = 11
};
enum RoomIndex : int32_t
{
    ROOM_TITLE = 0,
    ROOM_GAME = 1,
    ROOM_END = 2,
    ROOM_GRID = 3
};
enum SoundIndex : int32_t
{
    SND_MUS = 0,
    SND_STROKE = 1,
    SND_FALL = 2,
    SND_NO_STROKES_LEFT = 3,
    SND_CHECK = 4,
    SND_READY = 5,
    SND_BOUNCE = 6,
    SND_SPAWN = 7,
    SND_BOUNCER = 8
};
constexpr int32_t BACKGROUND_BACKDROP = 2; // background2, the tiled backdrop
constexpr int32_t FONT_MAIN = 0;
constexpr double NOONE = -4.0;
constexpr double WHITE = 16777215.0;

// The records handed to the runner (Game_Descriptor.cpp); the loader fills their ids.
extern VariableNameRecord VariableRecords[VARIABLE_RECORD_COUNT];
extern FunctionNameRecord FunctionRecords[FUNCTION_RECORD_COUNT];

// --- Evaluation rules ---------------------------------------------------------------------------
inline bool Truth(double d)
{
    return d > 0.5;
}
inline bool Eq(double a, double b)
{
    return std::fabs(a - b) <= ValueEpsilon;
}
inline bool Ne(double a, double b)
{
    return !Eq(a, b);
}
inline bool Lt(double a, double b)
{
    return a - b < -ValueEpsilon;
}
inline bool Gt(double a, double b)
{
    return a - b > ValueEpsilon;
}
inline bool Ge(double a, double b)
{
    return a - b >= -ValueEpsilon;
}
// A real used as an id, index or key: truncated toward zero.
int32_t ToId(double d);

// --- Slots --------------------------------------------------------------------------------------
// A Value read as a number: a Real's payload directly, other number kinds converted.
inline double Num(const Value& v)
{
    return v.Kind() == VALUE_REAL ? v.real : Value_AsReal(v);
}
inline Value& Slot(CInstance* self, InstanceSlot s)
{
    return self->slots[s];
}
inline double Get(CInstance* self, InstanceSlot s)
{
    return Num(self->slots[s]);
}
// Stores a Real, releasing what the Value held.
inline void PutReal(Value& v, double d)
{
    Value_Release(v);
    Value_SetReal(v, d);
}
inline void Set(CInstance* self, InstanceSlot s, double d)
{
    PutReal(self->slots[s], d);
}
// Stores a copy of a Value (a String duplicated, an Array referenced).
void PutValue(Value& dest, const Value& src);
// The compiled `+=` of a number: a Real is added to, a String reports "unable to add a number to
// string" and keeps its value, any other kind is left alone.
// Moves a freshly made Value into a variable, releasing what the variable held.
inline void MoveInto(Value& dest, Value& fresh)
{
    if (&dest == &fresh) return;
    Value_Release(dest);
    dest = fresh;
    Value_SetUndefined(fresh);
}
inline void AddTo(Value& v, double d)
{
    Value t = Value_MakeUndefined();
    Value_AddReal(t, v, d);
    MoveInto(v, t);
}
Value& Global(GlobalSlot g);
inline double GetGlobal(GlobalSlot g)
{
    return Num(Global(g));
}
inline void SetGlobal(GlobalSlot g, double d)
{
    PutReal(Global(g), d);
}
// True when the instance carries the game's slot array (every instance does once the descriptor
// is in place; a missing array makes the event do nothing rather than write out of bounds).
inline bool HasSlots(const CInstance* self)
{
    return self && self->slots && self->slotCount >= INSTANCE_SLOT_COUNT;
}

// --- Built-in variables -------------------------------------------------------------------------
inline int32_t VarId(VariableRecord r)
{
    return VariableRecords[r].id;
}
double BuiltinGet(CInstance* self, VariableRecord r, int32_t index = ARRAY_INDEX_NONE);
void BuiltinSet(CInstance* self, VariableRecord r, double d, int32_t index = ARRAY_INDEX_NONE);
void BuiltinSetValue(CInstance* self, VariableRecord r, Value& v, int32_t index = ARRAY_INDEX_NONE);
// View 0's variables.
inline double View(CInstance* self, VariableRecord r)
{
    return BuiltinGet(self, r, 0);
}

// --- Other instances ----------------------------------------------------------------------------
// A slot of the first instance the selector chooses (Real 0 when none).
double OtherGet(double selector, InstanceSlot s);
// Writes a slot of every instance the selector chooses.
void OtherSet(double selector, InstanceSlot s, double d);
// A built-in variable of the first instance the selector chooses (0 when none).
double OtherBuiltinGet(double selector, VariableRecord r);
void OtherBuiltinSet(double selector, VariableRecord r, double d);

// --- Built-in calls -----------------------------------------------------------------------------
inline int32_t FunId(FunctionRecord f)
{
    return FunctionRecords[f].id;
}
// Calls a built-in with the Values pointed at; the result lands in `result`, which is returned.
Value& CallValues(CInstance* self, CInstance* other, Value& result, FunctionRecord f,
                  std::initializer_list<Value*> args);
// Calls a built-in with real arguments and answers the result read as a real.
double Call(CInstance* self, CInstance* other, Value& result, FunctionRecord f,
            std::initializer_list<double> args = {});
// event_inherited: the same event of the parent object on this instance.
void Inherited(CInstance* self, CInstance* other, Value& result);
// audio_play_sound(sound, 0, loop).
void PlaySound(CInstance* self, CInstance* other, Value& result, SoundIndex sound, bool loop = false);

// The unit's result Value of one compiled function: Undefined before the runner starts, released
// at program exit when it still holds a String or an Array.
struct UnitResult
{
    Value value;
    UnitResult();
    ~UnitResult();
    UnitResult(const UnitResult&) = delete;
    UnitResult& operator=(const UnitResult&) = delete;
};

// The seconds-to-steps script, called directly with one real argument.
double Sec(CInstance* self, CInstance* other, Value& result, double seconds);
} // namespace Quenbo
