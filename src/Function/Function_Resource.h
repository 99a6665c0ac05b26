// The resource built-ins register as one group, in the order scripts of each format expect:
// sprite rows first, then backgrounds, the legacy sound rows, fonts, and then paths, scripts,
// time lines, objects, rooms and assets. Each part lives in its own module.
#pragma once

void ResourceSprites_Register();     // sprites (Function_ResourceSprite.cpp)
void ResourceBackgrounds_Register(); // backgrounds (Function_ResourceBackground.cpp)
void ResourceSounds_Register();      // legacy sounds
void ResourceFonts_Register();       // fonts (Function_ResourceBackground.cpp)
void ResourceAssets_Register();      // paths, scripts, time lines, objects, rooms, assets
