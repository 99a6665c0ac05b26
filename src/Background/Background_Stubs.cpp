// Placeholders for the backgrounds readers: each chunk is skipped (answered as read) and every
// load step succeeds with nothing loaded.
#include "Background/Background_Readers.h"

void Background_Clear() {}
bool Background_Load(uint8_t*, uint32_t, uint8_t*) { return true; }

// Start-up and shutdown calls into this area (Background_Startup.h).
#include "Background/Background_Startup.h"

void Background_InitTextures() {}

void Background_Quit() {}
