// TimeLine: what the runner's start-up and shutdown call in this area (time lines).
#pragma once
#include <cstdint>

// Deletes every time line (shutdown).
void TimeLine_Free();
