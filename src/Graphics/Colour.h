// Colour conversions between script colours (0x00BBGGRR) and vertex colours (ARGB), colour
// mixing and the hue/saturation/value records of the colour built-ins and particles.
// Pure functions; no state, any thread.
#pragma once
#include <cstdint>

// 3 bytes in the order blue, green, red.
struct ColourRGB
{
    uint8_t blue, green, red;
};
// 3 bytes: hue (0..255 for 0..360 degrees), saturation, value.
struct ColourHSV
{
    uint8_t hue, saturation, value;
};

// 255 above 1, 0 below 0 and for NaN, else x * 255 truncated.
uint8_t Colour_UnitToByte(double x);
// Script colour to ARGB with the given alpha byte (red and blue exchanged).
uint32_t Colour_ToARGBByte(uint32_t colour, uint8_t alpha);
// alpha << 24 with the colour's low 24 bits unchanged (no channel swap).
uint32_t Colour_WithAlpha(uint32_t colour, uint8_t alpha);
// Per channel a * (1 - t) + b * t rounded half to even; 1 - t rounded to single precision first.
uint32_t Colour_Merge(uint32_t a, uint32_t b, double t);
// The same mix with 1 - t kept in double precision.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, double t);

void ColourRGB_Set(ColourRGB* record, int red, int green, int blue);
void ColourHSV_Set(ColourHSV* record, int hue, int saturation, int value);
uint32_t ColourRGB_ToColour(const ColourRGB* record);
void Colour_ToHSV(ColourHSV* out, uint32_t colour);
uint32_t ColourHSV_ToColour(const ColourHSV* record);
