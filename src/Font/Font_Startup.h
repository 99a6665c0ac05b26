// Font: what the runner's start-up and shutdown call in this area (fonts and text).
#pragma once
#include <cstdint>

// Creates the device textures of every font (after the device exists).
void Font_InitTextures();
// Frees every font's texture, then every font (game end).
void Font_Quit();
// Frees the built-in font and resets the text state (game end).
void Text_Quit();
