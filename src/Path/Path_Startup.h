// Path: what the runner's start-up and shutdown call in this area (paths).
// Bodies: Path_Main.cpp.
#pragma once
#include <cstdint>

// Sets the path table empty without freeing anything (initialisation).
void Path_ResetTable();
