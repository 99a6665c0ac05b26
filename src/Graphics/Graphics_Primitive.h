// Graphics_Primitive: the user-primitive calls other areas draw through (paths draw a line strip).
// Kind follows the pr_* constants (1 point list .. 6 triangle fan); texture -1 means untextured.
// Vertices take the current drawing colour.
#pragma once
#include <cstdint>

void Draw_PrimitiveBegin(int32_t kind, int32_t texture);
void Draw_Vertex(float x, float y);
void Draw_PrimitiveEnd();
