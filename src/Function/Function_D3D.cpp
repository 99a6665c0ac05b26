// Function_D3D: the 3D and matrix built-ins' registrar (94 entries, grouped by the argument count
// each is registered with): 3D mode and render settings, 3D primitives and shapes, projections,
// the world transform and its stack, matrices and the frustum, lights, models and three drawing
// switches. Unless said otherwise a handler neither checks its argument count nor kinds: every
// number is read as a real (0 past the given arguments) and nothing is returned.
// Depends on: the drawing state, transforms, 3D primitives, lights, models and the call check.
#include "Base/Convert.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Graphics.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_3D.h"
#include "Graphics/Graphics_3DModel.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Light.h"
#include "Graphics/Graphics_Matrix.h"
#include "Graphics/Graphics_RenderState.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_Transform.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Support/Support_File.h"

#include <cmath>

namespace
{
using H = void (*)(Value&, CInstance*, CInstance*, int, Value*);
// The parameter list of H with the two instance pointers left unnamed, so no handler here can use
// them. It is undefined again after the table, which keeps the short name out of later code.
#define ARGS Value &result, CInstance *, CInstance *, int argc, Value *args

double A(int argc, const Value* args, int k)
{
    return Gfx_Real(argc, args, k);
}
float Fl(int argc, const Value* args, int k)
{
    return Gfx_Float(argc, args, k);
}
// Turns a number into a flag at the 0.5 mark: 0.5 and 1 are on, while 0.4, -1 and an absent
// argument (read as 0) are off.
bool On(int argc, const Value* args, int k)
{
    return A(argc, args, k) >= 0.5;
}
// Rounds to the nearest integer, so 2.7 gives 3. Handlers that call Real_TruncToInt32OrMin
// directly get 2 from the same value, so the two are not interchangeable.
int32_t Round(int argc, const Value* args, int k)
{
    return Real_ToInt32Round(A(argc, args, k));
}
// A texture argument: a number or a pointer (its low 32 bits).
int32_t TextureArg(int argc, const Value* args, int k)
{
    // An absent texture becomes -1, the same value F_PrimitiveBegin passes when it has no texture,
    // instead of the 0 that absent numbers give.
    if (k >= argc) return -1;
    const Value& v = args[k];
    switch (v.Kind())
    {
    case VALUE_PTR:
        return int32_t(reinterpret_cast<intptr_t>(v.ptr));
    case VALUE_INT64:
        // Keeps the low 32 bits, as for a pointer: 0x100000005 becomes 5.
        return int32_t(v.i64);
    case VALUE_INT32:
        return v.i32;
    default:
        // Other kinds are converted to a real and truncated, not rounded, so 3.9 selects 3.
        return Real_TruncToInt32OrMin(Value_AsReal(v));
    }
}
// Handlers call this before any check, so that an early return after an error report still leaves
// the result set to undefined.
void Nothing(Value& result)
{
    Value_SetUndefined(result);
}

// --- 3D mode and render settings -------------------------------------------------------------
void F_D3DStart(ARGS)
{
    (void)argc, (void)args;
    GR_Set3DMode(true);
    Value_SetReal(result, 1);
}
void F_D3DEnd(ARGS)
{
    (void)argc, (void)args;
    GR_Set3DMode(false);
    Value_SetReal(result, 1);
}
// The setter is a template argument, not a stored pointer, so each instantiation is a plain
// function that fits H and the table needs no extra field for it.
template <void (*Set)(bool)> void F_Switch(ARGS)
{
    Nothing(result);
    Set(On(argc, args, 0));
}
// Gives the lighting flag the exact void(bool) form that F_Switch requires of its template
// argument.
void SetLighting(bool on)
{
    Light_SetLightingFlag(on);
}
void SetShading(bool smooth)
{
    GR_SetShading(smooth);
}
void F_D3DSetDepth(ARGS)
{
    Nothing(result);
    GR_SetDepth(Fl(argc, args, 0));
}
void F_D3DSetFog(ARGS)
{
    Nothing(result);
    // The colour is rounded, but the two distances are truncated and cut to their low 16 bits:
    // 100.9 becomes 100, 70000 becomes 4464 and -1 becomes 65535.
    GR_SetFog(On(argc, args, 0), uint32_t(Round(argc, args, 1)), float(Real_TruncToInt32OrMin(A(argc, args, 2)) & 0xFFFF),
              float(Real_TruncToInt32OrMin(A(argc, args, 3)) & 0xFFFF));
}
void F_DrawEnableAlphaBlend(ARGS)
{
    // The answer is 0 on every path, so a caller can't tell a rejected call from an accepted one
    // by the result.
    Value_SetReal(result, 0);
    if (argc != 1) return Error_ReportRuntime("Illegal argument count", false);
    if (!Value_IsReal(args[0])) return Error_ReportRuntime("Illegal argument type: true/false expected", false);
    // The truncated number is written to the state as it is, without the 0.5 threshold of On: 0.9
    // gives 0 and 2 stays 2.
    g_RenderStateCache.SetState(GR_STATE_ALPHABLENDENABLE, Real_TruncToInt32OrMin(args[0].real));
}
void F_DrawTextureFlush(ARGS)
{
    (void)argc, (void)args;
    GraphicsFlush();
    TexturePage_FlushAll();
    Value_SetReal(result, 0);
}

// --- Primitives and shapes -------------------------------------------------------------------
void F_PrimitiveBegin(ARGS)
{
    Nothing(result);
    // The -1 takes the place of the texture that F_PrimitiveBeginTexture reads from argument 1.
    Prim3D_Begin(Round(argc, args, 0), -1);
}
void F_PrimitiveBeginTexture(ARGS)
{
    Nothing(result);
    Prim3D_Begin(Round(argc, args, 0), TextureArg(argc, args, 1));
}
void F_PrimitiveEnd(ARGS)
{
    (void)argc, (void)args;
    Nothing(result);
    Prim3D_End();
}
// The vertex family: which groups follow x, y, z (normal, texture, colour).
template <bool N, bool T, bool C> void F_Vertex(ARGS)
{
    Nothing(result);
    // The first argument after x, y, z. Each group present moves it on, so colour and alpha are
    // found at k and k + 1 wherever they fall. With all groups the normal is 3 to 5, the texture 6
    // and 7, the colour 8 and alpha 9; with normal and colour alone, the colour is 6 and alpha 7.
    int k = 3;
    // A group the variant lacks is passed on as zeros.
    float n[3] = {0, 0, 0}, uv[2] = {0, 0};
    if (N)
        for (float& f : n)
            f = Fl(argc, args, k++);
    if (T)
        for (float& f : uv)
            f = Fl(argc, args, k++);
    const float x = Fl(argc, args, 0), y = Fl(argc, args, 1), z = Fl(argc, args, 2);
    if (C)
        Prim3D_VertexColour(x, y, z, n[0], n[1], n[2], uv[0], uv[1], uint32_t(Round(argc, args, k)), A(argc, args, k + 1));
    else
        Prim3D_Vertex(x, y, z, n[0], n[1], n[2], uv[0], uv[1]);
}
using Shape = void (*)(float, float, float, float, float, float, int32_t, float, float);
// Serves the shapes that share one signature. The texture is the only argument not read as a
// float, because a float has 24 significant bits and could not carry the low 32 bits of a pointer
// exactly.
template <Shape S> void F_Shape(ARGS)
{
    Nothing(result);
    S(Fl(argc, args, 0), Fl(argc, args, 1), Fl(argc, args, 2), Fl(argc, args, 3), Fl(argc, args, 4), Fl(argc, args, 5),
      TextureArg(argc, args, 6), Fl(argc, args, 7), Fl(argc, args, 8));
}
// One body for both shapes, with the choice fixed at compile time; it needs the two drawing
// functions to have the same type. Argument 9 is the closed flag and argument 10 the rounded step
// count.
template <bool Cone> void F_Round(ARGS)
{
    Nothing(result);
    (Cone ? Draw3D_Cone : Draw3D_Cylinder)(Fl(argc, args, 0), Fl(argc, args, 1), Fl(argc, args, 2), Fl(argc, args, 3),
                                           Fl(argc, args, 4), Fl(argc, args, 5), TextureArg(argc, args, 6),
                                           Fl(argc, args, 7), Fl(argc, args, 8), On(argc, args, 9), Round(argc, args, 10));
}
void F_Ellipsoid(ARGS)
{
    Nothing(result);
    // There is no closed flag here, so the step count is argument 9, not argument 10 as in
    // F_Round.
    Draw3D_Ellipsoid(Fl(argc, args, 0), Fl(argc, args, 1), Fl(argc, args, 2), Fl(argc, args, 3), Fl(argc, args, 4),
                     Fl(argc, args, 5), TextureArg(argc, args, 6), Fl(argc, args, 7), Fl(argc, args, 8),
                     Round(argc, args, 9));
}

// --- Projections and the world transform -----------------------------------------------------
void F_SetProjection(ARGS)
{
    Nothing(result);
    GR_SetProjection(Fl(argc, args, 0), Fl(argc, args, 1), Fl(argc, args, 2), Fl(argc, args, 3), Fl(argc, args, 4),
                     Fl(argc, args, 5), Fl(argc, args, 6), Fl(argc, args, 7), Fl(argc, args, 8));
}
void F_SetProjectionExt(ARGS)
{
    Nothing(result);
    GR_SetProjectionExt(Fl(argc, args, 0), Fl(argc, args, 1), Fl(argc, args, 2), Fl(argc, args, 3), Fl(argc, args, 4),
                        Fl(argc, args, 5), Fl(argc, args, 6), Fl(argc, args, 7), Fl(argc, args, 8), Fl(argc, args, 9),
                        Fl(argc, args, 10), Fl(argc, args, 11), Fl(argc, args, 12));
}
// Shared by the orthographic and the perspective setter, which take five floats in the same order
// as the script's arguments.
template <void (*P)(float, float, float, float, float)> void F_Projection5(ARGS)
{
    Nothing(result);
    P(Fl(argc, args, 0), Fl(argc, args, 1), Fl(argc, args, 2), Fl(argc, args, 3), Fl(argc, args, 4));
}
void F_TransformSetIdentity(ARGS)
{
    (void)argc, (void)args;
    Nothing(result);
    GR_TransformSetIdentity();
}
template <void (*T)(float, float, float)> void F_Transform3(ARGS)
{
    Nothing(result);
    T(Fl(argc, args, 0), Fl(argc, args, 1), Fl(argc, args, 2));
}
template <void (*T)(float)> void F_Transform1(ARGS)
{
    Nothing(result);
    T(Fl(argc, args, 0));
}
template <void (*T)(float, float, float, float)> void F_Transform4(ARGS)
{
    Nothing(result);
    T(Fl(argc, args, 0), Fl(argc, args, 1), Fl(argc, args, 2), Fl(argc, args, 3));
}
// Turns the bool of a stack operation into 1 or 0. The same body serves the emptiness query and
// the operations that change the stack, so the meaning of 1 depends on S.
template <bool (*S)()> void F_Stack(ARGS)
{
    (void)argc, (void)args;
    Value_SetReal(result, S() ? 1 : 0);
}
bool StackClear()
{
    GR_TransformStackClear();
    return true;
}
void F_StackClear(ARGS)
{
    (void)argc, (void)args;
    // Clearing answers undefined where the other stack built-ins answer 1 or 0, which is why it
    // does not go through F_Stack.
    Nothing(result);
    StackClear();
}
void F_TransformVertex(ARGS)
{
    Nothing(result);
    if (argc != 3) return Error_ReportRuntime("Illegal argument count or type", true);
    if (!Value_IsReal(args[0]) || !Value_IsReal(args[1]) || !Value_IsReal(args[2]))
        return Error_ReportRuntime("Illegal argument type", true);
    // GR_TransformVertex works in place, so it gets local copies and the script's arguments stay
    // unchanged. The copies are floats: even under an identity transform 0.1 comes back as about
    // 0.1000000015.
    float x = float(args[0].real), y = float(args[1].real), z = float(args[2].real);
    GR_TransformVertex(&x, &y, &z);
    Value_MakeRealArray(result, 3, double(x), double(y), double(z));
}

// --- Matrices and the frustum ----------------------------------------------------------------
float s_faces[6][4] = {};

// Copies the elements in storage order, so array index i is m.m[i]. MatrixArg reads them back in
// the same order, which lets a script pass the result of one matrix built-in straight to another.
void MatrixResult(Value& result, const Matrix4& m)
{
    double v[16];
    for (int i = 0; i < 16; ++i)
        v[i] = m.m[i];
    Value_MakeRealArrayFrom(result, 16, v);
}
// A 16-value first row, or false.
bool MatrixArg(const Value& v, Matrix4* out)
{
    // The tests run from left to right, so the array pointer and the first row are known to exist
    // before they are read. A row of 15 or 17 values is refused, while further rows are ignored.
    if (!Value_IsArray(v) || !v.arr || v.arr->rowCount < 1 || v.arr->rows[0].length != 16) return false;
    for (int i = 0; i < 16; ++i)
        out->m[i] = float(Value_AsReal(v.arr->rows[0].items[i]));
    return true;
}
void F_MatrixGet(ARGS)
{
    Nothing(result);
    if (argc != 1) return Error_ReportRuntime("Illegal argument count", true);
    if (!Value_IsReal(args[0])) return Error_ReportRuntime("Illegal argument type", true);
    const int32_t type = Real_TruncToInt32OrMin(args[0].real);
    // The range is tested after truncation, so 2.9 passes as type 2 and -0.5 as type 0, while 3
    // and -1 are refused.
    if (type < 0 || type > 2) return Error_ReportRuntime("Illegal matrix type", true);
    Matrix4 m;
    GR_GetMatrix(type, &m);
    MatrixResult(result, m);
}
void F_MatrixSet(ARGS)
{
    Nothing(result);
    if (argc != 2) return Error_ReportRuntime("Illegal argument count", true);
    if (!Value_IsReal(args[0]) || !Value_IsArray(args[1])) return Error_ReportRuntime("Illegal argument type", true);
    const int32_t type = Real_TruncToInt32OrMin(args[0].real);
    if (type < 0 || type > 2) return Error_ReportRuntime("Illegal matrix type", true);
    Matrix4 m;
    // The array is converted into a local matrix first, so a malformed one is reported with the
    // current matrix still untouched.
    if (!MatrixArg(args[1], &m)) return Error_ReportRuntime("Illegal matrix", true);
    GR_SetMatrix(type, &m);
    // Only after the new matrix is stored are the clip bounds invalidated, and only for the two
    // types other than projection.
    if (type != GR_MATRIX_PROJECTION) GR_InvalidateClipBounds();
}
void F_MatrixBuild(ARGS)
{
    Nothing(result);
    if (argc != 9) return Error_ReportRuntime("Illegal argument count or type", true);
    for (int i = 0; i < 9; ++i)
        if (!Value_IsReal(args[i])) return Error_ReportRuntime("Illegal argument type", true);
    // This is pi / 180 at float precision: 180 degrees gives about 3.14159263, not 3.14159265. A
    // more exact constant would slightly change the matrices scripts get.
    const double toRadians = 0.01745329238474369;
    Matrix4 m;
    // Arguments 3 to 5 are angles in degrees and change sign on the way, so 90 is passed as about
    // -1.570796. The first three and last three arguments go through unchanged.
    Matrix_Build(&m, args[0].real, args[1].real, args[2].real, -args[3].real * toRadians, -args[4].real * toRadians,
                 -args[5].real * toRadians, args[6].real, args[7].real, args[8].real);
    MatrixResult(result, m);
}
void F_MatrixMultiply(ARGS)
{
    Nothing(result);
    if (argc != 2) return Error_ReportRuntime("Illegal argument count", true);
    if (!Value_IsArray(args[0]) || !Value_IsArray(args[1])) return Error_ReportRuntime("Illegal argument type", true);
    Matrix4 a, b, m;
    // Both operands are copied out before the product is formed in a third matrix, so passing the
    // same array twice works.
    if (!MatrixArg(args[0], &a) || !MatrixArg(args[1], &b)) return Error_ReportRuntime("Illegal matrix", true);
    Matrix_Multiply(&m, &a, &b);
    MatrixResult(result, m);
}
// Derives six planes from the current view and projection and keeps them in s_faces for
// F_FrustumTestSphere. The planes are a snapshot: after either matrix changes, this must run again
// before the test reflects it. The world transform plays no part.
void F_FrustumBuild(ARGS)
{
    (void)args;
    Value_SetReal(result, 0);
    if (argc != 0) return Error_ReportRuntime("Illegal argument count or type", true);
    Matrix4 view, projection, m;
    GR_GetMatrix(GR_MATRIX_VIEW, &view);
    GR_GetMatrix(GR_MATRIX_PROJECTION, &projection);
    Matrix_Multiply(&m, &view, &projection);
    // Reads the flat storage row by row, so e(3, 2) is element 14.
    auto e = [&](int r, int c) { return double(m.m[r * 4 + c]); };
    for (int f = 0; f < 6; ++f)
    {
        double p[4];
        for (int r = 0; r < 4; ++r)
        {
            // A point multiplied as a row vector gets its clip components from the columns of the
            // product. The limits -w <= x <= w, -w <= y <= w and 0 <= z <= w then become sums and
            // differences of columns, each at least 0 inside. Row r supplies coefficient r of all
            // six planes, in the order left, right, top, bottom, near, far.
            const double c0 = e(r, 0), c1 = e(r, 1), c2 = e(r, 2), c3 = e(r, 3);
            const double faces[6] = {c0 + c3, c3 - c0, c3 - c1, c1 + c3, c2, c3 - c2};
            p[r] = faces[f];
        }
        // Only the first three coefficients form the normal, but all four are divided by its
        // length, so that the plane yields true distances comparable with a radius. For example
        // (0, 0, 2, 6) has length 2 and becomes (0, 0, 1, 3). A zero length stores zeros instead
        // of dividing by zero.
        const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (int k = 0; k < 4; ++k)
            s_faces[f][k] = float(length > 0 ? p[k] / length : 0.0);
    }
}
void F_FrustumTestSphere(ARGS)
{
    Nothing(result);
    if (argc != 4) return Error_ReportRuntime("Illegal argument count", true);
    if (!Value_IsReal(args[0])) return Error_ReportRuntime("Illegal argument type", true);
    const double x = A(argc, args, 0), y = A(argc, args, 1), z = A(argc, args, 2), radius = A(argc, args, 3);
    // Until F_FrustumBuild has run, the faces are all zero, so each distance is 0 and a sphere
    // with a radius of 0 or more is accepted.
    for (const float* f : s_faces)
    {
        // The sum is rounded to float after each term. Doing it all in double could change the
        // answer for spheres that barely touch a face.
        float d = float(double(f[0]) * x);
        d = float(d + double(f[1]) * y);
        d = float(d + double(f[2]) * z);
        d = float(d + double(f[3]));
        // A sphere is rejected only when it lies wholly behind one face. With the face (0, 0, 1,
        // 3) and z = -5 the distance is -2: radius 1 leaves -1 and is rejected, radius 2 leaves 0
        // and passes. Passing all six is not proof of overlap, as a sphere outside near a corner
        // can do so too.
        if (float(d + radius) < 0) return Value_SetReal(result, 0);
    }
    Value_SetReal(result, 1);
}

// --- Lights ----------------------------------------------------------------------------------
void F_LightDefineAmbient(ARGS)
{
    Nothing(result);
    // An absent or non-real argument leaves the ambient colour as it was, without a report. The
    // colour is truncated here, whereas the vertex handlers round theirs.
    if (argc >= 1 && Value_IsReal(args[0])) Light_DefineAmbient(uint32_t(Real_TruncToInt32OrMin(args[0].real)));
}
void F_LightDefineDirection(ARGS)
{
    // The light built-ins for direction, point and enabling answer -1 whatever happens, so the
    // result says nothing about success.
    Value_SetReal(result, -1);
    Light_DefineDirection(Real_TruncToInt32OrMin(A(argc, args, 0)), Fl(argc, args, 1), Fl(argc, args, 2), Fl(argc, args, 3),
                          uint32_t(Real_TruncToInt32OrMin(A(argc, args, 4))));
}
void F_LightDefinePoint(ARGS)
{
    Value_SetReal(result, -1);
    // Four floats follow the index, one more than for a directional light, which moves the colour
    // from argument 4 to argument 5.
    Light_DefinePoint(Real_TruncToInt32OrMin(A(argc, args, 0)), Fl(argc, args, 1), Fl(argc, args, 2), Fl(argc, args, 3),
                      Fl(argc, args, 4), uint32_t(Real_TruncToInt32OrMin(A(argc, args, 5))));
}
void F_LightEnable(ARGS)
{
    Value_SetReal(result, -1);
    Light_EnableIndex(Real_TruncToInt32OrMin(A(argc, args, 0)), A(argc, args, 1) >= 0.5);
}

// --- Models ----------------------------------------------------------------------------------
int32_t Model(int argc, const Value* args)
{
    return Round(argc, args, 0);
}
void F_ModelCreate(ARGS)
{
    (void)argc, (void)args;
    // The number returned here is what scripts pass back as the model index.
    Value_SetReal(result, Model3D_Create());
}
void F_ModelDestroy(ARGS)
{
    Nothing(result);
    Model3D_Destroy(Model(argc, args));
}
void F_ModelClear(ARGS)
{
    Nothing(result);
    Model3D_Clear(Model(argc, args));
}
void F_ModelDraw(ARGS)
{
    Nothing(result);
    Model3D_Draw(Model(argc, args), Fl(argc, args, 1), Fl(argc, args, 2), Fl(argc, args, 3), TextureArg(argc, args, 4));
}
void F_ModelSave(ARGS)
{
    Value_SetReal(result, -1);
    // The string is tested for null before use, and unsuitable arguments end the call without a
    // report. The result is -1 whether or not the save is attempted.
    if (argc < 2 || !Value_IsReal(args[0]) || !Value_IsString(args[1]) || !args[1].str) return;
    Model3D_Save(Model(argc, args), args[1].str);
}
void F_ModelLoad(ARGS)
{
    // Three results are possible: -1 for unsuitable arguments, 0 when the file is in neither area,
    // and 1 once Model3D_Load has been called.
    Value_SetReal(result, -1);
    if (argc < 2 || !Value_IsReal(args[0]) || !Value_IsString(args[1]) || !args[1].str) return;
    const char* name = args[1].str;
    // The save area is asked first, and the program area only when the file is not there.
    if (!SaveArea_FileExists(name) && !ProgramArea_FileExists(name))
    {
        DebugConsole->Output("d3d_model_load - unable to find file %s\n", name);
        // A missing file also empties the model, so a failed load does not leave the previous
        // shape to be drawn.
        Model3D_Clear(Model(argc, args));
        return Value_SetReal(result, 0);
    }
    Model3D_Load(Model(argc, args), name);
    Value_SetReal(result, 1);
}
// A command built-in: kind and which arguments fill slots 1..10 (the rest are 0). Colour and step
// arguments round to the nearest integer, the closed flag is (argument >= 0.5).
template <int Kind, int Count> void F_ModelCommand(ARGS)
{
    Nothing(result);
    double values[10] = {};
    // Bit k of this mask marks values[k] as an integer slot.
    const uint32_t ints = Model3D_IntegerSlots(Kind);
    for (int k = 0; k < Count && k < 10; ++k)
    {
        // Argument 0 is the model, so slot k comes from argument k + 1. For kind 3 with five
        // values, arguments 1 to 5 fill values[0] to values[4] and the other five stay 0.
        const double v = A(argc, args, k + 1);
        // Kinds 11 and 12 are the cylinder and the cone. Their slot 8 is argument 9, the same
        // place F_Round reads its closed flag from.
        const bool closedFlag = (Kind == 11 || Kind == 12) && k == 8;
        // The flag is tested before the integer mask, so it is stored as exactly 0 or 1: a 3
        // becomes 1 and is not kept as a rounded 3.
        values[k] = closedFlag ? (v >= 0.5 ? 1 : 0) : ((ints >> k) & 1) ? double(Real_ToInt32Round(v)) : v;
    }
    // A primitive kind is kept as a real; it is rounded when replayed.
    Model3D_AddCommand(Model(argc, args), Kind, values);
}

struct Entry
{
    const char* name;
    H handler;
    // The count handed to the registrar. Handlers still receive the actual argc, and several check
    // it themselves.
    int argc;
};
// Rows are grouped by ascending argument count, and alternative spellings share one handler. In
// F_ModelCommand rows the count is the template's Count plus one for the model index, so the two
// must change together.
const Entry kEntries[] = {
    {"d3d_start", F_D3DStart, 0},
    {"d3d_end", F_D3DEnd, 0},
    {"d3d_primitive_end", F_PrimitiveEnd, 0},
    {"d3d_transform_set_identity", F_TransformSetIdentity, 0},
    {"d3d_transform_stack_clear", F_StackClear, 0},
    {"d3d_transform_stack_empty", F_Stack<GR_TransformStackEmpty>, 0},
    {"d3d_transform_stack_push", F_Stack<GR_TransformStackPush>, 0},
    {"d3d_transform_stack_pop", F_Stack<GR_TransformStackPop>, 0},
    {"d3d_transform_stack_top", F_Stack<GR_TransformStackTop>, 0},
    {"d3d_transform_stack_discard", F_Stack<GR_TransformStackDiscard>, 0},
    {"frustum_build", F_FrustumBuild, 0},
    {"d3d_model_create", F_ModelCreate, 0},
    {"draw_texture_flush", F_DrawTextureFlush, 0},
    {"d3d_set_perspective", F_Switch<GR_SetPerspective>, 1},
    {"d3d_set_hidden", F_Switch<GR_SetHidden>, 1},
    {"d3d_set_depth", F_D3DSetDepth, 1},
    {"d3d_set_lighting", F_Switch<SetLighting>, 1},
    {"d3d_set_shading", F_Switch<SetShading>, 1},
    {"d3d_set_culling", F_Switch<GR_SetCulling>, 1},
    {"d3d_set_zwriteenable", F_Switch<GR_SetZWriteEnable>, 1},
    {"d3d_primitive_begin", F_PrimitiveBegin, 1},
    {"d3d_transform_set_rotation_x", F_Transform1<GR_TransformSetRotationX>, 1},
    {"d3d_transform_set_rotation_y", F_Transform1<GR_TransformSetRotationY>, 1},
    {"d3d_transform_set_rotation_z", F_Transform1<GR_TransformSetRotationZ>, 1},
    {"d3d_transform_add_rotation_x", F_Transform1<GR_TransformAddRotationX>, 1},
    {"d3d_transform_add_rotation_y", F_Transform1<GR_TransformAddRotationY>, 1},
    {"d3d_transform_add_rotation_z", F_Transform1<GR_TransformAddRotationZ>, 1},
    {"matrix_get", F_MatrixGet, 1},
    {"d3d_light_define_ambient", F_LightDefineAmbient, 1},
    {"d3d_model_destroy", F_ModelDestroy, 1},
    {"d3d_model_clear", F_ModelClear, 1},
    {"d3d_model_primitive_end", F_ModelCommand<1, 0>, 1},
    {"Tilbo_EnableAlphaBlend", F_DrawEnableAlphaBlend, 1},
    {"draw_enable_alphablend", F_DrawEnableAlphaBlend, 1},
    {"d3d_primitive_begin_texture", F_PrimitiveBeginTexture, 2},
    {"matrix_set", F_MatrixSet, 2},
    {"matrix_multiply", F_MatrixMultiply, 2},
    {"d3d_light_enable", F_LightEnable, 2},
    {"d3d_model_load", F_ModelLoad, 2},
    {"d3d_model_save", F_ModelSave, 2},
    {"d3d_model_primitive_begin", F_ModelCommand<0, 1>, 2},
    {"d3d_vertex", F_Vertex<false, false, false>, 3},
    {"d3d_transform_set_translation", F_Transform3<GR_TransformSetTranslation>, 3},
    {"d3d_transform_set_scaling", F_Transform3<GR_TransformSetScaling>, 3},
    {"d3d_transform_add_translation", F_Transform3<GR_TransformAddTranslation>, 3},
    {"d3d_transform_add_scaling", F_Transform3<GR_TransformAddScaling>, 3},
    {"d3d_transform_vertex", F_TransformVertex, 3},
    {"d3d_set_fog", F_D3DSetFog, 4},
    {"d3d_transform_set_rotation_axis", F_Transform4<GR_TransformSetRotationAxis>, 4},
    {"d3d_transform_add_rotation_axis", F_Transform4<GR_TransformAddRotationAxis>, 4},
    {"frustum_test_sphere", F_FrustumTestSphere, 4},
    {"d3d_model_vertex", F_ModelCommand<2, 3>, 4},
    {"d3d_vertex_color", F_Vertex<false, false, true>, 5},
    {"d3d_vertex_colour", F_Vertex<false, false, true>, 5},
    {"d3d_vertex_texture", F_Vertex<false, true, false>, 5},
    {"d3d_set_projection_ortho", F_Projection5<GR_SetProjectionOrtho>, 5},
    {"d3d_set_projection_perspective", F_Projection5<GR_SetProjectionPerspective>, 5},
    {"d3d_light_define_direction", F_LightDefineDirection, 5},
    {"d3d_model_draw", F_ModelDraw, 5},
    {"d3d_vertex_normal", F_Vertex<true, false, false>, 6},
    {"d3d_light_define_point", F_LightDefinePoint, 6},
    {"d3d_model_vertex_color", F_ModelCommand<3, 5>, 6},
    {"d3d_model_vertex_colour", F_ModelCommand<3, 5>, 6},
    {"d3d_model_vertex_texture", F_ModelCommand<4, 5>, 6},
    {"d3d_vertex_texture_color", F_Vertex<false, true, true>, 7},
    {"d3d_vertex_texture_colour", F_Vertex<false, true, true>, 7},
    {"d3d_model_vertex_normal", F_ModelCommand<6, 6>, 7},
    {"d3d_vertex_normal_color", F_Vertex<true, false, true>, 8},
    {"d3d_vertex_normal_colour", F_Vertex<true, false, true>, 8},
    {"d3d_vertex_normal_texture", F_Vertex<true, true, false>, 8},
    {"d3d_model_vertex_texture_color", F_ModelCommand<5, 7>, 8},
    {"d3d_model_vertex_texture_colour", F_ModelCommand<5, 7>, 8},
    {"d3d_draw_block", F_Shape<Draw3D_Block>, 9},
    {"d3d_draw_wall", F_Shape<Draw3D_Wall>, 9},
    {"d3d_draw_floor", F_Shape<Draw3D_Floor>, 9},
    {"d3d_set_projection", F_SetProjection, 9},
    {"matrix_build", F_MatrixBuild, 9},
    {"d3d_model_vertex_normal_color", F_ModelCommand<7, 8>, 9},
    {"d3d_model_vertex_normal_colour", F_ModelCommand<7, 8>, 9},
    {"d3d_model_vertex_normal_texture", F_ModelCommand<8, 8>, 9},
    {"d3d_model_block", F_ModelCommand<10, 8>, 9},
    {"d3d_model_wall", F_ModelCommand<14, 8>, 9},
    {"d3d_model_floor", F_ModelCommand<15, 8>, 9},
    {"d3d_vertex_normal_texture_color", F_Vertex<true, true, true>, 10},
    {"d3d_vertex_normal_texture_colour", F_Vertex<true, true, true>, 10},
    {"d3d_draw_ellipsoid", F_Ellipsoid, 10},
    {"d3d_model_ellipsoid", F_ModelCommand<13, 9>, 10},
    {"d3d_draw_cylinder", F_Round<false>, 11},
    {"d3d_draw_cone", F_Round<true>, 11},
    {"d3d_model_vertex_normal_texture_color", F_ModelCommand<9, 10>, 11},
    {"d3d_model_vertex_normal_texture_colour", F_ModelCommand<9, 10>, 11},
    {"d3d_model_cylinder", F_ModelCommand<11, 10>, 11},
    {"d3d_model_cone", F_ModelCommand<12, 10>, 11},
    {"d3d_set_projection_ext", F_SetProjectionExt, 13},
};
// Stops the build when a row is added or lost without this number being changed too; the count in
// the file's heading comment needs the same update.
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == 94);
#undef ARGS
} // namespace

// Hands the whole table to the function registry in table order. The handlers sit in an unnamed
// namespace, so this is how other code comes to reach them.
void D3DFunctions_Register()
{
    for (const Entry& e : kEntries)
        Code_Function_Add(e.name, e.handler, e.argc);
}
