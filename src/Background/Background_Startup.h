// Background: what the runner's start-up and shutdown call in this area (backgrounds).
// Bodies: Background_Main.cpp.
#pragma once
#include <cstdint>

// Creates the device textures of every background.
void Background_InitTextures();
// Frees every background (shutdown).
void Background_Quit();
