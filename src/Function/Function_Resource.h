// The resource built-ins register as one group, in the order scripts of each format expect:
// sprite rows first, then backgrounds and fonts, then sounds, paths, scripts, time lines,
// objects, rooms and assets. Each part lives in its own module.
#pragma once

void ResourceSprites_Register();         // sprites (Function_ResourceSprite.cpp)
void ResourceBackgroundsFonts_Register(); // backgrounds and fonts (Function_ResourceBackground.cpp)
void ResourceAssets_Register();          // sounds, paths, scripts, time lines, objects, rooms, assets
