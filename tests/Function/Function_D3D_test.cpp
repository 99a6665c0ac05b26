// The 3D built-ins through their handlers on the recording device: registration, primitives
// split at the list size, vertex colour words, shapes, models and their files, matrices, the
// world stack, the frustum and lights.
#include "../Graphics/FakeDevice.h"

#include "Code/Code_Error.h"
#include "Function/Function_Graphics.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_3D.h"
#include "Graphics/Graphics_3DModel.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Light.h"
#include "Graphics/Graphics_Transform.h"
#include "Support/BuiltinCaller.h"
#include "Support/PythonOracle.h"
#include "Support/Support_File.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Fixture that runs each test against a recording device: built-ins are called by name, what they
// draw lands in scope.device.draws, and the tests read it back there or from the global tables.
// The drawing, transform, light and primitive state and the function table are global, so SetUp
// puts them all back to a known start.
class D3DBuiltins : public ::testing::Test, protected BuiltinCaller
{
  protected:
    FakeDeviceScope scope;
    std::string save;
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/vantor_d3d_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        save = tmpl;
        FileArea_SetSaveArea(save.c_str());
        // The table is emptied before registering. Entries left by another test would shift the
        // fixed indexes and the total of 94 that the first test checks.
        Code_Function_Free();
        D3DFunctions_Register();
        Error_ResetState();
        Error_SetTestCapture(true);
        DrawState_Reset();
        Transform_Reset();
        Light_Reset();
        Prim3D_Reset();
        // The projection test depends on this size: its offsets of 1/640 and 1/480 come from the
        // viewport.
        GR_SetViewport(0, 0, 640, 480);
    }
    void TearDown() override
    {
        Value_Release(last);
        Model3D_FreeAll();
        Code_Function_Free();
        Error_SetTestCapture(false);
        Error_ResetState();
        FileArea_SetSaveArea(nullptr);
        (void)std::system(("rm -rf '" + save + "'").c_str());
    }
    // Calls a built-in and copies the first row of the array it returns, taking the real field of
    // each item without looking at its kind. A result that is no array gives an empty vector, so
    // check the size before indexing.
    std::vector<double> Array(const char* name, std::vector<Value> args)
    {
        std::vector<double> out;
        Value& v = Call(name, std::move(args));
        if (v.Kind() != VALUE_ARRAY || !v.arr) return out;
        for (int i = 0; i < v.arr->rows[0].length; ++i)
            out.push_back(v.arr->rows[0].items[i].real);
        return out;
    }
    // Packs numbers into an array value for the matrix built-ins. Sixteen numbers make a matrix in
    // row order, with the translation in elements 12 to 14.
    static Value Matrix(const std::vector<double>& m)
    {
        Value v{};
        Value_MakeRealArrayFrom(v, int(m.size()), m.data());
        return v;
    }
    // Views the recorded bytes of one draw as vertices. Neither index is checked, so assert the
    // number of draws first; the pointer is good only until draws is cleared.
    const NormalVertex* DrawVertex(size_t draw, int i) const
    {
        return reinterpret_cast<const NormalVertex*>(scope.device.draws[draw].bytes.data()) + i;
    }
};

TEST_F(D3DBuiltins, NinetyFourEntriesInGroupOrder)
{
    // A fatal check, because the cases below index the table up to entry 93.
    ASSERT_EQ(BuiltinFunctionCount, 94);
    struct Case
    {
        int index;
        const char* name;
        int argc;
    } cases[] = {{0, "d3d_start", 0},         {12, "draw_texture_flush", 0},  {13, "d3d_set_perspective", 1},
                 {32, "Tilbo_EnableAlphaBlend", 1}, {33, "draw_enable_alphablend", 1}, {34, "d3d_primitive_begin_texture", 2},
                 {93, "d3d_set_projection_ext", 13}};
    for (const Case& c : cases)
    {
        EXPECT_STREQ(BuiltinFunctions[c.index].name, c.name);
        EXPECT_EQ(BuiltinFunctions[c.index].argCount, c.argc) << c.name;
    }
    // Two names, one handler: a change to either built-in changes both.
    EXPECT_EQ(BuiltinFunctions[32].handler, BuiltinFunctions[33].handler);
}

// A vertex list holds at most 1000 vertices, and a connected primitive must repeat some of them in
// the next list. A strip of 2500 sends 1000, then 2 repeated and 998 new, then 2 repeated and the
// last 502, which makes 504. A fan of 1500 leaves 500 and repeats 2, giving 502; kind 3 repeats a
// single vertex, so 1001 end in a piece of 2.
TEST_F(D3DBuiltins, LongStripsAndFansContinueAcrossLists)
{
    struct Case
    {
        int kind, vertices;
        std::vector<int> pieces;
    } cases[] = {{5, 2500, {1000, 1000, 504}}, {6, 1500, {1000, 502}}, {4, 2000, {2000}} /* 999-vertex lists, merged again by the batch */, {3, 1001, {1000, 2}}};
    for (const Case& c : cases)
    {
        scope.device.draws.clear();
        Call("d3d_primitive_begin", {R(c.kind)});
        for (int i = 0; i < c.vertices; ++i)
            Call("d3d_vertex", {R(i), R(i % 7), R(0)});
        Call("d3d_primitive_end");
        // Primitives are batched, so ending one need not reach the device. Without the flush the
        // last piece could be absent from draws.
        GraphicsFlush();
        ASSERT_EQ(scope.device.draws.size(), c.pieces.size()) << c.kind;
        for (size_t p = 0; p < c.pieces.size(); ++p)
            EXPECT_EQ(scope.device.draws[p].vertexCount, c.pieces[p]) << c.kind << " piece " << p;
    }
    // The fan's second list starts with the centre and the 1000th vertex.
    scope.device.draws.clear();
    Call("d3d_primitive_begin", {R(6)});
    for (int i = 0; i < 1500; ++i)
        Call("d3d_vertex", {R(i), R(0), R(0)});
    Call("d3d_primitive_end");
    GraphicsFlush();
    // x is the number of the vertex in submission order, so the values show directly which
    // vertices were repeated.
    EXPECT_EQ(DrawVertex(1, 0)->x, 0);
    EXPECT_EQ(DrawVertex(1, 1)->x, 999);
    EXPECT_EQ(DrawVertex(1, 2)->x, 1000);
    // A strip's next list starts with the last two vertices of the full one.
    scope.device.draws.clear();
    Call("d3d_primitive_begin", {R(5)});
    // 1001 is the smallest count that needs a second list: two repeated vertices and one new one,
    // 3 in all.
    for (int i = 0; i < 1001; ++i)
        Call("d3d_vertex", {R(i), R(0), R(0)});
    Call("d3d_primitive_end");
    GraphicsFlush();
    ASSERT_EQ(scope.device.draws.size(), 2u);
    ASSERT_EQ(scope.device.draws[1].vertexCount, 3);
    // Triangle 998 of the strip has an even number, as the first triangle of a new list does, so
    // the winding stays the same across the split. An odd list size would turn it round.
    EXPECT_EQ(DrawVertex(1, 0)->x, 998);
    EXPECT_EQ(DrawVertex(1, 1)->x, 999);
    EXPECT_EQ(DrawVertex(1, 2)->x, 1000);
    // A kind outside 1..6 draws nothing.
    scope.device.draws.clear();
    Call("d3d_primitive_begin", {R(9)});
    Call("d3d_vertex", {R(0), R(0), R(0)});
    Call("d3d_primitive_end");
    GraphicsFlush();
    EXPECT_TRUE(scope.device.draws.empty());
}

TEST_F(D3DBuiltins, VertexColourWordsMarkExplicitAndDrawColours)
{
    Draw_SetColour(0xFFFFFF);
    // The primitive is left open on purpose: the vertices are read from the list that is still
    // being filled.
    Call("d3d_primitive_begin", {R(4)});
    Call("d3d_vertex_colour", {R(0), R(0), R(0), R(0xFFFFFF), R(0.5)});
    Call("d3d_vertex", {R(0), R(0), R(0)});
    Call("d3d_vertex_normal_texture_colour", {R(1), R(2), R(3), R(0), R(0), R(1), R(0.5), R(0.25), R(0x0000FF), R(2)});
    // Half alpha is 0.5 * 255 = 127.5, cut to 127 or 0x7F. The explicit white keeps its low bit,
    // while the draw colour in the next vertex has it cleared, FF becoming FE.
    EXPECT_EQ(Prim3D_Vertices()[0].colour, 0x7FFFFFFFu);
    EXPECT_EQ(Prim3D_Vertices()[1].colour, 0xFFFFFFFEu);
    // Script colours have red in the low byte and vertex words have it above green and blue, so
    // 0x0000FF turns into FF0000. The alpha of 2 is limited to 1, giving FF on top.
    EXPECT_EQ(Prim3D_Vertices()[2].colour, 0xFFFF0000u);
    EXPECT_EQ(Prim3D_Vertices()[2].nz, 1.0f);
    EXPECT_EQ(Prim3D_Vertices()[2].v, 0.25f);
    // An alpha that is no number counts as 0.
    Call("d3d_vertex_colour", {R(0), R(0), R(0), R(0xFFFFFF), R(std::nan(""))});
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the
    // conversion.
    EXPECT_EQ(Prim3D_Vertices()[3].colour, 0x00FFFFFFu);
}

// Step counts are held to 3..128 and each shape has a fixed vertex count. An open cylinder asked
// for 2 steps gets 3, so its side strip has (3 + 1) * 2 = 8 vertices. Asked for 500 it gets 128: a
// side of 129 * 2 = 258 between two cap fans of 128 + 2 = 130. A block is 6 faces of 2 triangles,
// 36 vertices; a wall with no length on the ground draws nothing.
TEST_F(D3DBuiltins, ShapesClampStepsAndDegenerateOnesDrawNothing)
{
    struct Case
    {
        const char* name;
        std::vector<Value> args;
        std::vector<int> pieces;
    };
    std::vector<Case> cases;
    cases.push_back({"d3d_draw_cylinder", {R(0), R(0), R(0), R(10), R(10), R(10), R(-1), R(1), R(1), R(0), R(2)}, {8}});
    cases.push_back({"d3d_draw_cylinder", {R(0), R(0), R(0), R(10), R(10), R(10), R(-1), R(1), R(1), R(1), R(500)},
                     {130, 258, 130}});
    cases.push_back({"d3d_draw_cone", {R(0), R(0), R(0), R(10), R(10), R(10), R(-1), R(1), R(1), R(1), R(8)}, {18, 10}});
    cases.push_back({"d3d_draw_block", {R(0), R(0), R(0), R(10), R(10), R(10), R(-1), R(1), R(1)}, {36}});
    cases.push_back({"d3d_draw_wall", {R(3), R(4), R(0), R(3), R(4), R(10), R(-1), R(1), R(1)}, {}});
    // Not a const reference, because the arguments are moved out into the call; only name and
    // pieces may be read afterwards.
    for (Case& c : cases)
    {
        scope.device.draws.clear();
        // Repeat is switched off before each shape so that the check after it shows the shape left
        // the setting as it found it.
        GR_SetTextureRepeat(false);
        Call(c.name, std::move(c.args));
        GraphicsFlush();
        EXPECT_FALSE(GR_GetTextureRepeat()) << c.name;
        ASSERT_EQ(scope.device.draws.size(), c.pieces.size()) << c.name;
        for (size_t p = 0; p < c.pieces.size(); ++p)
            EXPECT_EQ(scope.device.draws[p].vertexCount, c.pieces[p]) << c.name;
    }
    scope.device.draws.clear();
    // 24 steps give 12 bands, each a strip of (24 + 1) * 2 = 50 vertices. The radii 2, 4 and 6
    // differ so that swapped axes would show.
    Call("d3d_draw_ellipsoid", {R(-2), R(-4), R(-6), R(2), R(4), R(6), R(-1), R(1), R(1), R(24)});
    GraphicsFlush();
    ASSERT_EQ(scope.device.draws.size(), 12u);
    EXPECT_EQ(scope.device.draws[0].vertexCount, 50);
    // Band 3's vertices against float32 arithmetic done independently.
    std::string expected;
    // f rounds to float32 after each operation, so the order of the products matters as much as
    // the formula. Band 3 of 12 ends at angle 4 * pi / 12, and the vertices compared lie on that
    // far edge.
    ASSERT_TRUE(Python_Run("import math, struct\n"
                           "def f(x): return struct.unpack('<f', struct.pack('<f', x))[0]\n"
                           "pi=f(3.1415927)\n"
                           "k,n,steps=3,12,24\n"
                           "b=(k+1)*pi/n\n"
                           "s1=f(math.sin(b)); c1=f(math.cos(b))\n"
                           "for j in (0,5,17):\n"
                           "  a=j*2.0*pi/steps\n"
                           "  c=f(math.cos(a)); s=f(math.sin(a))\n"
                           "  x=f(f(f(c*s1)*2)+0); y=f(f(f(s*s1)*4)+0); z=f(f(c1*6)+0)\n"
                           "  print('%.9g %.9g %.9g' % (x,y,z))\n",
                           expected));
    std::string got;
    char line[96];
    for (int j : {0, 5, 17})
    {
        // Vertices come in pairs, one on each edge of the band, and the odd one is on the far
        // edge. Nine digits tell any two float32 values apart, so equal text means equal floats.
        const NormalVertex* v = DrawVertex(3, 2 * j + 1);
        std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", double(v->x), double(v->y), double(v->z));
        got += line;
    }
    EXPECT_EQ(got, expected);
}

TEST_F(D3DBuiltins, ModelsRecordListsRecolourAndDropNodesOnNewCommands)
{
    const double m = Real("d3d_model_create");
    Call("d3d_model_primitive_begin", {R(m), R(5)});
    for (int i = 0; i < 4; ++i)
        Call("d3d_model_vertex", {R(m), R(i), R(i * i), R(0)});
    Call("d3d_model_primitive_end", {R(m)});
    Call("d3d_model_primitive_begin", {R(m), R(6)});
    for (int i = 0; i < 5; ++i)
        Call("d3d_model_vertex_colour", {R(m), R(10 + i), R(0), R(0), R(0x0000FF), R(1)});
    Call("d3d_model_primitive_end", {R(m)});
    Draw_SetColour(0x0000FF); // red, as the explicit vertices
    Call("d3d_model_draw", {R(m), R(0), R(0), R(0), R(-1)});
    const Model3D* model = Model3D_Get(int32_t(m));
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->nodeCount, 1);
    // This reference points into the built node. It stays usable while nodes are only added, and
    // must not be read once a new command has dropped them.
    const RecorderList& t = model->first->lists[0];
    // Strips and fans are unrolled into separate triangles: 4 strip vertices make 2 triangles or 6
    // vertices, and 5 fan vertices make 3 triangles or 9.
    ASSERT_EQ(t.count, 6 + 9);
    // The second triangle, 1 2 3, is stored as 3 2 1, because odd triangles of a strip have the
    // opposite winding.
    const float strip[6] = {0, 1, 2, 3, 2, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(t.vertices[i].x, strip[i]);
    const float fan[9] = {10, 11, 12, 10, 12, 13, 10, 13, 14};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(t.vertices[6 + i].x, fan[i]);
    EXPECT_EQ(t.vertices[0].colour, t.vertices[6].colour); // the same word...
    ASSERT_EQ(scope.device.Count("Static "), 1);
    ASSERT_EQ(scope.device.Count("DrawStatic"), 1);
    Draw_SetColour(0xFF0000); // blue
    Call("d3d_model_draw", {R(m), R(5), R(0), R(0), R(-1)});
    EXPECT_EQ(t.vertices[0].colour, 0xFF0000FEu); // ...but only the draw-colour vertices follow
    EXPECT_EQ(t.vertices[6].colour, 0xFFFF0000u);
    EXPECT_EQ(scope.device.Count("Static "), 2);
    Call("d3d_model_draw", {R(m), R(5), R(0), R(0), R(-1)});
    EXPECT_EQ(scope.device.Count("Static "), 2); // unchanged colour: drawn from the device copy
    // Only the last argument differs from the draw before, and it gets a node of its own beside
    // the first.
    Call("d3d_model_draw", {R(m), R(5), R(0), R(0), R(3)});
    EXPECT_EQ(model->nodeCount, 2);
    // A new command makes the built nodes out of date, so both go.
    Call("d3d_model_vertex", {R(m), R(0), R(0), R(0)});
    EXPECT_EQ(model->nodeCount, 0);
}

TEST_F(D3DBuiltins, ModelFilesRoundTripInAnyLineEnding)
{
    const double m = Real("d3d_model_create");
    Call("d3d_model_cylinder", {R(m), R(0), R(0), R(0), R(10), R(10), R(10), R(1), R(1), R(1), R(24)});
    Call("d3d_model_vertex_colour", {R(m), R(1.5), R(-2), R(0), R(0x00FF00), R(0.5)});
    // The directory sub does not exist in the fresh save area, so saving has to create it.
    EXPECT_EQ(Real("d3d_model_save", {R(m), S("sub/m.txt")}), -1);
    std::ifstream f(save + "/sub/m.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const std::string cylinder = "11     0.0000     0.0000     0.0000    10.0000    10.0000    10.0000     1.0000     "
                                 "1.0000     1.0000    24.0000\r\n";
    // The file opens with the version, 100, and the number of commands, here 2. Each command then
    // has a line of its own, starting with its kind.
    EXPECT_EQ(text.substr(0, 8), "100\r\n2\r\n");
    EXPECT_EQ(text.substr(8, cylinder.size()), cylinder);
    for (const char* end : {"\r\n", "\n", "\r"})
    {
        std::string variant;
        // Carriage returns are dropped and each newline is replaced by the ending under test, so
        // the text is the same apart from its line ends.
        for (char c : text)
            if (c == '\n')
                variant += end;
            else if (c != '\r')
                variant += c;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before it is loaded.
        std::ofstream(save + "/v.txt", std::ios::binary) << variant;
        const double l = Real("d3d_model_create");
        EXPECT_EQ(Real("d3d_model_load", {R(l), S("v.txt")}), 1);
        const Model3D* loaded = Model3D_Get(int32_t(l));
        ASSERT_EQ(loaded->count, 2) << end;
        EXPECT_EQ(loaded->commands[0].kind, 11);
        // Slots follow the numbers on the line after the kind. The closed flag and the step count,
        // 8 and 9, are held as integers although the file writes them as 1.0000 and 24.0000.
        EXPECT_EQ(loaded->commands[0].slot[8], 1u);
        EXPECT_EQ(loaded->commands[0].slot[9], 24u);
        EXPECT_EQ(loaded->commands[1].slot[3], 0x00FF00u);
    }
    // Another version: an empty model, and the file was there. A missing file answers 0.
    std::ofstream(save + "/old.txt", std::ios::binary) << "101\r\n1\r\n2 1 2 3\r\n";
    EXPECT_EQ(Real("d3d_model_load", {R(m), S("old.txt")}), 1);
    EXPECT_EQ(Model3D_Get(int32_t(m))->count, 0);
    EXPECT_EQ(Real("d3d_model_load", {R(m), S("none.txt")}), 0);
    // A count past the data's end, short lines and unknown kinds load what is there.
    std::ofstream(save + "/short.txt", std::ios::binary) << "100\n999999999\n2 1 2\n77 1\n1\n";
    EXPECT_EQ(Real("d3d_model_load", {R(m), S("short.txt")}), 1);
    // Three lines follow the claimed 999999999 and two commands come out of them, so reading has
    // to stop at the end of the data and not at the count.
    EXPECT_EQ(Model3D_Get(int32_t(m))->count, 2);
}

TEST_F(D3DBuiltins, MatricesStackAndFrustum)
{
    const std::vector<double> world = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
    Call("matrix_set", {R(2), Matrix(world)});
    EXPECT_EQ(Array("matrix_get", {R(2)}), world);
    Call("matrix_set", {R(1), Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})});
    const std::vector<double> projection = Array("matrix_get", {R(1)});
    ASSERT_EQ(projection.size(), 16u);
    // Setting the projection moves it by half a pixel. Clip space is 2 units wide over 640 pixels,
    // so half a pixel is 1/640; y has the other sign because it points up.
    EXPECT_FLOAT_EQ(float(projection[12]), -1.0f / 640);
    EXPECT_FLOAT_EQ(float(projection[13]), 1.0f / 480);
    Call("matrix_set", {R(3), Matrix(world)});
    EXPECT_NE(std::string(Error_LastReportForTest()).find("Illegal matrix type"), std::string::npos);
    const std::vector<double> built = Array("matrix_build", {R(10), R(20), R(30), R(0), R(0), R(90), R(1), R(1), R(1)});
    ASSERT_EQ(built.size(), 16u);
    // Points are row vectors, so (1, 0, 0) maps to row 0 plus the translation row. The turn of 90
    // degrees sends it to (0, -1, 0), and adding (10, 20, 30) gives (10, 19, 30).
    EXPECT_NEAR(built[0] + built[12], 10, 1e-5); // (1, 0, 0) goes to about (10, 19, 30)
    EXPECT_NEAR(built[1] + built[13], 19, 1e-5);
    const std::vector<double> product =
        Array("matrix_multiply", {Matrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1}),
                                  Matrix({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1})});
    // The left matrix applies first: (1 + 5) * 2 = 12. The other order would give 1 * 2 + 5 = 7.
    EXPECT_EQ(product[0] + product[12], 12);
    // The stack: 51 entries.
    int pushed = 0;
    // One push more than fits: it answers 0, so the sum stops at 51.
    for (int i = 0; i < 52; ++i)
        pushed += int(Real("d3d_transform_stack_push"));
    EXPECT_EQ(pushed, 51);
    Call("d3d_transform_stack_clear");
    EXPECT_EQ(Real("d3d_transform_stack_pop"), 0);
    EXPECT_EQ(Real("d3d_transform_stack_empty"), 1);
    Call("d3d_transform_set_rotation_z", {R(90)});
    Call("d3d_transform_add_translation", {R(10), R(0), R(0)});
    const std::vector<double> p = Array("d3d_transform_vertex", {R(1), R(0), R(0)});
    ASSERT_EQ(p.size(), 3u);
    // The translation is added after the rotation: (1, 0) turns to (0, -1) and then moves to (10,
    // -1). Moving first would give (0, -11).
    EXPECT_NEAR(p[0], 10, 1e-5);
    EXPECT_NEAR(p[1], -1, 1e-5);
    Call("d3d_transform_set_identity");
    Call("d3d_set_projection_ortho", {R(0), R(0), R(640), R(480), R(0)});
    // Takes no arguments and works from the matrices that are set, so the projection has to come
    // first.
    Call("frustum_build");
    EXPECT_EQ(Real("frustum_test_sphere", {R(320), R(240), R(0), R(1)}), 1);
    // A sphere at -100 with radius 10 reaches only to -90, still left of the view's edge at 0.
    EXPECT_EQ(Real("frustum_test_sphere", {R(-100), R(240), R(0), R(10)}), 0);
}

TEST_F(D3DBuiltins, LightsFillTheTableAndTheDevice)
{
    EXPECT_EQ(Real("d3d_light_define_direction", {R(0), R(0), R(0), R(2), R(0x0000FF)}), -1);
    // The table holds the direction reversed and at length 1, so (0, 0, 2) becomes (0, 0, -1). The
    // fourth element is 1 while the slot holds a directional light.
    const float direction[4] = {0, 0, -1, 1}, colour[4] = {1, 0, 0, 1};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(g_Lights.directions[0][k], direction[k]);
        EXPECT_EQ(g_Lights.colours[0][k], colour[k]);
    }
    EXPECT_EQ(scope.device.Count("Light 0"), 1);
    EXPECT_EQ(g_Lights.enabled[0], 0); // defining does not enable
    Call("d3d_light_define_point", {R(0), R(10), R(20), R(30), R(0), R(0xFFFFFF)});
    EXPECT_EQ(g_Lights.directions[0][3], 0); // only the point data stays
    EXPECT_EQ(g_Lights.positions[0][2], 30);
    Call("d3d_light_enable", {R(8), R(1)});
    EXPECT_NE(std::string(Error_LastReportForTest()).find("Light index out of range"), std::string::npos);
    Call("d3d_light_enable", {R(0), R(1)});
    // The light is switched on first so that 0.4 counting as off can be seen, both on the device
    // and in the table.
    Call("d3d_light_enable", {R(0), R(0.4)});
    EXPECT_EQ(scope.device.Count("LightOn 0 0"), 1);
    EXPECT_EQ(g_Lights.enabled[0], 0);
}
} // namespace
