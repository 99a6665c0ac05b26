// Placeholders for the fonts readers: each chunk is skipped (answered as read) and every
// load step succeeds with nothing loaded.
#include "Font/Font_Readers.h"
#include "Font/Font_Direct.h"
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

// Placeholders of the text state's direct entries until the text layer lands: text drawing does
// not exist yet, so there is no state to set.
void DrawSetFont(int32_t) {}
void DrawSetHAlign(int32_t) {}
void DrawSetVAlign(int32_t) {}
