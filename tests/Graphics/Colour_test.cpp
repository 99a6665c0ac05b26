// Colour conversions: channel order, rounding of mixes and HSV round trips.
#include "Graphics/Colour.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Colour, ByteConversionsAndChannelOrder)
{
    EXPECT_EQ(Colour_UnitToByte(0.999), 254);
    EXPECT_EQ(Colour_UnitToByte(1.5), 255);
    EXPECT_EQ(Colour_UnitToByte(-0.1), 0);
    EXPECT_EQ(Colour_UnitToByte(std::nan("")), 0) << "a NaN alpha draws as nothing, not as undefined behaviour";
    EXPECT_EQ(Colour_ToARGBByte(0x0000FF, 128), 0x80FF0000u);
    EXPECT_EQ(Colour_ToARGBByte(0xFF123456, 1), 0x01563412u);
    EXPECT_EQ(Colour_WithAlpha(0xAA123456, 0x7F), 0x7F123456u);
    ColourRGB rgb;
    ColourRGB_Set(&rgb, 0x11, 0x22, 0x33);
    EXPECT_EQ(ColourRGB_ToColour(&rgb), 0x332211u);
}

TEST(Colour, MixesRoundHalvesToEven)
{
    EXPECT_EQ(Colour_Merge(0x000000, 0x0000FF, 0.5), 0x000080u);      // 127.5 -> 128
    EXPECT_EQ(Colour_Merge(0x000001, 0x000002, 0.5), 0x000002u);      // 1.5 -> 2
    EXPECT_EQ(Colour_Merge(0x000003, 0x000002, 0.5), 0x000002u);      // 2.5 -> 2
    EXPECT_EQ(Colour_Merge(0xFFFFFFFF, 0xFFFFFFFF, 0.25), 0xFFFFFFu); // top byte dropped
    EXPECT_EQ(Colour_Lerp(0x102030, 0x302010, 0.5), 0x202020u);
    // 1 - t in single precision differs from double for t = 0.1: 0.9f * 255 = 229.49999...
    // while 0.9 * 255 = 229.50000000000001 -> 230.
    EXPECT_EQ(Colour_Merge(0x0000FF, 0x000000, 0.1) & 0xFF, 229u);
    EXPECT_EQ(Colour_Lerp(0x0000FF, 0x000000, 0.1) & 0xFF, 230u);
    // A NaN weight gives black rather than an undefined conversion.
    EXPECT_EQ(Colour_Merge(0x102030, 0x302010, std::nan("")), 0u);
    EXPECT_EQ(Colour_Lerp(0x102030, 0x302010, std::nan("")), 0u);
}

TEST(Colour, HsvConversions)
{
    struct Case
    {
        uint32_t colour;
        uint8_t h, s, v;
    } cases[] = {
        {0x0000FF, 0, 255, 255},   // red
        {0x00FF00, 85, 255, 255},  // green: 120 degrees
        {0xFF0000, 170, 255, 255}, // blue: 240 degrees
        {0x808080, 0, 0, 128},     // grey: no hue or saturation
        {0x000000, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        ColourHSV hsv;
        Colour_ToHSV(&hsv, c.colour);
        EXPECT_EQ(hsv.hue, c.h) << std::hex << c.colour;
        EXPECT_EQ(hsv.saturation, c.s) << std::hex << c.colour;
        EXPECT_EQ(hsv.value, c.v) << std::hex << c.colour;
        EXPECT_EQ(ColourHSV_ToColour(&hsv), c.colour) << std::hex << c.colour;
    }
    ColourHSV hsv;
    ColourHSV_Set(&hsv, 255, 255, 255); // hue 255 is 360 degrees: red again
    EXPECT_EQ(ColourHSV_ToColour(&hsv), 0x0000FFu);
    ColourHSV_Set(&hsv, 0x12A, 0x100, 0x1FF); // only the low bytes are kept
    EXPECT_EQ(hsv.hue, 0x2A);
    EXPECT_EQ(hsv.saturation, 0);
    EXPECT_EQ(hsv.value, 0xFF);
}
