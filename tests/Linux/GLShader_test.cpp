// User shaders on the OpenGL device: texts judged as the reference compiler judges them, the SHDR
// chunk read back from its writer, load and use errors, uniforms and samplers seen in pixels, a
// vn_Matrices shader drawing what the built-in program draws, and the alpha test.
#include "Linux/GLTestDevice.h"

#include "Code/Code_Error.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Shader.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Runner/Runner_Form.h"
#include "Sound/Audio_Write.h"
#include "Support/BuiltinCaller.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

// The fixture writes shader entries into a chunk in memory, lets Shader_Load read it back, then
// calls the built-in shader functions by name and checks captured error text or pixels read from
// the screen. Load comes before any handle is used, and it replaces the previous table, so one
// test can load several times. Error reports gather in a capture buffer that Reported reads and
// clears. GLDevice_UserShaderText gives the text as the device wraps it, so that glslangValidator
// can judge the same source.
std::string GLDevice_UserShaderText(bool fragment, const char* text);

namespace
{
// Most entries use this vertex text, also with fragments that never read v_Colour; an output
// nobody reads still links.
const char* const kPassVertex = "layout(location = 0) in vec3 in_Position;\n"
                                "layout(location = 2) in vec4 in_Colour;\n"
                                "uniform mat4 vn_Matrices[5];\n"
                                "out vec4 v_Colour;\n"
                                "void main()\n"
                                "{\n"
                                "    gl_Position = vn_Matrices[4] * vec4(in_Position, 1.0);\n"
                                "    v_Colour = in_Colour;\n"
                                "}\n";
// The input must keep the name and type of the vertex text's output, or the program does not link.
const char* const kPassFragment = "in vec4 v_Colour;\nvoid main() { vn_FragColour = v_Colour; }\n";
// The name has a leading underscore because the uniform test looks it up with and without one and
// expects the same handle.
const char* const kTintFragment = "uniform vec4 _u_Tint;\n"
                                  "void main() { vn_FragColour = vec4(_u_Tint.rgb, 1.0 - _u_Tint.a); }\n";
// The multiply keeps only green and alpha, so a white opaque texel on the second sampler comes out
// as 0xFF00FF00. Reading vn_BaseTexture in the max keeps that sampler in use; a linker may drop
// one that has no effect, and the test asks for the index of both.
const char* const kSecondFragment = "uniform sampler2D vn_BaseTexture;\n"
                                    "uniform sampler2D u_Second;\n"
                                    "void main()\n"
                                    "{\n"
                                    "    vn_FragColour = texture(u_Second, vec2(0.5)) * vec4(0.0, 1.0, 0.0, 1.0);\n"
                                    "    vn_FragColour.a = max(vn_FragColour.a, texture(vn_BaseTexture, vec2(0.5)).a);\n"
                                    "}\n";
// An alpha of 0.25 is about 64 of 255, between the two references, 32 and 200, that the alpha test
// case uses.
const char* const kQuarterFragment = "void main() { vn_FragColour = vec4(1.0, 1.0, 1.0, 0.25); }\n";

class GLShader : public ::testing::Test, protected BuiltinCaller
{
  protected:
    // Holds the container that GameLoad.base points into after Load, so it must live until
    // TearDown has put the old base back.
    ChunkOut data;
    uint8_t* savedBase = nullptr;
    uint32_t savedSize = 0;

    // A skip returns before the error capture and the saved GameLoad values are set up.
    void SetUp() override
    {
        if (!GLTest_Begin()) GTEST_SKIP() << "no OpenGL 3.3 device";
        GLTest_StartDrawing();
        Code_Function_Free();
        ShaderFunctions_Register();
        Error_ResetState();
        Error_SetTestCapture(true);
        savedBase = GameLoad.base;
        savedSize = GameLoad.size;
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp skipped. Going on without a device would
        // overwrite GameLoad with the null and zero defaults, since nothing was saved.
        if (!g_GRDevice) return;
        Value_Release(last);
        Shader_FreeAll();
        GR_SetAlphaTest(false);
        GLTest_End();
        // The old base goes back before the container is freed, so GameLoad never points at
        // released memory.
        GameLoad.base = savedBase;
        GameLoad.size = savedSize;
        ChunkOut_Free(data);
        Code_Function_Free();
        Error_SetTestCapture(false);
        Error_ResetState();
    }
    // Writes the entries as a SHDR chunk of a small container and reads it.
    bool Load(const std::vector<ShaderEntryDesc>& entries)
    {
        // Drops the container of an earlier Load, which lets a test build several in turn.
        ChunkOut_Free(data);
        // Four bytes in front put the chunk at offset 4, so offsets counted from the container
        // differ from offsets counted from the chunk, and mixing them up would show. The tests
        // that patch bytes rely on this 4.
        ChunkOut_Append(data, "HEAD", 4);
        const uint32_t at = data.size;
        Shader_WriteSHDR(data, at, entries.data(), int32_t(entries.size()));
        GameLoad.base = data.data;
        GameLoad.size = data.size;
        // The reader gets the chunk's start and length, and also the container's start, from which
        // the stored offsets count.
        return Shader_Load(data.data + at, data.size - at, data.data);
    }
    // Slots 2 and 3 hold the vertex and fragment texts that the device compiles; the other slots
    // keep their defaults.
    static ShaderEntryDesc Entry(const char* name, const char* vertex, const char* fragment)
    {
        ShaderEntryDesc e;
        e.name = name;
        e.texts[2] = vertex;
        e.texts[3] = fragment;
        return e;
    }
    // Looks for the text anywhere in the last report, then clears it whether or not it matched. A
    // second check therefore needs a new error. Capture is switched on again after the reset, as
    // in SetUp.
    bool Reported(const char* text)
    {
        const bool found = std::string(Error_LastReportForTest()).find(text) != std::string::npos;
        Error_ResetState();
        Error_SetTestCapture(true);
        return found;
    }
    // The assertion returns only from this helper: a failure is recorded, but the calling test
    // goes on.
    void Use(int handle)
    {
        Call("shader_set", {R(handle)});
        ASSERT_STREQ(Error_LastReportForTest(), "");
    }
};

// True when the reference compiler compiles and links the two texts as the device wraps them.
bool ReferenceAccepts(const char* vertex, const char* fragment)
{
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/vantor_glsl_XXXXXX";
    if (!mkdtemp(dir)) return false;
    const std::string base = dir;
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // the compiler reads it. The .vert and .frag endings tell the compiler the stage.
    std::ofstream(base + "/s.vert") << GLDevice_UserShaderText(false, vertex);
    std::ofstream(base + "/s.frag") << GLDevice_UserShaderText(true, fragment);
    const std::string cmd = "glslangValidator -l '" + base + "/s.vert' '" + base + "/s.frag' > /dev/null 2>&1";
    // The status is kept before the clean-up command runs; zero means that both texts compiled
    // and, through -l, linked.
    const int rc = std::system(cmd.c_str());
    (void)std::system(("rm -rf '" + base + "'").c_str());
    return rc == 0;
}

TEST_F(GLShader, FixturesCompileAsTheReferenceCompilerJudgesThem)
{
    if (std::system("command -v glslangValidator > /dev/null 2>&1") != 0) GTEST_SKIP() << "no glslangValidator";
    struct Case
    {
        const char* name;
        const char* vertex;
        const char* fragment;
        // Otherwise 0 for the vertex text and 1 for the fragment text. The varying mismatch counts
        // as 1: each text is valid alone, and only linking finds vec2 against vec3.
        int failedKind; // -1: builds
    } cases[] = {
        {"good", kPassVertex, kPassFragment, -1},
        {"bad vertex", "void main() { gl_Position = undefined_value; }\n", kPassFragment, 0},
        {"bad fragment", kPassVertex, "void main() { vn_FragColour = vec3(1.0); }\n", 1},
        {"varying mismatch", "out vec2 v_Uv;\nvoid main() { v_Uv = vec2(0.0); gl_Position = vec4(0.0); }\n",
         "in vec3 v_Uv;\nvoid main() { vn_FragColour = vec4(v_Uv, 1.0); }\n", 1},
    };
    for (const Case& c : cases)
    {
        char log[512];
        int kind = -1;
        const uint32_t program = g_GRDevice->CreateProgram(c.vertex, c.fragment, log, sizeof log, &kind);
        // Two checks: the device agrees with the reference compiler, and the outcome is the one
        // the table expects. Without the second, both could reject a good text unnoticed.
        EXPECT_EQ(program != 0, ReferenceAccepts(c.vertex, c.fragment)) << c.name;
        EXPECT_EQ(program != 0, c.failedKind < 0) << c.name;
        if (!program)
        {
            EXPECT_EQ(kind, c.failedKind) << c.name;
            EXPECT_NE(log[0], 0) << c.name;
        }
        g_GRDevice->ReleaseProgram(program);
    }
}

TEST_F(GLShader, ChunkRoundTripsAndMissingTextsAreInvalidShaders)
{
    const char* const attributes[2] = {"in_Position", "in_Colour"};
    std::vector<ShaderEntryDesc> entries = {Entry("sh_pass", kPassVertex, kPassFragment), {},
                                            Entry("sh_empty", kPassVertex, "")};
    entries[0].type = 3;
    entries[0].texts[4] = "d3d vertex";
    entries[0].attributeCount = 2;
    entries[0].attributes = attributes;
    entries[0].extension = true;
    // An entry that is not present takes no handle. Of the three entries, sh_pass gets 0 and
    // sh_empty moves up to 1, so the count is 2 and handle 2 is illegal.
    entries[1].present = false;
    ASSERT_TRUE(Load(entries));
    ASSERT_EQ(Shader_Count(), 2);
    const CShader* a = Shader_Get(0);
    EXPECT_STREQ(a->name, "sh_pass");
    EXPECT_EQ(a->type, 3);
    EXPECT_STREQ(a->VertexText(), kPassVertex);
    EXPECT_STREQ(a->texts[4], "d3d vertex");
    EXPECT_EQ(a->texts[0], nullptr);
    ASSERT_EQ(a->attributeCount, 2);
    EXPECT_STREQ(a->attributeNames[1], "in_Colour");
    EXPECT_EQ(Real("shader_is_compiled", {R(0)}), 1);
    // The empty fragment text does not fail the load; the shader keeps its handle, but counts as
    // not compiled and carries an error text.
    EXPECT_EQ(Real("shader_is_compiled", {R(1)}), 0);
    EXPECT_STREQ(Shader_Get(1)->errorText, "Invalid shader");
    Call("shader_set", {R(2)});
    EXPECT_TRUE(Reported("Illegal shader handle"));
    Call("shader_set_uniform_f", {R(0)});
    EXPECT_TRUE(Reported("shader_set_uniform_f: Illegal argument count"));
    // An empty chunk leaves an empty table.
    ASSERT_TRUE(Load({}));
    EXPECT_EQ(Shader_Count(), 0);
    Call("shader_set", {R(0)});
    EXPECT_TRUE(Reported("Illegal shader handle"));
}

TEST_F(GLShader, BrokenEntriesFailTheLoadAndCompileErrorsAreFatal)
{
    // A text offset past the data.
    ASSERT_TRUE(Load({Entry("sh", kPassVertex, kPassFragment)}));
    // The chunk starts at 4, so the word at 8 is the first entry's offset, counted from the
    // container's start.
    const uint32_t entry = Form_U32(data.data + 8);
    // The text offsets start 8 bytes into the entry, four bytes each, so this overwrites slot 2,
    // the vertex text.
    Form_PutU32(data.data + entry + 8 + 4 * 2, data.size + 100);
    EXPECT_FALSE(Shader_Load(data.data + 4, data.size - 4, data.data));
    // An attribute count larger than the data.
    ASSERT_TRUE(Load({Entry("sh", kPassVertex, kPassFragment)}));
    // The Load above rebuilt the container, so the earlier damage is gone and this count is the
    // only broken value.
    Form_PutU32(data.data + Form_U32(data.data + 8) + 40, 0x00FFFFFF);
    EXPECT_FALSE(Shader_Load(data.data + 4, data.size - 4, data.data));
    // A fragment error ends the load, naming the shader.
    EXPECT_FALSE(Load({Entry("sh_bad_fragment", kPassVertex, "void main() { oops; }\n")}));
    EXPECT_TRUE(Reported("FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_bad_fragment"));
    // A vertex error waits for the shader to be set.
    ASSERT_TRUE(Load({Entry("sh_bad_vertex", "void main() { oops; }\n", kPassFragment)}));
    // The load succeeds silently, and the handle can be queried; the report comes only from
    // shader_set.
    EXPECT_STREQ(Error_LastReportForTest(), "");
    EXPECT_EQ(Real("shader_is_compiled", {R(0)}), 0);
    Call("shader_set", {R(0)});
    EXPECT_TRUE(Reported("FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_bad_vertex"));
}

TEST_F(GLShader, UniformsByBothNamesReachThePixels)
{
    ASSERT_TRUE(Load({Entry("sh_tint", kPassVertex, kTintFragment)}));
    // The handle is compared and not fixed to a number, because the linker chooses uniform
    // locations. -1 stands for a name that was not found.
    const double byName = Real("shader_get_uniform", {R(0), S("u_Tint")});
    EXPECT_GE(byName, 0);
    EXPECT_EQ(Real("shader_get_uniform", {R(0), S("_u_Tint")}), byName);
    EXPECT_EQ(Real("shader_get_uniform", {R(0), S("u_Missing")}), -1);
    Use(0);
    // Three values: the fourth component is 0, so the shader's alpha is 1.
    Call("shader_set_uniform_f", {R(byName), R(1), R(0), R(0)});
    GLTest_FillRect(0, 0, 32, 64, 0xFFFFFFFF);
    Call("shader_set_uniform_f_array", {R(byName), Value{}});
    EXPECT_TRUE(Reported("Illegal argument type"));
    // No flush stands between the first rectangle and this change, so the rectangle must keep the
    // red it was issued with while the next one turns blue.
    Call("shader_set_uniform_f", {R(byName), R(0), R(0), R(1), R(0)});
    GLTest_FillRect(32, 0, 64, 64, 0xFFFFFFFF);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(GLTest_Pixel(50, 10), 0xFF0000FFu);
    Call("shader_reset");
    // The vertex colour shows again only if the reset took the tint shader off; otherwise this
    // corner would be blue.
    GLTest_FillRect(0, 0, 8, 8, 0xFF00FF00);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(2, 2), 0xFF00FF00u);
}

// A shader draws into the window itself, after the fixed programs' pixels, and the back buffer
// stays the window.
TEST_F(GLShader, AShaderDrawsIntoTheWindowAfterTheFixedProgramsPixels)
{
    // Taken before drawing and compared afterwards, so the test holds whether or not this device
    // can use the window as its back buffer.
    const bool window = GLDevice_BackBufferIsWindow();
    ASSERT_TRUE(Load({Entry("sh_tint", kPassVertex, kTintFragment)}));
    const double tint = Real("shader_get_uniform", {R(0), S("u_Tint")});
    GLTest_FillRect(0, 0, 32, 64, 0xFF00FF00);
    GraphicsFlush();
    Use(0);
    Call("shader_set_uniform_f", {R(tint), R(0), R(0), R(1), R(0)});
    GLTest_FillRect(32, 0, 64, 64, 0xFFFFFFFF);
    GraphicsFlush();
    Call("shader_reset");
    EXPECT_EQ(GLDevice_BackBufferIsWindow(), window);
    EXPECT_EQ(GLTest_Pixel(10, 10), 0xFF00FF00u);
    EXPECT_EQ(GLTest_Pixel(50, 10), 0xFF0000FFu);
}

TEST_F(GLShader, ASamplerOnStageOneReadsTheTextureSetThere)
{
    ASSERT_TRUE(Load({Entry("sh_second", kPassVertex, kSecondFragment)}));
    EXPECT_EQ(Real("shader_get_sampler_index", {R(0), S("vn_BaseTexture")}), 0);
    EXPECT_EQ(Real("shader_get_sampler_index", {R(0), S("u_Second")}), 1);
    EXPECT_EQ(Real("shader_get_sampler_index", {R(0), S("u_Missing")}), -1);
    std::vector<uint8_t> opaque(16, 255);
    const int32_t page = TexturePage_CreateFromAlpha8(4, 4, opaque.data());
    Use(0);
    GLTest_FillRect(0, 0, 64, 64, 0xFFFFFFFF);
    GraphicsFlush();
    // With nothing set on stage 1 the second sampler adds no colour. Alpha is masked out, since
    // the expectation is about colour alone.
    EXPECT_EQ(GLTest_Pixel(5, 5) & 0x00FFFFFF, 0u);
    Call("texture_set_stage", {R(9), R(page)}); // outside 0..8: nothing
    Call("texture_set_stage", {R(1), R(page)});
    EXPECT_STREQ(Error_LastReportForTest(), "");
    GLTest_FillRect(0, 0, 64, 64, 0xFFFFFFFF);
    GraphicsFlush();
    EXPECT_EQ(GLTest_Pixel(5, 5), 0xFF00FF00u);
    // The page is taken off stage 1 before it is freed, so the stage does not go on naming a
    // released page.
    Call("texture_set_stage", {R(1), R(-1)});
    Call("shader_reset");
    TexturePage_Free(page);
}

TEST_F(GLShader, AMatricesShaderDrawsWhatTheBuiltInProgramDraws)
{
    ASSERT_TRUE(Load({Entry("sh_pass", kPassVertex, kPassFragment)}));
    // Uses rectangles, lines, a shaded triangle and a point, so each kind of primitive goes
    // through both programs.
    auto scene = []
    {
        GLTest_FillRect(3, 5, 20, 30, 0xFFFF8000);
        ColourVertex* lines = static_cast<ColourVertex*>(VertexBatch_Alloc(GR_PRIM_LINELIST, nullptr, 16, 4));
        lines[0] = {30, 2, 0, 0xFF00FF00};
        lines[1] = {60, 40, 0, 0xFF00FF00};
        lines[2] = {25, 50, 0, 0xFF0080FF};
        lines[3] = {62, 50, 0, 0xFF0080FF};
        ColourVertex* mesh = static_cast<ColourVertex*>(VertexBatch_Alloc(GR_PRIM_TRIANGLELIST, nullptr, 16, 3));
        mesh[0] = {10, 40, 0, 0xFFFF0000};
        mesh[1] = {30, 62, 0, 0xFF00FF00};
        mesh[2] = {2, 60, 0, 0xFF0000FF};
        ColourVertex* point = static_cast<ColourVertex*>(VertexBatch_Alloc(GR_PRIM_POINTLIST, nullptr, 16, 1));
        point[0] = {40, 20, 0, 0xFFFFFFFF};
        GraphicsFlush();
    };
    scene();
    const std::vector<uint32_t> fixed = GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
    // Starting again clears the picture and restores the default state, so the second run differs
    // only in its program.
    GLTest_Begin();
    GLTest_StartDrawing();
    Use(0);
    scene();
    const std::vector<uint32_t> shaded = GLTest_Read(0, 0, kGLTestSize, kGLTestSize);
    Call("shader_reset");
    // Counting gives one number on failure in place of two long pixel lists.
    int differing = 0;
    for (size_t i = 0; i < fixed.size(); ++i)
        differing += fixed[i] != shaded[i];
    EXPECT_EQ(differing, 0);
    // Pixel (10, 10) lies inside the first rectangle, so two equally empty pictures cannot pass.
    EXPECT_NE(fixed[size_t(10) * kGLTestSize + 10], 0xFF000000u); // the scene drew
}

TEST_F(GLShader, TheAlphaTestAppliesToShaders)
{
    ASSERT_TRUE(Load({Entry("sh_quarter", kPassVertex, kQuarterFragment)}));
    Use(0);
    GR_SetAlphaTest(true);
    struct Case
    {
        int ref;
        bool drawn;
    } cases[] = {{200, false}, {32, true}};
    // Alpha 64 fails against 200 and passes against 32.
    for (const Case& c : cases)
    {
        GLTest_Begin();
        GLTest_StartDrawing();
        // GLTest_Begin sets the render state cache up anew, so the alpha test is switched on again
        // for each case.
        GR_SetAlphaTest(true);
        GR_SetAlphaTestRef(c.ref);
        GLTest_FillRect(0, 0, 64, 64, 0xFFFFFFFF);
        GraphicsFlush();
        // The clear colour is black with full alpha, so only the colour bits tell whether the
        // rectangle was drawn.
        EXPECT_EQ((GLTest_Pixel(8, 8) & 0xFFFFFF) != 0, c.drawn) << c.ref;
    }
    Call("shader_reset");
}
} // namespace
