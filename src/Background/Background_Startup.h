// Background: what the runner's start-up and shutdown call in this area (backgrounds).
// Bodies that the area has not built yet are placeholders in Background_Stubs.cpp.
#pragma once
#include <cstdint>

// Creates the device textures of every background.
void Background_InitTextures();
// Frees every background (shutdown).
void Background_Quit();
