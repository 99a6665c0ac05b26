// Function_GraphicsSprite: the sprite, background and surface built-ins. Each validates the
// resource (reporting a missing one and drawing nothing), converts its arguments and calls one
// drawing operation of the sprite or background record or of the surfaces; the surface savers read
// the surface back and write it as a PNG that keeps its alpha.
// Conversions: sprite indexes truncate, sub-images pass through single precision and are floored
// (negative: the caller's image_index); background and surface ids round (the target setters
// truncate); positions, scales and sizes go on as floats; colours round.
// Depends on: Sprite_Main, Background_Main, Graphics_Surface, Graphics_Texture (read-back and
// copies), the PNG writer, the live room (tiling region) and the calling instance.
#include "Function/Function_Graphics.h"

#include "Background/Background_Main.h"
#include "Code/Code_Error.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Image.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Platform/MemoryManager.h"
#include "Room/Room_Draw.h"
#include "Room/Room_Main.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Sprite/Sprite_Main.h"

namespace
{
// Passed as the colour by the forms that take no colour argument of their own.
constexpr uint32_t kWhite = 0xFFFFFF;
// Largest side that F_SurfaceResize accepts: 8192 passes, 8193 is refused.
constexpr int kMaxSurfaceSide = 8192;

void SetReal(Value& result, double d)
{
    Value_SetReal(result, d);
}

// The region the tiled forms cover: the live room.
void RoomRegion(float* width, float* height)
{
    *width = Run_Room ? float(Run_Room->width) : 0.0f;
    *height = Run_Room ? float(Run_Room->height) : 0.0f;
}

// --- Sprites --------------------------------------------------------------------------------------

// The sprite of argument 0 (truncated) and the frame of argument 1; null after the message when
// the index names no sprite.
CSprite* SpriteArg(CInstance* self, int argc, const Value* args, int32_t* frame)
{
    // Sprite_Data answers null for an index out of range or without a sprite.
    CSprite* sprite = Sprite_Data(Gfx_Trunc(argc, args, 0));
    // On this path the frame is not written; the callers start it at 0 and do not use it without a
    // sprite.
    if (!sprite)
    {
        Error_ReportRuntime("Trying to draw non-existing sprite.", false);
        return nullptr;
    }
    *frame = Gfx_SubImage(self, Gfx_Real(argc, args, 1));
    return sprite;
}

// Vector and skeleton sprites have no frame rectangles to cut: refused with the member's name.
bool RefuseKinds(const CSprite* sprite, const char* vectorMessage, const char* skeletonMessage)
{
    // Reads the sprite without a null test, so callers must have ruled out null first. True means
    // the message is out and the caller must return without drawing.
    if (sprite->kind == 1)
    {
        Error_ReportRuntime(vectorMessage, false);
        return true;
    }
    if (sprite->kind == 2)
    {
        Error_ReportRuntime(skeletonMessage, false);
        return true;
    }
    return false;
}

// Without a calling instance it ends silently, while an instance whose sprite does not exist gets
// the message. Position, scale, angle, colour and alpha all come from the instance, which is why
// it takes no arguments.
GFX_BUILTIN(F_DrawSelf)
{
    if (!self) return;
    CSprite* sprite = Sprite_Data(self->sprite_index);
    if (!sprite)
    {
        Error_ReportRuntime("Trying to draw non-existing sprite.", false);
        return;
    }
    // The caller is the instance being drawn for the call: a skeleton sprite then poses the
    // instance's own animation, skin and collision outline, as the room's default drawing does.
    CInstance* const outer = InstanceBeingDrawn;
    // The former value is put back after the draw because this call may run while another instance
    // is being drawn. A return added between the two assignments would leave the wrong instance
    // marked.
    InstanceBeingDrawn = self;
    // The frame is floored, not truncated: 2.9 gives 2 and -0.5 gives -1. This path does not use
    // Gfx_SubImage, since the index already is the instance's own.
    sprite->SpriteDraw(Real_TruncToInt32OrMin(std::floor(double(self->image_index))), self->x, self->y,
                       self->image_xscale, self->image_yscale, self->image_angle, self->image_blend,
                       self->image_alpha);
    InstanceBeingDrawn = outer;
}
// Like the other sprite members that take a sub-image through SpriteArg, it draws only when a
// sprite came back; the message has been given by then. The result is not touched.
GFX_BUILTIN(F_DrawSprite)
{
    int32_t frame = 0;
    if (CSprite* s = SpriteArg(self, argc, args, &frame))
        s->SpriteDrawSimple(frame, ARG_FLOAT(2), ARG_FLOAT(3));
}
// Colour and alpha come from the arguments alone; the current draw alpha is not read here.
GFX_BUILTIN(F_DrawSpriteExt)
{
    int32_t frame = 0;
    if (CSprite* s = SpriteArg(self, argc, args, &frame))
        s->SpriteDraw(frame, ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5), ARG_FLOAT(6),
                      ARG_COLOUR(7), ARG_FLOAT(8));
}
GFX_BUILTIN(F_DrawSpritePos)
{
    // The sprite is looked up here instead of through SpriteArg because SpriteArg would also
    // resolve the sub-image against the caller.
    CSprite* s = Sprite_Data(ARG_TRUNC(0));
    if (!s)
    {
        Error_ReportRuntime("Trying to draw non-existing sprite.", false);
        return;
    }
    // Must follow the null test above, since RefuseKinds reads the sprite's kind.
    if (RefuseKinds(s, "draw_sprite_pos: not supported for vector sprites",
                    "draw_sprite_pos: not supported for skeleton based sprites"))
        return;
    // The sub-image goes on as it is: no caller's frame for a negative one.
    s->DrawPos(ARG_TRUNC(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5), ARG_FLOAT(6),
               ARG_FLOAT(7), ARG_FLOAT(8), ARG_FLOAT(9), kWhite, ARG_FLOAT(10));
}
// The plain form fills in white and the current draw alpha where the _ext form takes arguments 6
// and 7. The part and tiled pairs follow the same scheme.
GFX_BUILTIN(F_DrawSpriteStretched)
{
    int32_t frame = 0;
    if (CSprite* s = SpriteArg(self, argc, args, &frame))
        s->DrawStretched(frame, ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5), kWhite,
                         Draw_GetAlpha());
}
GFX_BUILTIN(F_DrawSpriteStretchedExt)
{
    int32_t frame = 0;
    if (CSprite* s = SpriteArg(self, argc, args, &frame))
        s->DrawStretched(frame, ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5), ARG_COLOUR(6),
                         ARG_FLOAT(7));
}
GFX_BUILTIN(F_DrawSpritePart)
{
    int32_t frame = 0;
    CSprite* s = SpriteArg(self, argc, args, &frame);
    // The order of the two tests matters: the null test ends the condition before RefuseKinds
    // could read a missing sprite. A missing sprite thus yields one message, not two.
    if (!s || RefuseKinds(s, "draw_sprite_part: not supported for vector sprites",
                          "draw_sprite_part: not supported for skeleton based sprites"))
        return;
    // The two 1.0 values stand where F_DrawSpritePartExt passes arguments 8 and 9, so the piece is
    // drawn at its own size.
    s->DrawPart(frame, ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5), ARG_FLOAT(6), ARG_FLOAT(7),
                1.0f, 1.0f, kWhite, Draw_GetAlpha());
}
GFX_BUILTIN(F_DrawSpritePartExt)
{
    int32_t frame = 0;
    CSprite* s = SpriteArg(self, argc, args, &frame);
    if (!s || RefuseKinds(s, "draw_sprite_part_ext: not supported for vector sprites",
                          "draw_sprite_part_ext: not supported for skeleton based sprites"))
        return;
    s->DrawPart(frame, ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5), ARG_FLOAT(6), ARG_FLOAT(7),
                ARG_FLOAT(8), ARG_FLOAT(9), ARG_COLOUR(10), ARG_FLOAT(11));
}
GFX_BUILTIN(F_DrawSpriteGeneral)
{
    int32_t frame = 0;
    CSprite* s = SpriteArg(self, argc, args, &frame);
    // Same guard as in the part members, but with messages that carry this member's name, so a
    // script error points to the right call.
    if (!s || RefuseKinds(s, "draw_sprite_general: not supported for vector sprites",
                          "draw_sprite_general: not supported for skeleton based sprites"))
        return;
    // Four separate colours, arguments 11 to 14, go on in argument order, and one alpha, argument
    // 15, serves them all.
    s->DrawGeneral(frame, ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5), ARG_FLOAT(6), ARG_FLOAT(7),
                   ARG_FLOAT(8), ARG_FLOAT(9), ARG_FLOAT(10), ARG_COLOUR(11), ARG_COLOUR(12), ARG_COLOUR(13),
                   ARG_COLOUR(14), ARG_FLOAT(15));
}
GFX_BUILTIN(F_DrawSpriteTiled)
{
    int32_t frame = 0;
    float w, h;
    // Fetched before the sprite is known to exist; it only reads the room size and gives 0 by 0
    // when no room is live.
    RoomRegion(&w, &h);
    if (CSprite* s = SpriteArg(self, argc, args, &frame))
        s->DrawTiled(frame, ARG_FLOAT(2), ARG_FLOAT(3), 1.0f, 1.0f, true, true, 0.0f, 0.0f, w, h, kWhite,
                     Draw_GetAlpha());
}
GFX_BUILTIN(F_DrawSpriteTiledExt)
{
    int32_t frame = 0;
    float w, h;
    RoomRegion(&w, &h);
    // The region is still the whole room from 0, 0; arguments 4 and 5 replace the fixed 1.0 values
    // of the plain form and do not alter the region.
    if (CSprite* s = SpriteArg(self, argc, args, &frame))
        s->DrawTiled(frame, ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5), true, true, 0.0f, 0.0f, w,
                     h, ARG_COLOUR(6), ARG_FLOAT(7));
}

// --- Backgrounds ----------------------------------------------------------------------------------

CBackground* BackgroundArg(int argc, const Value* args)
{
    // Rounded, where sprite indexes truncate: 1.7 names background 2 but sprite 1.
    const int32_t index = Gfx_Round(argc, args, 0);
    // Background_Data is asked only after the index is known to exist, so one null test below
    // covers a bad index and an absent record.
    CBackground* b = Background_Exists(index) ? Background_Data(index) : nullptr;
    if (!b) Error_ReportRuntime("Trying to draw non-existing background.", false);
    return b;
}

// Backgrounds have no sub-image, so in this group the positions start at argument 1, one place
// earlier than in the matching sprite members.
GFX_BUILTIN(F_DrawBackground)
{
    if (CBackground* b = BackgroundArg(argc, args)) b->Draw(ARG_FLOAT(1), ARG_FLOAT(2));
}
GFX_BUILTIN(F_DrawBackgroundExt)
{
    if (CBackground* b = BackgroundArg(argc, args))
        b->DrawExt(ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5), ARG_COLOUR(6),
                   ARG_FLOAT(7));
}
GFX_BUILTIN(F_DrawBackgroundStretched)
{
    // White and the current draw alpha stand in for arguments 5 and 6 of the _ext form below.
    if (CBackground* b = BackgroundArg(argc, args))
        b->DrawStretched(ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), kWhite, Draw_GetAlpha());
}
GFX_BUILTIN(F_DrawBackgroundStretchedExt)
{
    if (CBackground* b = BackgroundArg(argc, args))
        b->DrawStretched(ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_COLOUR(5), ARG_FLOAT(6));
}
GFX_BUILTIN(F_DrawBackgroundPart)
{
    // No kind is refused here, unlike in the sprite part members; an existing background is
    // enough. The two 1.0 values are the places of arguments 7 and 8 in the _ext form.
    if (CBackground* b = BackgroundArg(argc, args))
        b->DrawPart(ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5), ARG_FLOAT(6), 1.0f,
                    1.0f, kWhite, Draw_GetAlpha());
}
GFX_BUILTIN(F_DrawBackgroundPartExt)
{
    if (CBackground* b = BackgroundArg(argc, args))
        b->DrawPart(ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5), ARG_FLOAT(6),
                    ARG_FLOAT(7), ARG_FLOAT(8), ARG_COLOUR(9), ARG_FLOAT(10));
}
// The arguments are those of F_DrawSpriteGeneral shifted down by one for the missing sub-image:
// the colours are 10 to 13 instead of 11 to 14, and the alpha is 14 instead of 15.
GFX_BUILTIN(F_DrawBackgroundGeneral)
{
    if (CBackground* b = BackgroundArg(argc, args))
        b->DrawGeneral(ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5), ARG_FLOAT(6),
                       ARG_FLOAT(7), ARG_FLOAT(8), ARG_FLOAT(9), ARG_COLOUR(10), ARG_COLOUR(11),
                       ARG_COLOUR(12), ARG_COLOUR(13), ARG_FLOAT(14));
}
GFX_BUILTIN(F_DrawBackgroundTiled)
{
    float w, h;
    // As for tiled sprites, the region is the live room, not the view or the current target, and
    // it is empty without a room.
    RoomRegion(&w, &h);
    if (CBackground* b = BackgroundArg(argc, args))
        b->DrawTiled(ARG_FLOAT(1), ARG_FLOAT(2), 1.0f, 1.0f, true, true, 0.0f, 0.0f, w, h, kWhite,
                     Draw_GetAlpha());
}
GFX_BUILTIN(F_DrawBackgroundTiledExt)
{
    float w, h;
    RoomRegion(&w, &h);
    if (CBackground* b = BackgroundArg(argc, args))
        b->DrawTiled(ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), true, true, 0.0f, 0.0f, w, h,
                     ARG_COLOUR(5), ARG_FLOAT(6));
}

// --- Surfaces -------------------------------------------------------------------------------------

// A live surface id from argument k (rounded); -1 after the message when there is none.
int32_t SurfaceArg(int argc, const Value* args, int k)
{
    // Callers treat a negative id as refused and must not report again, since the message is given
    // here.
    const int32_t id = Gfx_Round(argc, args, k);
    if (Surface_Exists(id)) return id;
    Error_ReportRuntime("Trying to use non-existing surface.", false);
    return -1;
}

// A refused create or resize answers Undefined (set first: the interpreters hand in a Real 0).
GFX_BUILTIN(F_SurfaceCreate)
{
    Value_SetUndefined(result);
    const int32_t w = ARG_ROUND(0), h = ARG_ROUND(1);
    // Only sizes of zero or less are refused here; the upper limit kMaxSurfaceSide belongs to
    // F_SurfaceResize. The sizes are rounded before the test, so 0.2 counts as 0 and is refused.
    if (w <= 0 || h <= 0)
    {
        Error_ReportRuntime("Invalid surface dimensions", false);
        return;
    }
    SetReal(result, Surface_Create(w, h, -1));
}
// Answers -1 with a message whatever the arguments are. Its row in kGfxSurfaceBuiltins keeps the
// name known, so a script that calls it gets this message.
GFX_BUILTIN(F_SurfaceCreateExt)
{
    SetReal(result, -1);
    Error_ReportRuntime("surface_create_ext() not supported", false);
}
GFX_BUILTIN(F_SurfaceResize)
{
    Value_SetUndefined(result);
    // A wrong count ends the call here: the arguments the checks below read may not be there.
    if (argc != 3)
    {
        Error_ReportRuntime("Invalid argument count", false);
        return;
    }
    // Each argument must be a Real; F_SurfaceCreate makes no such check. The result is still
    // Undefined on this path.
    if (!Value_IsReal(args[0]) || !Value_IsReal(args[1]) || !Value_IsReal(args[2]))
    {
        Error_ReportRuntime("Invalid arguments", false);
        return;
    }
    const int32_t id = ARG_ROUND(0), w = ARG_ROUND(1), h = ARG_ROUND(2);
    // The size is tested before the id, so a bad size for a missing surface is reported as a size
    // error.
    if (w <= 0 || h <= 0 || w > kMaxSurfaceSide || h > kMaxSurfaceSide)
    {
        Error_ReportRuntime("Invalid surface dimensions", false);
        return;
    }
    // Handled ahead of the existence test, so a request for the application surface is recorded
    // without asking whether it exists right now. The second condition matters when there is no
    // application surface: a script passing the GR_NO_APP_SURFACE value itself would otherwise
    // match it.
    if (id == ApplicationSurface.id && id != GR_NO_APP_SURFACE)
    {
        // Room drawing re-creates the application surface at its next frame.
        ApplicationSurface.requestedWidth = w;
        ApplicationSurface.requestedHeight = h;
        // The flag goes with the two sizes above. The 1 returned below means the request was
        // taken, not that the surface has already changed, and a second request before the change
        // replaces the first.
        ApplicationSurface.resizePending = true;
        SetReal(result, 1);
        return;
    }
    if (!Surface_Exists(id))
    {
        Error_ReportRuntime("Surface does not exist", false);
        return;
    }
    // Any other surface is resized within the call, so here 1 or 0 is the real outcome.
    SetReal(result, Surface_Resize(id, w, h) ? 1 : 0);
}
// The id goes on unchecked, with no message from this member and no result written.
GFX_BUILTIN(F_SurfaceFree)
{
    Surface_Free(ARG_ROUND(0), false);
}
GFX_BUILTIN(F_SurfaceExists)
{
    SetReal(result, Surface_Exists(ARG_ROUND(0)) ? 1 : 0);
}
// This member and the next neither check the id nor report; for a missing surface the script gets
// whatever the surface layer answers.
GFX_BUILTIN(F_SurfaceGetWidth)
{
    SetReal(result, Surface_GetWidth(ARG_ROUND(0)));
}
GFX_BUILTIN(F_SurfaceGetHeight)
{
    SetReal(result, Surface_GetHeight(ARG_ROUND(0)));
}
GFX_BUILTIN(F_SurfaceGetTexture)
{
    // The pointer only carries a texture number and is not an address: texture 5 travels as the
    // pointer value 5 and must not be dereferenced. The cast through intptr_t widens the number to
    // pointer size first.
    Value_SetPtr(result, reinterpret_cast<void*>(intptr_t(Surface_GetTexture(ARG_ROUND(0)))));
}
// Sets target slot 0. The id is truncated, so 3.9 names surface 3 here, while the rounding members
// would take it as 4.
GFX_BUILTIN(F_SurfaceSetTarget)
{
    SetReal(result, Surface_SetTarget(0, ARG_TRUNC(0)) ? 1 : 0);
}
// The two arguments convert differently: the slot is rounded, the surface id truncated.
GFX_BUILTIN(F_SurfaceSetTargetExt)
{
    SetReal(result, Surface_SetTarget(ARG_ROUND(0), ARG_TRUNC(1)) ? 1 : 0);
}
GFX_BUILTIN(F_SurfaceResetTarget)
{
    SetReal(result, Surface_ResetTarget() ? 1 : 0);
}
GFX_BUILTIN(F_DrawSurface)
{
    const int32_t id = SurfaceArg(argc, args, 0);
    // A missing surface has been reported by SurfaceArg and nothing is drawn; the other members
    // that draw through SurfaceArg follow the same pattern.
    if (id >= 0) Surface_Draw(id, ARG_FLOAT(1), ARG_FLOAT(2));
}
// The alpha goes on as a Real, whereas the positions and scales are narrowed to floats. The other
// _ext surface members and the general one do the same.
GFX_BUILTIN(F_DrawSurfaceExt)
{
    const int32_t id = SurfaceArg(argc, args, 0);
    if (id >= 0)
        Surface_DrawExt(id, ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5),
                        ARG_COLOUR(6), ARG_REAL(7));
}
GFX_BUILTIN(F_DrawSurfaceStretched)
{
    const int32_t id = SurfaceArg(argc, args, 0);
    if (id >= 0)
        Surface_DrawStretched(id, ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), kWhite,
                              Draw_GetAlpha());
}
// Arguments 5 and 6 take the places of the white and the draw alpha in the plain form.
GFX_BUILTIN(F_DrawSurfaceStretchedExt)
{
    const int32_t id = SurfaceArg(argc, args, 0);
    if (id >= 0)
        Surface_DrawStretched(id, ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_COLOUR(5),
                              ARG_REAL(6));
}
GFX_BUILTIN(F_DrawSurfacePart)
{
    // The surface layer reports a missing surface itself.
    Surface_DrawPart(ARG_ROUND(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5),
                     ARG_FLOAT(6), 1.0f, 1.0f, kWhite, Draw_GetAlpha());
}
GFX_BUILTIN(F_DrawSurfacePartExt)
{
    // No SurfaceArg here either: a missing surface would otherwise be reported twice, once by it
    // and once by the surface layer.
    Surface_DrawPart(ARG_ROUND(0), ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5),
                     ARG_FLOAT(6), ARG_FLOAT(7), ARG_FLOAT(8), ARG_COLOUR(9), ARG_REAL(10));
}
// Unlike the two part members it checks the id itself. The layout matches F_DrawBackgroundGeneral:
// colours in 10 to 13, alpha in 14.
GFX_BUILTIN(F_DrawSurfaceGeneral)
{
    const int32_t id = SurfaceArg(argc, args, 0);
    if (id >= 0)
        Surface_DrawGeneral(id, ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), ARG_FLOAT(5),
                            ARG_FLOAT(6), ARG_FLOAT(7), ARG_FLOAT(8), ARG_FLOAT(9), ARG_COLOUR(10),
                            ARG_COLOUR(11), ARG_COLOUR(12), ARG_COLOUR(13), ARG_REAL(14));
}
GFX_BUILTIN(F_DrawSurfaceTiled)
{
    const int32_t id = SurfaceArg(argc, args, 0);
    float w, h;
    // Runs even when the surface was refused; it has no side effect, and the sizes are then not
    // used.
    RoomRegion(&w, &h);
    if (id >= 0)
        Surface_DrawTiled(id, ARG_FLOAT(1), ARG_FLOAT(2), 1.0f, 1.0f, true, true, 0.0f, 0.0f, w, h, kWhite,
                          Draw_GetAlpha());
}
GFX_BUILTIN(F_DrawSurfaceTiledExt)
{
    const int32_t id = SurfaceArg(argc, args, 0);
    float w, h;
    RoomRegion(&w, &h);
    // As with sprites and backgrounds, arguments 3 and 4 replace the fixed 1.0 values while the
    // region stays the room.
    if (id >= 0)
        Surface_DrawTiled(id, ARG_FLOAT(1), ARG_FLOAT(2), ARG_FLOAT(3), ARG_FLOAT(4), true, true, 0.0f, 0.0f,
                          w, h, ARG_COLOUR(5), ARG_REAL(6));
}

// Reads a rectangle of the surface's texture, exchanges red and blue and writes it as a PNG whose
// alpha is the surface's own.
void SaveSurfaceRect(int32_t id, const char* name, int x, int y, int width, int height)
{
    // The id must be a live one, because the record found is read without a null test. Both savers
    // get it from SurfaceArg.
    Texture* texture = TexturePage_GetTexture(Surface_Find(id)->page);
    // The block belongs to this function and is released below after the file is written. When the
    // read-back fails, no file is written and no message appears.
    uint32_t* pixels = Graphics_ReadTexturePixels(texture, x, y, width, height);
    if (!pixels) return;
    // Works in place on the block, and must come before the write because the PNG writer takes the
    // bytes as they lie in memory.
    Graphics_SwapRedBlue(pixels, width, height);
    write_png_file(name, reinterpret_cast<const uint8_t*>(pixels), width, height);
    MemoryManager_Free(pixels);
}

// A missing argument, one that is not a String and an empty text all end in the same message and
// null. The pointer returned is the argument's own text, so it is not to be freed.
const char* SurfaceSaveName(int argc, const Value* args, int k)
{
    const char* name = (k < argc && Value_IsString(args[k])) ? args[k].str : nullptr;
    if (name && *name) return name;
    Error_ReportRuntime("Trying to save surface to empty image file name.", false);
    return nullptr;
}

GFX_BUILTIN(F_SurfaceSave)
{
    // The surface is checked before the name, so when both are bad only the surface is reported.
    const int32_t id = SurfaceArg(argc, args, 0);
    if (id < 0) return;
    const char* name = SurfaceSaveName(argc, args, 1);
    if (!name) return;
    SaveSurfaceRect(id, name, 0, 0, Surface_GetWidth(id), Surface_GetHeight(id));
}
GFX_BUILTIN(F_SurfaceSavePart)
{
    const int32_t id = SurfaceArg(argc, args, 0);
    if (id < 0) return;
    const char* name = SurfaceSaveName(argc, args, 1);
    if (!name) return;
    const int w = ARG_ROUND(4), h = ARG_ROUND(5);
    // The read-back block has the requested size (zeros outside the surface): a size no image can
    // have would only exhaust memory.
    if (w > kImageMaxSide || h > kImageMaxSide) return;
    // Arguments 2 and 3 are the corner and go on without a check here; they may lie outside the
    // surface. The result is not written, so a script does not learn whether a file came out.
    SaveSurfaceRect(id, name, ARG_ROUND(2), ARG_ROUND(3), w, h);
}
// The pixel as 0xAABBGGRR (0 when it cannot be read); false after the message for no surface.
bool SurfacePixel(int argc, const Value* args, uint32_t* pixel)
{
    const int32_t id = SurfaceArg(argc, args, 0);
    if (id < 0) return false;
    *pixel = 0;
    uint32_t* p = Surface_GetPixels(id, Gfx_RoundFloat(argc, args, 1), Gfx_RoundFloat(argc, args, 2), 1, 1);
    // A pixel that cannot be read is not an error: the caller gets true and the 0 stored above,
    // without a message.
    if (!p) return true;
    // The value is copied out before the block is released. Below, alpha and green keep their
    // places while red and blue change over: 0x80FF2010 becomes 0x801020FF.
    const uint32_t c = p[0];
    MemoryManager_Free(p);
    *pixel = (c & 0xFF00FF00u) | ((c >> 16) & 0xFF) | ((c & 0xFF) << 16);
    return true;
}
// The mask drops the alpha: 0x801020FF is returned as 0x1020FF, which is 1057023. With no such
// surface the result stays as it was handed in.
GFX_BUILTIN(F_SurfaceGetPixel)
{
    uint32_t pixel = 0;
    if (SurfacePixel(argc, args, &pixel)) SetReal(result, pixel & 0xFFFFFFu);
}
GFX_BUILTIN(F_SurfaceGetPixelExt)
{
    uint32_t pixel = 0;
    // All 32 bits are kept. The pixel is unsigned, so a high alpha does not turn the Real
    // negative: 0x801020FF comes back as 2148540671.
    if (SurfacePixel(argc, args, &pixel)) SetReal(result, pixel);
}
// Both ids must be live, since both records are read without a null test; the two copy members
// check them first. The copy goes from texture to texture, without a read-back to memory.
void CopySurface(int32_t destination, int x, int y, int32_t source, int left, int top, int width, int height)
{
    Texture_CopyRect(TexturePage_GetTexture(Surface_Find(destination)->page), x, y,
                     TexturePage_GetTexture(Surface_Find(source)->page), left, top, width, height);
}
GFX_BUILTIN(F_SurfaceCopy)
{
    // Both ids are looked up before either is tested, so a call with two missing surfaces gives
    // two messages.
    const int32_t destination = SurfaceArg(argc, args, 0), source = SurfaceArg(argc, args, 3);
    if (destination < 0 || source < 0) return;
    // The whole source is copied, from its corner 0, 0 to its full size; only the place in the
    // destination comes from the script.
    CopySurface(destination, ARG_ROUND(1), ARG_ROUND(2), source, 0, 0, Surface_GetWidth(source),
                Surface_GetHeight(source));
}
GFX_BUILTIN(F_SurfaceCopyPart)
{
    const int32_t destination = SurfaceArg(argc, args, 0), source = SurfaceArg(argc, args, 3);
    if (destination < 0 || source < 0) return;
    // The source rectangle, arguments 4 to 7, is passed on as rounded; this member does not limit
    // it to either surface.
    CopySurface(destination, ARG_ROUND(1), ARG_ROUND(2), source, ARG_ROUND(4), ARG_ROUND(5), ARG_ROUND(6),
                ARG_ROUND(7));
}
} // namespace

// These members do not compare argc with the third column, so that number has to cover the highest
// argument they read: draw_sprite_pos reads 0 to 10 and is listed with 11. The functions have
// internal linkage and are reached through this table.
const GraphicsBuiltin kGfxSpriteBuiltins[kGfxSpriteCount] = {
    {"draw_self", F_DrawSelf, 0},
    {"draw_sprite", F_DrawSprite, 4},
    {"draw_sprite_ext", F_DrawSpriteExt, 9},
    {"draw_sprite_pos", F_DrawSpritePos, 11},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8},
    {"draw_sprite_part", F_DrawSpritePart, 8},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8},
    {"draw_background", F_DrawBackground, 3},
    {"draw_background_ext", F_DrawBackgroundExt, 8},
    {"draw_background_stretched", F_DrawBackgroundStretched, 5},
    {"draw_background_stretched_ext", F_DrawBackgroundStretchedExt, 7},
    {"draw_background_part", F_DrawBackgroundPart, 7},
    {"draw_background_part_ext", F_DrawBackgroundPartExt, 11},
    {"draw_background_general", F_DrawBackgroundGeneral, 15},
    {"draw_background_tiled", F_DrawBackgroundTiled, 3},
    {"draw_background_tiled_ext", F_DrawBackgroundTiledExt, 7},
};

// Only F_SurfaceResize checks its count again by itself; for the other rows the third column is
// the sole statement of the count. A new row also needs kGfxSurfaceCount raised, or the array does
// not compile.
const GraphicsBuiltin kGfxSurfaceBuiltins[kGfxSurfaceCount] = {
    {"surface_create", F_SurfaceCreate, 2},
    {"surface_create_ext", F_SurfaceCreateExt, 3},
    {"surface_resize", F_SurfaceResize, 3},
    {"surface_free", F_SurfaceFree, 1},
    {"surface_exists", F_SurfaceExists, 1},
    {"surface_get_width", F_SurfaceGetWidth, 1},
    {"surface_get_height", F_SurfaceGetHeight, 1},
    {"surface_get_texture", F_SurfaceGetTexture, 1},
    {"surface_set_target", F_SurfaceSetTarget, 1},
    {"surface_set_target_ext", F_SurfaceSetTargetExt, 2},
    {"surface_reset_target", F_SurfaceResetTarget, 0},
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
    {"surface_save", F_SurfaceSave, 2},
    {"surface_save_part", F_SurfaceSavePart, 6},
    {"surface_getpixel", F_SurfaceGetPixel, 3},
    {"surface_getpixel_ext", F_SurfaceGetPixelExt, 3},
    {"surface_copy", F_SurfaceCopy, 4},
    {"surface_copy_part", F_SurfaceCopyPart, 8},
};

// The counterpart of F_SurfaceSetTarget for C++ callers: the same slot 0, but with an integer id
// and a bool answer instead of script values. It sits outside the unnamed namespace so that other
// sources can link to it.
bool SurfaceSetTarget(int32_t id)
{
    return Surface_SetTarget(0, id);
}
