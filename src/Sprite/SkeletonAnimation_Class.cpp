// Skeleton sprites: loading, the page callback, listing and drawing (see the header).
#include "Sprite/SkeletonAnimation_Class.h"

#include "Base/Convert.h"
#include "Code/Code_Console.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Image.h"
#include "Graphics/Graphics_Primitive.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Linux/Skeleton/Skeleton.h"
#include "Room/Room_Draw.h"
#include "Room/Room_Main.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Sprite/Sprite_Query.h"
#include "Support/DS_Common.h"
#include "Support/DS_List.h"
#include "Support/Support_DsHooks.h"
#include "Support/Support_File.h"

#include <cmath>
#include <cstring>
#include <limits>

SkeletonImageSource g_SkeletonImageSource = {nullptr, 0, 0, 0};
uint32_t Sprite_SkeletonsMade = 0;

int32_t Skeleton_RoomSpeed()
{
    return Run_Room ? Run_Room->GetSpeed() : 30;
}

uint8_t* Skeleton_ReadFile(const char* path, int32_t* size)
{
    uint8_t* bytes = SaveArea_ReadFile(path, size);
    return bytes ? bytes : ProgramArea_ReadFile(path, size);
}

void SkeletonPage_CreateTexture(SkAtlasPage& page, const char* path)
{
    int w = 0, h = 0;
    if (g_SkeletonImageSource.image)
    {
        uint32_t* pixels = PNG_Load(g_SkeletonImageSource.image, g_SkeletonImageSource.length, &w, &h, false);
        if (pixels)
        {
            page.width = g_SkeletonImageSource.width;
            page.height = g_SkeletonImageSource.height;
            page.texture = TexturePage_CreateFromData(w, h, pixels, size_t(w) * size_t(h) * 4);
        }
        PNG_Free();
        return;
    }
    int32_t size = 0;
    uint8_t* bytes = Skeleton_ReadFile(path, &size);
    if (!bytes) return;
    uint32_t* pixels = PNG_Load(bytes, size_t(size), &w, &h, false);
    if (pixels)
    {
        page.width = w;
        page.height = h;
        page.texture = TexturePage_CreateFromData(w, h, pixels, size_t(w) * size_t(h) * 4);
    }
    PNG_Free();
    MemoryManager_Free(bytes);
}

// --- Loading --------------------------------------------------------------------------------------

CSkeletonSprite::~CSkeletonSprite()
{
    Release();
}

void CSkeletonSprite::Release()
{
    // The pages this sprite's atlas made go with it: a sprite deleted or loaded again must not
    // leave its textures behind.
    life.reset(); // before the data goes: states made from it see it gone from now on
    if (atlas)
        for (const SkAtlasPage& page : atlas->pages)
            if (page.texture >= 0) TexturePage_Free(page.texture);
    SkSkeletonData_Dispose(data);
    SkAtlas_Dispose(atlas);
    data = nullptr;
    atlas = nullptr;
}

bool CSkeletonSprite::LoadFromData(const uint8_t* texts, uint32_t L, uint32_t A, uint32_t I, int32_t W, int32_t H)
{
    Release();
    std::vector<uint8_t> description(texts, texts + L), atlasText(texts + L, texts + L + A);
    Sk_Scramble(description.data(), description.size());
    Sk_Scramble(atlasText.data(), atlasText.size());
    g_SkeletonImageSource = {texts + L + A, I, W, H};
    std::string error;
    atlas = SkAtlas_CreateFromText(reinterpret_cast<const char*>(atlasText.data()), atlasText.size(), "",
                                   SkeletonPage_CreateTexture, &error);
    g_SkeletonImageSource = {nullptr, 0, 0, 0};
    if (atlas)
        data = SkSkeletonData_Read(reinterpret_cast<const char*>(description.data()), description.size(), atlas,
                                   &error);
    if (data)
    {
        life = std::make_shared<char>();
        return true;
    }
    DebugConsole->Output("Error: %s\n", error.c_str());
    Release();
    return false;
}

bool CSkeletonSprite::LoadFromPath(const char* path)
{
    Release();
    if (!path) return false;
    const std::string whole(path);
    const size_t cut = whole.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : whole.substr(0, cut + 1);
    std::string name = cut == std::string::npos ? whole : whole.substr(cut + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    g_SkeletonImageSource.image = nullptr;
    return LoadFromFiles(name.c_str(), folder.c_str());
}

bool CSkeletonSprite::LoadFromFiles(const char* name, const char* folder)
{
    Release();
    const std::string base = std::string(folder ? folder : "") + (name ? name : "");
    std::string error;
    atlas = SkAtlas_CreateFromFile((base + ".atlas").c_str(), Skeleton_ReadFile, SkeletonPage_CreateTexture, &error);
    if (!atlas)
    {
        DebugConsole->Output("Error: %s\n", error.c_str());
        return false;
    }
    if (!atlas->regions.empty())
        DebugConsole->Output("First region name: %s, x: %d, y: %d\n", atlas->regions[0].name.c_str(),
                             atlas->regions[0].x, atlas->regions[0].y);
    DebugConsole->Output("First page name: %s, size: %d, %d\n", atlas->pages[0].name.c_str(), atlas->pages[0].width,
                         atlas->pages[0].height);
    data = SkSkeletonData_ReadFile((base + ".json").c_str(), Skeleton_ReadFile, atlas, &error);
    if (!data)
    {
        DebugConsole->Output("Error: %s\n", error.c_str());
        Release();
        return false;
    }
    if (data->defaultSkin) DebugConsole->Output("Default skin name: %s\n", data->defaultSkin->name.c_str());
    life = std::make_shared<char>();
    return true;
}

bool CSprite::LoadSkeletonFile(const char* path)
{
    auto* loaded = new CSkeletonSprite();
    if (!loaded->LoadFromPath(path) || !loaded->IsValid())
    {
        delete loaded;
        return false;
    }
    delete skeleton;
    skeleton = loaded;
    frameCount = std::numeric_limits<int32_t>::max();
    kind = 2;
    ++Sprite_SkeletonsMade;
    return true;
}

// --- Lists ----------------------------------------------------------------------------------------

namespace
{
void AddString(CDS_List* list, const std::string& text)
{
    Value v;
    Value_SetString(v, text.c_str());
    list->Add(v);
    Value_Release(v);
}
} // namespace

void CSkeletonSprite::ListAnimations(int32_t id) const
{
    CDS_List* list = DsListTable.Get(id);
    if (!list || !data) return;
    for (const SkAnimation& a : data->animations)
        AddString(list, a.name);
}

void CSkeletonSprite::ListSkins(int32_t id) const
{
    CDS_List* list = DsListTable.Get(id);
    if (!list || !data) return;
    for (const auto& s : data->skins)
        AddString(list, s->name);
}

void CSkeletonSprite::ListSlots(int32_t id) const
{
    CDS_List* list = DsListTable.Get(id);
    if (!list || !data) return;
    for (const SkSlotData& s : data->slots)
    {
        const int map = DsMap_CreateFromTriples(3, "name", 0.0, s.name.c_str(), "bone", 0.0,
                                                data->bones[size_t(s.bone)].name.c_str(), "attachment", 0.0,
                                                s.attachment.empty() ? "(none)" : s.attachment.c_str());
        list->Add(Value_MakeReal(map));
    }
}

// --- Drawing --------------------------------------------------------------------------------------

namespace
{
// A channel product scaled to a byte: truncated, low 8 bits kept (NaN and out-of-range reals
// through the checked conversion).
uint32_t Channel(double v)
{
    return uint32_t(Real_ToInt64Trunc(v * 255.0)) & 0xFFu;
}

void EmitTriangles(const SkAttachment& a, const float* world, const float* uv, const int32_t* indexes, int32_t count,
                   uint32_t colour)
{
    Texture* texture = a.texture >= 0 ? TexturePage_GetTexture(a.texture) : nullptr;
    const float us = a.texture >= 0 ? TexturePage_GetUExtent(a.texture) : 1.0f;
    const float vs = a.texture >= 0 ? TexturePage_GetVExtent(a.texture) : 1.0f;
    const float z = g_DrawState.depth;
    // Batches hold at most 65536 vertices: large meshes go in runs of whole triangles.
    constexpr int32_t kRun = 3 * 20000;
    for (int32_t start = 0; start < count; start += kRun)
    {
        const int32_t n = std::min(kRun, count - start);
        auto* v = static_cast<TexturedVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, texture, 24, n));
        if (!v) return;
        for (int32_t k = 0; k < n; ++k)
        {
            const int32_t i = indexes[start + k];
            v[k] = {world[i * 2], world[i * 2 + 1], z, colour, uv[i * 2] * us, uv[i * 2 + 1] * vs};
        }
    }
}

// A region is one batch quad: top-left, top-right, bottom-right, bottom-left.
void DrawRegion(const SkSkeleton& skeleton, const SkSlot& slot, uint32_t colour)
{
    const SkAttachment& a = *slot.attachment;
    float world[8];
    SkAttachment_ComputeWorldVertices(a, skeleton, slot, world);
    Texture* texture = a.texture >= 0 ? TexturePage_GetTexture(a.texture) : nullptr;
    const float us = a.texture >= 0 ? TexturePage_GetUExtent(a.texture) : 1.0f;
    const float vs = a.texture >= 0 ? TexturePage_GetVExtent(a.texture) : 1.0f;
    const float z = g_DrawState.depth;
    auto* v = static_cast<TexturedVertex*>(VertexBatch_AllocQuads(texture, 24, 1));
    if (!v) return;
    // The attachment's corners: 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right.
    static const int32_t kCorners[4] = {1, 2, 3, 0};
    for (int32_t k = 0; k < 4; ++k)
    {
        const int32_t i = kCorners[k];
        v[k] = {world[i * 2], world[i * 2 + 1], z, colour, a.uvs[i * 2] * us, a.uvs[i * 2 + 1] * vs};
    }
}

void DrawMesh(const SkSkeleton& skeleton, const SkSlot& slot, uint32_t colour)
{
    const SkAttachment& a = *slot.attachment;
    std::vector<float> world(size_t(a.vertexCount) * 2);
    SkAttachment_ComputeWorldVertices(a, skeleton, slot, world.data());
    EmitTriangles(a, world.data(), a.meshUVs.data(), a.triangles.data(), int32_t(a.triangles.size()), colour);
}

void PoseForDrawing(CSkeletonInstance& temp, const SkSkeletonData* data, const char* animation, const char* skin,
                    bool setSkin)
{
    const SkAnimation* a = animation ? data->FindAnimation(animation) : nullptr;
    if (a)
        temp.SetAnimation(animation);
    else if (!animation && !data->animations.empty())
        temp.SetAnimation(nullptr);
    if (!setSkin) return;
    temp.SetSkin(skin);
}
} // namespace

uint32_t CSkeletonSprite::VertexColour(const SkSkeleton& s, int32_t index, uint32_t colour, float alpha)
{
    const SkSlot& slot = s.slots[size_t(index)];
    const double red = double(colour & 0xFF) / 255.0, green = double((colour >> 8) & 0xFF) / 255.0,
                 blue = double((colour >> 16) & 0xFF) / 255.0;
    const uint32_t a = Channel(double(slot.a) * s.a * alpha);
    const uint32_t r = Channel(double(slot.r) * s.r * red);
    const uint32_t g = Channel(double(slot.g) * s.g * green);
    const uint32_t b = Channel(double(slot.b) * s.b * blue);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

void CSkeletonSprite::DrawSkeleton(const SkSkeleton& skeleton, uint32_t colour, float alpha)
{
    for (size_t i = 0; i < skeleton.slots.size(); ++i)
    {
        const SkSlot& slot = skeleton.slots[i];
        if (!slot.attachment) continue;
        const uint32_t c = VertexColour(skeleton, int32_t(i), colour, alpha);
        switch (slot.attachment->type)
        {
        case SK_ATTACHMENT_REGION:
            DrawRegion(skeleton, slot, c);
            break;
        case SK_ATTACHMENT_MESH:
        case SK_ATTACHMENT_WEIGHTED_MESH:
            DrawMesh(skeleton, slot, c);
            break;
        default:
            break;
        }
    }
}

void CSkeletonSprite::DrawBounds(const SkBounds& b)
{
    Draw_Line(b.minX, b.minY, b.minX, b.maxY);
    Draw_Line(b.minX, b.maxY, b.maxX, b.maxY);
    Draw_Line(b.maxX, b.maxY, b.maxX, b.minY);
    Draw_Line(b.maxX, b.minY, b.minX, b.minY);
    for (const std::vector<float>& p : b.polygons)
    {
        const size_t n = p.size() / 2;
        for (size_t k = 0; k < n; ++k)
        {
            const size_t next = (k + 1) % n;
            Draw_Line(p[k * 2], p[k * 2 + 1], p[next * 2], p[next * 2 + 1]);
        }
    }
}

void CSkeletonSprite::Draw(const char* animation, const char* skin, int32_t frame, float x, float y, float xscale,
                           float yscale, float angle, uint32_t colour, float alpha) const
{
    if (!IsValid()) return;
    Sk_SetYDown(true);
    CSkeletonInstance temp(data);
    if (!temp.Skeleton()) return;
    PoseForDrawing(temp, data, animation, skin, true);
    temp.Pose({frame, x, y, xscale, yscale, angle}, nullptr);
    DrawSkeleton(*temp.Skeleton(), colour, alpha);
}

void CSkeletonSprite::DrawTime(const char* animation, const char* skin, double time, float x, float y, float xscale,
                               float yscale, float angle, uint32_t colour, float alpha) const
{
    if (!IsValid()) return;
    const SkAnimation* a = animation ? data->FindAnimation(animation) : nullptr;
    if (!a && !data->animations.empty() && !animation) a = &data->animations[0];
    int32_t frame = 0;
    if (a && a->duration > 0)
    {
        const double loop = double(Real_TruncToInt32OrMin(double(Skeleton_RoomSpeed()) * a->duration + 0.5));
        frame = Real_TruncToInt32OrMin(loop * (time / a->duration) + 0.5);
        if (frame == kIntOutOfRange) frame = 0;
    }
    Draw(animation, skin, frame, x, y, xscale, yscale, angle, colour, alpha);
}

void CSkeletonSprite::DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale,
                                    float yscale, float angle) const
{
    if (!IsValid()) return;
    Sk_SetYDown(true);
    CSkeletonInstance temp(data);
    if (!temp.Skeleton()) return;
    PoseForDrawing(temp, data, animation, nullptr, false);
    temp.Pose({frame, x, y, xscale, yscale, angle}, nullptr);
    DrawBounds(temp.Bounds());
}

void CSkeletonSprite::DrawInstance(int32_t frame, float x, float y, float xscale, float yscale, float angle,
                                   uint32_t colour, float alpha) const
{
    CSkeletonInstance* state = InstanceBeingDrawn ? InstanceBeingDrawn->GetSkeleton() : nullptr;
    if (!state || !state->Skeleton())
    {
        Draw(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha);
        return;
    }
    Sk_SetYDown(true);
    state->Pose({frame, x, y, xscale, yscale, angle}, InstanceBeingDrawn);
    DrawSkeleton(*state->Skeleton(), colour, alpha);
    if (state->drawCollision) DrawBounds(state->Bounds());
}
