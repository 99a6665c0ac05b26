// Motion: what the runner's start-up and shutdown call in this area (motion-planning grids, the
// collision index).
#pragma once
#include <cstdint>

// Deletes every motion-planning grid (shutdown).
void MPGrid_FreeAll();
// Frees the collision index's storage; the instances it held are forgotten.
void CollisionIndex_Free();
