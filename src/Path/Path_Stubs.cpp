// Placeholders for the paths readers: each chunk is skipped (answered as read) and every
// load step succeeds with nothing loaded.
#include "Path/Path_Readers.h"
#include "Path/Path_Startup.h"

void Path_Init() {}
bool Path_Load(uint8_t*, uint32_t, uint8_t*) { return true; }
void Path_FreeAll() {}

void Path_ResetTable() {}

// Instances' path questions (Path_Query.h): no path exists yet.
#include "Path/Path_Query.h"

float Path_GetLength(int32_t)
{
    return 0.0f;
}

void Path_GetPoint(int32_t, float, float* x, float* y, float* speedFactor)
{
    *x = 0.0f;
    *y = 0.0f;
    *speedFactor = 100.0f;
}
