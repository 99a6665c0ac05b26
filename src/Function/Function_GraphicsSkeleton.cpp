// Function_GraphicsSkeleton: the skeleton animation built-ins. The instance members check their
// arguments, find the calling instance's skeleton state (none: they do nothing further and keep
// their first result) and call one operation of it; the draw members pose a temporary skeleton of
// a skeleton sprite; the list members append a skeleton sprite's names to a ds_list.
// Depends on: the runtime-error reporter, the sprite table, the ds_list table and the skeleton
// classes.
#include "Function/Function_Graphics.h"

#include "Base/Convert.h"
#include "Code/Code_Error.h"
#include "Run/Run_Instance.h"
#include "Sprite/SkeletonAnimation_Class.h"
#include "Sprite/Sprite_Main.h"
#include "Support/DS_Common.h"

#include <cstdio>

namespace
{
void SetReal(Value& result, double d)
{
    Value_SetReal(result, d);
}

// True when the call has `count` arguments; otherwise reports "<name>: Illegal argument count".
bool CountIs(int argc, int count, const char* name)
{
    // The callers return at once on false, so whatever they wrote to the result beforehand is
    // their answer. The match is exact: one argument too many is refused just like one too few.
    if (argc == count) return true;
    char message[128];
    // The size limit cuts an overlong name so that the text and its terminating zero stay within
    // the 128 bytes.
    std::snprintf(message, sizeof message, "%s: Illegal argument count", name);
    Error_ReportRuntime(message, false);
    return false;
}
// Only reports; unlike CountIs it gives the caller nothing to test, so each caller must return by
// itself afterwards.
void TypeError(const char* name)
{
    char message[128];
    std::snprintf(message, sizeof message, "%s: Illegal argument type", name);
    Error_ReportRuntime(message, false);
}

// Null covers both a call without an instance and an instance without a skeleton, so callers need
// one test. A non-null answer also proves that self is not null, which F_SkeletonAnimationSet
// relies on when it writes image_index.
CSkeletonInstance* StateOf(CInstance* self)
{
    return self ? self->GetSkeleton() : nullptr;
}

// A String argument's text; null for any other kind.
const char* TextArg(int argc, const Value* args, int k)
{
    // The index is tested before the argument is read, so a short argument list is never read past
    // its end. The pointer is the argument's own text, not a copy.
    return (k < argc && Value_IsString(args[k])) ? args[k].str : nullptr;
}

// Maps a null name to the empty string, so the getters can hand on what the state answers without
// a test of their own.
void SetName(Value& result, const char* name)
{
    Value_SetString(result, name ? name : "");
}

// Colours of the draw members: truncated to 64 bits, the low 32 kept.
uint32_t ColourArg(int argc, const Value* args, int k)
{
    // Going through uint64_t makes a negative number wrap instead of being clamped: -1 becomes
    // 0xFFFFFFFF, and 4294967551 (0x1000000FF) becomes 0xFF.
    return uint32_t(uint64_t(Real_ToInt64Trunc(Gfx_Real(argc, args, k))));
}

// Answers null without a message for a missing sprite, another kind or an absent skeleton, so the
// draw members simply draw nothing. SkeletonList is the variant that reports.
const CSkeletonSprite* SkeletonSprite(int argc, const Value* args, int k)
{
    const CSprite* s = Sprite_Data(Gfx_Round(argc, args, k));
    return s && s->kind == 2 && s->skeleton ? s->skeleton : nullptr;
}

GFX_BUILTIN(F_SkeletonAnimationSet)
{
    // The failure value goes in first, so that each early return below leaves -1 as the answer; 1
    // replaces it only at the end.
    SetReal(result, -1);
    if (!CountIs(argc, 1, "skeleton_animation_set")) return;
    if (!Value_IsString(args[0]))
    {
        TypeError("skeleton_animation_set");
        return;
    }
    CSkeletonInstance* state = StateOf(self);
    if (!state) return;
    state->SetAnimation(args[0].str);
    // The new animation starts from its first frame. F_SkeletonAnimationSetExt leaves image_index
    // as it was.
    self->image_index = 0.0f;
    SetReal(result, 1);
}
// The getters that return a name make no count check and report nothing; without a skeleton the
// answer is an empty string.
GFX_BUILTIN(F_SkeletonAnimationGet)
{
    CSkeletonInstance* state = StateOf(self);
    SetName(result, state ? state->GetAnimationName(0) : "");
}
GFX_BUILTIN(F_SkeletonAnimationMix)
{
    SetReal(result, -1);
    if (!CountIs(argc, 3, "skeleton_animation_mix")) return;
    CSkeletonInstance* state = StateOf(self);
    if (!state) return;
    // The kinds are not checked here: an argument that is not a String goes on as a null name. The
    // 1 that follows says the call was made, not that the names were found.
    state->SetMix(TextArg(argc, args, 0), TextArg(argc, args, 1), ARG_FLOAT(2));
    SetReal(result, 1);
}
GFX_BUILTIN(F_SkeletonAnimationSetExt)
{
    SetReal(result, -1);
    if (!CountIs(argc, 2, "skeleton_animation_set")) return;
    // Both kinds are checked before the skeleton is looked up, so a wrong argument is reported
    // even when the instance has no skeleton.
    if (!Value_IsString(args[0]) || !Value_IsReal(args[1]))
    {
        TypeError("skeleton_animation_set_ext");
        return;
    }
    CSkeletonInstance* state = StateOf(self);
    if (!state) return;
    state->SetAnimationExt(args[0].str, ARG_ROUND(1));
    SetReal(result, 1);
}
GFX_BUILTIN(F_SkeletonAnimationGetExt)
{
    CSkeletonInstance* state = StateOf(self);
    // Only a call with exactly one argument picks the index; with another count it is 0, the same
    // as F_SkeletonAnimationGet.
    SetName(result, state ? state->GetAnimationName(argc == 1 ? ARG_ROUND(0) : 0) : "");
}
GFX_BUILTIN(F_SkeletonAnimationGetDuration)
{
    CSkeletonInstance* state = StateOf(self);
    // A missing or non-String name reaches the state as null; without a skeleton the duration is
    // 0.
    SetReal(result, state ? state->GetAnimationDuration(TextArg(argc, args, 0)) : 0.0);
}
// The result is 0 whether or not there was a skeleton to clear, so a script cannot tell the two
// cases apart.
GFX_BUILTIN(F_SkeletonAnimationClear)
{
    SetReal(result, 0);
    if (CSkeletonInstance* state = StateOf(self)) state->ClearTrack(ARG_ROUND(0));
}
GFX_BUILTIN(F_SkeletonSkinSet)
{
    SetReal(result, -1);
    if (!CountIs(argc, 1, "skeleton_skin_set")) return;
    if (!Value_IsString(args[0]))
    {
        TypeError("skeleton_skin_set");
        return;
    }
    CSkeletonInstance* state = StateOf(self);
    if (!state) return;
    state->SetSkin(args[0].str);
    SetReal(result, 1);
}
GFX_BUILTIN(F_SkeletonSkinGet)
{
    CSkeletonInstance* state = StateOf(self);
    SetName(result, state ? state->GetSkinName() : "");
}
GFX_BUILTIN(F_SkeletonAttachmentSet)
{
    SetReal(result, -1);
    if (!CountIs(argc, 2, "skeleton_attachment_set")) return;
    // Only the slot name must be a String. The second argument may be of another kind, because its
    // kind decides below how the attachment is named.
    if (!Value_IsString(args[0]))
    {
        TypeError("skeleton_attachment_set");
        return;
    }
    CSkeletonInstance* state = StateOf(self);
    if (!state) return;
    // A Real names a sprite whose name is the attachment's; no such sprite empties the slot.
    const char* name = TextArg(argc, args, 1);
    // A String keeps the text taken above and a Real replaces it with a sprite's name. Any other
    // kind leaves null, which goes to SetAttachment like the name of a missing sprite.
    if (Value_IsReal(args[1])) name = Sprite_Exists(ARG_ROUND(1)) ? Sprite_GetName(ARG_ROUND(1)) : nullptr;
    state->SetAttachment(args[0].str, name);
    SetReal(result, 1);
}
GFX_BUILTIN(F_SkeletonAttachmentGet)
{
    CSkeletonInstance* state = StateOf(self);
    SetName(result, state ? state->GetAttachment(TextArg(argc, args, 0)) : "");
}
GFX_BUILTIN(F_SkeletonAttachmentCreate)
{
    SetReal(result, -1);
    if (!CountIs(argc, 8, "skeleton_attachment_create")) return;
    CSkeletonInstance* state = StateOf(self);
    if (!state) return;
    const CSprite* sprite = Sprite_Data(ARG_ROUND(1));
    const int32_t sub = ARG_ROUND(2);
    // A missing sprite or a negative sub-image skips the creation without a message, and the
    // result is still 1. The sprite's kind is not tested.
    if (sprite && sub >= 0)
    {
        const char* name = TextArg(argc, args, 0);
        state->CreateAttachment(name ? name : "", sprite, sub, ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5),
                                ARG_FLOAT(6), ARG_FLOAT(7));
    }
    SetReal(result, 1);
}
GFX_BUILTIN(F_SkeletonCollisionDrawSet)
{
    SetReal(result, -1);
    if (!CountIs(argc, 1, "skeleton_collision_draw_set")) return;
    if (!Value_IsReal(args[0]))
    {
        TypeError("skeleton_collision_draw_set");
        return;
    }
    CSkeletonInstance* state = StateOf(self);
    if (!state) return;
    // The threshold is strict: 0.5 still means off, 0.51 means on.
    state->drawCollision = args[0].real > 0.5;
    SetReal(result, 1);
}

// The four bone members: (bone, map) → 1 or 0 by the outcome.
template <bool (CSkeletonInstance::*Get)(const char*, int32_t) const>
void BoneRead(Value& result, CInstance* self, int argc, const Value* args)
{
    SetReal(result, -1);
    if (!CountIs(argc, 2, "skeleton_bone_data_get")) return;
    CSkeletonInstance* state = StateOf(self);
    if (!state) return;
    // The three answers differ: -1 when the operation was not attempted (wrong count or no
    // skeleton), 0 when it failed, 1 when it succeeded. A bone name that is not a String is passed
    // as null.
    SetReal(result, (state->*Get)(TextArg(argc, args, 0), ARG_ROUND(1)) ? 1 : 0);
}
// A template of its own is needed because the setters are non-const members, and a pointer to one
// does not fit the const member type that BoneRead takes.
template <bool (CSkeletonInstance::*Set)(const char*, int32_t)>
void BoneWrite(Value& result, CInstance* self, int argc, const Value* args)
{
    SetReal(result, -1);
    if (!CountIs(argc, 2, "skeleton_bone_data_set")) return;
    CSkeletonInstance* state = StateOf(self);
    if (!state) return;
    SetReal(result, (state->*Set)(TextArg(argc, args, 0), ARG_ROUND(1)) ? 1 : 0);
}
GFX_BUILTIN(F_SkeletonBoneDataGet)
{
    BoneRead<&CSkeletonInstance::GetBoneData>(result, self, argc, args);
}
GFX_BUILTIN(F_SkeletonBoneDataSet)
{
    BoneWrite<&CSkeletonInstance::SetBoneData>(result, self, argc, args);
}
GFX_BUILTIN(F_SkeletonBoneStateGet)
{
    BoneRead<&CSkeletonInstance::GetBoneState>(result, self, argc, args);
}
GFX_BUILTIN(F_SkeletonBoneStateSet)
{
    BoneWrite<&CSkeletonInstance::SetBoneState>(result, self, argc, args);
}

// The result stays -1 whether or not anything is drawn; the same holds for the two draw members
// below.
GFX_BUILTIN(F_DrawSkeleton)
{
    SetReal(result, -1);
    if (!CountIs(argc, 11, "draw_skeleton")) return;
    if (const CSkeletonSprite* s = SkeletonSprite(argc, args, 0))
        s->Draw(TextArg(argc, args, 1), TextArg(argc, args, 2), ARG_TRUNC(3), ARG_FLOAT(4), ARG_FLOAT(5),
                ARG_FLOAT(6), ARG_FLOAT(7), ARG_FLOAT(8), ColourArg(argc, args, 9), ARG_FLOAT(10));
}
// Differs from F_DrawSkeleton in argument 3, which keeps its fraction: 2.7 arrives as 2.7 here and
// as 2 there.
GFX_BUILTIN(F_DrawSkeletonTime)
{
    SetReal(result, -1);
    if (!CountIs(argc, 11, "draw_skeleton")) return;
    if (const CSkeletonSprite* s = SkeletonSprite(argc, args, 0))
        s->DrawTime(TextArg(argc, args, 1), TextArg(argc, args, 2), ARG_REAL(3), ARG_FLOAT(4), ARG_FLOAT(5),
                    ARG_FLOAT(6), ARG_FLOAT(7), ARG_FLOAT(8), ColourArg(argc, args, 9), ARG_FLOAT(10));
}
// Takes one text instead of two and no colour, so the numeric arguments start one place earlier,
// at index 2.
GFX_BUILTIN(F_DrawSkeletonCollision)
{
    SetReal(result, -1);
    if (!CountIs(argc, 9, "draw_skeleton_collision")) return;
    if (const CSkeletonSprite* s = SkeletonSprite(argc, args, 0))
        s->DrawCollision(TextArg(argc, args, 1), ARG_TRUNC(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5),
                         ARG_FLOAT(6), ARG_FLOAT(7));
}

// The list members: the count, a skeleton sprite, a live ds_list; then the sprite's names.
const CSkeletonSprite* SkeletonList(Value& result, int argc, const Value* args, const char* name)
{
    SetReal(result, -1);
    if (!CountIs(argc, 2, name)) return nullptr;
    const CSprite* sprite = Sprite_Data(Gfx_Round(argc, args, 0));
    // Only the kind is reported. A sprite of kind 2 whose skeleton pointer is null passes here and
    // is returned as null, so the caller appends nothing and no message appears.
    if (!sprite || sprite->kind != 2)
    {
        char message[128];
        std::snprintf(message, sizeof message, "%s: Sprite is not a Skeleton", name);
        Error_ReportRuntime(message, false);
        return nullptr;
    }
    // The list is tested after the sprite, so when both are bad only the sprite is reported.
    if (!DsListTable.Get(Gfx_Round(argc, args, 1)))
    {
        Error_ReportRuntime("Data structure with index does not exist.", false);
        return nullptr;
    }
    return sprite->skeleton;
}
GFX_BUILTIN(F_SkeletonAnimationList)
{
    // Argument 1 is rounded again just as SkeletonList rounded it, so the names go to the list
    // that was checked. The result stays -1 on success too.
    if (const CSkeletonSprite* s = SkeletonList(result, argc, args, "skeleton_animation_list"))
        s->ListAnimations(ARG_ROUND(1));
}
GFX_BUILTIN(F_SkeletonSkinList)
{
    if (const CSkeletonSprite* s = SkeletonList(result, argc, args, "skeleton_skin_list")) s->ListSkins(ARG_ROUND(1));
}
GFX_BUILTIN(F_SkeletonSlotData)
{
    if (const CSkeletonSprite* s = SkeletonList(result, argc, args, "skeleton_slot_map")) s->ListSlots(ARG_ROUND(1));
}
} // namespace

// The third column is the argument count and must agree with the count passed to CountIs in the
// members that check it. More rows than kGfxSkeletonCount do not compile; fewer would leave empty
// rows at the end with a null function.
const GraphicsBuiltin kGfxSkeletonBuiltins[kGfxSkeletonCount] = {
    {"skeleton_animation_set", F_SkeletonAnimationSet, 1},
    {"skeleton_animation_get", F_SkeletonAnimationGet, 0},
    {"skeleton_animation_mix", F_SkeletonAnimationMix, 3},
    {"skeleton_animation_set_ext", F_SkeletonAnimationSetExt, 2},
    {"skeleton_animation_get_ext", F_SkeletonAnimationGetExt, 1},
    {"skeleton_animation_get_duration", F_SkeletonAnimationGetDuration, 1},
    {"skeleton_animation_clear", F_SkeletonAnimationClear, 1},
    {"skeleton_skin_set", F_SkeletonSkinSet, 1},
    {"skeleton_skin_get", F_SkeletonSkinGet, 2},
    {"skeleton_attachment_set", F_SkeletonAttachmentSet, 2},
    {"skeleton_attachment_get", F_SkeletonAttachmentGet, 2},
    {"skeleton_attachment_create", F_SkeletonAttachmentCreate, 8},
    {"skeleton_collision_draw_set", F_SkeletonCollisionDrawSet, 1},
    {"skeleton_bone_data_get", F_SkeletonBoneDataGet, 2},
    {"skeleton_bone_data_set", F_SkeletonBoneDataSet, 2},
    {"skeleton_bone_state_get", F_SkeletonBoneStateGet, 2},
    {"skeleton_bone_state_set", F_SkeletonBoneStateSet, 2},
    {"draw_skeleton", F_DrawSkeleton, 11},
    {"draw_skeleton_time", F_DrawSkeletonTime, 11},
    {"draw_skeleton_collision", F_DrawSkeletonCollision, 9},
    {"skeleton_animation_list", F_SkeletonAnimationList, 2},
    {"skeleton_skin_list", F_SkeletonSkinList, 2},
    {"skeleton_slot_data", F_SkeletonSlotData, 2},
};
