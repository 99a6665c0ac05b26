// Hashes and base64 against outside references: the expected values were produced once with
// coreutils md5sum, sha1sum and base64 and with Python's zlib (crc32(x) ^ 0xFFFFFFFF, since
// the runner's CRC keeps the register without the final inversion).
#include "Base/Base_Hash.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
std::string Md5Hex(const void* data, size_t n)
{
    MD5Context c;
    MD5_Init(&c);
    MD5_Update(&c, data, n);
    MD5_Final(&c);
    char hex[33];
    MD5_HexDigest(&c, hex);
    return hex;
}

std::string Sha1Hex(const void* data, size_t n)
{
    SHA1Context c;
    SHA1_Reset(&c);
    SHA1_Input(&c, data, n);
    EXPECT_TRUE(SHA1_Result(&c));
    char hex[41];
    SHA1_HexDigest(&c, hex);
    return hex;
}

std::string Base64(const std::string& s)
{
    std::vector<char> out(Base64_EncodedSize(s.size()), '#');
    size_t n = Base64_Encode(s.data(), s.size(), out.data());
    EXPECT_EQ(out[n], '\0');
    return std::string(out.data(), n);
}

// 3 MiB + 7 bytes from a fixed LCG: not a multiple of the 64-byte block nor of 3, so every
// tail path runs. The same bytes were written to a file for the reference tools.
std::vector<uint8_t> BigInput()
{
    std::vector<uint8_t> data(3 * 1024 * 1024 + 7);
    uint32_t x = 12345;
    for (uint8_t& b : data)
    {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return data;
}

struct TextReference
{
    const char* text;
    uint32_t crc;
    const char* md5;
    const char* sha1;
    const char* base64;
};

const TextReference kTexts[] = {
    {"", 0xffffffff, "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709", ""},
    {"a", 0x174841bc, "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8", "YQ=="},
    {"abc", 0xcadbbe3d, "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d", "YWJj"},
    {"The quick brown fox jumps over the lazy dog", 0xbeb05cc6, "9e107d9d372bb6826bd81d3542a419d6",
     "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12", "VGhlIHF1aWNrIGJyb3duIGZveCBqdW1wcyBvdmVyIHRoZSBsYXp5IGRvZw=="},
};
} // namespace

TEST(BaseHash, TextsMatchReferenceTools)
{
    for (const TextReference& r : kTexts)
    {
        size_t n = std::strlen(r.text);
        EXPECT_EQ(CRC32_String(r.text), r.crc) << r.text;
        EXPECT_EQ(CRC32_Bytes(r.text, n), r.crc) << r.text;
        EXPECT_EQ(Md5Hex(r.text, n), r.md5) << r.text;
        EXPECT_EQ(Sha1Hex(r.text, n), r.sha1) << r.text;
        EXPECT_EQ(Base64(r.text), r.base64) << r.text;
    }
    EXPECT_EQ(CRC32_String(nullptr), 0xFFFFFFFFu);
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(CRC32_Bytes(all.data(), all.size()), 0xd6fa738cu);
}

TEST(BaseHash, PaddingBoundaries)
{
    // Lengths around the 56-byte padding limit and the 64-byte block (Python hashlib).
    struct Case
    {
        size_t n;
        const char* md5;
        const char* sha1;
    };
    const Case cases[] = {
        {55, "8d24280288a696559fd8d5aa1b6d8c6e", "aecd1643c9903b9bae8cb94f53c50f8a4e18605b"},
        {56, "ef2c72b7254c92459e498eddd4ace573", "f5d65c621c02cc8e785159feff8088e3072da1bc"},
        {63, "c4c8c6d513f4e1604eb18508a1769364", "4952f0fe097e4d6410ae9eab4855aa836caf3bff"},
        {64, "a2fcb39a253b9b785b1f97518fa37683", "1e17ae1fc093e5daca033553c97a5192ca164486"},
        {65, "e49fe82d0bb12967a196c85de313e446", "ac44f5dbe3e9b5d2733fc9537fcad715c3c20bc3"},
        {119, "1640deea49ebb258ec6ede18d4b2d2d7", "b4a4e69060d0b1e7e8ebbf7041a4211c63438b57"},
        {120, "05f879f7b542a7ebf0605adff67d4423", "b651390c2996406336a3f6647e4b590c18cdd6f8"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> d(c.n);
        for (size_t i = 0; i < c.n; ++i) d[i] = static_cast<uint8_t>(i * 7);
        EXPECT_EQ(Md5Hex(d.data(), d.size()), c.md5) << c.n;
        EXPECT_EQ(Sha1Hex(d.data(), d.size()), c.sha1) << c.n;
    }
}

TEST(BaseHash, MultiMegabyteInput)
{
    const std::vector<uint8_t> big = BigInput();
    EXPECT_EQ(CRC32_Bytes(big.data(), big.size()), 0x08d6d6ceu);
    EXPECT_EQ(Md5Hex(big.data(), big.size()), "d70916be5aa0cc8f6604a8146273e0f8");
    EXPECT_EQ(Sha1Hex(big.data(), big.size()), "252d372d48b087ccaabcffdbdbf4ce944675ed6d");

    // Fed in uneven pieces, the digests do not change.
    MD5Context m;
    SHA1Context s;
    MD5_Init(&m);
    SHA1_Reset(&s);
    for (size_t at = 0, step = 1; at < big.size(); at += step, step = step * 3 % 4099 + 1)
    {
        size_t n = std::min(step, big.size() - at);
        MD5_Update(&m, big.data() + at, n);
        SHA1_Input(&s, big.data() + at, n);
    }
    MD5_Final(&m);
    ASSERT_TRUE(SHA1_Result(&s));
    char md5[33], sha1[41];
    MD5_HexDigest(&m, md5);
    SHA1_HexDigest(&s, sha1);
    EXPECT_STREQ(md5, "d70916be5aa0cc8f6604a8146273e0f8");
    EXPECT_STREQ(sha1, "252d372d48b087ccaabcffdbdbf4ce944675ed6d");

    // base64 -w0 of the same bytes: 4194316 characters whose SHA-1 is pinned; decoding returns
    // the input.
    std::vector<char> text(Base64_EncodedSize(big.size()));
    size_t len = Base64_Encode(big.data(), big.size(), text.data());
    EXPECT_EQ(len, 4194316u);
    EXPECT_EQ(Sha1Hex(text.data(), len), "bbf96740c1003714e7328e31d86471016a0547ff");
    std::vector<uint8_t> back(big.size() + 1);
    EXPECT_EQ(Base64_Decode(text.data(), back.size(), back.data(), false), big.size());
    back.pop_back();
    EXPECT_TRUE(back == big);
}

TEST(BaseHash, Sha1ContextMisuseCorrupts)
{
    SHA1Context c;
    SHA1_Reset(&c);
    SHA1_Input(&c, "abc", 3);
    ASSERT_TRUE(SHA1_Result(&c));
    EXPECT_TRUE(SHA1_Result(&c)); // finishing twice changes nothing
    char hex[41];
    SHA1_HexDigest(&c, hex);
    EXPECT_STREQ(hex, "a9993e364706816aba3e25717850c26c9cd0d89d");
    SHA1_Input(&c, "d", 0); // nothing to add: still fine
    EXPECT_TRUE(SHA1_Result(&c));
    SHA1_Input(&c, "d", 1);
    EXPECT_FALSE(SHA1_Result(&c));
}

TEST(BaseHash, Base64EncodeTerminatesEvenWhenEmpty)
{
    char out[8];
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(Base64_Encode("", 0, out), 0u);
    EXPECT_EQ(out[0], '\0');
    const uint8_t ab[] = {0x61, 0x62};
    EXPECT_EQ(Base64_Encode(ab, 2, out), 4u);
    EXPECT_STREQ(out, "YWI=");
}

TEST(BaseHash, Base64DecodeStopsAndBounds)
{
    struct Case
    {
        const char* text;
        size_t size;
        bool terminate;
        std::vector<uint8_t> expected; // bytes written, a NUL included when one is written
        size_t count;                  // the answer: decoded bytes written
    };
    const Case cases[] = {
        {"YWJj", 3, false, {0x61, 0x62}, 2},           // at most size - 1 bytes, no NUL
        {"YWJj", 4, true, {0x61, 0x62, 0x63, 0}, 3},   // room for the terminator
        {"YW Jj", 8, false, {0x61}, 1},                // a blank ends the text
        {"YWI=YWJj", 8, false, {0x61, 0x62}, 2},       // so does the first "="
        {"YWJjZA", 8, false, {0x61, 0x62, 0x63, 0x64}, 4}, // unpadded final group of two
        {"YWJjZGU", 8, false, {0x61, 0x62, 0x63, 0x64, 0x65}, 5},
        {"YWJjZ", 8, false, {0x61, 0x62, 0x63}, 3},    // a lone final character gives nothing
        {"", 4, true, {0}, 0},
        {"YWJj", 1, true, {0}, 0},                     // only the terminator fits
        {"YWJj", 0, true, {}, 0},                      // nothing fits at all
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> out(c.size + 2, 0xEE);
        EXPECT_EQ(Base64_Decode(c.text, c.size, out.data(), c.terminate), c.count) << c.text << " " << c.size;
        for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(out[i], c.expected[i]) << c.text << " @" << i;
        for (size_t i = c.expected.size(); i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << c.text << " @" << i;
    }
}
