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

// A large skeleton for the readers' name lookups (the test and the reading benchmark): n bones
// b0 .. b<n-1>, each but the root hanging from the one before it; n slots s<k> on bone b<k>, each
// showing region r<k> of a one-page atlas, which a default skin holds; and one animation that
// turns every bone and sets every slot's attachment. Every name is looked up at least once.
struct LargeSkeleton
{
    std::string atlas, json;
};

inline LargeSkeleton MakeLargeSkeleton(int n)
{
    LargeSkeleton s;
    s.atlas = "page big.png 4096 4096\n";
    for (int k = 0; k < n; ++k)
        s.atlas += "region r" + std::to_string(k) + " " + std::to_string(k % 512 * 8) + " " +
                   std::to_string(k / 512 % 512 * 8) + " 8 8\n";
    std::string bones = "{\"name\":\"b0\"}", slots, skin, rotations, attachments;
    for (int k = 0; k < n; ++k)
    {
        const std::string i = std::to_string(k);
        if (k > 0) bones += ",{\"name\":\"b" + i + "\",\"parent\":\"b" + std::to_string(k - 1) + "\",\"x\":1}";
        const std::string sep = k > 0 ? "," : "";
        slots += sep + "{\"name\":\"s" + i + "\",\"bone\":\"b" + i + "\",\"attachment\":\"r" + i + "\"}";
        skin += sep + "\"s" + i + "\":{\"r" + i + "\":{\"width\":8,\"height\":8}}";
        rotations += sep + "\"b" + i + "\":{\"rotate\":[{\"time\":0,\"angle\":0},{\"time\":1,\"angle\":" +
                     std::to_string(k % 90) + "}]}";
        attachments += sep + "\"s" + i + "\":{\"attachment\":[{\"time\":0,\"name\":\"r" + i + "\"}]}";
    }
    s.json = "{\"bones\":[" + bones + "],\"slots\":[" + slots + "],\"skins\":{\"default\":{" + skin +
             "}},\"animations\":{\"all\":{\"bones\":{" + rotations + "},\"slots\":{" + attachments + "}}}}";
    return s;
}
