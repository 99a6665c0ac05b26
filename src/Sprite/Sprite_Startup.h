// Sprite: what the runner's start-up and shutdown call in this area (sprites).
#pragma once
#include <cstdint>

// Creates the device textures of every sprite.
void Sprite_InitTextures();
// Sprite class shutdown.
void SpriteClass_Quit();
// Frees every sprite (shutdown).
void Sprite_Quit();
