// Placeholders for the backgrounds readers: each chunk is skipped (answered as read) and every
// load step succeeds with nothing loaded.
#include "Background/Background_Readers.h"
#include "Background/Background_Startup.h"

void Background_Clear() {}
bool Background_Load(uint8_t*, uint32_t, uint8_t*) { return true; }

void Background_InitTextures() {}

void Background_Quit() {}

// No Background resources are loaded yet: no name is found.
int32_t Background_Find(const char*)
{
    return -1;
}
