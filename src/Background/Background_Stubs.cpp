// Placeholders for backgrounds: each answers as the runner does while the feature is absent.
// Delete a body when its function is built for real.
#include "Background/Background_Startup.h"

void Background_InitTextures() {}

void Background_Quit() {}
