// Matrix builders and the transform store (see Graphics_Matrix.h).
#include "Graphics/Graphics_Matrix.h"

#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Hooks.h"
#include "Graphics/Graphics_VertexBatch.h"

#include <cmath>
#include <cstring>

// Builds matrices and holds the current view, projection and world transforms with their products.
// The builders only write the matrix they are given; nothing takes effect until it goes through
// GR_SetMatrix. That path flushes the batch, stores the matrix, shifts a projection by half a
// pixel if the nudge is on, recomputes both products, and then uploads to the device and the
// shader. The projection is kept both shifted and as given, because the device receives both.
float g_GR_DrawOffsetX = 1.0f;
float g_GR_DrawOffsetY = 1.0f;

namespace
{
// Indexed by GR_MatrixIndex. All zero, not identity, until set, so the products stay zero until
// view, projection and world have each been given.
Matrix4 s_store[5];
// The projection as the caller gave it, before the half-pixel nudge: the GL device draws
// triangles with it, since GL's pixel centres already sit at half-integers.
Matrix4 s_projectionUnshifted;
bool s_nudge = true;
} // namespace

void Matrix_Identity(Matrix4* out)
{
    std::memset(out, 0, sizeof(*out));
    out->m[0] = out->m[5] = out->m[10] = out->m[15] = 1.0f;
}

// The comparison is exact. A Matrix_BuildOrtho result passes; the perspective builders fail it,
// with m[11] at 1 and m[15] at 0.
bool Matrix_KeepsW(const float* m)
{
    return m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1;
}

// out must be neither a nor b, since its elements are written while the inputs are still being
// read. Sums are kept in long double and rounded once per element.
void Matrix_Multiply(Matrix4* out, const Matrix4* a, const Matrix4* b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            long double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += (long double)a->m[i * 4 + k] * (long double)b->m[k * 4 + j];
            out->m[i * 4 + j] = static_cast<float>(sum);
        }
}

static void Zero(Matrix4* out)
{
    std::memset(out, 0, sizeof(*out));
}

// At 90 degrees (0, 1, 0) goes to (0, 0, -1).
void Matrix_BuildRotationX(Matrix4* out, double degrees)
{
    const double r = degrees * GR_DegToRad;
    const float c = float(std::cos(r)), s = float(std::sin(r));
    Zero(out);
    out->m[0] = 1;
    out->m[5] = c;
    out->m[6] = -s;
    out->m[9] = s;
    out->m[10] = c;
    out->m[15] = 1;
}

// At 90 degrees (1, 0, 0) goes to (0, 0, 1).
void Matrix_BuildRotationY(Matrix4* out, double degrees)
{
    const double r = degrees * GR_DegToRad;
    const float c = float(std::cos(r)), s = float(std::sin(r));
    Zero(out);
    out->m[5] = 1;
    out->m[0] = c;
    out->m[2] = s;
    out->m[8] = -s;
    out->m[10] = c;
    out->m[15] = 1;
}

// At 90 degrees (1, 0, 0) goes to (0, -1, 0).
void Matrix_BuildRotationZ(Matrix4* out, double degrees)
{
    const double r = degrees * GR_DegToRad;
    const float c = float(std::cos(r)), s = float(std::sin(r));
    Zero(out);
    out->m[10] = 1;
    out->m[0] = c;
    out->m[1] = -s;
    out->m[4] = s;
    out->m[5] = c;
    out->m[15] = 1;
}

void Vec3_Normalize(Vec3* v)
{
    const float inv = 1.0f / std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    v->x *= inv;
    v->y *= inv;
    v->z *= inv;
}

void Vec3_Normalized(const Vec3* v, Vec3* out)
{
    *out = *v;
    Vec3_Normalize(out);
}

void Vec3_Set(float x, float y, float z, Vec3* out)
{
    out->x = x;
    out->y = y;
    out->z = z;
}

// The terms below hold only for a unit axis, hence the normalising first. At 90 degrees about (1,
// 0, 0), (0, 1, 0) goes to (0, 0, 1).
void Matrix_BuildRotationAxis(Matrix4* out, Vec3* axis, double degrees)
{
    Vec3_Normalize(axis);
    const double r = degrees * GR_DegToRad;
    const float c = float(std::cos(r)), s = float(std::sin(r)), t = 1.0f - c;
    const float x = axis->x, y = axis->y, z = axis->z;
    Zero(out);
    out->m[0] = c + t * x * x;
    out->m[1] = t * x * y + s * z;
    out->m[2] = t * x * z - s * y;
    out->m[4] = t * x * y - s * z;
    out->m[5] = c + t * y * y;
    out->m[6] = t * y * z + s * x;
    out->m[8] = t * x * z + s * y;
    out->m[9] = t * y * z - s * x;
    out->m[10] = c + t * z * z;
    out->m[15] = 1;
}

static Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

static float Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The camera's axes become the columns, and the last row moves the eye to the origin. From (0, 0,
// -10) to the origin with up (0, 1, 0), the axes are the world's own and m[14] is 10, so the
// target lies 10 deep. The up vector need not be perpendicular to the view, but must not be
// parallel to it.
void Matrix_BuildLookAt(Matrix4* out, const Vec3* from, const Vec3* to, const Vec3* up)
{
    Vec3 z = {to->x - from->x, to->y - from->y, to->z - from->z};
    Vec3_Normalize(&z);
    Vec3 u = *up;
    Vec3_Normalize(&u);
    Vec3 x = Cross(u, z);
    Vec3_Normalize(&x);
    Vec3 y = Cross(z, x);
    Vec3_Normalize(&y);
    float* m = out->m;
    m[0] = x.x, m[1] = y.x, m[2] = z.x, m[3] = 0;
    m[4] = x.y, m[5] = y.y, m[6] = z.y, m[7] = 0;
    m[8] = x.z, m[9] = y.z, m[10] = z.z, m[11] = 0;
    m[12] = -Dot(x, *from), m[13] = -Dot(y, *from), m[14] = -Dot(z, *from), m[15] = 1;
}

// m[11] copies view z into w for the later division. With near 1 and far 101, m[10] is 1.01 and
// m[14] is -1.01: z = 1 gives 0, and z = 101 gives 101 / 101 = 1.
void Matrix_BuildPerspectiveFov(Matrix4* out, double fovRadians, double aspect, double zNear, double zFar)
{
    const double h = 1.0 / std::tan(fovRadians / 2.0);
    Zero(out);
    out->m[0] = float(h / aspect);
    out->m[5] = float(h);
    out->m[10] = float(zFar / (zFar - zNear));
    out->m[11] = 1;
    out->m[14] = float(-zNear * zFar / (zFar - zNear));
}

// Width and height are measured on the near plane: there x = width / 2 comes out at 1 after the
// division.
void Matrix_BuildPerspective(Matrix4* out, double width, double height, double zNear, double zFar)
{
    Zero(out);
    out->m[0] = float(2.0 * zNear / width);
    out->m[5] = float(2.0 * zNear / height);
    out->m[10] = float(zFar / (zFar - zNear));
    out->m[11] = 1;
    out->m[14] = float(-zNear * zFar / (zFar - zNear));
}

void Matrix_BuildOrtho(Matrix4* out, double width, double height, double zNear, double zFar)
{
    Zero(out);
    out->m[0] = float(2.0 / width);
    out->m[5] = float(2.0 / height);
    out->m[10] = float(1.0 / (zFar - zNear));
    out->m[14] = float(zNear / (zNear - zFar));
    out->m[15] = 1;
}

// Each scale multiplies a whole column, so it stretches along the axes after rotation; the
// translation is not scaled.
void Matrix_Build(Matrix4* out, double x, double y, double z, double ax, double ay, double az, double kx,
                  double ky, double kz)
{
    const double cx = std::cos(ax), sx = std::sin(ax);
    const double cy = std::cos(ay), sy = std::sin(ay);
    const double cz = std::cos(az), sz = std::sin(az);
    float* m = out->m;
    m[0] = float((cz * cy - sx * sy * sz) * kx);
    m[1] = float((sx * sy * cz + sz * cy) * ky);
    m[2] = float(-sy * cx * kz);
    m[3] = 0;
    m[4] = float(-sz * cx * kx);
    m[5] = float(cz * cx * ky);
    m[6] = float(sx * kz);
    m[7] = 0;
    m[8] = float((sx * sz * cy + cz * sy) * kx);
    m[9] = float((sz * sy - sx * cz * cy) * ky);
    m[10] = float(cy * cx * kz);
    m[11] = 0;
    m[12] = float(x), m[13] = float(y), m[14] = float(z), m[15] = 1;
}

void Matrix_TransformPoint(const Matrix4* m, float* x, float* y, float* z)
{
    // Copies are needed because x and y are overwritten while later rows still read them.
    const float px = *x, py = *y, pz = *z;
    *x = px * m->m[0] + py * m->m[4] + pz * m->m[8] + m->m[12];
    *y = px * m->m[1] + py * m->m[5] + pz * m->m[9] + m->m[13];
    *z = px * m->m[2] + py * m->m[6] + pz * m->m[10] + m->m[14];
}

// Any other index leaves out untouched; the two products are reached through GR_GetMatrixStore.
void GR_GetMatrix(int index, Matrix4* out)
{
    if (index < 0 || index > 2) return;
    *out = s_store[index];
}

// Points at the live store, so the contents change with the next GR_SetMatrix.
const Matrix4* GR_GetMatrixStore()
{
    return s_store;
}

void GR_SetProjectionNudge(bool on)
{
    s_nudge = on;
}

bool GR_GetProjectionNudge()
{
    return s_nudge;
}

void GR_ResetMatrixStore()
{
    std::memset(s_store, 0, sizeof(s_store));
    std::memset(&s_projectionUnshifted, 0, sizeof(s_projectionUnshifted));
    s_nudge = true;
    g_GR_DrawOffsetX = g_GR_DrawOffsetY = 1.0f;
}

void GR_GetProjectionUnshifted(Matrix4* out)
{
    *out = s_projectionUnshifted;
}

void GR_GetDeviceViewportSize(double* width, double* height)
{
    // Before any viewport is set the device draws to the whole back buffer.
    const int vw = g_Graphics.viewportWidth > 0 ? g_Graphics.viewportWidth : g_Graphics.drawWidth;
    const int vh = g_Graphics.viewportHeight > 0 ? g_Graphics.viewportHeight : g_Graphics.drawHeight;
    *width = vw > 0 ? vw : 1;
    *height = vh > 0 ? vh : 1;
}

void GR_SetMatrix(int index, const Matrix4* m)
{
    GR_SetMatrixEx(index, m, nullptr);
}

void GR_SetMatrixEx(int index, const Matrix4* m, const Matrix4* unshiftedProjection)
{
    // Without a device nothing is stored either, so the getters keep returning the earlier
    // matrices.
    if (!g_GRDevice || index < 0 || index > 2) return;
    GraphicsFlush();
    s_store[index] = *m;
    if (index == GR_MATRIX_PROJECTION)
    {
        s_projectionUnshifted = unshiftedProjection ? *unshiftedProjection : *m;
        if (s_nudge)
        {
            g_GR_DrawOffsetX = 1.0f;
            g_GR_DrawOffsetY = 1.0f;
            double w, h;
            GR_GetDeviceViewportSize(&w, &h);
            // Clip space is 2 wide, so 1 / w is half a pixel: 0.00125 for a viewport 800 wide. The
            // shift goes left and up, as clip y points up. With the nudge off, neither the
            // projection nor the draw offsets are altered here.
            s_store[1].m[12] = float(double(m->m[12]) - 1.0 / w);
            s_store[1].m[13] = float(double(m->m[13]) + 1.0 / h);
        }
    }
    // Both products are redone whichever matrix changed, after the nudge so that they carry it,
    // and world-view first because the second product reads it.
    Matrix_Multiply(&s_store[GR_MATRIX_WORLDVIEW], &s_store[GR_MATRIX_WORLD], &s_store[GR_MATRIX_VIEW]);
    Matrix_Multiply(&s_store[GR_MATRIX_WORLDVIEWPROJ], &s_store[GR_MATRIX_WORLDVIEW],
                    &s_store[GR_MATRIX_PROJECTION]);

    static const int deviceTransform[3] = {2, 3, 256};
    g_GRDevice->SetTransform(deviceTransform[index], s_store[index].m,
                             index == GR_MATRIX_PROJECTION ? s_projectionUnshifted.m : s_store[index].m);
    if (index == GR_MATRIX_PROJECTION) GR_ApplyFogRange();
    // Comes last so that the shader receives the finished products.
    Shader_SetMatrixUniform(s_store);
}
