// TimeLine: what the runner's start-up and shutdown call in this area (time lines).
// Bodies that the area has not built yet are placeholders in TimeLine_Stubs.cpp.
#pragma once
#include <cstdint>

// Deletes every time line (shutdown).
void TimeLine_Free();
