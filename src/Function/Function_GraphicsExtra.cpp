// Function_GraphicsExtra: the tile and vector anti-aliasing built-ins (the skeleton members are in
// Function_GraphicsSkeleton.cpp). The tile members read and change the live room's tiles by id.
// The vector anti-aliasing switch and level are kept here for the vector drawer.
// Depends on: the runtime-error reporter, the call check, the live room and the background table.
#include "Function/Function_Graphics.h"

#include "Background/Background_Main.h"
#include "Base/Convert.h"
#include "Code/Code_Error.h"
#include "Function/Function_CheckArgs.h"
#include "Room/Room_Main.h"
#include "Run/Run_Main.h"

#include <cstdio>
#include <vector>

namespace
{
void SetReal(Value& result, double d)
{
    Value_SetReal(result, d);
}

// --- Tiles ----------------------------------------------------------------------------------------
// The tiles of the live room, found by id; no live room reads as a missing tile.

double Arg(int argc, const Value* args, int k)
{
    // A missing argument reads as 0 and never goes past the end of the array. A setter called with
    // too few arguments therefore writes 0 into the remaining fields; it does not leave them
    // unchanged.
    return k < argc ? Value_AsReal(args[k]) : 0.0;
}

// Region values and background indexes: rounded through single precision.
int32_t SingleRound(double d)
{
    // Single precision is exact for whole numbers only up to 16777216, so 16777217 comes out as
    // 16777216. Smaller whole numbers pass unchanged.
    return Real_ToInt32Round(static_cast<float>(d));
}

// The tile of the id argument, or null after reporting "Tile does not exist.". tile_get_x and
// tile_get_y round the id through single precision first.
RoomTile* TileArgument(int argc, const Value* args, bool single)
{
    double raw = Arg(argc, args, 0);
    int32_t id = single ? SingleRound(raw) : Real_ToInt32Round(raw);
    // Without a live room the search result is -1, so this case shares the error path of an
    // unknown id. Callers may rely on Run_Room being set whenever they get a pointer back.
    int32_t at = Run_Room ? Run_Room->FindTileById(id) : -1;
    if (at < 0)
    {
        Error_ReportRuntime("Tile does not exist.", false);
        return nullptr;
    }
    // The pointer leads into the room's own array, so writing through it changes the live tile.
    // Use it at once and do not keep it across calls that add or delete tiles.
    return &Run_Room->tiles[at];
}

using TileRead = double (*)(const RoomTile&);
// The position in this table is the Field number of F_TileGet, so F_TileGet<6> reads the depth.
// Moving an entry changes what the registered built-ins answer, and x and y must stay at 0 and 1
// because the id rounding depends on it.
constexpr TileRead kTileReads[] = {
    [](const RoomTile& t) { return double(t.x); },
    [](const RoomTile& t) { return double(t.y); },
    [](const RoomTile& t) { return double(t.left); },
    [](const RoomTile& t) { return double(t.top); },
    [](const RoomTile& t) { return double(t.width); },
    [](const RoomTile& t) { return double(t.height); },
    [](const RoomTile& t) { return double(t.depth); },
    [](const RoomTile& t) { return t.visible ? 1.0 : 0.0; },
    [](const RoomTile& t) { return double(t.xscale); },
    [](const RoomTile& t) { return double(t.yscale); },
    [](const RoomTile& t) { return double(t.blend); },
    [](const RoomTile& t) { return double(t.alpha); },
    [](const RoomTile& t) { return double(t.background); },
};

// One handler is generated for each field number. The 0 set first is what a script gets for a
// missing tile, after the error. Field <= 1 selects the single-precision id rounding for x and y
// only.
template <int Field> GFX_BUILTIN(F_TileGet)
{
    SetReal(result, 0);
    if (RoomTile* t = TileArgument(argc, args, Field <= 1)) SetReal(result, kTileReads[Field](*t));
}

GFX_BUILTIN(F_TileSetVisible)
{
    // The comparison is made on the float, so 0.49999999, which rounds to 0.5f, already counts as
    // visible.
    if (RoomTile* t = TileArgument(argc, args, false)) t->visible = static_cast<float>(Arg(argc, args, 1)) >= 0.5f;
}
GFX_BUILTIN(F_TileSetBackground)
{
    if (RoomTile* t = TileArgument(argc, args, false)) t->background = SingleRound(Arg(argc, args, 1));
}
GFX_BUILTIN(F_TileSetRegion)
{
    if (RoomTile* t = TileArgument(argc, args, false))
    {
        t->left = SingleRound(Arg(argc, args, 1));
        t->top = SingleRound(Arg(argc, args, 2));
        t->width = SingleRound(Arg(argc, args, 3));
        t->height = SingleRound(Arg(argc, args, 4));
    }
}
GFX_BUILTIN(F_TileSetPosition)
{
    // The comma keeps both assignments under the one condition; turning them into two statements
    // would need braces. The scale setter is written the same way.
    if (RoomTile* t = TileArgument(argc, args, false))
        t->x = static_cast<float>(Arg(argc, args, 1)), t->y = static_cast<float>(Arg(argc, args, 2));
}
GFX_BUILTIN(F_TileSetDepth)
{
    // The field only: the tile keeps its place in the room's array.
    if (RoomTile* t = TileArgument(argc, args, false)) t->depth = static_cast<float>(Arg(argc, args, 1));
}
GFX_BUILTIN(F_TileSetScale)
{
    if (RoomTile* t = TileArgument(argc, args, false))
        t->xscale = static_cast<float>(Arg(argc, args, 1)), t->yscale = static_cast<float>(Arg(argc, args, 2));
}
GFX_BUILTIN(F_TileSetBlend)
{
    // The colour is rounded straight from the double, unlike the region values and the background
    // index, which pass through single precision.
    if (RoomTile* t = TileArgument(argc, args, false)) t->blend = Real_ToInt32Round(Arg(argc, args, 1));
}
GFX_BUILTIN(F_TileSetAlpha)
{
    if (RoomTile* t = TileArgument(argc, args, false)) t->alpha = static_cast<float>(Arg(argc, args, 1));
}

GFX_BUILTIN(F_TileGetCount)
{
    SetReal(result, Run_Room ? Run_Room->tile_count : 0);
}

// The id lists answer Undefined for a refused argument and for a room without tiles (set first:
// the interpreters hand in a Real 0).
GFX_BUILTIN(F_TileGetId)
{
    Value_SetUndefined(result);
    if (argc != 1 || args[0].Kind() != VALUE_REAL)
    {
        Error_ReportRuntime("Incorrect argument type", false);
        return;
    }
    // The argument is a position in the array, not a tile id. It is truncated, so 1.9 means
    // position 1 and -0.5 means position 0. A position outside the array answers -1, while
    // Undefined is left for a refused argument.
    int32_t at = Real_TruncToInt32OrMin(args[0].real);
    bool inside = Run_Room && at >= 0 && at < Run_Room->tile_count;
    SetReal(result, inside ? Run_Room->tiles[at].id : -1);
}

GFX_BUILTIN(F_TileGetIds)
{
    Value_SetUndefined(result);
    // The empty-room test comes before the argument check, so a wrong call in a room without tiles
    // answers Undefined and reports nothing. tile_get_ids_at_depth uses the same order.
    if (Run_Room == nullptr || Run_Room->tile_count == 0) return;
    if (argc != 0)
    {
        Error_ReportRuntime("Incorrect argument count", false);
        return;
    }
    std::vector<double> ids;
    for (int32_t i = 0; i < Run_Room->tile_count; ++i)
        ids.push_back(Run_Room->tiles[i].id);
    Value_MakeRealArrayFrom(result, static_cast<int>(ids.size()), ids.data());
}

GFX_BUILTIN(F_TileGetIdsAtDepth)
{
    Value_SetUndefined(result);
    if (Run_Room == nullptr || Run_Room->tile_count == 0) return;
    if (argc != 1 || args[0].Kind() != VALUE_REAL)
    {
        Error_ReportRuntime("Incorrect arguments", false);
        return;
    }
    // Stored depths are floats, so the argument is narrowed before the exact comparison. A tile
    // set to depth 0.1 is then found with 0.1, which the unrounded double would miss.
    float depth = static_cast<float>(args[0].real);
    std::vector<double> ids;
    for (int32_t i = 0; i < Run_Room->tile_count; ++i)
        if (Run_Room->tiles[i].depth == depth) ids.push_back(Run_Room->tiles[i].id);
    if (ids.empty()) ids.push_back(0); // no tile at that depth: [0]
    Value_MakeRealArrayFrom(result, static_cast<int>(ids.size()), ids.data());
}

GFX_BUILTIN(F_TileAdd)
{
    // The -1 remains for an unknown background and for a missing room. Only the first reports an
    // error, and it is checked first, so it is reported even when no room is live.
    SetReal(result, -1);
    int32_t background = SingleRound(Arg(argc, args, 0));
    if (!Background_Exists(background))
    {
        Error_ReportRuntime("Background does not exist.", false);
        return;
    }
    if (Run_Room == nullptr) return;
    RoomTile t{};
    t.background = background;
    t.left = SingleRound(Arg(argc, args, 1));
    t.top = SingleRound(Arg(argc, args, 2));
    t.width = SingleRound(Arg(argc, args, 3));
    t.height = SingleRound(Arg(argc, args, 4));
    t.x = static_cast<float>(Arg(argc, args, 5));
    t.y = static_cast<float>(Arg(argc, args, 6));
    t.depth = static_cast<float>(Arg(argc, args, 7));
    // A new tile starts unscaled, with a white blend, opaque and visible. The braces above have
    // zeroed all fields, so without these lines it would have zero scale and alpha.
    t.xscale = t.yscale = 1.0f;
    t.blend = 0xFFFFFF;
    t.alpha = 1.0f;
    t.visible = true;
    int32_t at = Run_Room->AddTile(t);
    // The id is read from the tile stored in the room, not from the local copy, whose id was never
    // filled in here.
    SetReal(result, Run_Room->tiles[at].id);
}

// Only asks, so an unknown id answers 0 without the error that the other id-based members report.
GFX_BUILTIN(F_TileExists)
{
    int32_t id = Real_ToInt32Round(Arg(argc, args, 0));
    SetReal(result, Run_Room && Run_Room->FindTileById(id) >= 0 ? 1 : 0);
}

GFX_BUILTIN(F_TileDelete)
{
    // Subtracting the start of the array turns the pointer back into the index DeleteTile takes: a
    // pointer to tiles + 5 gives 5.
    if (RoomTile* t = TileArgument(argc, args, false)) Run_Room->DeleteTile(static_cast<int32_t>(t - Run_Room->tiles));
}

float ArgF(int argc, const Value* args, int k)
{
    return static_cast<float>(Arg(argc, args, k));
}

// The layer members pass depths and coordinates on as floats, matching the tile fields. Without a
// live room they do nothing and report no error.
GFX_BUILTIN(F_TileLayerHide)
{
    if (Run_Room) Run_Room->HideTileLayer(ArgF(argc, args, 0));
}
GFX_BUILTIN(F_TileLayerShow)
{
    if (Run_Room) Run_Room->ShowTileLayer(ArgF(argc, args, 0));
}
GFX_BUILTIN(F_TileLayerDelete)
{
    if (Run_Room) Run_Room->DeleteTileLayer(ArgF(argc, args, 0));
}
GFX_BUILTIN(F_TileLayerShift)
{
    if (Run_Room) Run_Room->ShiftTileLayer(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2));
}
GFX_BUILTIN(F_TileLayerFind)
{
    SetReal(result, -1);
    if (Run_Room == nullptr) return;
    int32_t at = Run_Room->FindTileAt(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2));
    // The search gives an array position, where 0 is a valid hit, hence the test against 0 and the
    // step from position to id. No hit leaves the -1.
    if (at >= 0) SetReal(result, Run_Room->tiles[at].id);
}
GFX_BUILTIN(F_TileLayerDeleteAt)
{
    if (Run_Room) Run_Room->DeleteTilesAt(ArgF(argc, args, 0), ArgF(argc, args, 1), ArgF(argc, args, 2));
}
GFX_BUILTIN(F_TileLayerDepth)
{
    if (Run_Room) Run_Room->SetTileLayerDepth(ArgF(argc, args, 0), ArgF(argc, args, 1));
}

// --- Vector anti-aliasing -----------------------------------------------------------------------

struct VectorAAState
{
    // Until a script changes them, anti-aliasing is on at full level.
    bool enabled = true;
    float level = 1.0f;
} s_VectorAA;

GFX_BUILTIN(F_DrawEnableSwfAA)
{
    // The check has to pass before args[0] is read; when it fails, the old setting stays.
    if (!CheckArgsReal(argc, args, 1)) return;
    s_VectorAA.enabled = args[0].real >= 0.5;
}
GFX_BUILTIN(F_DrawSetSwfAALevel)
{
    if (!CheckArgsReal(argc, args, 1)) return;
    float level = float(args[0].real);
    if (!(level >= 0.0f)) level = 0.0f; // NaN counts as 0
    if (level > 1.0f) level = 1.0f;
    // Stored only after clamping, so readers see a level between 0 and 1: 1.7 is kept as 1 and -3
    // as 0.
    s_VectorAA.level = level;
}
GFX_BUILTIN(F_DrawGetSwfAALevel)
{
    if (argc != 0)
    {
        Error_ReportRuntime("Illegal argument count", false);
        return;
    }
    // The level is kept as a float, so after setting 0.1 a script reads back about 0.1000000015.
    SetReal(result, s_VectorAA.level);
}
} // namespace

// Reports the switch alone. The level is kept when the switch goes off, so a drawer has to ask for
// both values.
bool Graphics_GetVectorAA()
{
    return s_VectorAA.enabled;
}

float Graphics_GetVectorAALevel()
{
    return s_VectorAA.level;
}

// The number in each F_TileGet row selects an entry of kTileReads, so names and numbers must be
// changed together with that table. The last column is the argument count, such as 8 for tile_add,
// which reads arguments 0 to 7.
const GraphicsBuiltin kGfxTileBuiltins[kGfxTileCount] = {
    {"tile_get_x", F_TileGet<0>, 1},
    {"tile_get_y", F_TileGet<1>, 1},
    {"tile_get_left", F_TileGet<2>, 1},
    {"tile_get_top", F_TileGet<3>, 1},
    {"tile_get_width", F_TileGet<4>, 1},
    {"tile_get_height", F_TileGet<5>, 1},
    {"tile_get_depth", F_TileGet<6>, 1},
    {"tile_get_visible", F_TileGet<7>, 1},
    {"tile_get_xscale", F_TileGet<8>, 1},
    {"tile_get_yscale", F_TileGet<9>, 1},
    {"tile_get_blend", F_TileGet<10>, 1},
    {"tile_get_alpha", F_TileGet<11>, 1},
    {"tile_get_background", F_TileGet<12>, 1},
    {"tile_set_visible", F_TileSetVisible, 2},
    {"tile_set_background", F_TileSetBackground, 2},
    {"tile_set_region", F_TileSetRegion, 5},
    {"tile_set_position", F_TileSetPosition, 3},
    {"tile_set_depth", F_TileSetDepth, 2},
    {"tile_set_scale", F_TileSetScale, 3},
    {"tile_set_blend", F_TileSetBlend, 2},
    {"tile_set_alpha", F_TileSetAlpha, 2},
    {"tile_get_count", F_TileGetCount, 0},
    {"tile_get_id", F_TileGetId, 1},
    {"tile_get_ids", F_TileGetIds, 0},
    {"tile_get_ids_at_depth", F_TileGetIdsAtDepth, 1},
    {"tile_add", F_TileAdd, 8},
    {"tile_exists", F_TileExists, 1},
    {"tile_delete", F_TileDelete, 1},
    {"tile_layer_hide", F_TileLayerHide, 1},
    {"tile_layer_show", F_TileLayerShow, 1},
    {"tile_layer_delete", F_TileLayerDelete, 1},
    {"tile_layer_shift", F_TileLayerShift, 3},
    {"tile_layer_find", F_TileLayerFind, 3},
    {"tile_layer_delete_at", F_TileLayerDeleteAt, 3},
    {"tile_layer_depth", F_TileLayerDepth, 2},
};

const GraphicsBuiltin kGfxVectorAABuiltins[kGfxVectorAACount] = {
    {"draw_enable_swf_aa", F_DrawEnableSwfAA, 1},
    {"draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1},
    {"draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0},
};
