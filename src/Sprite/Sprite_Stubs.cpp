// Placeholder of the sprite file kind whose reader is not built yet: a skeleton description loads
// nothing. Delete the body when its reader exists.
#include "Sprite/Sprite_Class.h"

bool CSprite::LoadSkeletonFile(const char*)
{
    return false;
}
