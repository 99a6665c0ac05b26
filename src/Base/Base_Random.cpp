// Base_Random: WELL512 with the LCG seeding that reproduces the runner's historic sequences.
#include "Base/Base_Random.h"

namespace
{
struct RandomState
{
    uint32_t words[16];
    uint32_t index;
    uint32_t seed;
};

RandomState g_random;

// Seeds with 0 before anything else runs, so a game that never reseeds draws the sequence of 0.
struct RandomStaticSeed
{
    RandomStaticSeed() { Random_SetSeed(0); }
} g_randomStaticSeed;
} // namespace

uint32_t Random_SetSeed(uint32_t seed)
{
    g_random.seed = seed;
    uint32_t x = seed;
    for (uint32_t& word : g_random.words)
    {
        // The shifted 15-bit value feeds the next step, so every word starts below 32768.
        x = ((x * 214013u + 2531011u) >> 16) & 0x7FFFu;
        word = x;
    }
    g_random.index = 0;
    return seed;
}

uint32_t Random_GetSeed()
{
    return g_random.seed;
}

uint32_t Random_Next()
{
    uint32_t* s = g_random.words;
    uint32_t i = g_random.index;
    uint32_t a = s[i];
    uint32_t c = s[(i + 13) & 15];
    uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s[(i + 9) & 15];
    c ^= c >> 11;
    a = s[i] = b ^ c;
    uint32_t d = a ^ ((a & 0xFED22169u) << 5);
    i = (i + 15) & 15;
    a = s[i];
    s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    g_random.index = i;
    return s[i];
}

double Random_Real(double x)
{
    return x * static_cast<double>(Random_Next()) / 4294967296.0;
}

uint32_t Random_Int(int32_t n)
{
    uint32_t r = Random_Next();
    uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return m == 0 ? 0 : r % m;
}
