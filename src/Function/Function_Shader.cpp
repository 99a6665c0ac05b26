// Function_Shader: the shader built-ins and the texture-stage built-ins that go with them.
// Every check failure reports its text as a non-fatal runtime error and answers the default.
// Depends on: the shader table and back end, the texture handles and the vertex batch.
#include "Base/Convert.h"
#include "Buffer/Buffer_Vertex.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Matrix.h"
#include "Graphics/Graphics_Shader.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Platform/MemoryManager.h"

#include <cstdint>

namespace
{
// Returns nothing, so the built-ins, which are void as well, can report and leave with a single
// return statement.
void Report(const char* text)
{
    Error_ReportRuntime(text, false);
}

// The shader named by a real argument, or null after the report.
CShader* ShaderArg(const Value& v)
{
    if (!Value_IsReal(v))
    {
        Report("Illegal argument type");
        return nullptr;
    }
    // A fraction in the handle is dropped, so 3.9 names shader 3. Null has been reported by the
    // time the caller sees it, so callers only need to leave.
    CShader* s = Shader_Get(Real_TruncToInt32OrMin(v.real));
    if (!s) Report("Illegal shader handle");
    return s;
}

// The first row of an array argument (length 0 when it has none).
const Value* FirstRow(const Value& v, int32_t* length)
{
    *length = 0;
    // An empty or missing row gives null with length 0, so callers can test the length alone.
    // Further rows of a two-dimensional array are ignored.
    if (!Value_IsArray(v) || !v.arr || v.arr->rowCount < 1 || !v.arr->rows) return nullptr;
    *length = v.arr->rows[0].length;
    return v.arr->rows[0].items;
}

// An element that is not a real counts as 0 but keeps its place: 1, a string, 3 becomes 1, 0, 3,
// so the later values do not shift.
double RealOf(const Value& v)
{
    return Value_IsReal(v) ? v.real : 0.0;
}

// Flushes and makes a pending shader current, so that uniforms reach the shader that will draw.
void Prepare()
{
    // Flushing comes first: vertices already queued belong to the old shader and uniform values
    // and must be drawn before either changes.
    GraphicsFlush();
    if (Shader_PendingChanged()) Shader_ApplyCurrent();
}

void F_ShaderSet(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    // The result is -1 on success too, so a script cannot tell from it whether the shader was set.
    Value_SetReal(result, -1);
    if (argc != 1) return Report("shader_set: Illegal argument count");
    if (!Value_IsReal(args[0])) return Report("Illegal argument type");
    const int32_t handle = Real_TruncToInt32OrMin(args[0].real);
    CShader* s = nullptr;
    // The handle -1 is accepted and leaves s null, which selects no shader. Any other handle must
    // name a live shader; if not, the pending shader stays as it was.
    if (handle != -1 && !(s = Shader_Get(handle))) return Report("Illegal shader handle");
    Shader_SetPending(s);
    // The change takes effect within this call, and setting the shader that is already current
    // costs no switch.
    if (Shader_PendingChanged()) Shader_ApplyCurrent();
}

void F_ShaderReset(Value& result, CInstance*, CInstance*, int argc, Value*)
{
    Value_SetReal(result, -1);
    if (argc != 0) return Report("shader_set: Illegal argument count");
    // Queued vertices are drawn while their shader is still current; after the switch they would
    // be drawn without it.
    GraphicsFlush();
    Shader_SetPending(nullptr);
    if (Shader_PendingChanged()) Shader_ApplyCurrent();
}

void F_ShaderIsCompiled(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    if (argc != 1) return Report("shader_set: Illegal argument count");
    // A shader without an error text counts as compiled. A bad handle is reported by ShaderArg and
    // leaves the answer at 0.
    if (const CShader* s = ShaderArg(args[0])) Value_SetReal(result, s->errorText ? 0 : 1);
}

void GetIndex(Value& result, int argc, Value* args, const char* countText, bool sampler)
{
    Value_SetReal(result, -1);
    if (argc != 2) return Report(countText);
    // Both types are checked before the handle is looked up, so a wrong name type is reported even
    // if the handle is bad as well.
    if (!Value_IsReal(args[0]) || !Value_IsString(args[1])) return Report("Illegal argument type");
    const CShader* s = ShaderArg(args[0]);
    if (!s) return;
    // A string value can hold a null pointer; it is looked up as an empty name.
    const char* name = args[1].str ? args[1].str : "";
    Value_SetReal(result, sampler ? Shader_GetSamplerIndex(s, name) : Shader_GetUniformIndex(s, name));
}

void F_ShaderGetUniform(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    GetIndex(result, argc, args, "shader_get_uniform: Illegal argument count", false);
}

void F_ShaderGetSamplerIndex(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    GetIndex(result, argc, args, "shader_get_sampler_index: Illegal argument count", true);
}

void SetValues(Value& result, int argc, Value* args, const char* countText, bool integers)
{
    Value_SetReal(result, -1);
    // The uniform index and one to four values make 2 to 5 arguments. The upper bound also keeps
    // the loop below inside values[4].
    if (argc < 2 || argc > 5) return Report(countText);
    // All types are checked before Prepare, so a refused call neither flushes nor switches
    // shaders.
    for (int i = 0; i < argc; ++i)
        if (!Value_IsReal(args[i])) return Report("Illegal argument type");
    Prepare();
    // Components not given stay 0. With three arguments the first two slots are filled and the
    // count passed on is 2.
    double values[4] = {0, 0, 0, 0};
    for (int i = 1; i < argc; ++i)
        values[i - 1] = args[i].real;
    const int32_t index = Real_TruncToInt32OrMin(args[0].real);
    if (integers)
        Shader_SetUniformI(index, argc - 1, values);
    else
        Shader_SetUniformF(index, argc - 1, values);
}

void F_ShaderSetUniformI(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    SetValues(result, argc, args, "shader_set_uniform_i: Illegal argument count", true);
}

void F_ShaderSetUniformF(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    SetValues(result, argc, args, "shader_set_uniform_f: Illegal argument count", false);
}

// Shared by the integer and float array built-ins. The values are gathered as doubles in both
// cases; the flag only picks the setter that receives them.
void SetArray(Value& result, int argc, Value* args, bool integers)
{
    Value_SetReal(result, -1);
    if (argc != 2 || !Value_IsReal(args[0]) || !Value_IsArray(args[1])) return Report("Illegal argument type");
    Prepare();
    int32_t n = 0;
    const Value* row = FirstRow(args[1], &n);
    // This also covers a null row, because FirstRow then leaves the length at 0. It comes before
    // the allocation, so there is nothing to free on this path.
    if (n <= 0) return Report("Illegal array count");
    double* values = static_cast<double*>(MM_Alloc(sizeof(double) * size_t(n), false));
    for (int32_t i = 0; i < n; ++i)
        values[i] = RealOf(row[i]);
    const int32_t index = Real_TruncToInt32OrMin(args[0].real);
    if (integers)
        Shader_SetUniformIArray(index, n, values);
    else
        Shader_SetUniformFArray(index, n, values);
    // The block lives only for the call, so the setter must be finished with the values when it
    // returns.
    MemoryManager_Free(values);
}

void F_ShaderSetUniformIArray(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    SetArray(result, argc, args, true);
}

void F_ShaderSetUniformFArray(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    SetArray(result, argc, args, false);
}

void F_ShaderSetUniformMatrix(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, -1);
    if (argc < 1 || !Value_IsReal(args[0])) return Report("Illegal argument type");
    Prepare();
    // The matrix is not an argument: the current world matrix is read at the time of the call, so
    // later changes to it do not reach the uniform until this is called again.
    Matrix4 world;
    GR_GetMatrix(GR_MATRIX_WORLD, &world);
    Shader_SetUniformMatrixArray(Real_TruncToInt32OrMin(args[0].real), 1, world.m);
}

void F_ShaderSetUniformMatrixArray(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, -1);
    if (argc != 2) return Report("shader_set_uniform_matrix: Illegal argument count");
    if (!Value_IsReal(args[0]) || !Value_IsArray(args[1])) return Report("Illegal argument type");
    Prepare();
    int32_t n = 0;
    const Value* row = FirstRow(args[1], &n);
    if (n < 16) return Report("Illegal array count");
    // Only whole matrices are sent. An array of 40 numbers gives 2 matrices and its last 8 numbers
    // are ignored; fewer than 16 is an error.
    const int32_t matrices = n / 16;
    float* values = static_cast<float*>(MM_Alloc(sizeof(float) * size_t(matrices) * 16, false));
    for (int32_t i = 0; i < matrices * 16; ++i)
        values[i] = float(RealOf(row[i]));
    Shader_SetUniformMatrixArray(Real_TruncToInt32OrMin(args[0].real), matrices, values);
    MemoryManager_Free(values);
}

void F_ShadersAreSupported(Value& result, CInstance*, CInstance*, int argc, Value*)
{
    Value_SetReal(result, 0);
    if (argc != 0) return Report("shaders_are_supported: Illegal argument count");
    Value_SetReal(result, Graphics_ShadersSupported() ? 1 : 0);
}

// Wider than Value_IsReal because a texture handle may also arrive as an integer or a pointer.
// Each kind accepted here needs its own case in Handle.
bool IsNumber(const Value& v)
{
    const ValueKind k = v.Kind();
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_PTR;
}

// A texture handle argument: reals truncate, integers and pointers give their low 32 bits.
int32_t Handle(const Value& v)
{
    switch (v.Kind())
    {
    case VALUE_REAL:
        return Real_TruncToInt32OrMin(v.real);
    case VALUE_INT32:
        return v.i32;
    case VALUE_INT64:
        return int32_t(v.i64);
    case VALUE_PTR:
        return int32_t(reinterpret_cast<intptr_t>(v.ptr));
    default:
        // Not reached from the callers here, which test IsNumber first. It is -2 because -1 is a
        // handle that the texture lookup accepts.
        return -2;
    }
}

void F_TextureSetStage(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, -1);
    if (argc != 2) return Report("texture_set_stage: Illegal argument count");
    if (!Value_IsReal(args[0]) || !IsNumber(args[1])) return Report("Illegal argument type");
    const int32_t stage = Real_TruncToInt32OrMin(args[0].real);
    // Stages 0 to 8 are accepted; any other number is ignored without an error.
    if (stage < 0 || stage > 8) return;
    Texture* t = nullptr;
    // Anything but a live page, -1 or a live entry is no texture at all: the stage keeps its own.
    if (!VertexBuffer_ResolveTexture(Handle(args[1]), &t)) return;
    // Only now is the change certain, so a refused handle costs no flush. Vertices already queued
    // must be drawn before the bind, or they would use the new texture.
    GraphicsFlush();
    Texture_Bind(stage, t);
}

void TexelSize(Value& result, int argc, Value* args, bool width)
{
    Value_SetReal(result, 1);
    Texture* t = nullptr;
    // The order matters: the kind is checked before Handle reads the value, and t is tested last
    // because a lookup can succeed without giving a texture. Each failure answers 1 without an
    // error.
    if (argc < 1 || !IsNumber(args[0]) || !VertexBuffer_ResolveTexture(Handle(args[0]), &t) || !t) return;
    const int size = width ? Texture_Width(t) : Texture_Height(t);
    // Guards the division. A texture 256 wide gives 1 / 256 = 0.00390625.
    if (size > 0) Value_SetReal(result, 1.0 / size);
}

void F_TextureGetTexelWidth(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    TexelSize(result, argc, args, true);
}

void F_TextureGetTexelHeight(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    TexelSize(result, argc, args, false);
}
} // namespace

void ShaderFunctions_Register()
{
    Code_Function_Add("shader_set", F_ShaderSet, 1);
    Code_Function_Add("shader_reset", F_ShaderReset, 0);
    Code_Function_Add("shader_is_compiled", F_ShaderIsCompiled, 1);
    Code_Function_Add("shader_get_uniform", F_ShaderGetUniform, 2);
    Code_Function_Add("shader_get_sampler_index", F_ShaderGetSamplerIndex, 2);
    // The -1 stands for a varying argument count, here and in the next row; SetValues checks the
    // real number itself.
    Code_Function_Add("shader_set_uniform_i", F_ShaderSetUniformI, -1);
    Code_Function_Add("shader_set_uniform_f", F_ShaderSetUniformF, -1);
    Code_Function_Add("shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2);
    Code_Function_Add("shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2);
    Code_Function_Add("shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1);
    Code_Function_Add("shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2);
    Code_Function_Add("shaders_are_supported", F_ShadersAreSupported, 0);
    Code_Function_Add("texture_set_stage", F_TextureSetStage, 2);
    Code_Function_Add("texture_get_texel_width", F_TextureGetTexelWidth, 1);
    Code_Function_Add("texture_get_texel_height", F_TextureGetTexelHeight, 1);
}
