// What instances ask of a path while following it. Until the path area exists the placeholder
// answers that no path exists (length 0).
#pragma once
#include <cstdint>

// The path's length in pixels; 0 when no path has that index.
float Path_GetLength(int32_t index);
// The point at a position 0..1 along the path and its speed factor (100 is full speed).
void Path_GetPoint(int32_t index, float position, float* x, float* y, float* speedFactor);
