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

// Placeholders of the text layer until it is built: nothing is measured or drawn.
#include "Font/Font_Text.h"
static int32_t s_hAlign = 0, s_vAlign = 0;
void Text_SetFont(int32_t) {}
int32_t Text_GetFont() { return -1; }
void Text_SetHAlign(int32_t v) { s_hAlign = (v == 1 || v == 2) ? v : 0; }
void Text_SetVAlign(int32_t v) { s_vAlign = (v == 1 || v == 2) ? v : 0; }
int32_t Text_GetHAlign() { return s_hAlign; }
int32_t Text_GetVAlign() { return s_vAlign; }
int32_t Text_Width(const char*, int32_t, int32_t) { return 0; }
int32_t Text_Height(const char*, int32_t, int32_t) { return 0; }
void Text_Draw(float, float, const char*, int32_t, int32_t) {}
void Text_DrawTransformed(float, float, const char*, int32_t, int32_t, float, float, float) {}
void Text_DrawColour(float, float, const char*, int32_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t, double) {}
void Text_DrawTransformedColour(float, float, const char*, int32_t, int32_t, float, float, float, uint32_t, uint32_t,
                                uint32_t, uint32_t, double)
{
}
