// Placeholders for the fonts readers: each chunk is skipped (answered as read) and every
// load step succeeds with nothing loaded.
#include "Font/Font_Readers.h"
#include "Font/Font_Startup.h"

void Font_Init() {}
bool Font_Load(uint8_t*, uint32_t, uint8_t*) { return true; }

void Font_InitTextures() {}

void Font_Quit() {}

void Text_Quit() {}

// No Font resources are loaded yet: no name is found.
int32_t Font_Find(const char*)
{
    return -1;
}
