// The byte-order reversal of user vertex formats: the plain walk cut to the block, and the ring
// walk that continues at the block's start.
#include "Graphics/Graphics_VertexFormat.h"

#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>
#include <vector>

TEST(VertexFormat, ReversesEveryFourByteComponentPlainAndRound)
{
    CVertexFormat f; // a float2 and a colour: 12 bytes
    f.AddElement(VF_TYPE_FLOAT2, VF_USAGE_POSITION, 1);
    f.AddElement(VF_TYPE_COLOUR, VF_USAGE_COLOUR, 2);
    auto block = []
    {
        std::vector<uint8_t> b(30);
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = uint8_t(i);
        return b;
    };
    // Plain, cut to the block: from offset 2 only two whole vertices fit in 30 bytes.
    std::vector<uint8_t> plain = block();
    f.ReverseComponentBytes(plain.data(), 5, 2, 30, false);
    const std::vector<uint8_t> first = {0, 1, 5, 4, 3, 2, 9, 8, 7, 6};
    EXPECT_EQ(std::vector<uint8_t>(plain.begin(), plain.begin() + 10), first);
    EXPECT_EQ(plain[26], 26); // past the second vertex: untouched
    // Ring: two vertices from offset 24 of a 30-byte block wrap round to its start.
    std::vector<uint8_t> ring = block();
    f.ReverseComponentBytes(ring.data(), 2, 24, 30, true);
    EXPECT_EQ(ring[24], 27);
    EXPECT_EQ(ring[28], 1); // the second component runs 28, 29, 0, 1
    EXPECT_EQ(ring[1], 28);
    EXPECT_EQ(ring[6], 9); // the second vertex starts at 6 (36 mod 30)
    // Nothing without data, or with a wrap and no length.
    std::vector<uint8_t> same = block();
    f.ReverseComponentBytes(same.data(), 2, 0, -1, true);
    f.ReverseComponentBytes(nullptr, 2, 0, 30, false);
    EXPECT_EQ(same, block());
    MemoryManager_Free(f.elements);
}
