// Room: what the runner's start-up and shutdown call in this area (rooms).
// Bodies that the area has not built yet are placeholders in Room_Stubs.cpp.
#pragma once
#include <cstdint>

// Frees the room table and the room order (shutdown).
void Room_Free();
