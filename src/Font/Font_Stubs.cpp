// Placeholders for fonts and text: each answers as the runner does while the feature is absent.
// Delete a body when its function is built for real.
#include "Font/Font_Startup.h"

void Font_InitTextures() {}

void Font_Quit() {}

void Text_Quit() {}
