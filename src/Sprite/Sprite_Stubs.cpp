// Placeholders for sprites: each answers as the runner does while the feature is absent. Delete a
// body when its function is built for real.
#include "Sprite/Sprite_Startup.h"

void Sprite_InitTextures() {}

void SpriteClass_Quit() {}

void Sprite_Quit() {}
