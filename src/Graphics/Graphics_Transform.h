// Transforms and projections over the transform store: the 2D view of a room view or surface
// (GR_SetView), the script projections, the world transform and its stack, the viewport, the
// room rectangle of the view being drawn and the lazily computed visible-area bounds that sprite
// drawing culls against. Angles from scripts are degrees. Main thread only.
#pragma once
#include "Graphics/Graphics_Matrix.h"

#include <algorithm>
#include <cstdint>

// A pixel edge from a real the script controls (a view's place and size, a transformed corner, a
// GUI scale): held within a billion pixels either way, so that edges and the widths between them
// fit an int, and NaN as 0.
inline int32_t GR_PixelEdge(double v)
{
    constexpr double kFar = 1e9;
    if (!(v == v)) return 0;
    return int32_t(std::clamp(v, -kFar, kFar));
}

struct ViewRecord
{
    float x, y, width, height, angle;
};
struct GR_IntRect
{
    int32_t left, top, right, bottom;
};

struct TransformState
{
    Matrix4 stack[51];
    int top; // -1 when empty
    ViewRecord view;
    GR_IntRect viewRect;
    GR_IntRect bounds;
    bool boundsOutOfDate;
    int viewportX, viewportY, viewportWidth, viewportHeight;
    int drawWidth, drawHeight;
    bool orthographic;
    float zNear, zFar;
    int flip;
    bool noCull;
};
extern TransformState g_Transform;
void Transform_Reset();

void GR_TransformSetIdentity();
void GR_TransformSetTranslation(float x, float y, float z);
void GR_TransformSetScaling(float x, float y, float z);
void GR_TransformSetRotationX(float angle);
void GR_TransformSetRotationY(float angle);
void GR_TransformSetRotationZ(float angle);
void GR_TransformSetRotationAxis(float x, float y, float z, float angle);
void GR_TransformAddTranslation(float x, float y, float z);
void GR_TransformAddScaling(float x, float y, float z);
void GR_TransformAddRotationX(float angle);
void GR_TransformAddRotationY(float angle);
void GR_TransformAddRotationZ(float angle);
void GR_TransformAddRotationAxis(float x, float y, float z, float angle);
void GR_TransformStackClear();
bool GR_TransformStackEmpty();
bool GR_TransformStackPush();
bool GR_TransformStackPop();
bool GR_TransformStackTop();
bool GR_TransformStackDiscard();
void GR_TransformVertex(float* x, float* y, float* z);
bool Matrix_Invert(Matrix4* m);

void GR_SetProjection(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy,
                      float uz);
void GR_SetProjectionExt(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy,
                         float uz, float angle, float aspect, float zNear, float zFar);
void GR_SetProjectionOrtho(float x, float y, float width, float height, float angle);
void GR_SetProjectionPerspective(float x, float y, float width, float height, float angle);
void GR_SetView(float x, float y, float width, float height, float angle);
void GR_SetViewRect(float x, float y, float width, float height, float angle);
void GR_InvalidateClipBounds();
void GR_UpdateClipBounds();
void GR_SetViewport(int x, int y, int width, int height);
void GR_GetDrawingSize(int* width, int* height);
void GR_ResizeDisplay(int width, int height);
