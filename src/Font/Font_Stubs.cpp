// Placeholders for the fonts readers: each chunk is skipped (answered as read) and every
// load step succeeds with nothing loaded.
#include "Font/Font_Readers.h"

void Font_Init() {}
bool Font_Load(uint8_t*, uint32_t, uint8_t*) { return true; }

// Start-up and shutdown calls into this area (Font_Startup.h).
#include "Font/Font_Startup.h"

void Font_InitTextures() {}

void Font_Quit() {}

void Text_Quit() {}
