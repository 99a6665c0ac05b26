// Placeholders for the sprites readers: each chunk is skipped (answered as read) and every
// load step succeeds with nothing loaded.
#include "Sprite/Sprite_Readers.h"
#include "Sprite/Sprite_Startup.h"

void Sprite_Clear() {}
bool Sprite_Load(uint8_t*, uint32_t, uint8_t*) { return true; }

void Sprite_InitTextures() {}

void SpriteClass_Quit() {}

void Sprite_Quit() {}

// Instances' sprite questions (Sprite_Query.h): no sprite exists yet.
#include "Sprite/Sprite_Query.h"

bool Sprite_GetCollisionInfo(int32_t, SpriteCollisionInfo*)
{
    return false;
}
