// Fixtures of the run-time sprite tests: PNG files drawn by a function, bitmaps from pixels, a
// sprite that draws from texture-page entries as one from the game data does, and the checks of a
// written PNG by pngcheck and by PIL.
#pragma once
#include "Graphics/Graphics_Bitmap32.h"
#include "Graphics/Graphics_Image.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Platform/MemoryManager.h"
#include "Sprite/Sprite_Class.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Writes a w x h PNG whose pixel (x, y) is argb(x, y).
inline void WritePng(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& argb)
{
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const uint32_t p = argb(x, y);
            uint8_t* o = &rgba[(size_t(y) * w + x) * 4];
            o[0] = uint8_t(p >> 16), o[1] = uint8_t(p >> 8), o[2] = uint8_t(p), o[3] = uint8_t(p >> 24);
        }
    size_t size = 0;
    uint8_t* png = PNG_Encode(rgba.data(), w, h, &size);
    ASSERT_NE(png, nullptr);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png), std::streamsize(size));
    MemoryManager_Free(png);
}

// A 32-bit TBitmap of ARGB pixels (owned by the caller).
inline TBitmap* BitmapFromPixels(const uint32_t* px, int w, int h)
{
    BitmapLoader* loader = BitmapLoader_Create(px, w, h);
    TBitmap* bitmap = loader->GetFrame(0);
    delete loader;
    return bitmap;
}

// A 4 x 4 sprite of `frames` frames (1 or 2) drawing from entries on one texture page, as a sprite
// read from the game data does: frame 0 red, frame 1 a 2 x 2 green square trimmed to its place at
// (1, 1). The sprite is owned here unless taken (set to null).
struct GamePageSprite
{
    explicit GamePageSprite(int32_t frames)
    {
        CBitmap32 atlas(8, 4, 0u);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                atlas.GetPixels()[y * 8 + x] = x < 4 ? 0xFFFF0000u : (x < 6 && y < 2 ? 0xFF00FF00u : 0u);
        page = TexturePage_CreateFromBitmap32(&atlas);
        entries[0] = {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page)};
        entries[1] = {4, 0, 2, 2, 1, 1, 2, 2, 4, 4, int16_t(page)};
        sprite = new CSprite();
        sprite->width = sprite->height = 4;
        sprite->frameCount = frames;
        sprite->entries =
            static_cast<TexturePageEntry**>(MM_Alloc(sizeof(TexturePageEntry*) * size_t(frames), true));
        for (int32_t i = 0; i < frames; ++i)
            sprite->entries[i] = &entries[i];
    }
    ~GamePageSprite()
    {
        delete sprite;
        TexturePage_Free(page);
    }
    GamePageSprite(const GamePageSprite&) = delete;
    GamePageSprite& operator=(const GamePageSprite&) = delete;
    int32_t page;
    TexturePageEntry entries[2];
    CSprite* sprite;
};

// The PNG at `path` passes pngcheck and PIL decodes it to exactly these ARGB pixels ("" when
// both agree, else what went wrong).
inline std::string CheckPng(const std::string& path, int w, int h, const std::vector<uint32_t>& argb)
{
    if (std::system(("pngcheck -q '" + path + "' >/dev/null").c_str()) != 0) return "pngcheck refused it";
    std::vector<uint8_t> rgba;
    for (uint32_t p : argb)
        rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p >> 24)});
    const std::string expected = path + ".rgba";
    std::ofstream(expected, std::ios::binary).write(reinterpret_cast<const char*>(rgba.data()), std::streamsize(rgba.size()));
    // The system interpreter, which has PIL.
    const std::string script = "import sys; from PIL import Image; i = Image.open(sys.argv[1]); "
                               "ok = i.size == (int(sys.argv[3]), int(sys.argv[4])) and "
                               "i.convert('RGBA').tobytes() == open(sys.argv[2], 'rb').read(); sys.exit(0 if ok else 1)";
    const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + path + "' '" + expected + "' " +
                                std::to_string(w) + " " + std::to_string(h);
    return std::system(command.c_str()) == 0 ? "" : "PIL decodes other pixels";
}
