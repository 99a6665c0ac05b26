// Transforms and projections (see Graphics_Transform.h).
#include "Graphics/Graphics_Transform.h"

#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_VertexBatch.h"

#include <cmath>
#include <cstring>

// Holds the shared transform state and sets the world, view and projection matrices through
// GR_SetMatrix. World changes replace or extend the current matrix, and a 51-slot stack saves and
// restores it. Whatever changes the world, the view or the view rectangle raises boundsOutOfDate,
// and the visible bounds are worked out only when GR_UpdateClipBounds is next called, so that call
// must come before bounds is read. A display resize passes through the viewport and then the view.
TransformState g_Transform;

namespace
{
// Fills the state during static initialisation, so the empty stack and the 640 by 480 drawing size
// hold before main runs. Objects in one source file are initialised in order of definition, so
// this one belongs below g_Transform.
struct TransformInit
{
    TransformInit() { Transform_Reset(); }
} s_init;

constexpr float kDegToRadF = 0.017453292f;

Matrix4 World()
{
    Matrix4 m;
    GR_GetMatrix(GR_MATRIX_WORLD, &m);
    return m;
}

// Every world change in this file ends here, which is what keeps the visible bounds from going
// stale; a direct GR_SetMatrix on the world would skip the flag.
void SetWorld(const Matrix4& m)
{
    GR_SetMatrix(GR_MATRIX_WORLD, &m);
    g_Transform.boundsOutOfDate = true;
}

// Passes the current world as the first factor and the new matrix as the second. Matrix products
// depend on order, so swapping them would change any mix of moves, turns and scalings. The product
// goes to a separate matrix, so neither input is overwritten while it is read.
void AddWorld(const Matrix4& m)
{
    const Matrix4 world = World();
    Matrix4 out;
    Matrix_Multiply(&out, &world, &m);
    SetWorld(out);
}

// The offsets sit in elements 12 to 14, the same layout GR_UpdateClipBounds relies on when it adds
// m[12] and m[13] to a transformed corner.
Matrix4 Translation(float x, float y, float z)
{
    Matrix4 m;
    Matrix_Identity(&m);
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

Matrix4 Scaling(float x, float y, float z)
{
    Matrix4 m;
    Matrix_Identity(&m);
    m.m[0] = x;
    m.m[5] = y;
    m.m[10] = z;
    return m;
}

Matrix4 Axis(float x, float y, float z, float angle)
{
    Matrix4 m;
    Vec3 axis = {x, y, z};
    Matrix_BuildRotationAxis(&m, &axis, angle);
    return m;
}

Matrix4 RotX(float a)
{
    Matrix4 m;
    Matrix_BuildRotationX(&m, a);
    return m;
}
Matrix4 RotY(float a)
{
    Matrix4 m;
    Matrix_BuildRotationY(&m, a);
    return m;
}
Matrix4 RotZ(float a)
{
    Matrix4 m;
    Matrix_BuildRotationZ(&m, a);
    return m;
}

void SetViewAndProjection(const Matrix4& view, const Matrix4& projection)
{
    GR_SetMatrix(GR_MATRIX_VIEW, &view);
    GR_SetMatrix(GR_MATRIX_PROJECTION, &projection);
    g_Transform.boundsOutOfDate = true;
}

// Looks straight at (cx, cy, 0) and turns the picture through the up vector alone. The angle is
// negated: 0 degrees gives up (0, 1, 0) and 90 gives about (-1, 0, 0). Callers pass a negative
// eyeZ and so look towards rising z; an eyeZ of 0 would put the eye on its target and leave no
// direction.
void LookAtCentre(Matrix4* view, float cx, float cy, float eyeZ, float angleDegrees)
{
    const float a = -angleDegrees * kDegToRadF;
    const Vec3 from = {cx, cy, eyeZ}, to = {cx, cy, 0.0f}, up = {std::sin(a), std::cos(a), 0.0f};
    Matrix_BuildLookAt(view, &from, &to, &up);
}
} // namespace

void Transform_Reset()
{
    // Must come first: it clears the fields not named below, such as the view rectangle and
    // noCull, and the lines after it set those whose starting value is not 0.
    std::memset(&g_Transform, 0, sizeof(g_Transform));
    g_Transform.top = -1;
    g_Transform.view = {-1, -1, -1, -1, -1};
    g_Transform.boundsOutOfDate = true;
    g_Transform.viewportX = g_Transform.viewportY = g_Transform.viewportWidth = g_Transform.viewportHeight =
        -1;
    g_Transform.drawWidth = 640;
    g_Transform.drawHeight = 480;
    g_Transform.orthographic = true;
    g_Transform.zNear = 1.0f;
    g_Transform.zFar = 32000.0f;
    // A factor on projection heights, so the 0 left by the memset would flatten them.
    g_Transform.flip = 1;
}

void GR_TransformSetIdentity()
{
    Matrix4 m;
    Matrix_Identity(&m);
    SetWorld(m);
}
void GR_TransformSetTranslation(float x, float y, float z)
{
    SetWorld(Translation(x, y, z));
}
void GR_TransformSetScaling(float x, float y, float z)
{
    SetWorld(Scaling(x, y, z));
}
void GR_TransformSetRotationX(float angle)
{
    SetWorld(RotX(angle));
}
void GR_TransformSetRotationY(float angle)
{
    SetWorld(RotY(angle));
}
void GR_TransformSetRotationZ(float angle)
{
    SetWorld(RotZ(angle));
}
void GR_TransformSetRotationAxis(float x, float y, float z, float angle)
{
    SetWorld(Axis(x, y, z, angle));
}
void GR_TransformAddTranslation(float x, float y, float z)
{
    AddWorld(Translation(x, y, z));
}
void GR_TransformAddScaling(float x, float y, float z)
{
    AddWorld(Scaling(x, y, z));
}
void GR_TransformAddRotationX(float angle)
{
    AddWorld(RotX(angle));
}
void GR_TransformAddRotationY(float angle)
{
    AddWorld(RotY(angle));
}
void GR_TransformAddRotationZ(float angle)
{
    AddWorld(RotZ(angle));
}
void GR_TransformAddRotationAxis(float x, float y, float z, float angle)
{
    AddWorld(Axis(x, y, z, angle));
}

// Only the index is reset; the world matrix stays as it is.
void GR_TransformStackClear()
{
    g_Transform.top = -1;
}
bool GR_TransformStackEmpty()
{
    return g_Transform.top < 0;
}
bool GR_TransformStackPush()
{
    // Slots run from 0 to 50, so 51 pushes fit and the 52nd returns false with nothing saved. A
    // caller that pops regardless would then take off an earlier matrix.
    if (g_Transform.top >= 50) return false;
    g_Transform.stack[++g_Transform.top] = World();
    return true;
}
bool GR_TransformStackPop()
{
    if (g_Transform.top < 0) return false;
    // The index drops after the slot is read, mirroring the push, which raises it before writing.
    SetWorld(g_Transform.stack[g_Transform.top--]);
    return true;
}
bool GR_TransformStackTop()
{
    if (g_Transform.top < 0) return false;
    // The world changes, so the visible bounds must follow it like every other world change.
    SetWorld(g_Transform.stack[g_Transform.top]);
    return true;
}
// Drops the saved matrix without restoring it. The world does not change, so the bounds need no
// new flag.
bool GR_TransformStackDiscard()
{
    if (g_Transform.top < 0) return false;
    --g_Transform.top;
    return true;
}

void GR_TransformVertex(float* x, float* y, float* z)
{
    const Matrix4 world = World();
    Matrix_TransformPoint(&world, x, y, z);
}

// Inverts in place by building the table of cofactors and dividing it by the determinant. The
// table is separate because each element needs the source entries intact. For a scaling by 2 on x,
// y and z, inv[0] is 4, the determinant is 2 * 4 = 8, and the first element becomes 0.5.
bool Matrix_Invert(Matrix4* matrix)
{
    const float* m = matrix->m;
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // The first row of the source times the first column of the table gives the determinant.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exact zero is refused, and the caller's matrix is then still unchanged; a nearly
    // singular one yields very large elements instead.
    if (det == 0.0f) return false;
    const float r = 1.0f / det;
    for (int i = 0; i < 16; ++i)
        matrix->m[i] = inv[i] * r;
    return true;
}

// Replaces the view alone: the projection matrix, the depth range and the orthographic flag stay
// as the previous call left them.
void GR_SetProjection(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy,
                      float uz)
{
    const Vec3 from = {fx, fy, fz}, to = {tx, ty, tz}, up = {ux, uy, uz};
    Matrix4 view;
    Matrix_BuildLookAt(&view, &from, &to, &up);
    GR_SetMatrix(GR_MATRIX_VIEW, &view);
    g_Transform.boundsOutOfDate = true;
}

// Sets the view through GR_SetProjection, which also flags the bounds, then adds its own
// perspective. The field of view arrives in degrees and is converted here.
void GR_SetProjectionExt(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy,
                         float uz, float angle, float aspect, float zNear, float zFar)
{
    GR_SetProjection(fx, fy, fz, tx, ty, tz, ux, uy, uz);
    g_Transform.zNear = zNear;
    g_Transform.zFar = zFar;
    g_Transform.orthographic = false;
    g_Transform.noCull = false;
    Matrix4 projection;
    Matrix_BuildPerspectiveFov(&projection, angle * GR_DegToRad, aspect, zNear, zFar);
    GR_SetMatrix(GR_MATRIX_PROJECTION, &projection);
}

void GR_SetProjectionOrtho(float x, float y, float width, float height, float angle)
{
    Matrix4 view, projection;
    LookAtCentre(&view, x + width / 2, y + height / 2, -16000.0f, angle);
    // The height is negated, and flip can turn it back: 480 becomes -480 while flip is 1. With the
    // eye at z -16000 and planes at 1 and 32000, world depths from -15999 to 16000 are in range.
    Matrix_BuildOrtho(&projection, width, -height * g_Transform.flip, 1, 32000);
    g_Transform.zNear = 1.0f;
    g_Transform.zFar = 32000.0f;
    g_Transform.orthographic = true;
    g_Transform.noCull = true;
    SetViewAndProjection(view, projection);
}

void GR_SetProjectionPerspective(float x, float y, float width, float height, float angle)
{
    Matrix4 view, projection;
    LookAtCentre(&view, x + width / 2, y + height / 2, -width, angle);
    // The near plane, at distance 1, is 1 wide and height / width high. The eye stands width away
    // from z 0, so the opening has grown to exactly the view's size there: for 640 by 480 it is 1
    // by 0.75 at the near plane and 640 by 480 at z 0.
    Matrix_BuildPerspective(&projection, 1, double(height) / width * g_Transform.flip, 1, 32000);
    g_Transform.zNear = 1.0f;
    g_Transform.zFar = 32000.0f;
    g_Transform.orthographic = false;
    g_Transform.noCull = false;
    SetViewAndProjection(view, projection);
}

// Stores the whole-pixel rectangle that encloses the view in room coordinates, from which the
// visible bounds are later derived. It leaves the matrices alone.
void GR_SetViewRect(float x, float y, float width, float height, float angle)
{
    GR_IntRect& r = g_Transform.viewRect;
    if (std::fabs(angle) < 0.001f)
    {
        // GR_PixelEdge cuts off the fraction, so each side is first pushed out by just under a
        // pixel to keep partly covered pixels inside. For x 10.5 and width 100 the edges are 9.501
        // and 111.499, stored as 9 and 111.
        const double k = 0.9990000128746033;
        r.left = GR_PixelEdge(double(x) - k);
        r.top = GR_PixelEdge(double(y) - k);
        r.right = GR_PixelEdge(double(x) + double(width) + k);
        r.bottom = GR_PixelEdge(double(y) + double(height) + k);
    }
    else
    {
        const float a = angle * kDegToRadF;
        const float s = std::fabs(std::sin(a)), c = std::fabs(std::cos(a));
        // Size of the upright box around the turned view; the absolute sine and cosine make it
        // hold in every quadrant. The box keeps the view's centre: 640 by 480 at 90 degrees
        // becomes about 480 by 640, reaching from about 80 to 560 across and -80 to 560 down.
        const float w2 = c * width + s * height, h2 = s * width + c * height;
        r.left = GR_PixelEdge((width - w2) / 2 + x);
        r.top = GR_PixelEdge((height - h2) / 2 + y);
        r.right = GR_PixelEdge((w2 + width) / 2 + x);
        r.bottom = GR_PixelEdge((h2 + height) / 2 + y);
    }
    g_Transform.boundsOutOfDate = true;
}

// Records the view, refreshes its rectangle and then builds both matrices, so the three describe
// the same area.
void GR_SetView(float x, float y, float width, float height, float angle)
{
    g_Transform.view = {x, y, width, height, angle};
    GR_SetViewRect(x, y, width, height, angle);
    Matrix4 view, projection;
    const float cx = x + width / 2, cy = y + height / 2;
    g_Transform.zNear = 1.0f;
    g_Transform.zFar = 32000.0f;
    // Perspective needs both flags; with mode3D off, the perspective flag has no effect and the
    // view is orthographic.
    if (g_DrawState.mode3D && g_DrawState.perspective)
    {
        LookAtCentre(&view, cx, cy, -width, angle);
        Matrix_BuildPerspective(&projection, 1, double(height) / width, 1, 32000);
        g_Transform.orthographic = false;
    }
    else
    {
        LookAtCentre(&view, cx, cy, -16000.0f, angle);
        // In 3D mode the height keeps its sign and flip is not applied; otherwise it is negated as
        // in GR_SetProjectionOrtho.
        const double h = g_DrawState.mode3D ? height : -double(height) * g_Transform.flip;
        Matrix_BuildOrtho(&projection, width, h, 1, 32000);
        g_Transform.orthographic = true;
    }
    SetViewAndProjection(view, projection);
}

// Only marks the bounds, so a run of changes costs one matrix inversion at the next update, not
// one per change.
void GR_InvalidateClipBounds()
{
    g_Transform.boundsOutOfDate = true;
}

// Carries the view rectangle back through the inverse world matrix, giving the bounds in the
// coordinates that drawing uses before the world transform. With a world scaling of 2, a rectangle
// from 0 to 640 gives bounds from 0 to 320. Returns at once while nothing has changed.
void GR_UpdateClipBounds()
{
    if (!g_Transform.boundsOutOfDate) return;
    Matrix4 m = World();
    // A world without an inverse, such as a scaling by 0, falls back to the world matrix itself,
    // so the bounds still get values.
    if (!Matrix_Invert(&m)) m = World();
    const GR_IntRect& r = g_Transform.viewRect;
    const float xs[4] = {float(r.left), float(r.right), float(r.right), float(r.left)};
    const float ys[4] = {float(r.top), float(r.top), float(r.bottom), float(r.bottom)};
    // Starts inside out, so the first corner replaces all four sides. That is why the tests below
    // are separate ifs: one corner may set both left and right.
    GR_IntRect b = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int i = 0; i < 4; ++i)
    {
        // A turned world can put any corner outermost, so all four are tried. They are taken at z
        // 0, which is why elements 8 and 9 do not appear.
        const int32_t px = GR_PixelEdge(xs[i] * m.m[0] + ys[i] * m.m[4] + m.m[12]);
        const int32_t py = GR_PixelEdge(xs[i] * m.m[1] + ys[i] * m.m[5] + m.m[13]);
        if (px < b.left) b.left = px;
        if (px > b.right) b.right = px;
        if (py < b.top) b.top = py;
        if (py > b.bottom) b.bottom = py;
    }
    g_Transform.bounds = b;
    g_Transform.boundsOutOfDate = false;
}

// Without a device nothing is recorded either, so the stored viewport describes only calls that
// reached the device.
void GR_SetViewport(int x, int y, int width, int height)
{
    if (!g_GRDevice) return;
    // Vertices already batched belong to the old viewport and must be drawn before it changes.
    GraphicsFlush();
    g_Transform.viewportX = x;
    g_Transform.viewportY = y;
    g_Transform.viewportWidth = width;
    g_Transform.viewportHeight = height;
    Graphics_SetDeviceViewport(x, y, width, height);
}

void GR_GetDrawingSize(int* width, int* height)
{
    *width = g_Transform.drawWidth;
    *height = g_Transform.drawHeight;
}

// Limits the size to the screen, where the screen size is known to be positive, then resets the
// view to the whole drawing area without rotation. On a 1920 by 1080 screen a request for 2560 by
// 1440 gives 1920 by 1080.
void GR_ResizeDisplay(int width, int height)
{
    const int sw = Display_GetScreenWidth(), sh = Display_GetScreenHeight();
    if (sw > 0 && width > sw) width = sw;
    if (sh > 0 && height > sh) height = sh;
    // Compared after the limiting, so repeated oversized requests also stop here and leave the
    // current view alone.
    if (width == g_Transform.drawWidth && height == g_Transform.drawHeight) return;
    g_Transform.drawWidth = width;
    g_Transform.drawHeight = height;
    // The viewport needs a device, but the view is set either way, so it matches the new size.
    if (g_GRDevice) GR_SetViewport(0, 0, width, height);
    GR_SetView(0, 0, float(width), float(height), 0);
}
