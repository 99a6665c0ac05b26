// Motion: what the runner's start-up and shutdown call in this area (motion-planning grids).
#pragma once
#include <cstdint>

// Deletes every motion-planning grid (shutdown).
void MPGrid_FreeAll();
