// Room: what the runner's start-up and shutdown call in this area (rooms).
// Bodies: Room_Main.cpp.
#pragma once
#include <cstdint>

// Frees the room table and the room order (shutdown).
void Room_Free();
