// The resource built-ins register as one group, in the order scripts of each format expect:
// sprite rows first, then backgrounds, the legacy sound rows and fonts, then paths, scripts, time
// lines, objects, rooms and assets. Each part lives in its own module.
#pragma once

void ResourceSprites_Register();          // sprites (Function_ResourceSprite.cpp)
// Backgrounds and fonts (Function_ResourceBackground.cpp); calls ResourceSounds_Register between
// the background rows and the font rows.
void ResourceBackgroundsFonts_Register();
void ResourceSounds_Register();           // legacy sounds (Function_ResourceAsset.cpp)
void ResourceAssets_Register();           // paths, scripts, time lines, objects, rooms, assets
