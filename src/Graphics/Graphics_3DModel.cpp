// The graphics recorder and 3D models (see Graphics_3DModel.h).
#include "Graphics/Graphics_3DModel.h"

#include "Base/Convert.h"
#include "Buffer/Buffer_Vertex.h"
#include "Graphics/Graphics_3D.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Matrix.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_Transform.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_File.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// A model's index is its slot in this table. A null slot is free for reuse, so s_count is the
// number of slots ever opened since the last Model3D_FreeAll, not the number of live models.
Model3D** s_models = nullptr;
int32_t s_count = 0, s_capacity = 0;

// Has to describe the layout of NormalVertex, because RecorderNode_Draw uploads the vertex lists
// as raw bytes.
constexpr uint32_t kRecorderFormat = GR_FVF_XYZ | GR_FVF_NORMAL | GR_FVF_DIFFUSE | GR_FVF_TEX1;

// Makes room for n more vertices. Capacity doubles, so with Push's n of 1 it runs 1, 2, 4, 8. Both
// arrays grow together because the mark at an index belongs to the vertex at that index.
void Grow(RecorderList& l, int n)
{
    if (l.count + n > l.capacity)
    {
        int capacity = l.capacity ? l.capacity : n;
        while (capacity < l.count + n)
            capacity *= 2;
        l.vertices = static_cast<NormalVertex*>(MM_Realloc(l.vertices, sizeof(NormalVertex) * size_t(capacity)));
        l.drawColour = static_cast<bool*>(MM_Realloc(l.drawColour, size_t(capacity)));
        l.capacity = capacity;
    }
}

void Push(RecorderList& l, const NormalVertex* v, const bool* d, int i)
{
    Grow(l, 1);
    l.vertices[l.count] = v[i];
    l.drawColour[l.count] = d[i];
    ++l.count;
}

// Drops the device copy and keeps the vertices, so the next RecorderNode_Draw can build the buffer
// again. The null check lets it run on a list that was never drawn.
void ReleaseList(RecorderList& l)
{
    if (!l.device) return;
    VertexBuffer_ReleaseDevice(l.device);
    MemoryManager_Free(l.device);
    l.device = nullptr;
}

// Frees the node without unlinking it; FreeNodes resets the list ends afterwards.
void FreeNode(RecorderNode* node)
{
    for (RecorderList& l : node->lists)
    {
        ReleaseList(l);
        MemoryManager_Free(l.vertices);
        MemoryManager_Free(l.drawColour);
    }
    MemoryManager_Free(node);
}

void FreeNodes(Model3D* m)
{
    for (RecorderNode* n = m->first; n;)
    {
        // Read before the node is freed, as the link lives inside it.
        RecorderNode* next = n->next;
        FreeNode(n);
        n = next;
    }
    m->first = m->last = nullptr;
    m->nodeCount = 0;
}

// Slots hold raw bits, so the float is copied out bytewise; a plain conversion of the integer
// would give its numeric value instead.
float F(const ModelCommand& c, int k)
{
    float f;
    std::memcpy(&f, &c.slot[k], 4);
    return f;
}

int32_t I(const ModelCommand& c, int k)
{
    return int32_t(c.slot[k]);
}

// Replays one command through the primitive and shape operations with the draw's texture.
void Replay(const ModelCommand& c, int32_t texture)
{
    // Decoded ahead of the switch because most kinds begin with a position. Kind 0 carries a
    // primitive kind in slot 0 instead, and kind 1 uses no slot.
    const float x = F(c, 0), y = F(c, 1), z = F(c, 2);
    switch (c.kind)
    {
    case 0:
        // A kind read from a model file may be any float: outside int range it is no kind.
        Prim3D_Begin(Real_ToInt32Round(F(c, 0)), texture);
        break;
    case 1:
        Prim3D_End();
        break;
    case 2:
        Prim3D_Vertex(x, y, z, 0, 0, 0, 0, 0);
        break;
    case 3:
        Prim3D_VertexColour(x, y, z, 0, 0, 0, 0, 0, uint32_t(I(c, 3)), F(c, 4));
        break;
    case 4:
        Prim3D_Vertex(x, y, z, 0, 0, 0, F(c, 3), F(c, 4));
        break;
    case 5:
        Prim3D_VertexColour(x, y, z, 0, 0, 0, F(c, 3), F(c, 4), uint32_t(I(c, 5)), F(c, 6));
        break;
    case 6:
        Prim3D_Vertex(x, y, z, F(c, 3), F(c, 4), F(c, 5), 0, 0);
        break;
    case 7:
        Prim3D_VertexColour(x, y, z, F(c, 3), F(c, 4), F(c, 5), 0, 0, uint32_t(I(c, 6)), F(c, 7));
        break;
    case 8:
        Prim3D_Vertex(x, y, z, F(c, 3), F(c, 4), F(c, 5), F(c, 6), F(c, 7));
        break;
    case 9:
        Prim3D_VertexColour(x, y, z, F(c, 3), F(c, 4), F(c, 5), F(c, 6), F(c, 7), uint32_t(I(c, 8)), F(c, 9));
        break;
    case 10:
        Draw3D_Block(x, y, z, F(c, 3), F(c, 4), F(c, 5), texture, F(c, 6), F(c, 7));
        break;
    case 11:
        Draw3D_Cylinder(x, y, z, F(c, 3), F(c, 4), F(c, 5), texture, F(c, 6), F(c, 7), I(c, 8) != 0, I(c, 9));
        break;
    case 12:
        Draw3D_Cone(x, y, z, F(c, 3), F(c, 4), F(c, 5), texture, F(c, 6), F(c, 7), I(c, 8) != 0, I(c, 9));
        break;
    case 13:
        Draw3D_Ellipsoid(x, y, z, F(c, 3), F(c, 4), F(c, 5), texture, F(c, 6), F(c, 7), I(c, 8));
        break;
    case 14:
        Draw3D_Wall(x, y, z, F(c, 3), F(c, 4), F(c, 5), texture, F(c, 6), F(c, 7));
        break;
    case 15:
        Draw3D_Floor(x, y, z, F(c, 3), F(c, 4), F(c, 5), texture, F(c, 6), F(c, 7));
        break;
    default:
        break;
    }
}

// One command line: "%d" and ten " %10.4f", in the C locale whatever the process's is.
void AppendCommand(std::string& out, const ModelCommand& c)
{
    char text[64];
    // 64 bytes are enough for the slots too: the largest float takes 39 digits, a point and four
    // decimals, which with sign and leading space makes 46 characters.
    std::snprintf(text, sizeof text, "%d", c.kind);
    out += text;
    const uint32_t ints = Model3D_IntegerSlots(c.kind);
    for (int k = 0; k < 10; ++k)
    {
        // Integer slots are written as reals as well, so a colour of 255 becomes 255.0000 and
        // Model3D_LoadText can read all slots the same way.
        const double v = (ints >> k) & 1 ? double(I(c, k)) : double(F(c, k));
        std::snprintf(text, sizeof text, " %10.4f", v);
        // The process's locale may print a decimal comma, which ParseNumbers would stop at.
        for (char* p = text; *p; ++p)
            if (*p == ',') *p = '.';
        out += text;
    }
    out += "\r\n";
}

// The next line: skips line ends and NULs, then takes bytes up to the next one or the end.
bool ReadLine(const uint8_t* data, int32_t size, int32_t& at, std::string& line)
{
    // Because whole runs of line ends are skipped, a CR LF pair counts as one break and blank
    // lines are not returned.
    while (at < size && (data[at] == '\r' || data[at] == '\n' || data[at] == 0))
        ++at;
    if (at >= size) return false;
    const int32_t start = at;
    while (at < size && data[at] != '\r' && data[at] != '\n' && data[at] != 0)
        ++at;
    line.assign(reinterpret_cast<const char*>(data + start), size_t(at - start));
    return true;
}

// Reads numbers from a line (locale-free); missing ones stay 0.
int ParseNumbers(const std::string& line, double* out, int max)
{
    const char* p = line.data();
    const char* end = p + line.size();
    int n = 0;
    while (n < max)
    {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        if (p >= end) break;
        // std::from_chars accepts a minus sign but no leading plus.
        if (*p == '+') ++p;
        double v = 0;
        const std::from_chars_result r = std::from_chars(p, end, v);
        // The first text that is not a number, or one out of double's range, ends the line; the
        // numbers read before it are kept.
        if (r.ec != std::errc()) break;
        out[n++] = v;
        p = r.ptr;
    }
    return n;
}
} // namespace

// Replay, AppendCommand and Model3D_AddCommand rely on this one table to agree on how a slot is
// stored. For kinds 11 and 12, 3u << 8 sets bits 8 and 9, the closed flag and the steps.
uint32_t Model3D_IntegerSlots(int32_t kind)
{
    switch (kind)
    {
    case 3:
        return 1u << 3;
    case 5:
        return 1u << 5;
    case 7:
        return 1u << 6;
    case 9:
        return 1u << 8;
    case 11:
    case 12:
        return 3u << 8;
    case 13:
        return 1u << 8;
    default:
        return 0;
    }
}

// Unrolls strips and fans into plain lists, so that primitives recorded one after another can
// share one buffer per list and one draw call. A primitive with too few vertices for a strip or
// fan adds nothing.
void RecorderNode_AddPrimitive(RecorderNode* node, int kind, int n, const NormalVertex* v, const bool* d)
{
    RecorderList& triangles = node->lists[0];
    RecorderList& lines = node->lists[1];
    RecorderList& points = node->lists[2];
    switch (kind)
    {
    case GR_PRIM_LINELIST:
        for (int i = 0; i < n; ++i)
            Push(lines, v, d, i);
        break;
    case GR_PRIM_LINESTRIP:
        // Inner points are stored twice: four vertices give three segments and six entries.
        for (int i = 0; i + 1 < n; ++i)
            Push(lines, v, d, i), Push(lines, v, d, i + 1);
        break;
    case GR_PRIM_TRIANGLELIST:
        for (int i = 0; i < n; ++i)
            Push(triangles, v, d, i);
        break;
    case GR_PRIM_TRIANGLESTRIP:
        // Odd triangles are pushed in reverse to keep the winding of the even ones. Vertices 0 to
        // 3 give (0, 1, 2) and then (3, 2, 1).
        for (int k = 0; k + 2 < n; ++k)
            if (k % 2 == 0)
                Push(triangles, v, d, k), Push(triangles, v, d, k + 1), Push(triangles, v, d, k + 2);
            else
                Push(triangles, v, d, k + 2), Push(triangles, v, d, k + 1), Push(triangles, v, d, k);
        break;
    case GR_PRIM_TRIANGLEFAN:
        // Vertex 0 is shared by all triangles: five vertices give (0, 1, 2), (0, 2, 3) and (0, 3,
        // 4).
        for (int k = 1; k + 1 < n; ++k)
            Push(triangles, v, d, 0), Push(triangles, v, d, k), Push(triangles, v, d, k + 1);
        break;
    default:
        for (int i = 0; i < n; ++i)
            Push(points, v, d, i);
        break;
    }
}

void RecorderNode_ReleaseDeviceBuffers(RecorderNode* node)
{
    for (RecorderList& l : node->lists)
        ReleaseList(l);
}

void RecorderNode_Recolour(RecorderNode* node, uint32_t colourWord)
{
    // The lowest bit is cleared here as in Model3D_Draw, so that the two words compare equal on
    // the next draw.
    const uint32_t colour = colourWord & ~1u;
    for (RecorderList& l : node->lists)
        for (int i = 0; i < l.count; ++i)
            if (l.drawColour[i]) l.vertices[i].colour = colour;
    // The device buffers still hold the old colours; releasing them makes the next draw upload the
    // changed vertices.
    RecorderNode_ReleaseDeviceBuffers(node);
    node->recordedColour = colour;
}

// Draws the three lists offset by x, y, z, creating device buffers on first use. The world matrix
// and the texture repeat setting are put back at the end. If the texture value does not resolve,
// nothing is drawn or changed.
void RecorderNode_Draw(RecorderNode* node, float x, float y, float z)
{
    Texture* texture = nullptr;
    if (!VertexBuffer_ResolveTexture(node->textureValue, &texture)) return;
    // Has to come before the matrix change, or vertices still waiting in the batch would be drawn
    // with the moved world matrix.
    GraphicsFlush();
    Matrix4 world, moved, translation;
    GR_GetMatrix(GR_MATRIX_WORLD, &world);
    Matrix_Identity(&translation);
    translation.m[12] = x, translation.m[13] = y, translation.m[14] = z;
    Matrix_Multiply(&moved, &translation, &world);
    GR_SetMatrix(GR_MATRIX_WORLD, &moved);
    GR_InvalidateClipBounds();
    const bool repeat = GR_GetTextureRepeat();
    // Texture coordinates beyond 1 must tile, whatever the current setting is.
    GR_SetTextureRepeat(true);
    // In the order in which RecorderNode_AddPrimitive fills the lists.
    static const int types[3] = {GR_PRIM_TRIANGLELIST, GR_PRIM_LINELIST, GR_PRIM_POINTLIST};
    for (int k = 0; k < 3; ++k)
    {
        RecorderList& l = node->lists[k];
        if (l.count <= 0) continue;
        if (!l.device)
        {
            BatchVertexBuffer* b = static_cast<BatchVertexBuffer*>(MM_Alloc(sizeof(BatchVertexBuffer), true));
            // The buffer is sized to the present count, so a list must not grow while it has one.
            VertexBuffer_CreateDevice(b, kRecorderFormat, l.count, 0);
            VertexBuffer_Upload(b, l.vertices, l.count * int(sizeof(NormalVertex)));
            // l.device stays null here, so the next draw tries again, and the remaining lists are
            // still drawn.
            if (!VertexBuffer_IsReady(b))
            {
                MemoryManager_Free(b);
                continue;
            }
            l.device = b;
        }
        VertexBuffer_Draw(types[k], l.count, texture, l.device);
    }
    GR_SetTextureRepeat(repeat);
    GR_SetMatrix(GR_MATRIX_WORLD, &world);
    GR_InvalidateClipBounds();
}

// Takes the lowest free slot. With models 0, 1 and 2 and model 1 destroyed, the next call returns
// 1 and s_count stays 3.
int32_t Model3D_Create()
{
    int32_t index = 0;
    while (index < s_count && s_models[index])
        ++index;
    if (index == s_count)
    {
        if (s_count == s_capacity)
        {
            s_capacity += 16;
            s_models = static_cast<Model3D**>(MM_Realloc(s_models, sizeof(Model3D*) * size_t(s_capacity)));
        }
        ++s_count;
    }
    // An empty model is all zeros: no commands, no nodes, no capacity.
    s_models[index] = static_cast<Model3D*>(MM_Alloc(sizeof(Model3D), true));
    return index;
}

// Gives null both for an index out of range and for a destroyed model, so callers need one test.
Model3D* Model3D_Get(int32_t index)
{
    return index >= 0 && index < s_count ? s_models[index] : nullptr;
}

// Empties the model but keeps its index valid, so commands can be added again.
void Model3D_Clear(int32_t index)
{
    Model3D* m = Model3D_Get(index);
    if (!m) return;
    MemoryManager_Free(m->commands);
    m->commands = nullptr;
    m->count = m->capacity = 0;
    FreeNodes(m);
}

void Model3D_Destroy(int32_t index)
{
    Model3D* m = Model3D_Get(index);
    if (!m) return;
    Model3D_Clear(index);
    MemoryManager_Free(m);
    s_models[index] = nullptr;
}

void Model3D_FreeAll()
{
    for (int32_t i = 0; i < s_count; ++i)
        Model3D_Destroy(i);
    MemoryManager_Free(s_models);
    s_models = nullptr;
    s_count = s_capacity = 0;
}

// Stores the ten values in the form the kind asks for. The recorder nodes go first; the next draw
// replays the longer command list into a new one.
void Model3D_AddCommand(int32_t index, int32_t kind, const double* values)
{
    Model3D* m = Model3D_Get(index);
    if (!m) return;
    // What was recorded no longer matches the commands.
    FreeNodes(m);
    if (m->count == m->capacity)
    {
        m->capacity = m->capacity ? m->capacity * 2 : 32;
        m->commands = static_cast<ModelCommand*>(MM_Realloc(m->commands, sizeof(ModelCommand) * size_t(m->capacity)));
    }
    ModelCommand& c = m->commands[m->count++];
    c.kind = kind;
    const uint32_t ints = Model3D_IntegerSlots(kind);
    for (int k = 0; k < 10; ++k)
    {
        const double v = values[k];
        // A value outside the int range, or NaN, is stored as 0, since converting it would be
        // undefined.
        if ((ints >> k) & 1)
            c.slot[k] = uint32_t(std::fabs(v) < 2147483648.0 ? int32_t(v) : 0);
        else
        {
            const float f = float(v);
            std::memcpy(&c.slot[k], &f, 4);
        }
    }
}

// Keeps one recorder node per texture value. The first draw with a value replays the commands into
// a new node; later ones find that node and at most recolour it before drawing.
void Model3D_Draw(int32_t index, float x, float y, float z, int32_t texture)
{
    Model3D* m = Model3D_Get(index);
    if (!m) return;
    const uint32_t colour = g_DrawState.colourWord & ~1u;
    RecorderNode* node = m->first;
    while (node && node->textureValue != texture)
        node = node->next;
    if (node)
    {
        if (node->recordedColour != colour) RecorderNode_Recolour(node, colour);
        RecorderNode_Draw(node, x, y, z);
        return;
    }
    node = static_cast<RecorderNode*>(MM_Alloc(sizeof(RecorderNode), true));
    node->textureValue = texture;
    node->prev = m->last;
    if (m->last)
        m->last->next = node;
    else
        m->first = node;
    m->last = node;
    ++m->nodeCount;
    node->recordedColour = colour;
    // While this is set, ended primitives go to the node instead of the batch. It must be null
    // again before normal drawing goes on.
    g_RecordingNode = node;
    // Cleared before the replay so that the test afterwards reflects the vertices of this replay
    // alone.
    g_Prim3DTookDrawColour = false;
    for (int32_t i = 0; i < m->count; ++i)
        Replay(m->commands[i], texture);
    g_RecordingNode = nullptr;
    if (!g_Prim3DTookDrawColour) node->recordedColour = 0;
    RecorderNode_Draw(node, x, y, z);
}

bool Model3D_Save(int32_t index, const char* name)
{
    const Model3D* m = Model3D_Get(index);
    if (!m || !name) return false;
    std::string text = "100\r\n" + std::to_string(m->count) + "\r\n";
    for (int32_t i = 0; i < m->count; ++i)
        AppendCommand(text, m->commands[i]);
    return SaveArea_WriteFile(name, text.data(), int32_t(text.size()));
}

bool Model3D_LoadText(int32_t index, const uint8_t* data, int32_t size)
{
    // The old content goes before the data is looked at, so a failed load leaves the model empty.
    Model3D_Clear(index);
    if (!Model3D_Get(index) || !data || size <= 0) return false;
    int32_t at = 0;
    std::string line;
    if (!ReadLine(data, size, at, line) || line != "100") return false;
    double count = 0;
    // A missing or unreadable count stays 0, which gives an empty model and still returns true.
    if (ReadLine(data, size, at, line)) ParseNumbers(line, &count, 1);
    // Stops at the end of the data whatever the count says; nothing is sized by the count.
    for (double k = 0; k < count && ReadLine(data, size, at, line); ++k)
    {
        // The kind and the ten slots; on a short line the rest stay 0.
        double values[11] = {};
        ParseNumbers(line, values, 11);
        const int32_t kind = std::fabs(values[0]) < 2147483648.0 ? int32_t(values[0]) : -1;
        if (kind < 0 || kind > 15) continue; // an unknown kind is skipped
        Model3D_AddCommand(index, kind, values + 1);
    }
    return true;
}

bool Model3D_Load(int32_t index, const char* name)
{
    if (!Model3D_Get(index) || !name) return false;
    int32_t size = 0;
    uint8_t* data = SaveArea_ReadFile(name, &size);
    if (!data) data = ProgramArea_ReadFile(name, &size);
    if (!data)
    {
        // A missing file empties the model, whereas a null name returns earlier and leaves it as
        // it was.
        Model3D_Clear(index);
        return false;
    }
    const bool ok = Model3D_LoadText(index, data, size);
    MemoryManager_Free(data);
    return ok;
}
