// A small skeleton for the skeleton tests: a 16 x 8 page (left half red above blue, right half
// green), two regions on it, three bones (root, body, arm 10 px right of body), slots for the
// torso, the hand and a 8 x 8 bounding box, a second skin, a 1-second "spin" that turns the arm
// 90 degrees and a half-second "fade" of the hand's colour.
#pragma once
#include "Graphics/Graphics_Image.h"
#include "Platform/MemoryManager.h"

#include <cstdint>
#include <string>
#include <vector>

inline const char* kSkeletonAtlas = "# test atlas\n"
                                    "page page.png 16 8\n"
                                    "region red 0 0 8 8\n"
                                    "region green 8 0 8 8\n";

inline const char* kSkeletonJson = R"({
  "bones": [
    {"name": "root"},
    {"name": "body", "parent": "root"},
    {"name": "arm", "parent": "body", "x": 10, "length": 10}
  ],
  "slots": [
    {"name": "body", "bone": "body", "attachment": "torso"},
    {"name": "hand", "bone": "arm", "attachment": "hand"},
    {"name": "hit", "bone": "body", "attachment": "box"},
    {"name": "empty", "bone": "root"}
  ],
  "skins": {
    "default": {
      "body": {"torso": {"type": "region", "path": "red", "width": 8, "height": 8}},
      "hand": {"hand": {"path": "green", "width": 8, "height": 8}},
      "hit": {"box": {"type": "boundingbox", "vertices": [-4, -4, 4, -4, 4, 4, -4, 4]}}
    },
    "alt": {
      "body": {"torso": {"path": "green", "width": 8, "height": 8}}
    }
  },
  "animations": {
    "spin": {"duration": 1, "bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}}},
    "fade": {"duration": 0.5, "slots": {"hand": {"color": [{"time": 0, "color": "ffffffff"},
                                                           {"time": 0.5, "color": "ffffff00"}]}}}
  }
})";

// The page as PNG bytes.
inline std::vector<uint8_t> SkeletonPagePng()
{
    std::vector<uint8_t> rgba(16 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
        {
            uint8_t* p = &rgba[size_t(y * 16 + x) * 4];
            const bool right = x >= 8, top = y < 4;
            p[0] = !right && top ? 255 : 0;
            p[1] = right ? 255 : 0;
            p[2] = !right && !top ? 255 : 0;
            p[3] = 255;
        }
    size_t size = 0;
    uint8_t* png = PNG_Encode(rgba.data(), 16, 8, &size);
    std::vector<uint8_t> out(png, png + size);
    MemoryManager_Free(png);
    return out;
}
