// Shaders (see Graphics_Shader.h).
#include "Graphics/Graphics_Shader.h"

#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Graphics/Graphics_Hooks.h"
#include "Graphics/Graphics_Light.h"
#include "Graphics/Graphics_Matrix.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Platform/MemoryManager.h"
#include "Runner/Runner_Form.h"
#include "Sound/Audio_Write.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

namespace
{
// Loads shader entries from the game data into a table, builds a device program for each, and
// feeds uniforms to the one in use. Shader_Load reads an entry with ReadEntry and hands it to
// Shader_Compile, which also looks up the built-in uniforms once. Selection has two steps:
// Shader_SetPending only notes the choice, and Shader_ApplyCurrent flushes the batch, makes that
// shader current and uploads matrices and lighting. The uniform setters act on the current shader,
// so a value set between the two steps goes to the previous one. The table owns its shaders until
// Shader_FreeAll.
CShader** s_table = nullptr;
int32_t s_count = 0;
CShader* s_pending = nullptr;
CShader* s_current = nullptr;
bool s_changed = false;

// Shader_Compile stores the index of name b in builtins[b], so the order here has to follow the
// SHADER_U_ constants.
const char* const kBuiltinNames[SHADER_U_COUNT] = {"vn_Matrices",      "vn_Lights_Direction", "vn_Lights_PosRange",
                                                   "vn_Lights_Colour", "vn_AmbientColour",    "vn_LightingEnabled"};

char* Copy(const char* text)
{
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(MM_Alloc(n + 1, false));
    std::memcpy(copy, text, n + 1);
    return copy;
}

// Returns the shader to its unbuilt state, so Shader_Compile can run on it again. The indices go
// to -1, which the uniform setters reject. errorText is left for the caller to handle.
void FreeBackEnd(CShader* s)
{
    if (s->program && g_GRDevice) g_GRDevice->ReleaseProgram(s->program);
    s->program = 0;
    MemoryManager_Free(s->uniforms);
    s->uniforms = nullptr;
    s->uniformCount = 0;
    s->baseTextureStage = -1;
    for (int32_t& b : s->builtins)
        b = -1;
}

// The name and the texts are not freed, because the shader does not own them. The shader must no
// longer be pending or current when this runs.
void FreeShader(CShader* s)
{
    FreeBackEnd(s);
    MemoryManager_Free(s->errorText);
    MemoryManager_Free(s->attributeNames);
    MemoryManager_Free(s);
}

// The fatal report of a shader error (the process ends with code 1): the shader's name and
// stage head GL's log.
void ReportShaderError(const CShader* s, const char* text)
{
    const ErrorContext saved = CurrentErrorContext;
    CurrentErrorContext.eventType = ERROR_EVENT_SHADER;
    CurrentErrorContext.name = s->name ? s->name : "";
    CurrentErrorContext.fragmentShader = s->failedStage != 0;
    // The text goes in as an argument, not as the format, because a compiler log may contain
    // percent signs.
    Script_RuntimeError("%s", text);
    CurrentErrorContext = saved;
}

// Reads the text at a data offset (0: none); false when the offset is not a text of the data.
bool ReadText(uint32_t offset, const char** out)
{
    bool ok = true;
    *out = Form_String(offset, &ok);
    return ok;
}

// Reads one entry at `at`; false when any word, text or blob lies outside the data.
bool ReadEntry(uint32_t at, CShader* s)
{
    // Word 0 is the name, word 1 the type, words 2 to 9 the eight texts and word 10 the attribute
    // count; the attribute name offsets follow at byte 44.
    uint32_t w[11];
    for (uint32_t i = 0; i < 11; ++i)
        if (!Form_ReadU32(at + 4 * i, w[i])) return false;
    if (!ReadText(w[0], &s->name)) return false;
    // The top bit is not part of the type but says that an extension block follows: 0x80000001 is
    // type 1 with an extension.
    s->type = int32_t(w[1] & 0x7FFFFFFFu);
    for (int i = 0; i < 8; ++i)
        if (!ReadText(w[2 + i], &s->texts[i])) return false;
    const uint32_t n = w[10];
    // The names must lie in the data before anything is sized by the count.
    if (n > (1u << 20) || !Form_InBounds(at + 44, 4 * n)) return false;
    s->attributeCount = int32_t(n);
    s->attributeNames = static_cast<const char**>(MM_Alloc(sizeof(char*) * (n ? n : 1), true));
    for (uint32_t i = 0; i < n; ++i)
    {
        uint32_t offset = 0;
        if (!Form_ReadU32(at + 44 + 4 * i, offset) || !ReadText(offset, &s->attributeNames[i])) return false;
    }
    if (!(w[1] & 0x80000000u)) return true;
    // The extension starts right after the names: for an entry at 1000 with 2 attributes, the
    // names are at 1044 and the version word is at 1052. Version 1 has four offset and size pairs
    // from ext + 4, and version 2 adds two more 8-byte slots from ext + 36, of which only the
    // offset is read.
    const uint32_t ext = at + 44 + 4 * n;
    uint32_t version = 0;
    if (!Form_ReadU32(ext, version)) return false;
    if (version >= 1)
        for (int b = 0; b < 4; ++b)
        {
            uint32_t offset = 0, size = 0;
            if (!Form_ReadU32(ext + 4 + 8 * b, offset) || !Form_ReadU32(ext + 8 + 8 * b, size)) return false;
            if (offset && !Form_InBounds(offset, size)) return false;
            s->blobs[b] = offset ? GameLoad.base + offset : nullptr;
            s->blobSizes[b] = offset ? size : 0;
        }
    if (version >= 2)
        for (int b = 0; b < 2; ++b)
        {
            uint32_t offset = 0;
            if (!Form_ReadU32(ext + 36 + 8 * b, offset)) return false;
            if (offset && !Form_InBounds(offset, 1)) return false;
            s->blobs[4 + b] = offset ? GameLoad.base + offset : nullptr;
        }
    return true;
}

// The uniform of the current shader, or null.
const GR_ProgramUniform* CurrentUniform(int32_t index)
{
    const CShader* s = s_current;
    // The index -1 of a uniform that was not found ends up here too, so setting it has no effect
    // and returns false.
    if (!s || !s->program || index < 0 || index >= s->uniformCount) return nullptr;
    return &s->uniforms[index];
}

// Sets `elements` elements of the uniform from `n` values (the rest zero), in its base type.
void Upload(const GR_ProgramUniform& u, const double* values, int n, int elements, bool truncate)
{
    if (!g_GRDevice || elements <= 0) return;
    const int components = u.columns * u.rows;
    const size_t total = size_t(elements) * size_t(components);
    float* f = static_cast<float*>(MM_Alloc(total * sizeof(float), true));
    int* i = static_cast<int*>(MM_Alloc(total * sizeof(int), true));
    // Surplus values are dropped and missing ones stay zero. Both a float and an integer copy are
    // filled, and the device gets both along with the uniform's description.
    for (size_t k = 0; k < total && k < size_t(n); ++k)
    {
        double v = values[k];
        // Truncation goes towards zero, so 2.9 gives 2 and -2.9 gives -2; infinities and NaN give
        // 0.
        if (truncate) v = std::isfinite(v) ? std::trunc(v) : 0.0;
        f[k] = float(v);
        // Converting an out-of-range double to int is undefined in C++, so values of magnitude
        // 2^31 or more are sent as 0. NaN fails the comparison and also gives 0.
        i[k] = std::fabs(v) < 2147483648.0 ? int(v) : 0;
    }
    // Square matrices go up as the shader's type asks (type 1: transposed).
    const bool transpose = u.rows > 1 && s_current && s_current->type == 1;
    g_GRDevice->SetProgramUniform(u, elements, f, i, transpose);
    MemoryManager_Free(f);
    MemoryManager_Free(i);
}

bool SetSingle(int32_t index, int count, const double* values, bool truncate)
{
    const GR_ProgramUniform* u = CurrentUniform(index);
    if (!u) return false;
    // Components the caller does not supply are set to 0 instead of keeping their old value: two
    // values for a four-component uniform clear the other two.
    double padded[4] = {0, 0, 0, 0};
    for (int k = 0; k < count && k < 4; ++k)
        padded[k] = values[k];
    Upload(*u, padded, 4, 1, truncate);
    return true;
}

bool SetArray(int32_t index, int count, const double* values, bool truncate)
{
    const GR_ProgramUniform* u = CurrentUniform(index);
    if (!u || count <= 0) return false;
    const int components = u->columns * u->rows;
    // Rounds up, so a partly filled last element is still sent: 6 values for four-component
    // elements give (6 + 3) / 4 = 2 elements, the last two components being 0.
    int elements = (count + components - 1) / components;
    if (elements > u->arraySize) elements = u->arraySize;
    Upload(*u, values, count, elements, truncate);
    return true;
}
} // namespace

int32_t Shader_Count()
{
    return s_count;
}

CShader* Shader_Get(int32_t index)
{
    return index >= 0 && index < s_count ? s_table[index] : nullptr;
}

void Shader_FreeAll()
{
    if (s_current && g_GRDevice)
    {
        // The flush comes first so that vertices already batched are drawn while their program
        // still exists; the program is then unbound before FreeShader releases it.
        GraphicsFlush();
        g_GRDevice->SetUserProgram(0);
        VertexBatch_SetBaseStage(0);
    }
    s_pending = s_current = nullptr;
    s_changed = false;
    for (int32_t i = 0; i < s_count; ++i)
        FreeShader(s_table[i]);
    MemoryManager_Free(s_table);
    s_table = nullptr;
    s_count = 0;
}

bool Shader_Load(uint8_t* body, uint32_t length, uint8_t*)
{
    Shader_FreeAll();
    uint32_t count = 0;
    if (!Form_ReadOffsetTable(body, length, count)) return false;
    for (uint32_t k = 0; k < count; ++k)
    {
        const uint32_t at = Form_U32(body + 4 + 4 * k);
        // An offset of 0 marks an absent entry, which takes no slot. Offsets 100, 0, 300 therefore
        // produce indices 0 and 1, while the log message below reports the position k in the data.
        if (at == 0) continue;
        CShader* s = static_cast<CShader*>(MM_Alloc(sizeof(CShader), true));
        s->index = s_count;
        if (!ReadEntry(at, s))
        {
            DebugConsole->Output("SHDR: shader entry %u is broken\n", k);
            FreeShader(s);
            return false;
        }
        s_table = static_cast<CShader**>(MM_Realloc(s_table, sizeof(CShader*) * size_t(s_count + 1)));
        // From here the table owns the shader, so later failures leave it to Shader_FreeAll.
        // Before this point a broken entry has to be freed on the spot.
        s_table[s_count++] = s;
        // A failure without errorText means that nothing was compiled, because the device or one
        // of the texts is absent. The placeholder set here does not stop loading; Shader_Apply
        // reports it if the shader is used.
        if (!Shader_Compile(s) && !s->errorText)
        {
            DebugConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                                 s->name ? s->name : "");
            s->errorText = Copy("Invalid shader");
        }
        // A fragment text that does not compile ends the game at once; a vertex error waits for
        // the shader to be used.
        if (s->errorText && s->failedStage == 1 && s->program == 0 && std::strcmp(s->errorText, "Invalid shader"))
        {
            ReportShaderError(s, s->errorText);
            return false;
        }
    }
    return true;
}

bool Shader_Compile(CShader* s)
{
    FreeBackEnd(s);
    const char* vertex = s->VertexText();
    const char* fragment = s->FragmentText();
    // errorText is left as it was on this path, which is how Shader_Load tells it from a failed
    // build.
    if (!g_GRDevice || !vertex || !fragment || !*vertex || !*fragment) return false;
    char log[2048];
    int kind = 0;
    s->program = g_GRDevice->CreateProgram(vertex, fragment, log, sizeof log, &kind);
    if (!s->program)
    {
        // An empty log is replaced so that the stored error says something when it is reported.
        if (!log[0]) std::snprintf(log, sizeof log, "%s", "could not build the program");
        MemoryManager_Free(s->errorText);
        s->errorText = Copy(log);
        s->failedStage = uint8_t(kind);
        DebugConsole->Output(kind == 0 ? "Error in vertex shader \"%s\":\n\n %s\n" : "Error in fragment shader \"%s\"\n\n %s\n",
                             s->name ? s->name : "", log);
        return false;
    }
    MemoryManager_Free(s->errorText);
    s->errorText = nullptr;
    // The first call, with no array, only asks for the count; the second fills the array. At least
    // one slot is allocated, so uniforms is not a zero-sized block when the program has none.
    const int n = g_GRDevice->GetProgramUniforms(s->program, nullptr, 0);
    s->uniforms = static_cast<GR_ProgramUniform*>(MM_Alloc(sizeof(GR_ProgramUniform) * size_t(n > 0 ? n : 1), true));
    s->uniformCount = g_GRDevice->GetProgramUniforms(s->program, s->uniforms, n);
    const int32_t base = Shader_GetSamplerIndex(s, "vn_BaseTexture");
    s->baseTextureStage = base;
    for (int b = 0; b < SHADER_U_COUNT; ++b)
        s->builtins[b] = Shader_GetUniformIndex(s, kBuiltinNames[b]);
    return true;
}

void Shader_Apply(CShader* s)
{
    if (!g_GRDevice) return;
    // A non-null errorText marks a shader that failed to build, so the error is reported here and
    // no program is bound.
    if (s && s->errorText)
    {
        ReportShaderError(s, s->errorText);
        return;
    }
    g_GRDevice->SetUserProgram(s ? s->program : 0);
}

int32_t Shader_GetUniformIndex(const CShader* s, const char* name)
{
    if (!s || !name || std::strlen(name) > 1022) return -1;
    // Two passes: the name with a leading underscore is tried over all uniforms before the plain
    // name. Looking for "tint" finds "_tint" even when "tint" comes earlier in the list.
    for (const char* want : {"_", ""})
        for (int32_t i = 0; i < s->uniformCount; ++i)
        {
            const char* u = s->uniforms[i].name;
            if (*want ? (u[0] == '_' && std::strcmp(u + 1, name) == 0) : std::strcmp(u, name) == 0) return i;
        }
    return -1;
}

int32_t Shader_GetSamplerIndex(const CShader* s, const char* name)
{
    const int32_t i = Shader_GetUniformIndex(s, name);
    // Returns the texture unit, not the uniform index, and only for uniforms of base type 3.
    return i >= 0 && s->uniforms[i].baseType == 3 ? s->uniforms[i].unit : -1;
}

bool Shader_SetUniformF(int32_t index, int count, const double* values)
{
    return SetSingle(index, count, values, false);
}

bool Shader_SetUniformI(int32_t index, int count, const double* values)
{
    return SetSingle(index, count, values, true);
}

bool Shader_SetUniformB(int32_t index, int count, const double* values)
{
    // Truncated like the integer setter, so 0.5 arrives as 0 and counts as false.
    return SetSingle(index, count, values, true);
}

bool Shader_SetUniformFArray(int32_t index, int count, const double* values)
{
    return SetArray(index, count, values, false);
}

bool Shader_SetUniformIArray(int32_t index, int count, const double* values)
{
    return SetArray(index, count, values, true);
}

bool Shader_SetUniformMatrixArray(int32_t index, int matrices, const float* values)
{
    const GR_ProgramUniform* u = CurrentUniform(index);
    if (!u || matrices <= 0 || !g_GRDevice) return false;
    if (u->columns == 4 && u->rows == 4)
    {
        const int n = matrices < u->arraySize ? matrices : u->arraySize;
        // The floats go straight to the device without an intermediate copy, transposed for type 1
        // shaders as in Upload.
        g_GRDevice->SetProgramUniform(*u, n, values, nullptr, s_current->type == 1);
        return true;
    }
    // Other shapes receive the matrices as one flat run of values: five matrices are 80 values,
    // which fill 20 elements of a four-component array.
    double* v = static_cast<double*>(MM_Alloc(sizeof(double) * size_t(matrices) * 16, false));
    for (int k = 0; k < matrices * 16; ++k)
        v[k] = values[k];
    const bool ok = SetArray(index, matrices * 16, v, false);
    MemoryManager_Free(v);
    return ok;
}

void Shader_SetPending(CShader* shader)
{
    if (shader == s_pending) return;
    s_pending = shader;
    // Compared with the current shader, not the previous choice, so selecting another shader and
    // then going back before an apply leaves nothing to do.
    s_changed = shader != s_current;
}

CShader* Shader_GetPending()
{
    return s_pending;
}

CShader* Shader_GetCurrent()
{
    return s_current;
}

bool Shader_PendingChanged()
{
    return s_changed;
}

void Shader_ApplyCurrent()
{
    // What is already batched belongs to the previous shader and must be drawn before the switch.
    // s_current has to be replaced before the uploads below, since the setters find their uniforms
    // through it.
    GraphicsFlush();
    s_changed = false;
    s_current = s_pending;
    Shader_Apply(s_current);
    CShader* s = s_current;
    if (!s || !s->program)
    {
        VertexBatch_SetBaseStage(0);
        return;
    }
    Shader_SetMatrixUniform(GR_GetMatrixStore());
    // Both -1, for a shader without vn_BaseTexture, and unit 0 give stage 0.
    VertexBatch_SetBaseStage(s->baseTextureStage > 0 ? s->baseTextureStage : 0);
    const uint32_t a = g_Lights.ambient;
    // The lowest byte becomes the first component: 0xFF0080FF gives 1.0, 0.502, 0.0, 1.0.
    const double ambient[4] = {(a & 0xFF) / 255.0, ((a >> 8) & 0xFF) / 255.0, ((a >> 16) & 0xFF) / 255.0,
                               (a >> 24) / 255.0};
    double directions[32], colours[32], positions[32];
    for (int l = 0; l < 8; ++l)
        for (int c = 0; c < 4; ++c)
        {
            directions[l * 4 + c] = g_Lights.directions[l][c];
            // A light whose enabled value is 0 is sent as black, so the arrays keep eight slots
            // and the shader needs no count of active lights.
            colours[l * 4 + c] = double(g_Lights.colours[l][c]) * g_Lights.enabled[l];
            positions[l * 4 + c] = g_Lights.positions[l][c];
        }
    Shader_SetUniformFArray(s->builtins[SHADER_U_AMBIENT], 4, ambient);
    Shader_SetUniformFArray(s->builtins[SHADER_U_LIGHT_DIRECTIONS], 32, directions);
    Shader_SetUniformFArray(s->builtins[SHADER_U_LIGHT_COLOURS], 32, colours);
    Shader_SetUniformFArray(s->builtins[SHADER_U_LIGHT_POSRANGE], 32, positions);
    const double lighting = g_Lights.lighting ? 1 : 0;
    Shader_SetUniformB(s->builtins[SHADER_U_LIGHTING], 1, &lighting);
}

// The matrix-array upload of every transform change (GR_SetMatrix).
void Shader_SetMatrixUniform(const Matrix4* fiveMatrices)
{
    CShader* s = s_current;
    if (!s || !s->program || s->builtins[SHADER_U_MATRICES] < 0) return;
    // Reads on from the first matrix, so the five must lie next to each other in memory as 80
    // consecutive floats.
    Shader_SetUniformMatrixArray(s->builtins[SHADER_U_MATRICES], 5, fiveMatrices[0].m);
}

void Shader_WriteSHDR(ChunkOut& out, uint32_t bodyOffset, const ShaderEntryDesc* entries, int32_t count)
{
    // Layout: count, entry offsets, the entries, then the texts (u32 length, bytes, NUL).
    auto entryWords = [](const ShaderEntryDesc& e) { return 11u + uint32_t(e.attributeCount) + (e.extension ? 13u : 0u); };
    uint32_t at = bodyOffset + 4 + 4 * uint32_t(count);
    // The entry sizes are summed first because the entries hold text offsets that must be known
    // before the texts are written. With bodyOffset 8 and one entry with 2 attributes and no
    // extension, the entry is at 16, takes 13 words, and the texts start at 68.
    uint32_t textAt = at;
    for (int32_t i = 0; i < count; ++i)
        if (entries[i].present) textAt += 4 * entryWords(entries[i]);
    ChunkOut_AppendU32(out, uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        ChunkOut_AppendU32(out, entries[i].present ? at : 0);
        if (entries[i].present) at += 4 * entryWords(entries[i]);
    }
    ChunkOut texts;
    // A text goes after the entries; its offset points at its first byte.
    auto text = [&](const char* t) -> uint32_t
    {
        if (!t) return 0;
        const uint32_t n = uint32_t(std::strlen(t));
        ChunkOut_AppendU32(texts, n);
        // Taken after the length word was appended, so the offset skips it: the first text of a
        // block at 68 gets offset 72.
        const uint32_t offset = textAt + texts.size;
        ChunkOut_Append(texts, t, n + 1);
        return offset;
    };
    for (int32_t i = 0; i < count; ++i)
    {
        const ShaderEntryDesc& e = entries[i];
        if (!e.present) continue;
        ChunkOut_AppendU32(out, text(e.name));
        ChunkOut_AppendU32(out, uint32_t(e.type) | (e.extension ? 0x80000000u : 0u));
        for (const char* t : e.texts)
            ChunkOut_AppendU32(out, text(t));
        ChunkOut_AppendU32(out, uint32_t(e.attributeCount));
        for (int32_t a = 0; a < e.attributeCount; ++a)
            ChunkOut_AppendU32(out, text(e.attributes[a]));
        if (e.extension)
        {
            ChunkOut_AppendU32(out, 2); // version 2, every blob empty
            // Twelve words cover the four offset and size pairs of version 1 and the two slots of
            // version 2. With the version word they make the 13 that entryWords counts; the two
            // must stay equal or the text offsets are wrong.
            for (int w = 0; w < 12; ++w)
                ChunkOut_AppendU32(out, 0);
        }
    }
    // The texts have to follow the last entry directly, because textAt was computed for that
    // position.
    ChunkOut_Append(out, texts.data, texts.size);
    ChunkOut_Free(texts);
}
