// Function_Game: the game built-ins (GameFunctions_Register), the direct entries that compiled
// game code calls without the registry, and the geometry tests, pure functions on 32-bit floats
// exposed so they can be checked apart from the registry.
#pragma once
#include <cstdint>

int32_t Geometry_PointInRectangle(float px, float py, float x1, float y1, float x2, float y2);
int32_t Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3,
                                 float y3);
int32_t Geometry_PointInCircle(float px, float py, float cx, float cy, float radius);
// 1 inside, 2 overlapping, 0 apart.
int32_t Geometry_RectangleInRectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1,
                                      float dx2, float dy2);
int32_t Geometry_RectangleInTriangle(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2,
                                     float y2, float x3, float y3);
int32_t Geometry_RectangleInCircle(float sx1, float sy1, float sx2, float sy2, float cx, float cy,
                                   float radius);

// Direct entry of compiled code: creates an instance (create event included) and answers its id,
// or -1 when the object does not exist. (The other direct entry, RequestGameEnd, is in Run_Global.)
int32_t Instance_CreateReturnId(float x, float y, int32_t objectIndex);
