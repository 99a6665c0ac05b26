// What instances ask of a sprite: frame count, size, origin, collision box and precise flag.
// Answered by the sprite area (Sprite_Main.cpp).
#pragma once
#include <cstdint>

struct SpriteCollisionInfo
{
    int32_t frames;
    int32_t width, height;
    int32_t originX, originY;
    int32_t left, top, right, bottom; // the sprite's own box, inclusive frame pixels
    bool precise;
};

// False when no sprite has that index.
bool Sprite_GetCollisionInfo(int32_t index, SpriteCollisionInfo* out);
// Counts the sprites that became skeleton sprites while the game ran: an instance showing one
// collides by its posed skeleton from then on, whatever its box said before.
extern uint32_t Sprite_SkeletonsMade;
