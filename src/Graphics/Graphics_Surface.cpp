// Surfaces, the surface target stack and the application surface (see Graphics_Surface.h).
#include "Graphics/Colour.h"
#include "Graphics/Graphics_Surface.h"

#include "Buffer/IBuffer.h"

#include "Code/Code_Error.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_GUI.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_Transform.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Platform/Hash.h"

#include <cstring>
#include <vector>

// Keeps surfaces in a hash table by id, where a record owns one texture page, and redirects
// drawing into them and back. Setting stage 0 saves the viewport, view, cull flag and four target
// ids as words on a stack here, alongside the texture layer's own stack of render targets, so the
// two must be pushed and popped together. Releasing a surface gives up its page but keeps its
// record, which lets a resize build a new page under the same id. The application surface is an
// ordinary entry whose id and size are also cached in this global. Queued drawing is flushed
// before a target changes or a page goes.
ApplicationSurfaceState ApplicationSurface = {GR_NO_APP_SURFACE, -1, -1, true, false, true, -1, -1, false};

namespace
{
// A push is allowed while the top is at most 496, so the last one writes words 496 to 509 and
// stays inside the array.
constexpr int kStackLimit = 496;
constexpr int kWordsPerLevel = 14;

HashTable<Surface>* s_table = nullptr;
// Next id to try. It only moves forward and Surface_FreeAll leaves it alone, so a script holding
// an old id does not soon hit a new surface.
int32_t s_nextId = 0;
// Surface id set on each of the four stages, -1 for none.
int32_t s_targets[4] = {-1, -1, -1, -1};
// One level is words 0-3 viewport, 4-8 view and angle, 9 cull flag, 10-13 the ids of the four
// stages. Surface_SetTarget and Surface_ResetTarget must agree on this layout.
int32_t s_stack[kStackLimit + kWordsPerLevel + 1];
int s_stackTop = 0;

// Builds the table on first insertion; lookups use s_table directly and treat null as empty.
HashTable<Surface>* Table()
{
    if (!s_table) s_table = new HashTable<Surface>(128);
    return s_table;
}

// The second test stops the "none" marker from matching itself while there is no application
// surface.
bool IsApp(int32_t id)
{
    return id == ApplicationSurface.id && id != GR_NO_APP_SURFACE;
}
} // namespace

void ApplicationSurface_Reset()
{
    ApplicationSurface.id = GR_NO_APP_SURFACE;
    ApplicationSurface.width = ApplicationSurface.height = -1;
}

int32_t ApplicationSurface_Create(int width, int height)
{
    // The new id is not yet the application surface's while this runs, so Surface_Create does not
    // touch the cached size and it is filled in below. On failure the cache becomes 1 x 1 and the
    // result is -1.
    const int32_t id = Surface_Create(width, height, -1);
    const Surface* s = Surface_Find(id);
    ApplicationSurface.id = s ? id : GR_NO_APP_SURFACE;
    ApplicationSurface.width = s ? s->width : 1;
    ApplicationSurface.height = s ? s->height : 1;
    return id;
}

Surface* Surface_Find(int32_t id)
{
    return s_table ? Hash_Find(s_table, id) : nullptr;
}

std::vector<int32_t> Surface_ListIds()
{
    std::vector<int32_t> ids;
    if (!s_table) return ids;
    // The mask is the index of the last bucket, hence the inclusive bound.
    for (int32_t b = 0; b <= s_table->mask; ++b)
        for (HashNode<Surface>* n = s_table->buckets[b].head; n; n = n->next)
            ids.push_back(n->key);
    return ids;
}

bool Surface_Exists(int32_t id)
{
    return Surface_Find(id) != nullptr;
}

// A negative id makes a new record. Any other id must already exist and must have had its page
// released, because the page field is overwritten without freeing what it held; Surface_Resize is
// the caller that does this.
int32_t Surface_Create(int width, int height, int32_t id)
{
    Surface* s;
    if (id < 0)
    {
        id = s_nextId;
        // Steps over ids still in use, so an insertion never meets a duplicate key.
        while (Surface_Find(id))
            ++id;
        s_nextId = id + 1;
        s = static_cast<Surface*>(MM_Alloc(sizeof(Surface), true));
        s->id = id;
        s->page = -1;
        Hash_Insert(Table(), id, s);
    }
    else
    {
        s = Surface_Find(id);
        if (!s) return -1;
    }
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    const int32_t page = TexturePage_Create(width, height, true);
    // A page can exist without a device texture. Then both page and record go, so a failed resize
    // also removes the surface and its id stops being valid.
    if (!TexturePage_GetTexture(page))
    {
        TexturePage_Free(page);
        if (IsApp(id)) ApplicationSurface.width = ApplicationSurface.height = 1;
        Hash_Delete(s_table, id, HASH_FREE);
        return -1;
    }
    s->page = page;
    s->width = width;
    s->height = height;
    if (IsApp(id))
    {
        ApplicationSurface.width = width;
        ApplicationSurface.height = height;
    }
    return id;
}

// Frees the page only. The record stays in the table with page -1, and the caller either deletes
// it or gives it a new page.
Surface* Surface_Release(int32_t id)
{
    Surface* s = Surface_Find(id);
    if (!s) return nullptr;
    // A surface still being drawn into is taken off its stage first, by popping one level, so the
    // page is not freed under the active target.
    for (int stage = 0; stage < 4; ++stage)
        if (s_targets[stage] == id)
        {
            Surface_ResetTarget();
            break;
        }
    TexturePage_Free(s->page);
    s->page = -1;
    return s;
}

bool Surface_Free(int32_t id, bool force)
{
    // The application surface goes only when the caller forces it.
    if (IsApp(id) && !force) return false;
    if (!Surface_Find(id)) return false;
    GraphicsFlush();
    Surface_Release(id);
    Hash_Delete(s_table, id, HASH_FREE);
    // Works after the deletion because IsApp compares ids and never looks at the record.
    if (IsApp(id)) ApplicationSurface.id = GR_NO_APP_SURFACE;
    return true;
}

// Keeps the id and loses the contents: the old page is released, then Surface_Create attaches a
// fresh one to the same record.
bool Surface_Resize(int32_t id, int width, int height)
{
    GraphicsFlush();
    Surface* s = Surface_Release(id);
    if (!s) return false;
    s->page = -1;
    s->width = s->height = 0;
    if (IsApp(id)) ApplicationSurface.width = ApplicationSurface.height = 1;
    return Surface_Create(width, height, id) >= 0;
}

void Surface_FreeAll()
{
    if (s_table)
    {
        HashIterator<Surface> it = {0, nullptr, s_table};
        // Releasing leaves the nodes in place, so the iterator stays valid; the records are freed
        // together by the clear that follows.
        for (Surface* s = Hash_IterSeekBucket(&it); s; s = Hash_IterNext(&it))
            Surface_Release(s->id);
        Hash_Clear(s_table, HASH_FREE);
    }
    ApplicationSurface.id = GR_NO_APP_SURFACE;
    for (int32_t& t : s_targets)
        t = -1;
    // Saved levels name surfaces that are now gone, so they are dropped without being restored.
    s_stackTop = 0;
}

int32_t Surface_GetWidth(int32_t id)
{
    // Answered from the cache without looking in the table, so after a failed creation at resize
    // this gives 1 rather than -1.
    if (IsApp(id)) return ApplicationSurface.width;
    Surface* s = Surface_Find(id);
    return s ? s->width : -1;
}

int32_t Surface_GetHeight(int32_t id)
{
    if (IsApp(id)) return ApplicationSurface.height;
    Surface* s = Surface_Find(id);
    return s ? s->height : -1;
}

int32_t Surface_GetTexture(int32_t id)
{
    Surface* s = Surface_Find(id);
    // The value is the texture page id, not a device texture.
    return s ? s->page : -1;
}

int32_t Surface_StackDepth()
{
    return s_stackTop;
}

int32_t Surface_GetCurrentTarget(int stage)
{
    return (stage >= 0 && stage < 4) ? s_targets[stage] : -1;
}

bool Surface_SetTarget(int stage, int32_t id)
{
    if (stage < 0 || stage > 3 || !g_GRDevice) return false;
    GraphicsFlush();
    Surface* s = Surface_Find(id);
    if (!s) return false;
    // Already the target of this stage: succeeds without pushing a level.
    if (s_targets[stage] == id) return true;
    Texture* texture = TexturePage_GetTexture(s->page);
    if (!texture) return false;
    // Stages 1 to 3 push nothing. They are undone when the level saved by stage 0 is popped, since
    // that level holds all four ids.
    if (stage > 0)
    {
        s_targets[stage] = id;
        return RenderTarget_Set(stage, texture);
    }
    if (s_stackTop > kStackLimit) return false;
    const ViewRecord& v = g_Transform.view;
    // The view is stored as whole numbers, so any fraction in its position, size or angle is not
    // restored.
    const int32_t words[kWordsPerLevel] = {g_Transform.viewportX,
                                           g_Transform.viewportY,
                                           g_Transform.viewportWidth,
                                           g_Transform.viewportHeight,
                                           GR_PixelEdge(v.x),
                                           GR_PixelEdge(v.y),
                                           GR_PixelEdge(v.width),
                                           GR_PixelEdge(v.height),
                                           GR_PixelEdge(v.angle),
                                           g_Transform.noCull ? 1 : 0,
                                           s_targets[0],
                                           s_targets[1],
                                           s_targets[2],
                                           s_targets[3]};
    std::memcpy(&s_stack[s_stackTop], words, sizeof(words));
    s_stackTop += kWordsPerLevel;
    // The texture layer holds 8 saved sets, far fewer than the words here allow, so this is the
    // limit nested targets reach first. The words are taken back to keep both stacks level.
    if (!RenderTarget_Push())
    {
        s_stackTop -= kWordsPerLevel;
        Error_Show(
            "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().",
            false);
        return false;
    }
    if (!RenderTarget_Set(0, texture)) return false;
    // Drawing now covers the whole surface, with one view unit per pixel and no rotation.
    GR_SetViewport(0, 0, s->width, s->height);
    GR_SetView(0, 0, float(s->width), float(s->height), 0);
    s_targets[0] = id;
    GR_InvalidateClipBounds();
    return true;
}

bool Surface_ResetTarget()
{
    if (!g_GRDevice) return false;
    GraphicsFlush();
    // Popped first: when no set is saved the words here must stay untouched.
    if (!RenderTarget_Pop()) return false;
    if (s_stackTop < kWordsPerLevel)
    {
        s_targets[0] = -1;
        return false;
    }
    s_stackTop -= kWordsPerLevel;
    const int32_t* w = &s_stack[s_stackTop];
    for (int i = 0; i < 4; ++i)
        s_targets[i] = w[10 + i];
    g_Transform.noCull = w[9] != 0;
    // While the GUI is drawn its projection is rebuilt instead of using the saved viewport and
    // view; the level is consumed either way.
    if (DrawingGUI)
        Draw_SetGUIProjection();
    else
    {
        GR_SetViewport(w[0], w[1], w[2], w[3]);
        GR_SetView(float(w[4]), float(w[5]), float(w[6]), float(w[7]), float(w[8]));
    }
    GR_InvalidateClipBounds();
    return true;
}

bool Surface_Draw(int32_t id, float x, float y)
{
    Surface* s = Surface_Find(id);
    return s && TexturePage_Draw(s->page, x, y);
}

bool Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                     double alpha)
{
    // The factor turns degrees into radians: 90 becomes about 1.5708.
    Surface* s = Surface_Find(id);
    return s && TexturePage_DrawExt(s->page, 0, 0, x, y, xscale, yscale, float(angle * 0.01745329238474369),
                                    colour, alpha);
}

bool Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour,
                           double alpha)
{
    Surface* s = Surface_Find(id);
    // Written as negated comparisons so that NaN sizes are refused too; the size tests also keep
    // the divisions below from dividing by zero.
    if (!s || !(width > 0) || !(height > 0) || s->width <= 0 || s->height <= 0) return false;
    // The stretch is expressed as scales: a 320 x 240 surface drawn at 640 x 120 gets 2 and 0.5.
    return TexturePage_DrawExt(s->page, 0, 0, x, y, width / s->width, height / s->height, 0, colour, alpha);
}

bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                      float xscale, float yscale, uint32_t colour, double alpha)
{
    Surface* s = Surface_Find(id);
    // Unlike the other drawing forms, this one reports a missing surface as well as returning
    // false.
    if (!s)
    {
        Error_ReportRuntime("Trying to use non-existing surface.", false);
        return false;
    }
    return TexturePage_DrawPart(s->page, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
}

bool Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                         uint32_t c4, double alpha)
{
    Surface* s = Surface_Find(id);
    return s && TexturePage_DrawGeneral(s->page, left, top, width, height, x, y, xscale, yscale,
                                        float(angle * 0.01745329238474369), c1, c2, c3, c4, alpha);
}

bool Surface_DrawTiled(int32_t id, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                       float left, float top, float width, float height, uint32_t colour, double alpha)
{
    Surface* s = Surface_Find(id);
    return s && TexturePage_DrawTiled(s->page, 0, 0, x, y, xscale, yscale, htiled, vtiled, left, top, width,
                                      height, colour, alpha);
}

uint32_t* Surface_GetPixels(int32_t id, int x, int y, int width, int height)
{
    if (!g_GRDevice || width <= 0 || height <= 0) return nullptr;
    Surface* s = Surface_Find(id);
    Texture* t = s ? TexturePage_GetTexture(s->page) : nullptr;
    if (!t) return nullptr;
    // Drawing still queued for this surface has to land before its pixels are read.
    GraphicsFlush();
    return Graphics_ReadTexturePixels(t, x, y, width, height);
}

namespace
{
// What buffer_get_surface reads: the whole surface as 32-bit pixels (a managed block the buffer
// frees).
bool ReadForBuffer(int32_t id, uint8_t** pixels, int32_t* width, int32_t* height)
{
    Surface* s = Surface_Find(id);
    if (!s) return false;
    *width = Surface_GetWidth(id);
    *height = Surface_GetHeight(id);
    *pixels = reinterpret_cast<uint8_t*>(Surface_GetPixels(id, 0, 0, *width, *height));
    return *pixels != nullptr;
}

// Buffers read surfaces through this area from the start; without a device nothing is read.
[[maybe_unused]] const bool s_readerInstalled = (Buffer_SetSurfaceReader(ReadForBuffer), true);
} // namespace
