// Colour conversions (see Colour.h). Rounding follows the engine's conventions exactly:
// mixes round half to even, HSV bytes round half up and clamp.
#include "Graphics/Colour.h"

#include <cmath>

// Turns packed colours, red in the low byte, into ARGB words or HSV byte records, packs RGB and
// HSV records back into colours, and mixes two colours channel by channel. Both mixes share one
// loop and differ only in the precision of the first weight. The HSV conversions compute in
// doubles from 0 to 1 and return to bytes through one rounding helper.
uint8_t Colour_UnitToByte(double x)
{
    if (x > 1.0) return 255;
    if (!(x >= 0.0)) return 0; // below 0, and NaN (a NaN-to-integer cast is undefined)
    // The fraction is cut off: 0.5 gives 127 here, where UnitToByteRounded gives 128.
    return static_cast<uint8_t>(x * 255.0);
}

uint32_t Colour_ToARGBByte(uint32_t colour, uint8_t alpha)
{
    // Green keeps its place while red and blue change ends: colour 0x0000FF with alpha 0x80
    // becomes 0x80FF0000.
    return (uint32_t(alpha) << 24) | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

uint32_t Colour_WithAlpha(uint32_t colour, uint8_t alpha)
{
    return (uint32_t(alpha) << 24) | (colour & 0xFFFFFF);
}

static uint32_t MixChannels(uint32_t a, uint32_t b, double keep, double t)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const double ca = double((a >> shift) & 0xFF);
        const double cb = double((b >> shift) & 0xFF);
        // nearbyint uses the default rounding mode: to nearest, halves to even.
        double v = std::nearbyint(ca * keep + cb * t);
        if (!(v >= 0)) v = 0; // below 0, and NaN (merge_colour with a NaN weight)
        // Weights outside 0..1 can overshoot a byte, and the excess would spill into the next
        // channel.
        if (v > 255) v = 255;
        out |= uint32_t(v) << shift;
    }
    return out;
}

uint32_t Colour_Merge(uint32_t a, uint32_t b, double t)
{
    // The lost precision can decide a tie: 15 mixed with 0 at t = 0.1 gives 13 here, but 14 in
    // Colour_Lerp.
    const float keep = static_cast<float>(1.0 - t);
    return MixChannels(a, b, double(keep), t);
}

uint32_t Colour_Lerp(uint32_t a, uint32_t b, double t)
{
    return MixChannels(a, b, 1.0 - t, t);
}

void ColourRGB_Set(ColourRGB* record, int red, int green, int blue)
{
    // The casts keep the low eight bits and do not clamp, so 256 is stored as 0 and -1 as 255.
    record->red = uint8_t(red);
    record->green = uint8_t(green);
    record->blue = uint8_t(blue);
}

void ColourHSV_Set(ColourHSV* record, int hue, int saturation, int value)
{
    record->hue = uint8_t(hue);
    record->saturation = uint8_t(saturation);
    record->value = uint8_t(value);
}

uint32_t ColourRGB_ToColour(const ColourRGB* record)
{
    return uint32_t(record->red) | (uint32_t(record->green) << 8) | (uint32_t(record->blue) << 16);
}

// value * 255 + 0.5 truncated, clamped to a byte.
static uint8_t UnitToByteRounded(double value)
{
    const double v = value * 255.0 + 0.5;
    if (!(v >= 0.0)) return 0;
    if (v >= 255.0) return 255;
    return static_cast<uint8_t>(v);
}

void Colour_ToHSV(ColourHSV* out, uint32_t colour)
{
    const double r = double(colour & 0xFF) / 255.0;
    const double g = double((colour >> 8) & 0xFF) / 255.0;
    const double b = double((colour >> 16) & 0xFF) / 255.0;
    const double mx = std::fmax(r, std::fmax(g, b));
    const double mn = std::fmin(r, std::fmin(g, b));
    const double v = mx;
    const double s = (mx == 0.0) ? 0.0 : (mx - mn) / mx;
    double h = 0.0;
    // Greys and black have no hue and keep 0; past this test d is above zero and can divide.
    if (s != 0.0)
    {
        const double d = mx - mn;
        if (r == mx)
            h = 60.0 * (g - b) / d;
        else if (g == mx)
            h = 120.0 + 60.0 * (b - r) / d;
        else
            h = 240.0 + 60.0 * (r - g) / d;
        // Red as the largest channel with blue above green gives a negative angle: full magenta
        // yields -60, which wraps to 300.
        if (h < 0.0) h += 360.0;
    }
    out->hue = UnitToByteRounded(h / 360.0);
    out->saturation = UnitToByteRounded(s);
    out->value = UnitToByteRounded(v);
}

uint32_t ColourHSV_ToColour(const ColourHSV* record)
{
    const double s = record->saturation / 255.0;
    const double v = record->value / 255.0;
    double r, g, b;
    if (s == 0.0)
    {
        r = g = b = v;
    }
    else
    {
        double h = record->hue * 360.0 / 255.0;
        // Hue byte 255 is exactly 360 degrees; without the wrap, i would be 6 and the default case
        // would give magenta instead of red.
        if (h >= 360.0) h = 0.0;
        h /= 60.0;
        const int i = static_cast<int>(h);
        const double f = h - i;
        // Within a sixth of the circle, v is the highest channel, p the lowest, q falls and t
        // rises with f. Hue 85 is 120 degrees, so i = 2, f = 0 and t equals p: green.
        const double p = (1.0 - s) * v;
        const double q = (1.0 - f * s) * v;
        const double t = (1.0 - (1.0 - f) * s) * v;
        switch (i)
        {
        case 0:
            r = v, g = t, b = p;
            break;
        case 1:
            r = q, g = v, b = p;
            break;
        case 2:
            r = p, g = v, b = t;
            break;
        case 3:
            r = p, g = q, b = v;
            break;
        case 4:
            r = t, g = p, b = v;
            break;
        default:
            r = v, g = p, b = q;
            break;
        }
    }
    return uint32_t(UnitToByteRounded(r)) | (uint32_t(UnitToByteRounded(g)) << 8) |
           (uint32_t(UnitToByteRounded(b)) << 16);
}
