// Font: what the runner's start-up and shutdown call in this area (fonts and text).
// Bodies that the area has not built yet are placeholders in Font_Stubs.cpp.
#pragma once
#include <cstdint>

// Creates the device textures of every font.
void Font_InitTextures();
// Frees every font (shutdown).
void Font_Quit();
// Frees the built-in font (shutdown).
void Text_Quit();
