// Shaders: the SHDR chunk's records (CShader) in the shader table, the pending and current shader,
// making a shader current with the runner's built-in uniforms, and the back end that builds a
// device program from a record's texts, keeps its uniform table and writes uniform values.
//
// On this device the texts of entry words 4 and 5 are GLSL 3.30 core vertex and fragment texts
// in the runner's dialect (docs/graphics-device.md); words 6 and 7 are kept, unused.
// Main thread only.
#pragma once
#include "Graphics/Graphics_Device.h"

#include <cstdint>

struct Matrix4;
struct ChunkOut;

// Indexes into CShader::builtins.
enum
{
    SHADER_U_MATRICES,
    SHADER_U_LIGHT_DIRECTIONS,
    SHADER_U_LIGHT_POSRANGE,
    SHADER_U_LIGHT_COLOURS,
    SHADER_U_AMBIENT,
    SHADER_U_LIGHTING,
    SHADER_U_COUNT
};

class CShader
{
  public:
    int32_t index;
    const char* name;
    int32_t type; // bits 0-30 of the type word; 1 stores matrices transposed
    const char* texts[8]; // entry words 2..9 (4 and 5: GLSL vertex and fragment)
    const uint8_t* blobs[6];
    uint32_t blobSizes[4];
    char* errorText; // null when compiled
    uint8_t failedStage; // 0 vertex, 1 fragment or link
    int32_t attributeCount;
    const char** attributeNames;
    // Back end.
    uint32_t program; // device program, 0 when none
    GR_ProgramUniform* uniforms;
    int32_t uniformCount;
    int32_t baseTextureStage; // -1 when vn_BaseTexture is absent
    int32_t builtins[SHADER_U_COUNT];

    const char* VertexText() const { return texts[2]; }
    const char* FragmentText() const { return texts[3]; }
};

// The SHDR reader: frees the table, then reads and compiles every entry. False (with a message on
// the console) when an entry is broken; a fragment text that does not compile is a fatal error.
bool Shader_Load(uint8_t* body, uint32_t length, uint8_t* base);
// Frees every shader (a second chunk, the end of the process, tests); pending and current clear.
void Shader_FreeAll();
int32_t Shader_Count();
CShader* Shader_Get(int32_t index);

// One entry for the SHDR writer.
struct ShaderEntryDesc
{
    bool present = true; // false writes entry offset 0
    const char* name = "";
    int32_t type = 0;
    const char* texts[8] = {}; // words 2..9; null writes 0
    int32_t attributeCount = 0;
    const char* const* attributes = nullptr;
    bool extension = false; // writes the version word and the blob words (all empty)
};
// Appends a SHDR body whose first byte lies at `bodyOffset` from the start of the game data.
void Shader_WriteSHDR(ChunkOut& out, uint32_t bodyOffset, const ShaderEntryDesc* entries, int32_t count);

// Pending and current shader.
void Shader_SetPending(CShader* shader);
CShader* Shader_GetPending();
CShader* Shader_GetCurrent();
bool Shader_PendingChanged();
void Shader_ApplyCurrent();

// Back end.
bool Shader_Compile(CShader* shader);
void Shader_Apply(CShader* shader);
int32_t Shader_GetUniformIndex(const CShader* shader, const char* name);
int32_t Shader_GetSamplerIndex(const CShader* shader, const char* name);
// Setters on the current shader; false for an index it does not have.
bool Shader_SetUniformF(int32_t index, int count, const double* values);
bool Shader_SetUniformI(int32_t index, int count, const double* values);
bool Shader_SetUniformB(int32_t index, int count, const double* values);
bool Shader_SetUniformFArray(int32_t index, int count, const double* values);
bool Shader_SetUniformIArray(int32_t index, int count, const double* values);
bool Shader_SetUniformMatrixArray(int32_t index, int matrices, const float* values);
