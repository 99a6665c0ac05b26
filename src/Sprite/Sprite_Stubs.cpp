// Placeholders of the sprite file kinds whose readers are not built yet: a vector sprite file and a
// skeleton description load nothing. Delete a body when its reader exists.
#include "Sprite/Sprite_Class.h"

bool CSprite::LoadVectorFile(const char*, int32_t, int32_t)
{
    return false;
}

bool CSprite::LoadSkeletonFile(const char*)
{
    return false;
}
