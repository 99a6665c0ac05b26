// Placeholders for the time lines readers: each chunk is skipped (answered as read) and every
// load step succeeds with nothing loaded.
#include "TimeLine/TimeLine_Readers.h"

void TimeLine_Init() {}
bool TimeLine_Load(uint8_t*, uint32_t, uint8_t*) { return true; }
bool TimeLine_Prepare() { return true; }
void TimeLine_FreeTables() {}

// Start-up and shutdown calls into this area (TimeLine_Startup.h).
#include "TimeLine/TimeLine_Startup.h"

void TimeLine_Free() {}

// No TimeLine resources are loaded yet: no name is found.
int32_t TimeLine_Find(const char*)
{
    return -1;
}
