// Transforms and matrices: the Matrix4 / Vec3 types, the builders every view, projection and
// model transform is made from, and the transform store (view, projection, world and their two
// products) that GR_SetMatrix alone writes. Depends on the device layer (flush, viewport,
// transform upload). Main thread only.
//
// Conventions: 16 floats, row-major (element k is row k / 4, column k % 4); points are row
// vectors multiplied on the left (p' = p x M); A x B applies A first. Left-handed, depth
// near..far -> 0..1. Angles in degrees are turned into radians with 0.017453292 (single).
#pragma once

struct Matrix4
{
    float m[16];
};

struct Vec3
{
    float x, y, z;
};

enum GR_MatrixIndex
{
    GR_MATRIX_VIEW = 0,
    GR_MATRIX_PROJECTION = 1,
    GR_MATRIX_WORLD = 2,
    GR_MATRIX_WORLDVIEW = 3,
    GR_MATRIX_WORLDVIEWPROJ = 4
};

// pi / 180 rounded to single precision, used as a double.
constexpr double GR_DegToRad = 0.01745329238474369;

void Matrix_Identity(Matrix4* out);
void Matrix_Multiply(Matrix4* out, const Matrix4* a, const Matrix4* b);
// True when the matrix (16 floats, row-vector order) leaves w alone: its w column is 0, 0, 0, 1.
bool Matrix_KeepsW(const float* m);
void Matrix_BuildRotationX(Matrix4* out, double degrees);
void Matrix_BuildRotationY(Matrix4* out, double degrees);
void Matrix_BuildRotationZ(Matrix4* out, double degrees);
// Normalises the axis in place first (the caller's vector changes).
void Matrix_BuildRotationAxis(Matrix4* out, Vec3* axis, double degrees);
void Vec3_Normalize(Vec3* v);
void Vec3_Normalized(const Vec3* v, Vec3* out);
void Vec3_Set(float x, float y, float z, Vec3* out);
void Matrix_BuildLookAt(Matrix4* out, const Vec3* from, const Vec3* to, const Vec3* up);
void Matrix_BuildPerspectiveFov(Matrix4* out, double fovRadians, double aspect, double zNear, double zFar);
void Matrix_BuildPerspective(Matrix4* out, double width, double height, double zNear, double zFar);
void Matrix_BuildOrtho(Matrix4* out, double width, double height, double zNear, double zFar);
// Translation, rotation (radians, Direct3D sense) and scale: Y x X x Z x S, translation in row 3.
void Matrix_Build(Matrix4* out, double x, double y, double z, double ax, double ay, double az, double kx,
                  double ky, double kz);
// p x M with the fourth row added, no division.
void Matrix_TransformPoint(const Matrix4* m, float* x, float* y, float* z);

// The transform store.
void GR_GetMatrix(int index, Matrix4* out);
void GR_SetMatrix(int index, const Matrix4* m);
// GR_SetMatrix for a caller that restores a projection saved earlier: `m` already carries the
// half-pixel shift (set the nudge off around it) and `unshiftedProjection` is the projection as
// first given (GR_GetProjectionUnshifted), which the device draws triangles with. Null: `m`.
void GR_SetMatrixEx(int index, const Matrix4* m, const Matrix4* unshiftedProjection);
void GR_GetProjectionUnshifted(Matrix4* out);
// All five stored matrices, in store order (for shader upload and tests).
const Matrix4* GR_GetMatrixStore();
// The size in pixels the device's viewport maps clip space onto: the viewport set, or the whole
// back buffer before any is; at least 1 each way.
void GR_GetDeviceViewportSize(double* width, double* height);
// The projection half-pixel nudge (1 from start; GR_Clear turns it off around its quad).
void GR_SetProjectionNudge(bool on);
bool GR_GetProjectionNudge();

// The two 2D drawing offsets that the primitives add to every vertex; GR_SetMatrix sets both to
// 1.0 whenever it shifts a projection.
extern float g_GR_DrawOffsetX;
extern float g_GR_DrawOffsetY;

// Test hook: zeroes the store and sets the nudge flag back to 1.
void GR_ResetMatrixStore();
