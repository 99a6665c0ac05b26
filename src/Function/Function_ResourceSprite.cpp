// Function_ResourceSprite: the built-ins that query, create, change, save and delete sprites. Each
// checks its arguments, calls one operation of the sprite table or CSprite and sets its result.
// Nine rows take the older argument lists when the game data has the older header (format 700).
// Depends on: Sprite_Main (table and run-time sprites), the screen and surface read-back, the PNG
// writer and the live room (instances whose boxes follow a changed sprite).
#include "Function/Function_Graphics.h"
#include "Function/Function_Resource.h"
#include "Function/Function_ResourceArgs.h"

#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Frame.h"
#include "Graphics/Graphics_Image.h"
#include "Graphics/Graphics_Surface.h"
#include "Room/Room_Main.h"
#include "Runner/Runner_Form.h"
#include "Sprite/Sprite_Main.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Null stands for an index that Sprite_Exists rejects, so Sprite_Data is only asked for sprites
// that are there. Callers must test the pointer before they use it.
CSprite* SpriteAt(int32_t index)
{
    return Sprite_Exists(index) ? Sprite_Data(index) : nullptr;
}

// Returns true in every case so that RefuseKinds can report and answer in a single return
// statement. The false passed on makes the error non-fatal, so code after the call still runs and
// each caller has to leave by itself.
bool Report(const char* message)
{
    Error_ReportRuntime(message, false);
    return true;
}

// The errors of the two-sprite built-ins for vector (1) and skeleton (2) sprites, in the order
// destination, source for each kind. True when one was reported.
bool RefuseKinds(const CSprite* destination, const CSprite* source, const char* const messages[4])
{
    // Both sprites are tested for kind 1 before either is tested for kind 2. A skeleton
    // destination with a vector source therefore gives messages[1], not messages[2]. At most one
    // error is reported per call.
    if (destination->kind == 1) return Report(messages[0]);
    if (source->kind == 1) return Report(messages[1]);
    if (destination->kind == 2) return Report(messages[2]);
    if (source->kind == 2) return Report(messages[3]);
    return false;
}

// The rectangle of the current render target or of a surface as a 32-bit bitmap (owned by the
// caller); null when nothing could be read.
TBitmap* Capture(bool fromSurface, int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Stays null when the surface does not exist or the rectangle misses it, so these cases share
    // the failure exit below with a failed read.
    uint32_t* px = nullptr;
    // The screen read takes w and h by address and may change them, so the code below must use the
    // values as they stand after the call.
    if (!fromSurface)
        px = GR_CaptureScreen(x, y, &w, &h);
    else if (Surface_Exists(surface))
    {
        // Only the part of the rectangle that lies on the surface is read.
        const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
        // The sum is made in 64 bits because x + w from a script can pass the int32 range; a
        // wrapped sum would turn negative and make the rectangle look empty.
        const int64_t x1 = std::min<int64_t>(int64_t(x) + w, Surface_GetWidth(surface));
        const int64_t y1 = std::min<int64_t>(int64_t(y) + h, Surface_GetHeight(surface));
        // A zero or negative width or height fails this test as well, since the far edge then does
        // not pass the near one.
        if (x1 > x0 && y1 > y0)
        {
            // The part outside is cut off, not padded. With x = -10 and w = 50 on a surface 100
            // wide, x0 is 0, x1 is 40 and the bitmap becomes 40 wide, its left column being column
            // 0 of the surface.
            w = int32_t(x1 - x0);
            h = int32_t(y1 - y0);
            px = Surface_GetPixels(surface, x0, y0, w, h);
        }
    }
    if (!px || w <= 0 || h <= 0)
    {
        // A buffer can have been returned along with an empty size, so it is released on this path
        // too.
        MemoryManager_Free(px);
        return nullptr;
    }
    // The pixel buffer is freed only after the loader that was given it is gone. The bitmap
    // outlives both, so this relies on GetFrame returning one that needs neither.
    BitmapLoader* loader = BitmapLoader_Create(px, w, h);
    TBitmap* bitmap = loader->GetFrame(0);
    delete loader;
    MemoryManager_Free(px);
    return bitmap;
}

// Writes ARGB pixels as a PNG (the writer takes red, green, blue, alpha bytes).
void WritePNG(const char* fileName, std::vector<uint32_t>& pixels, int32_t w, int32_t h)
{
    // The swap happens in the caller's vector, so the pixels are no longer ARGB afterwards.
    // Callers must pass a copy they can spare, not a sprite's own pixels. On a little-endian
    // machine an ARGB word lies in memory as blue, green, red, alpha, and the swap turns that into
    // the order the writer takes.
    Graphics_SwapRedBlue(pixels.data(), w, h);
    write_png_file(fileName, reinterpret_cast<const uint8_t*>(pixels.data()), w, h);
}

// The checks of the two savers; the sprite, or null after the error.
CSprite* SaveTarget(int argc, Value* args, int nameArg, const char* kindMessage)
{
    // The tests form one chain, so only the first failure is reported, and the kind is read only
    // once the sprite is known to exist. nameArg differs because sprite_save has a frame number
    // before the file name and sprite_save_strip has none.
    CSprite* sprite = SpriteAt(ARG_INT(0));
    const char* name = ARG_TEXT(nameArg);
    if (!sprite)
        Report("Trying to save non-existing sprite bitmap.");
    else if (!name || !*name)
        Report("Trying to save sprite bitmap to empty image file name.");
    else if (sprite->kind != 0)
        Report(kindMessage);
    else
        return sprite;
    return nullptr;
}

// ---- Queries ------------------------------------------------------------------------------------

RESOURCE_BUILTIN(F_SpriteExists)
{
    Value_SetReal(result, Sprite_Exists(ARG_INT(0)) ? 1.0 : 0.0);
}

// The index is passed on without SpriteAt, so the answer for a missing sprite is whatever
// Sprite_GetName gives, not the -1 of the numeric getters.
RESOURCE_BUILTIN(F_SpriteGetName)
{
    Value_SetString(result, Sprite_GetName(ARG_INT(0)));
}

// The numeric getters: -1 for a missing sprite.
template <double (*Get)(const CSprite&)> RESOURCE_BUILTIN(F_SpriteGet)
{
    // Get is a template argument, so each field gets a built-in of its own with the plain
    // signature the row tables need. It takes a reference and is therefore called only after the
    // null test.
    const CSprite* s = SpriteAt(ARG_INT(0));
    Value_SetReal(result, s ? Get(*s) : -1.0);
}
// These functions are the Get arguments of F_SpriteGet. A further numeric query needs one function
// here and one row in kSpriteFirst; the null test and the -1 come from the template.
double NumberOf(const CSprite& s) { return s.frameCount; }
double WidthOf(const CSprite& s) { return s.width; }
double HeightOf(const CSprite& s) { return s.height; }
double TransparentOf(const CSprite& s) { return s.transparent; }
double SmoothOf(const CSprite& s) { return s.smooth; }
double PreloadOf(const CSprite& s) { return s.preload; }
double XOffsetOf(const CSprite& s) { return s.xOrigin; }
double YOffsetOf(const CSprite& s) { return s.yOrigin; }
double BBoxModeOf(const CSprite& s) { return s.bboxMode; }
double BBoxLeftOf(const CSprite& s) { return s.bbox.left; }
double BBoxRightOf(const CSprite& s) { return s.bbox.right; }
double BBoxTopOf(const CSprite& s) { return s.bbox.top; }
double BBoxBottomOf(const CSprite& s) { return s.bbox.bottom; }
double PreciseOf(const CSprite& s) { return s.precise; }

// Cache sizes and texture-page entries have nothing to set here.
RESOURCE_BUILTIN(F_Nothing)
{
    // No argument is read, so a missing sprite index gives the same 0 and no error.
    Value_SetReal(result, 0.0);
}

// ---- Changes ------------------------------------------------------------------------------------

RESOURCE_BUILTIN(F_SpriteSetOffset)
{
    // The index is kept beside the pointer because the room finds the instances to mark by sprite
    // index.
    const int32_t index = ARG_INT(0);
    CSprite* s = SpriteAt(index);
    // A missing sprite is passed over in silence here, as in the other simple setters; only the
    // larger operations report it.
    if (!s) return;
    // The culling radius follows the origin, so a sprite still in view is never culled.
    s->SetOrigin(ARG_INT(1), ARG_INT(2));
    // Must follow the change: the boxes of the instances depend on the origin, and without the
    // mark they would keep the ones worked out from the old origin.
    Room_MarkSpriteInstances(index);
}

RESOURCE_BUILTIN(F_SpriteSetBBoxMode)
{
    const int32_t index = ARG_INT(0);
    CSprite* s = SpriteAt(index);
    if (!s) return;
    // The mode goes on unchecked, so any limit on its range is up to SetBBoxMode.
    s->SetBBoxMode(ARG_INT(1));
    Room_MarkSpriteInstances(index);
}

RESOURCE_BUILTIN(F_SpriteSetBBox)
{
    const int32_t index = ARG_INT(0);
    CSprite* s = SpriteAt(index);
    if (!s) return;
    // The braces fill the box field by field, so the declared order of its fields decides which
    // argument becomes which edge.
    s->SetBBox({ARG_INT(1), ARG_INT(2), ARG_INT(3), ARG_INT(4)});
    Room_MarkSpriteInstances(index);
}

RESOURCE_BUILTIN(F_SpriteSetPrecise)
{
    const int32_t index = ARG_INT(0);
    CSprite* s = SpriteAt(index);
    if (!s) return;
    const bool precise = ARG_GE(1);
    // Only switching precise on can be refused, and only for a sprite that is not a bitmap sprite
    // and has no masks. Switching it off passes for every kind, and kind 0 passes without a look
    // at hasMasks.
    if (precise && s->kind != 0 && !s->hasMasks)
    {
        Report("sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated");
        return;
    }
    s->SetPrecise(precise);
    // Reached only when the flag was really passed on; the refusal above returns first and leaves
    // both sprite and instances as they were.
    Room_MarkSpriteInstances(index);
}

RESOURCE_BUILTIN(F_SpriteSetAlphaFromSprite)
{
    CSprite* s = SpriteAt(ARG_INT(0));
    const CSprite* source = SpriteAt(ARG_INT(1));
    // Either sprite missing ends the call without an error, before the kinds are read.
    if (!s || !source) return;
    // Any kind but 0 is refused, so a skeleton sprite gets the vector message too. The destination
    // is tested first, so when both are wrong the text names the sprite to change.
    if (s->kind != 0)
        Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
    else if (source->kind != 0)
        Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency "
               "from is a vector sprite");
    else
        s->SetAlphaFromSprite(*source);
}

RESOURCE_BUILTIN(F_SpriteCollisionMask)
{
    CSprite* s = SpriteAt(ARG_INT(0));
    if (!s)
        Report("Trying to save non-existing sprite bitmap.");
    else if (s->kind != 0)
        Report("sprite_collision_mask: not supported for vector sprites");
    else
    {
        // CreateCollisionMask receives no precise argument, so the flag is put on the sprite
        // beforehand. It stays on afterwards: a sprite that was not precise before this call is
        // precise from then on.
        s->precise = true;
        s->CreateCollisionMask(ARG_GT(1), ARG_INT(2), {ARG_INT(3), ARG_INT(4), ARG_INT(5), ARG_INT(6)}, ARG_INT(7),
                               ARG_INT(8));
    }
}

RESOURCE_BUILTIN(F_SpriteMerge)
{
    static const char* const kinds[4] = {
        "sprite_merge: not supported for vector sprites - destination sprite is a vector sprite",
        "sprite_merge: not supported for vector sprites - source sprite is a vector sprite",
        "sprite_merge: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
        "sprite_merge: not supported for skeleton based sprites - source sprite is a skeleton sprite"};
    // Both pointers are tested before RefuseKinds, which dereferences them without a check. Merge
    // runs only when it returns false, so no call both reports an error and changes the
    // destination.
    CSprite* s = SpriteAt(ARG_INT(0));
    const CSprite* source = SpriteAt(ARG_INT(1));
    if (!s)
        Report("Trying to merge to non-existing sprite.");
    else if (!source)
        Report("Trying to merge from non-existing sprite.");
    else if (!RefuseKinds(s, source, kinds))
        s->Merge(*source);
}

RESOURCE_BUILTIN(F_SpriteSave)
{
    const CSprite* s = SaveTarget(argc, args, 2, "sprite_save: not supported for vector sprites");
    if (!s) return;
    const CBitmap32* frame = s->GetBitmap(ARG_INT(1));
    // The frame number comes straight from the script, so the bitmap may be missing. That is noted
    // on the console, not raised as a runtime error, and no file is written.
    if (!frame || !frame->IsValid())
    {
        DebugConsole->Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    // Written at the bitmap's own size, which is the sprite's for every frame made here.
    const int32_t w = frame->GetWidth(), h = frame->GetHeight();
    // A copy is needed because WritePNG swaps red and blue in place; handing over the frame's own
    // pixels would change the colours of the sprite itself.
    std::vector<uint32_t> pixels(frame->GetPixels(), frame->GetPixels() + size_t(w) * h);
    WritePNG(ARG_TEXT(2), pixels, w, h);
}

RESOURCE_BUILTIN(F_SpriteSaveStrip)
{
    const CSprite* s = SaveTarget(argc, args, 1, "sprite_save_strip: not supported for vector sprites");
    // SaveTarget has already reported its error when it returns null. A sprite without frames just
    // writes nothing.
    if (!s || s->frameCount < 1) return;
    // The strip is one row of cells, each as wide as the sprite. The product is made in 64 bits so
    // that it is still exact when the size check sees it: width 4096 with 1,000,000 frames gives
    // 4,096,000,000, which would not fit in an int32.
    const int64_t w = int64_t(s->width) * s->frameCount, h = s->height;
    if (!Image_SizeAllowed(w, h))
    {
        DebugConsole->Output("sprite_save_strip() failed - the strip is too large\n");
        return;
    }
    // Starts as opaque black, so whatever part of a cell a smaller frame does not cover is black
    // in the file.
    std::vector<uint32_t> strip(size_t(w * h), 0xFF000000u);
    for (int32_t f = 0; f < s->frameCount; ++f)
    {
        const CBitmap32* frame = s->GetBitmap(f);
        // One missing frame gives up the whole strip. The file is written only after the loop, so
        // no partial strip is left behind.
        if (!frame || !frame->IsValid())
        {
            DebugConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
            return;
        }
        // Each frame is clipped to its cell so that it cannot run into the next one or past the
        // end of the strip. For a 32 by 32 sprite, a 40 by 20 frame copies 32 columns and 20 rows;
        // the 12 rows below stay black.
        const int32_t cw = std::min(frame->GetWidth(), s->width), ch = std::min(frame->GetHeight(), s->height);
        // The strip advances by its full width per row and the frame by its own width. With four
        // cells of 32 pixels w is 128, so row 1 of frame 2 starts at 128 + 64 = 192. The factor 4
        // turns pixels into bytes.
        for (int32_t y = 0; y < ch; ++y)
            std::memcpy(&strip[size_t(y) * size_t(w) + size_t(f) * size_t(s->width)],
                        frame->GetPixels() + size_t(y) * frame->GetWidth(), size_t(cw) * 4);
    }
    WritePNG(ARG_TEXT(1), strip, int32_t(w), int32_t(h));
}

// ---- Creation and deletion ----------------------------------------------------------------------

// 6 arguments: fname, imgnumb, removeback, smooth, xorig, yorig; 8: fname, imgnumb, precise,
// transparent, smooth, preload, xorig, yorig.
RESOURCE_BUILTIN(F_SpriteAdd)
{
    // Set before any check, so a missing file name answers -1 without an error.
    Value_SetReal(result, -1.0);
    const char* name = ARG_TEXT(0);
    if (!name) return;
    int32_t index;
    // The argument count alone selects the layout: argument 2 is removeback in the short list but
    // precise in the long one. The short list fixes precise and preload to false. Any count other
    // than 6 is read as the long list.
    if (argc == 6)
        index = Sprite_Add(name, ARG_INT(1), false, ARG_GE(2), ARG_GT(3), false, ARG_INT(4), ARG_INT(5));
    else
        index = Sprite_Add(name, ARG_INT(1), ARG_GE(2), ARG_GE(3), ARG_GT(4), ARG_GT(5), ARG_INT(6), ARG_INT(7));
    Value_SetReal(result, index);
}

// 7 arguments: ind, fname, imgnumb, removeback, smooth, xorig, yorig; 9: ind, fname, imgnumb,
// precise, transparent, smooth, preload, xorig, yorig.
RESOURCE_BUILTIN(F_SpriteReplace)
{
    Value_SetReal(result, 0.0);
    const int32_t index = ARG_INT(0);
    // Existence is checked before count and types, so a bad index is the error reported even when
    // the other arguments are wrong too.
    if (!Sprite_Exists(index))
    {
        Report("Trying to replace non-existing sprite.");
        return;
    }
    if (argc != 7 && argc != 9)
    {
        Report("sprite_replace: illegal argument count");
        return;
    }
    // Argument 1, the file name, must be a string and all the others must be real. The first
    // mismatch ends the call before the sprite is touched.
    for (int k = 0; k < argc; ++k)
        if (k == 1 ? !Value_IsString(args[k]) : !Value_IsReal(args[k]))
        {
            Report("sprite_replace: illegal argument type");
            return;
        }
    const char* name = ARG_TEXT(1);
    bool ok;
    // The short list fixes precise and preload to true here, while the short list of F_SpriteAdd
    // fixes both to false; the two calls are not interchangeable.
    if (argc == 7)
        ok = Sprite_Replace(index, name, ARG_INT(2), true, ARG_GT(3), ARG_GT(4), true, ARG_INT(5), ARG_INT(6));
    else
        ok = Sprite_Replace(index, name, ARG_INT(2), ARG_GE(3), ARG_GE(4), ARG_GT(5), ARG_GT(6), ARG_INT(7),
                            ARG_INT(8));
    Value_SetReal(result, ok ? 1.0 : 0.0);
}

// Takes one argument list only, with no choice by argc. It and F_SpriteReplaceAlpha have rows only
// in kSpriteCreate700, so newer game data does not get these names from here.
RESOURCE_BUILTIN(F_SpriteAddAlpha)
{
    Value_SetReal(result, -1.0);
    const char* name = ARG_TEXT(0);
    if (name) Value_SetReal(result, Sprite_AddAlpha(name, ARG_INT(1), ARG_GE(2), ARG_GT(3), ARG_INT(4), ARG_INT(5)));
}

RESOURCE_BUILTIN(F_SpriteReplaceAlpha)
{
    Value_SetReal(result, 0.0);
    const int32_t index = ARG_INT(0);
    if (!Sprite_Exists(index))
    {
        Report("Trying to replace non-existing sprite.");
        return;
    }
    const char* name = ARG_TEXT(1);
    // The name is tested first, so a missing one skips the call and answers 0 without an error.
    const bool ok = name && Sprite_ReplaceAlpha(index, name, ARG_INT(2), ARG_GE(3), ARG_GT(4), ARG_INT(5), ARG_INT(6));
    Value_SetReal(result, ok ? 1.0 : 0.0);
}

// A new sprite made from a captured rectangle; `first` is the argument after the rectangle.
// The short form (removeback, smooth, xorig, yorig) fixes precise and preload; the long form
// (precise, transparent, smooth, preload, xorig, yorig) gives all four.
void CreateFromCapture(Value& result, int argc, Value* args, bool fromSurface, bool longForm)
{
    // The surface form has the surface id in argument 0, which moves the rectangle and everything
    // after it up by one.
    const int o = fromSurface ? 1 : 0;
    // The table entry is made and its index answered before anything is captured. When the capture
    // fails the script still gets this index, of a sprite that was never filled, and not -1.
    const int32_t index = Sprite_AddEmpty();
    Value_SetReal(result, index);
    // Argument 0 goes in as the surface in both forms. In the screen form it is really x, and
    // Capture does not look at it.
    TBitmap* bitmap =
        Capture(fromSurface, ARG_INT(0), ARG_INT(o + 0), ARG_INT(o + 1), ARG_INT(o + 2), ARG_INT(o + 3));
    if (!bitmap) return;
    // First argument after the rectangle. For the nine-argument surface call o is 1 and f is 5, so
    // removeback is argument 5, smooth 6, xorig 7 and yorig 8.
    const int f = o + 4;
    CSprite* s = Sprite_Data(index);
    // In the short form precise is always true, preload is true for the screen and false for a
    // surface, and the last flag is the opposite of removeback. In the long form that last flag
    // depends only on where the pixels came from.
    if (longForm)
        s->CreateFromBitmap(bitmap, ARG_GT(f), ARG_GT(f + 1), ARG_GT(f + 2), ARG_GT(f + 3), ARG_INT(f + 4),
                            ARG_INT(f + 5), fromSurface);
    else
        s->CreateFromBitmap(bitmap, true, ARG_GT(f), ARG_GT(f + 1), !fromSurface, ARG_INT(f + 2), ARG_INT(f + 3),
                            !ARG_GT(f));
    // The bitmap still belongs to this function after CreateFromBitmap, as it did when Capture
    // returned it.
    delete bitmap;
}

RESOURCE_BUILTIN(F_SpriteCreateFromScreen)
{
    // Ten is the four of the rectangle plus the six of the long list. The newer row has 8
    // arguments and takes the short form.
    CreateFromCapture(result, argc, args, false, argc >= 10);
}

RESOURCE_BUILTIN(F_SpriteCreateFromSurface)
{
    // One more than for the screen because of the surface id: 11 selects the long list and the 9
    // of the newer row the short one.
    CreateFromCapture(result, argc, args, true, argc >= 11);
}

// A frame added from a captured rectangle: ind, [surface,] x, y, w, h[, removeback, smooth].
void AddFromCapture(int argc, Value* args, bool fromSurface, const char* kindMessage)
{
    CSprite* s = SpriteAt(ARG_INT(0));
    if (!s)
    {
        Report("Trying to add to non-existing sprite.");
        return;
    }
    if (s->kind != 0)
    {
        Report(kindMessage);
        return;
    }
    // Argument 0 is the sprite, so the rectangle starts at 1, or at 2 after a surface id. In the
    // eight-argument surface call the rectangle is 2 to 5, removeback 6 and smooth 7.
    const int o = fromSurface ? 2 : 1;
    TBitmap* bitmap =
        Capture(fromSurface, ARG_INT(1), ARG_INT(o + 0), ARG_INT(o + 1), ARG_INT(o + 2), ARG_INT(o + 3));
    if (!bitmap) return;
    // Read once and passed on twice, as itself and negated, so exactly one of the two flags is set
    // for any frame added here.
    const bool removeBack = ARG_GT(o + 4);
    s->AddFrameFromBitmap(bitmap, removeBack, ARG_GT(o + 5), !removeBack);
    delete bitmap;
}

RESOURCE_BUILTIN(F_SpriteAddFromScreen)
{
    AddFromCapture(argc, args, false, "sprite_add_from_screen: not supported with vector sprites");
}

RESOURCE_BUILTIN(F_SpriteAddFromSurface)
{
    AddFromCapture(argc, args, true, "sprite_add_from_surface: not supported with vector sprites");
}

// Keeps the names in the two rows that use it callable: the script gets -1 and a console line, and
// no runtime error is raised.
RESOURCE_BUILTIN(F_Unsupported)
{
    DebugConsole->Output("unsupported function\n");
    Value_SetReal(result, -1.0);
}

RESOURCE_BUILTIN(F_SpriteDelete)
{
    // The 0 covers the error path; only a true answer from Sprite_Delete turns it into 1.
    Value_SetReal(result, 0.0);
    const int32_t index = ARG_INT(0);
    if (!Sprite_Exists(index))
    {
        Report("Trying to delete non-existing sprite.");
        return;
    }
    Value_SetReal(result, Sprite_Delete(index) ? 1.0 : 0.0);
}

RESOURCE_BUILTIN(F_SpriteDuplicate)
{
    Value_SetReal(result, 0.0);
    const int32_t index = ARG_INT(0);
    const CSprite* s = SpriteAt(index);
    // The missing sprite is tested first because the later tests read its kind. Each refusal
    // leaves the result at 0; otherwise it is the index that Sprite_Duplicate returns.
    if (!s)
        Report("Trying to duplicate non-existing sprite.");
    else if (s->kind == 1)
        Report("sprite_duplicate: not supported for vector sprites");
    else if (s->kind == 2)
        Report("sprite_duplicate: not supported for skeleton based sprites");
    else
        Value_SetReal(result, Sprite_Duplicate(index));
}

RESOURCE_BUILTIN(F_SpriteAssign)
{
    static const char* const kinds[4] = {
        "sprite_assign: not supported for vector sprites - destination sprite is a vector sprite",
        "sprite_assign: not supported for vector sprites - source sprite is a vector sprite",
        "sprite_assign: not supported for skeleton based sprites - destination sprite is a skeleton sprite",
        "sprite_assign: not supported for skeleton based sprites - source sprite is a skeleton sprite"};
    // Nothing below changes the result, so it is 0 after a successful copy too; a failure shows
    // only as a reported error.
    Value_SetReal(result, 0.0);
    const int32_t destination = ARG_INT(0), source = ARG_INT(1);
    const CSprite* d = SpriteAt(destination);
    const CSprite* s = SpriteAt(source);
    // The last test relies on short-circuit order: once RefuseKinds has reported, Sprite_Assign is
    // not called and its own error text is not added to the first.
    if (!d)
        Report("Cannot assign to non-existing sprite");
    else if (!s)
        Report("Cannot assign from non-existing sprite");
    else if (!RefuseKinds(d, s, kinds) && !Sprite_Assign(destination, source))
        Report("Error assigning a sprite.");
}

RESOURCE_BUILTIN(F_FontSetCacheSize)
{
    Value_SetReal(result, 0.0);
}

// ---- Registration -------------------------------------------------------------------------------

const ResourceBuiltin kSpriteFirst[] = {
    {"sprite_name", F_SpriteGetName, 1},
    {"sprite_exists", F_SpriteExists, 1},
    {"sprite_get_name", F_SpriteGetName, 1},
    {"sprite_get_number", F_SpriteGet<NumberOf>, 1},
    {"sprite_get_width", F_SpriteGet<WidthOf>, 1},
    {"sprite_get_height", F_SpriteGet<HeightOf>, 1},
    {"sprite_get_transparent", F_SpriteGet<TransparentOf>, 1},
    {"sprite_get_smooth", F_SpriteGet<SmoothOf>, 1},
    {"sprite_get_preload", F_SpriteGet<PreloadOf>, 1},
    {"sprite_get_xoffset", F_SpriteGet<XOffsetOf>, 1},
    {"sprite_get_yoffset", F_SpriteGet<YOffsetOf>, 1},
    {"sprite_get_bbox_mode", F_SpriteGet<BBoxModeOf>, 1},
    {"sprite_get_bbox_left", F_SpriteGet<BBoxLeftOf>, 1},
    {"sprite_get_bbox_right", F_SpriteGet<BBoxRightOf>, 1},
    {"sprite_get_bbox_top", F_SpriteGet<BBoxTopOf>, 1},
    {"sprite_get_bbox_bottom", F_SpriteGet<BBoxBottomOf>, 1},
    {"sprite_get_precise", F_SpriteGet<PreciseOf>, 1},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9},
    {"sprite_set_cache_size", F_Nothing, 2},
    {"sprite_set_cache_size_ext", F_Nothing, 3},
    {"font_set_cache_size", F_FontSetCacheSize, 2},
    {"sprite_get_tpe", F_Nothing, 2},
    {"sprite_set_offset", F_SpriteSetOffset, 3},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2},
    {"sprite_set_bbox", F_SpriteSetBBox, 5},
    {"sprite_set_precise", F_SpriteSetPrecise, 2},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2},
};

// The creation rows of the older header (format 700).
const ResourceBuiltin kSpriteCreate700[] = {
    {"sprite_add", F_SpriteAdd, 8},
    {"sprite_create_from_screen", F_SpriteCreateFromScreen, 10},
    {"sprite_add_from_screen", F_SpriteAddFromScreen, 5},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 11},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 6},
    {"sprite_replace", F_SpriteReplace, 9},
    {"sprite_add_alpha", F_SpriteAddAlpha, 6},
    {"sprite_replace_alpha", F_SpriteReplaceAlpha, 7},
};

// The counts here steer the shared functions: 6 for sprite_add, 8 and 9 for the create calls and 7
// for sprite_replace each pick the short argument list. A changed count must be matched in the
// function that tests argc.
const ResourceBuiltin kSpriteCreate800[] = {
    {"sprite_add", F_SpriteAdd, 6},
    {"sprite_create_from_screen", F_SpriteCreateFromScreen, 8},
    {"sprite_add_from_screen", F_SpriteAddFromScreen, 7},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8},
    {"sprite_replace", F_SpriteReplace, 7},
    {"sprite_add_sprite", F_Unsupported, 1},
    {"sprite_replace_sprite", F_Unsupported, 2},
    {"sprite_save_strip", F_SpriteSaveStrip, 2},
};

// These rows are the same for both data formats.
const ResourceBuiltin kSpriteLast[] = {
    {"sprite_delete", F_SpriteDelete, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1},
    {"sprite_assign", F_SpriteAssign, 2},
    {"sprite_merge", F_SpriteMerge, 2},
    {"sprite_save", F_SpriteSave, 3},
};

// N is deduced from the table itself, so a row can be added or removed without keeping a count in
// step.
template <size_t N> void RegisterRows(const ResourceBuiltin (&rows)[N])
{
    Resource_RegisterRows(rows, int(N));
}
} // namespace

void ResourceSprites_Register()
{
    RegisterRows(kSpriteFirst);
    // The choice is made once, at registration, so the data format must be known before this runs.
    // Every value below 800 takes the older rows.
    if (GameLoad.dataFormat < 800)
        RegisterRows(kSpriteCreate700);
    else
        RegisterRows(kSpriteCreate800);
    RegisterRows(kSpriteLast);
}
