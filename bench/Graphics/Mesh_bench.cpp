// Meshes, models and shaders on the OpenGL device in a 256 x 256 window, one presented frame per
// iteration (real_time: the frame; the counters: main-thread CPU, draws, frames and objects, as
// bench/compare_love.py checks them). The same scenes run in LÖVE 11.4 (bench/love/mesh) for as
// many frames: a frozen 10,000-triangle mesh drawn 100 times; that mesh rewritten every frame by
// the fast vertex writers and drawn; a model drawn 1,000 times at moving positions; and the same
// under a shader whose uniform changes before every draw. Scripts' calls go through the
// registered built-in handlers, as compiled code makes them.
#include "Graphics/BenchDevice.h"

#include "Buffer/Buffer_Vertex.h"
#include "Code/Code_Function.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_3DModel.h"
#include "Graphics/Graphics_Shader.h"
#include "Graphics/Graphics_Startup.h"
#include "Graphics/Graphics_VertexFormat.h"
#include "Runner/Runner_Form.h"
#include "Sound/Audio_Write.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr int kSize = 256;
constexpr int kTriangles = 10000;
constexpr int kFrames = 100; // as bench/love/mesh runs by default

BuiltinHandler Handler(const char* name)
{
    for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
        if (std::strcmp(BuiltinFunctions[i].name, name) == 0) return BuiltinFunctions[i].handler;
    return nullptr;
}

// Calls a built-in with real arguments (d3d_model_block takes nine).
double Call(BuiltinHandler h, std::initializer_list<double> values)
{
    constexpr size_t kMost = 16;
    Value args[kMost];
    if (values.size() > kMost) std::abort();
    int n = 0;
    for (double v : values)
        args[n++] = Value_MakeReal(v);
    Value result{};
    h(result, nullptr, nullptr, n, args);
    return result.real;
}

struct Scene
{
    BuiltinHandler begin, end, position, texcoord, colour, submit, freeze;
    double format = 0;
    bool ok = false;

    Scene()
    {
        if (!BenchDevice_OpenGL(kSize)) return;
        Code_Function_Free();
        VertexFormatFunctions_Register();
        VertexBufferFunctions_Register();
        D3DFunctions_Register();
        ShaderFunctions_Register();
        VertexFunctions_SelectChecked(false); // release mode: the fast writers
        Call(Handler("vertex_format_begin"), {});
        Call(Handler("vertex_format_add_position"), {});
        Call(Handler("vertex_format_add_textcoord"), {});
        Call(Handler("vertex_format_add_colour"), {});
        format = Call(Handler("vertex_format_end"), {});
        begin = Handler("vertex_begin");
        end = Handler("vertex_end");
        position = Handler("vertex_position");
        texcoord = Handler("vertex_texcoord");
        colour = Handler("vertex_colour");
        submit = Handler("vertex_submit");
        freeze = Handler("vertex_freeze");
        ok = true;
    }
    ~Scene()
    {
        if (!ok) return;
        Model3D_FreeAll();
        Shader_FreeAll();
        VertexBuffer_FreeAll();
        VertexFormat_FreeAll();
        Code_Function_Free();
        BenchDevice_Close(true);
    }
    // 10,000 small triangles over the window, written by the fast writers.
    void Write(double buffer, int frame)
    {
        Call(begin, {buffer, format});
        for (int t = 0; t < kTriangles; ++t)
        {
            const double x = (t * 7 + frame) % (kSize - 4), y = (t * 13) % (kSize - 4);
            const double corners[3][2] = {{x, y}, {x + 4, y}, {x, y + 4}};
            for (const auto& c : corners)
            {
                Call(position, {buffer, c[0], c[1]});
                Call(texcoord, {buffer, 0, 0});
                Call(colour, {buffer, 0xFFFFFF, 1});
            }
        }
        Call(end, {buffer});
    }
    void FrameStart()
    {
        Graphics_BeginScene();
        GR_Clear(0xFF000000, 1.0f, 0, 7);
    }
    void FrameEnd()
    {
        GraphicsFlush();
        BenchDevice_Present();
        VertexBatch_FrameEnd();
        record.Frame();
    }
    // The counters cover the timed frames only (not the scene's making).
    void Start() { record = BenchPairRecord(); }
    void Report(benchmark::State& state, int objects) const { record.Report(state, objects, kSize, kSize); }
    BenchPairRecord record;
};

void BM_MeshFrozenGL(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok) return state.SkipWithError("no OpenGL device");
    const double buffer = Call(Handler("vertex_create_buffer"), {});
    scene.Write(buffer, 0);
    Call(scene.freeze, {buffer});
    scene.Start();
    for (auto _ : state)
    {
        scene.FrameStart();
        for (int i = 0; i < 100; ++i)
            Call(scene.submit, {buffer, 4, -1});
        scene.FrameEnd();
    }
    scene.Report(state, 100);
}

void BM_MeshRewrittenGL(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok) return state.SkipWithError("no OpenGL device");
    const double buffer = Call(Handler("vertex_create_buffer"), {});
    int frame = 0;
    scene.Start();
    for (auto _ : state)
    {
        scene.FrameStart();
        scene.Write(buffer, frame++);
        Call(scene.submit, {buffer, 4, -1});
        scene.FrameEnd();
    }
    scene.Report(state, 1);
}

// A model of 12 triangles (a block) drawn 1,000 times; with a shader, a uniform set before each.
void Models(benchmark::State& state, bool shaded)
{
    Scene scene;
    if (!scene.ok) return state.SkipWithError("no OpenGL device");
    const double model = Call(Handler("d3d_model_create"), {});
    Call(Handler("d3d_model_block"), {model, 0, 0, 0, 6, 6, 6, 1, 1});
    const BuiltinHandler draw = Handler("d3d_model_draw");
    BuiltinHandler setUniform = Handler("shader_set_uniform_f");
    ChunkOut data;
    double uniform = -1;
    if (shaded)
    {
        ShaderEntryDesc e;
        e.name = "sh_tint";
        e.texts[2] = "layout(location = 0) in vec3 in_Position;\n"
                     "layout(location = 2) in vec4 in_Colour;\n"
                     "uniform mat4 vn_Matrices[5];\n"
                     "out vec4 v_Colour;\n"
                     "void main() { gl_Position = vn_Matrices[4] * vec4(in_Position, 1.0); v_Colour = in_Colour; }\n";
        e.texts[3] = "in vec4 v_Colour;\nuniform vec4 u_Tint;\nvoid main() { vn_FragColour = v_Colour * u_Tint; }\n";
        ChunkOut_Append(data, "HEAD", 4);
        Shader_WriteSHDR(data, 4, &e, 1);
        GameLoad.base = data.data;
        GameLoad.size = data.size;
        if (!Shader_Load(data.data + 4, data.size - 4, data.data)) return state.SkipWithError("shader");
        Value args[2] = {Value_MakeReal(0), {}};
        Value_SetString(args[1], "u_Tint");
        Value result{};
        Handler("shader_get_uniform")(result, nullptr, nullptr, 2, args);
        uniform = result.real;
        Value_Release(args[1]);
        Call(Handler("shader_set"), {0});
    }
    int frame = 0;
    scene.Start();
    for (auto _ : state)
    {
        scene.FrameStart();
        for (int i = 0; i < 1000; ++i)
        {
            if (shaded) Call(setUniform, {uniform, (i % 7) / 7.0, 1, 1, 1});
            Call(draw, {model, double((i * 37 + frame) % (kSize - 8)), double((i * 53) % (kSize - 8)), 0, -1});
        }
        scene.FrameEnd();
        ++frame;
    }
    scene.Report(state, 1000);
    if (shaded) Call(Handler("shader_reset"), {});
    GameLoad.base = nullptr;
    GameLoad.size = 0;
    ChunkOut_Free(data);
}

void BM_ModelGL(benchmark::State& state)
{
    Models(state, false);
}

void BM_ShaderUniformModelGL(benchmark::State& state)
{
    Models(state, true);
}
} // namespace

BENCHMARK(BM_MeshFrozenGL)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeshRewrittenGL)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ModelGL)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShaderUniformModelGL)->Iterations(kFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
