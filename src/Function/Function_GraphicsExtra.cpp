// Function_GraphicsExtra: the tile, skeleton and vector anti-aliasing built-ins.
// Tiles and skeletons are registered in their places with their argument counts. Until their
// areas are built they answer as a room without tiles and instances without skeleton state do:
// the tile getters 0 (ids -1, lists Undefined), the skeleton members their documented argument
// checks and then their results without a skeleton (-1, "" or 0). The vector anti-aliasing
// switch and level are kept here for the vector drawer.
// Depends on: the runtime-error reporter, the call check, the sprite table and the ds_list table.
#include "Function/Function_Graphics.h"

#include "Code/Code_Error.h"
#include "Function/Function_CheckArgs.h"
#include "Sprite/Sprite_Main.h"
#include "Support/DS_Common.h"

#include <cstdio>

namespace
{
void SetReal(Value& result, double d)
{
    Value_SetReal(result, d);
}

// --- Tiles ----------------------------------------------------------------------------------------

GFX_BUILTIN(F_TileZero)
{
    SetReal(result, 0);
}
GFX_BUILTIN(F_TileMinusOne)
{
    SetReal(result, -1);
}
GFX_BUILTIN(F_TileNothing) {}

// --- Skeletons ------------------------------------------------------------------------------------

// True when the call has `count` arguments; otherwise reports "<name>: Illegal argument count".
bool CountIs(int argc, int count, const char* name)
{
    if (argc == count) return true;
    char message[128];
    std::snprintf(message, sizeof message, "%s: Illegal argument count", name);
    Error_ReportRuntime(message, false);
    return false;
}
void TypeError(const char* name)
{
    char message[128];
    std::snprintf(message, sizeof message, "%s: Illegal argument type", name);
    Error_ReportRuntime(message, false);
}

GFX_BUILTIN(F_SkeletonAnimationSet)
{
    SetReal(result, -1);
    if (!CountIs(argc, 1, "skeleton_animation_set")) return;
    if (!Value_IsString(args[0])) TypeError("skeleton_animation_set");
}
GFX_BUILTIN(F_SkeletonEmptyName)
{
    Value_SetString(result, "");
}
GFX_BUILTIN(F_SkeletonAnimationMix)
{
    SetReal(result, -1);
    CountIs(argc, 3, "skeleton_animation_mix");
}
GFX_BUILTIN(F_SkeletonAnimationSetExt)
{
    SetReal(result, -1);
    if (!CountIs(argc, 2, "skeleton_animation_set")) return;
    if (!Value_IsString(args[0]) || !Value_IsReal(args[1])) TypeError("skeleton_animation_set_ext");
}
GFX_BUILTIN(F_SkeletonAnimationGetDuration)
{
    SetReal(result, 0);
}
GFX_BUILTIN(F_SkeletonAnimationClear)
{
    SetReal(result, 0);
}
GFX_BUILTIN(F_SkeletonSkinSet)
{
    SetReal(result, -1);
    if (!CountIs(argc, 1, "skeleton_skin_set")) return;
    if (!Value_IsString(args[0])) TypeError("skeleton_skin_set");
}
GFX_BUILTIN(F_SkeletonAttachmentSet)
{
    SetReal(result, -1);
    if (!CountIs(argc, 2, "skeleton_attachment_set")) return;
    if (!Value_IsString(args[0])) TypeError("skeleton_attachment_set");
}
GFX_BUILTIN(F_SkeletonAttachmentCreate)
{
    SetReal(result, -1);
    CountIs(argc, 8, "skeleton_attachment_create");
}
GFX_BUILTIN(F_SkeletonCollisionDrawSet)
{
    SetReal(result, -1);
    if (!CountIs(argc, 1, "skeleton_collision_draw_set")) return;
    if (!Value_IsReal(args[0])) TypeError("skeleton_collision_draw_set");
}
GFX_BUILTIN(F_SkeletonBoneGet)
{
    SetReal(result, -1);
    CountIs(argc, 2, "skeleton_bone_data_get");
}
GFX_BUILTIN(F_SkeletonBoneSet)
{
    SetReal(result, -1);
    CountIs(argc, 2, "skeleton_bone_data_set");
}
GFX_BUILTIN(F_DrawSkeleton)
{
    SetReal(result, -1);
    CountIs(argc, 11, "draw_skeleton");
}
GFX_BUILTIN(F_DrawSkeletonCollision)
{
    SetReal(result, -1);
    CountIs(argc, 9, "draw_skeleton_collision");
}
// The list members: the count, a skeleton sprite, a live ds_list; then nothing to list.
void SkeletonList(Value& result, int argc, const Value* args, const char* name)
{
    SetReal(result, -1);
    if (!CountIs(argc, 2, name)) return;
    const CSprite* sprite = Sprite_Data(Gfx_Round(argc, args, 0));
    if (!sprite || sprite->kind != 2)
    {
        char message[128];
        std::snprintf(message, sizeof message, "%s: Sprite is not a Skeleton", name);
        Error_ReportRuntime(message, false);
        return;
    }
    if (!DsListTable.Get(Gfx_Round(argc, args, 1)))
        Error_ReportRuntime("Data structure with index does not exist.", false);
}
GFX_BUILTIN(F_SkeletonAnimationList)
{
    SkeletonList(result, argc, args, "skeleton_animation_list");
}
GFX_BUILTIN(F_SkeletonSkinList)
{
    SkeletonList(result, argc, args, "skeleton_skin_list");
}
GFX_BUILTIN(F_SkeletonSlotData)
{
    SkeletonList(result, argc, args, "skeleton_slot_map");
}

// --- Vector anti-aliasing -----------------------------------------------------------------------

struct VectorAAState
{
    bool enabled = true;
    float level = 1.0f;
} s_VectorAA;

GFX_BUILTIN(F_DrawEnableSwfAA)
{
    if (!CheckArgsReal(argc, args, 1)) return;
    s_VectorAA.enabled = args[0].real >= 0.5;
}
GFX_BUILTIN(F_DrawSetSwfAALevel)
{
    if (!CheckArgsReal(argc, args, 1)) return;
    float level = float(args[0].real);
    if (!(level >= 0.0f)) level = 0.0f; // NaN counts as 0
    if (level > 1.0f) level = 1.0f;
    s_VectorAA.level = level;
}
GFX_BUILTIN(F_DrawGetSwfAALevel)
{
    if (argc != 0)
    {
        Error_ReportRuntime("Illegal argument count", false);
        return;
    }
    SetReal(result, s_VectorAA.level);
}
} // namespace

bool Graphics_GetVectorAA()
{
    return s_VectorAA.enabled;
}

float Graphics_GetVectorAALevel()
{
    return s_VectorAA.level;
}

const GraphicsBuiltin kGfxTileBuiltins[kGfxTileCount] = {
    {"tile_get_x", F_TileZero, 1},
    {"tile_get_y", F_TileZero, 1},
    {"tile_get_left", F_TileZero, 1},
    {"tile_get_top", F_TileZero, 1},
    {"tile_get_width", F_TileZero, 1},
    {"tile_get_height", F_TileZero, 1},
    {"tile_get_depth", F_TileZero, 1},
    {"tile_get_visible", F_TileZero, 1},
    {"tile_get_xscale", F_TileZero, 1},
    {"tile_get_yscale", F_TileZero, 1},
    {"tile_get_blend", F_TileZero, 1},
    {"tile_get_alpha", F_TileZero, 1},
    {"tile_get_background", F_TileZero, 1},
    {"tile_set_visible", F_TileNothing, 2},
    {"tile_set_background", F_TileNothing, 2},
    {"tile_set_region", F_TileNothing, 5},
    {"tile_set_position", F_TileNothing, 3},
    {"tile_set_depth", F_TileNothing, 2},
    {"tile_set_scale", F_TileNothing, 3},
    {"tile_set_blend", F_TileNothing, 2},
    {"tile_set_alpha", F_TileNothing, 2},
    {"tile_get_count", F_TileZero, 0},
    {"tile_get_id", F_TileMinusOne, 1},
    {"tile_get_ids", F_TileNothing, 0},
    {"tile_get_ids_at_depth", F_TileNothing, 1},
    {"tile_add", F_TileMinusOne, 8},
    {"tile_exists", F_TileZero, 1},
    {"tile_delete", F_TileNothing, 1},
    {"tile_layer_hide", F_TileNothing, 1},
    {"tile_layer_show", F_TileNothing, 1},
    {"tile_layer_delete", F_TileNothing, 1},
    {"tile_layer_shift", F_TileNothing, 3},
    {"tile_layer_find", F_TileMinusOne, 3},
    {"tile_layer_delete_at", F_TileNothing, 3},
    {"tile_layer_depth", F_TileNothing, 2},
};

const GraphicsBuiltin kGfxSkeletonBuiltins[kGfxSkeletonCount] = {
    {"skeleton_animation_set", F_SkeletonAnimationSet, 1},
    {"skeleton_animation_get", F_SkeletonEmptyName, 0},
    {"skeleton_animation_mix", F_SkeletonAnimationMix, 3},
    {"skeleton_animation_set_ext", F_SkeletonAnimationSetExt, 2},
    {"skeleton_animation_get_ext", F_SkeletonEmptyName, 1},
    {"skeleton_animation_get_duration", F_SkeletonAnimationGetDuration, 1},
    {"skeleton_animation_clear", F_SkeletonAnimationClear, 1},
    {"skeleton_skin_set", F_SkeletonSkinSet, 1},
    {"skeleton_skin_get", F_SkeletonEmptyName, 2},
    {"skeleton_attachment_set", F_SkeletonAttachmentSet, 2},
    {"skeleton_attachment_get", F_SkeletonEmptyName, 2},
    {"skeleton_attachment_create", F_SkeletonAttachmentCreate, 8},
    {"skeleton_collision_draw_set", F_SkeletonCollisionDrawSet, 1},
    {"skeleton_bone_data_get", F_SkeletonBoneGet, 2},
    {"skeleton_bone_data_set", F_SkeletonBoneSet, 2},
    {"skeleton_bone_state_get", F_SkeletonBoneGet, 2},
    {"skeleton_bone_state_set", F_SkeletonBoneSet, 2},
    {"draw_skeleton", F_DrawSkeleton, 11},
    {"draw_skeleton_time", F_DrawSkeleton, 11},
    {"draw_skeleton_collision", F_DrawSkeletonCollision, 9},
    {"skeleton_animation_list", F_SkeletonAnimationList, 2},
    {"skeleton_skin_list", F_SkeletonSkinList, 2},
    {"skeleton_slot_data", F_SkeletonSlotData, 2},
};

const GraphicsBuiltin kGfxVectorAABuiltins[kGfxVectorAACount] = {
    {"draw_enable_swf_aa", F_DrawEnableSwfAA, 1},
    {"draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1},
    {"draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0},
};
