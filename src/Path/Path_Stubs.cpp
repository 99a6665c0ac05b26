// Placeholders for the paths readers: each chunk is skipped (answered as read) and every
// load step succeeds with nothing loaded.
#include "Path/Path_Readers.h"

void Path_Init() {}
bool Path_Load(uint8_t*, uint32_t, uint8_t*) { return true; }
void Path_FreeAll() {}

// Start-up and shutdown calls into this area (Path_Startup.h).
#include "Path/Path_Startup.h"

void Path_ResetTable() {}
