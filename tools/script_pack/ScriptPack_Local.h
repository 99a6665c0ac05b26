// ScriptPack's pieces among themselves: the resource names of a description and the assets read
// from its files, and the container assembly that places their chunks.
#pragma once
#include "ScriptPack.h"

#include "Background/Background_Main.h"
#include "Font/Font_Main.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Runner/Runner_FormWriter.h"
#include "Sound/Audio_Write.h"
#include "Sprite/Sprite_Main.h"

#include <map>

// Each kind's names by index.
struct PackNames
{
    std::map<std::string, int32_t> sprites, backgrounds, sounds, fonts, paths, timeLines, scripts, objects, rooms;
};

// An image in ARGB words, rows from the top.
struct PackImage
{
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
};

struct PackAssets
{
    std::vector<SpriteRecordDesc> sprites;     // frame entries are indexes into `entries` until placed
    std::vector<BackgroundRecordDesc> backgrounds;
    std::vector<FontRecordDesc> fonts;
    std::vector<int32_t> backgroundEntry, fontEntry; // their texture-page entry indexes
    std::vector<PackImage> pages;                 // TXTR images: sprite strips, backgrounds, font sheets
    std::vector<TexturePageEntry> entries;        // TPAG
    std::vector<std::string> soundNames, soundFiles;
    std::vector<SoundEntryDesc> sounds;           // names filled when written
    std::vector<std::vector<uint8_t>> audio;      // AUDO entry i: sound i's file
    std::vector<std::string> pathNames;
    std::vector<ScriptPackPath> paths;
};

// A WAV file's bytes as the runner plays them: kept when it plays them, converted to 16-bit PCM
// when that is simple; false with `problem` (to follow the file's name) for any other.
bool PackWav_Prepare(std::vector<uint8_t>& bytes, std::string& problem);
// Reads every file the description names; errors name the description line.
bool PackAssets_Read(const ScriptPackGame& game, const PackNames& names, PackAssets& assets, std::string& error);
// The container: the form with the assets' chunks. Without art only the names are written
// (sprites without frames, fonts without glyph pages, no texture or audio chunks): the scratch
// container the compiler resolves names against. Empty when an image could not be encoded.
std::vector<uint8_t> PackAssets_Container(const FormWriter& form, const PackAssets& assets, bool withArt);
