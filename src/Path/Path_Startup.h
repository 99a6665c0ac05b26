// Path: what the runner's start-up and shutdown call in this area (paths).
// Bodies that the area has not built yet are placeholders in Path_Stubs.cpp.
#pragma once
#include <cstdint>

// Sets the path table empty without freeing anything (initialisation).
void Path_ResetTable();
