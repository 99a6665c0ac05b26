// Motion: what the runner's start-up and shutdown call in this area (motion-planning grids).
// Bodies that the area has not built yet are placeholders in Motion_Stubs.cpp.
#pragma once
#include <cstdint>

// Deletes every motion-planning grid (shutdown).
void MPGrid_FreeAll();
