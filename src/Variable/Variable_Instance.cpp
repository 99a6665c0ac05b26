// The built-in instance variables: the script-level view of a CInstance (position and motion,
// identity, alarms, flags, depth, bounding box, sprite and image state, path and time-line state)
// and of its physics body, plus five run-wide values registered in this group (async_load,
// iap_data, display_aa, delta_time, webgl_enabled). They come first in the built-in variable
// table, so their ids 0 .. 83 follow the registration order below; never reorder it.
// Setters that must keep derived state (bounding box, direction and speed, image index, path
// clamps, depth order) go through the CInstance setters. Beside each getter and setter stands how
// the interpreter's records reach the same variable (Access_<name>, see BuiltinInstanceField):
// a plain field straight, anything more through this getter or setter. Depends on Run_Instance, the sprite
// table, the physics hook, the asynchronous request list and the device state. Main thread only.
#include "Function/Function_Platform_Services.h"
#include "Graphics/Graphics_Device.h"
#include "Networking/Networking_Async.h"
#include "Physics/Physics_Variables.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Sprite/Sprite_Main.h"
#include "Variable/Variable_Convert.h"
#include "Variable/Variable_Global.h"

#include <utility>

using namespace VariableConvert;

namespace
{
// Every instance getter and setter works on the instance it is handed; without one (a caller
// that has no self) the read or write fails instead of touching memory.
#define INSTANCE_GETTER(name) bool name(CInstance* self, [[maybe_unused]] int32_t index, Value& out)
#define INSTANCE_SETTER(name) bool name(CInstance* self, [[maybe_unused]] int32_t index, const Value& in)
#define NEED_SELF                                                                                                  \
    if (self == nullptr) return false

// The records' access to a field (its read by its type) and its store (a BuiltinFieldStore); to
// a variable without a field of its own, through the getter.
constexpr BuiltinInstanceField FieldOf(float CInstance::* member, uint8_t store)
{
    BuiltinInstanceField f{BUILTIN_READ_FLOAT, store};
    f.member.real = member;
    return f;
}
constexpr BuiltinInstanceField FieldOf(int32_t CInstance::* member, uint8_t store)
{
    BuiltinInstanceField f{BUILTIN_READ_INT, store};
    f.member.whole = member;
    return f;
}
constexpr BuiltinInstanceField FieldOf(bool CInstance::* member, uint8_t store)
{
    BuiltinInstanceField f{BUILTIN_READ_FLAG, store};
    f.member.flag = member;
    return f;
}
constexpr BuiltinInstanceField Accessor(uint8_t store)
{
    return BuiltinInstanceField{BUILTIN_READ_GETTER, store};
}
#define FIELD_ACCESS(field, store) constexpr BuiltinInstanceField Access_##field = FieldOf(&CInstance::field, store);
#define ACCESSOR(name, store) constexpr BuiltinInstanceField Access_##name = Accessor(store);

#define READ_FIELD(field)                                                                                          \
    INSTANCE_GETTER(Get_##field)                                                                                   \
    {                                                                                                              \
        NEED_SELF;                                                                                                 \
        return Real(out, self->field);                                                                             \
    }
#define READ_ONLY_FIELD(field) READ_FIELD(field) FIELD_ACCESS(field, BUILTIN_STORE_GENERAL)

// Fields read as they are and written with the value converted by `convert`: stored directly, or
// through a CInstance setter that keeps dependent state (bounding box, speeds) right. The records
// store a float field converted by FloatOf themselves and call the setter for the rest.
#define STORED_FIELD_AS(field, convert, store)                                                                     \
    READ_FIELD(field)                                                                                              \
    INSTANCE_SETTER(Set_##field)                                                                                   \
    {                                                                                                              \
        NEED_SELF;                                                                                                 \
        self->field = convert(in);                                                                                 \
        return true;                                                                                               \
    }                                                                                                              \
    FIELD_ACCESS(field, store)
#define STORED_FIELD(field, convert) STORED_FIELD_AS(field, convert, BUILTIN_STORE_SETTER)
#define SETTER_FIELD_AS(field, setter, convert)                                                                    \
    READ_FIELD(field)                                                                                              \
    INSTANCE_SETTER(Set_##field)                                                                                   \
    {                                                                                                              \
        NEED_SELF;                                                                                                 \
        self->setter(convert(in));                                                                                 \
        return true;                                                                                               \
    }                                                                                                              \
    FIELD_ACCESS(field, BUILTIN_STORE_SETTER)

// Plain single-precision fields stored as the float value.
#define FLOAT_FIELD(field) STORED_FIELD_AS(field, FloatOf, BUILTIN_STORE_FLOAT)
// Fields written through a CInstance setter taking the float value.
#define SETTER_FIELD(field, setter) SETTER_FIELD_AS(field, setter, FloatOf)

// --- Position, motion, identity and flags ------------------------------------------------------
INSTANCE_GETTER(Get_x)
{
    NEED_SELF;
    return Real(out, self->x);
}

INSTANCE_SETTER(Set_x)
{
    NEED_SELF;
    self->SetPosition(FloatOf(in), self->y);
    return true;
}
FIELD_ACCESS(x, BUILTIN_STORE_X)

INSTANCE_GETTER(Get_y)
{
    NEED_SELF;
    return Real(out, self->y);
}

INSTANCE_SETTER(Set_y)
{
    NEED_SELF;
    self->SetPosition(self->x, FloatOf(in));
    return true;
}
FIELD_ACCESS(y, BUILTIN_STORE_Y)

FLOAT_FIELD(xprevious)
FLOAT_FIELD(yprevious)
FLOAT_FIELD(xstart)
FLOAT_FIELD(ystart)
SETTER_FIELD(hspeed, SetHspeed)
SETTER_FIELD(vspeed, SetVspeed)
SETTER_FIELD(direction, SetDirection)
SETTER_FIELD(speed, SetSpeed)
FLOAT_FIELD(friction)
SETTER_FIELD(gravity, SetGravity)
FLOAT_FIELD(gravity_direction)
READ_ONLY_FIELD(object_index)
READ_ONLY_FIELD(id)

INSTANCE_GETTER(Get_alarm)
{
    NEED_SELF;
    return Real(out, self->GetAlarm(Element(index, 12)));
}

INSTANCE_SETTER(Set_alarm)
{
    NEED_SELF;
    self->SetAlarm(Element(index, 12), FloatRoundOf(in));
    return true;
}
ACCESSOR(alarm, BUILTIN_STORE_SETTER)

// solid, visible and persistent take any non-zero value as set (-1 too), unlike the "flag" rule.
#define NONZERO_FLAG(field)                                                                                        \
    INSTANCE_GETTER(Get_##field)                                                                                   \
    {                                                                                                              \
        NEED_SELF;                                                                                                 \
        return Real(out, self->field ? 1.0 : 0.0);                                                                 \
    }                                                                                                              \
    INSTANCE_SETTER(Set_##field)                                                                                   \
    {                                                                                                              \
        NEED_SELF;                                                                                                 \
        self->field = FloatRoundOf(in) != 0;                                                                       \
        return true;                                                                                               \
    }                                                                                                              \
    FIELD_ACCESS(field, BUILTIN_STORE_SETTER)

NONZERO_FLAG(solid)
NONZERO_FLAG(persistent)

// The drawing stage follows visibility (CInstance::SetVisible).
INSTANCE_GETTER(Get_visible)
{
    NEED_SELF;
    return Real(out, self->visible ? 1.0 : 0.0);
}
INSTANCE_SETTER(Set_visible)
{
    NEED_SELF;
    self->SetVisible(FloatRoundOf(in) != 0);
    return true;
}
FIELD_ACCESS(visible, BUILTIN_STORE_SETTER)
// SetDepth queues the instance for the re-sort after the stage only when the depth changes.
SETTER_FIELD(depth, SetDepth)

#define BBOX_FIELD(field)                                                                                          \
    INSTANCE_GETTER(Get_##field)                                                                                   \
    {                                                                                                              \
        NEED_SELF;                                                                                                 \
        self->RefreshBoundingBox();                                                                                \
        return Real(out, self->field);                                                                             \
    }                                                                                                              \
    ACCESSOR(field, BUILTIN_STORE_GENERAL)

BBOX_FIELD(bbox_left)
BBOX_FIELD(bbox_right)
BBOX_FIELD(bbox_top)
BBOX_FIELD(bbox_bottom)

// --- Sprite and image ----------------------------------------------------------------------------
SETTER_FIELD_AS(sprite_index, SetSpriteIndex, FloatRoundOf)

// Stored unchanged: the animation step wraps it.
FLOAT_FIELD(image_index)

INSTANCE_GETTER(Get_image_single)
{
    NEED_SELF;
    return Real(out, self->image_speed == 0.0f ? double(self->image_index) : -1.0);
}

INSTANCE_SETTER(Set_image_single)
{
    NEED_SELF;
    float v = FloatOf(in);
    if (v < 0.0f)
    {
        self->image_speed = 1.0f;
        return true;
    }
    self->image_index = v;
    self->image_speed = 0.0f;
    return true;
}
ACCESSOR(image_single, BUILTIN_STORE_SETTER)

INSTANCE_GETTER(Get_image_number)
{
    NEED_SELF;
    return Real(out, self->GetImageNumber());
}
ACCESSOR(image_number, BUILTIN_STORE_GENERAL)

// The sprite's size and origin scaled by the instance; 0 without a sprite, whatever the scale.
const CSprite* SpriteOf(const CInstance* self)
{
    return Sprite_Exists(self->sprite_index) ? Sprite_Data(self->sprite_index) : nullptr;
}

// A measure of the instance's sprite in room pixels: scaled by the instance's scale on that
// axis; 0 without a sprite.
bool ScaledSpriteMeasure(CInstance* self, Value& out, int32_t CSprite::*measure, bool vertical)
{
    NEED_SELF;
    const CSprite* s = SpriteOf(self);
    const float scale = vertical ? self->image_yscale : self->image_xscale;
    return Real(out, s ? float(s->*measure) * scale : 0.0f);
}

INSTANCE_GETTER(Get_sprite_width)
{
    return ScaledSpriteMeasure(self, out, &CSprite::width, false);
}
INSTANCE_GETTER(Get_sprite_height)
{
    return ScaledSpriteMeasure(self, out, &CSprite::height, true);
}
INSTANCE_GETTER(Get_sprite_xoffset)
{
    return ScaledSpriteMeasure(self, out, &CSprite::xOrigin, false);
}
INSTANCE_GETTER(Get_sprite_yoffset)
{
    return ScaledSpriteMeasure(self, out, &CSprite::yOrigin, true);
}
ACCESSOR(sprite_width, BUILTIN_STORE_GENERAL)
ACCESSOR(sprite_height, BUILTIN_STORE_GENERAL)
ACCESSOR(sprite_xoffset, BUILTIN_STORE_GENERAL)
ACCESSOR(sprite_yoffset, BUILTIN_STORE_GENERAL)

SETTER_FIELD(image_xscale, SetImageXScale)
SETTER_FIELD(image_yscale, SetImageYScale)
SETTER_FIELD(image_angle, SetImageAngle)
FLOAT_FIELD(image_alpha)

INSTANCE_GETTER(Get_image_blend)
{
    NEED_SELF;
    return Real(out, self->image_blend);
}

INSTANCE_SETTER(Set_image_blend)
{
    NEED_SELF;
    self->image_blend = static_cast<uint32_t>(FloatRoundOf(in));
    return true;
}
ACCESSOR(image_blend, BUILTIN_STORE_SETTER)

FLOAT_FIELD(image_speed)

SETTER_FIELD_AS(mask_index, SetMaskIndex, FloatRoundOf)

// --- Path and time line --------------------------------------------------------------------------
READ_ONLY_FIELD(path_index)
SETTER_FIELD(path_position, SetPathPosition)
SETTER_FIELD(path_positionprevious, SetPathPositionPrevious)
SETTER_FIELD(path_speed, SetPathSpeed)
FLOAT_FIELD(path_scale)
FLOAT_FIELD(path_orientation)

STORED_FIELD(path_endaction, FloatRoundOf)

// Unchecked: the time-line stage skips an index that names no time line.
STORED_FIELD(timeline_index, FloatRoundOf)

FLOAT_FIELD(timeline_position)
FLOAT_FIELD(timeline_speed)

// These two round the Real itself (no single-precision step): 0.5 is 0, 0.6 is 1.
#define REAL_FLAG(field)                                                                                           \
    INSTANCE_GETTER(Get_##field)                                                                                   \
    {                                                                                                              \
        NEED_SELF;                                                                                                 \
        return Real(out, self->field ? 1.0 : 0.0);                                                                 \
    }                                                                                                              \
    INSTANCE_SETTER(Set_##field)                                                                                   \
    {                                                                                                              \
        NEED_SELF;                                                                                                 \
        self->field = FlagOf(in);                                                                                  \
        return true;                                                                                               \
    }                                                                                                              \
    FIELD_ACCESS(field, BUILTIN_STORE_SETTER)

REAL_FLAG(timeline_running)
REAL_FLAG(timeline_loop)

// --- Run-wide values of this group (the instance is ignored) ------------------------------------
bool Get_async_load(CInstance*, int32_t, Value& out)
{
    return Real(out, AsyncLoadMapId);
}

bool Get_iap_data(CInstance*, int32_t, Value& out)
{
    return Real(out, IAP_GetDataMapId());
}

bool Get_display_aa(CInstance*, int32_t, Value& out)
{
    return Real(out, g_Graphics.antialiasMask);
}

bool Get_delta_time(CInstance*, int32_t, Value& out)
{
    return Real(out, double(RunGlobal.delta_time));
}

bool Get_webgl_enabled(CInstance*, int32_t, Value& out)
{
    return Real(out, 1.0);
}
ACCESSOR(async_load, BUILTIN_STORE_GENERAL)
ACCESSOR(iap_data, BUILTIN_STORE_GENERAL)
ACCESSOR(display_aa, BUILTIN_STORE_GENERAL)
ACCESSOR(delta_time, BUILTIN_STORE_GENERAL)
ACCESSOR(webgl_enabled, BUILTIN_STORE_GENERAL)

// --- Physics: through the physics area's hook ----------------------------------------------------
template <int32_t M> bool Get_physics(CInstance* self, int32_t index, Value& out)
{
    return Physics_GetVariable(self, M, index, out);
}

template <int32_t M> bool Set_physics(CInstance* self, int32_t index, const Value& in)
{
    return Physics_SetVariable(self, M, index, in);
}

const char* const kPhysicsNames[PHY_VARIABLE_COUNT] = {
    "phy_rotation",         "phy_position_x",        "phy_position_y",        "phy_angular_velocity",
    "phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x",           "phy_speed_y",
    "phy_angular_damping",  "phy_linear_damping",    "phy_bullet",            "phy_fixed_rotation",
    "phy_active",           "phy_mass",              "phy_inertia",           "phy_com_x",
    "phy_com_y",            "phy_speed",             "phy_dynamic",           "phy_kinematic",
    "phy_sleeping",         "phy_position_xprevious", "phy_position_yprevious", "phy_collision_points",
    "phy_collision_x",      "phy_collision_y",       "phy_col_normal_x",      "phy_col_normal_y",
};

template <int32_t... M> void RegisterPhysics(std::integer_sequence<int32_t, M...>)
{
    (Variable_RegisterBuiltin(kPhysicsNames[M], Get_physics<M>, M <= PHY_LAST_WRITABLE ? Set_physics<M> : nullptr),
     ...);
}

#define RW(name) Variable_RegisterBuiltin(#name, Get_##name, Set_##name, Access_##name)
#define RO(name) Variable_RegisterBuiltin(#name, Get_##name, nullptr, Access_##name)
} // namespace

void BuiltinVariables_RegisterInstance()
{
    RW(x); RW(y); RW(xprevious); RW(yprevious); RW(xstart); RW(ystart);
    RW(hspeed); RW(vspeed); RW(direction); RW(speed); RW(friction); RW(gravity); RW(gravity_direction);
    RO(object_index); RO(id); RW(alarm); RW(solid); RW(visible); RW(persistent); RW(depth);
    RO(bbox_left); RO(bbox_right); RO(bbox_top); RO(bbox_bottom);
    RW(sprite_index); RW(image_index); RW(image_single); RO(image_number);
    RO(sprite_width); RO(sprite_height); RO(sprite_xoffset); RO(sprite_yoffset);
    RW(image_xscale); RW(image_yscale); RW(image_angle); RW(image_alpha); RW(image_blend); RW(image_speed);
    RW(mask_index);
    RO(path_index); RW(path_position); RW(path_positionprevious); RW(path_speed); RW(path_scale);
    RW(path_orientation); RW(path_endaction);
    RW(timeline_index); RW(timeline_position); RW(timeline_speed); RW(timeline_running); RW(timeline_loop);
    RO(async_load); RO(iap_data);
    RegisterPhysics(std::make_integer_sequence<int32_t, PHY_VARIABLE_COUNT>{});
    RO(display_aa); RO(delta_time); RO(webgl_enabled);
}
