/*
 * Checks a growable byte stream: typed values and hex text, reads that run past the data, copies
 * that own or borrow their bytes, zlib blocks and descrambling. Writing and reading share one
 * position, so the tests rewind with SetPosition before they read back what they wrote. The zlib
 * tests take their input from fixture files and frame it with PutBlock, whose trailer shows where
 * the stream stands after a block.
 */
#include "Platform/MemoryManager.h"
#include "Support/Support_Stream.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace
{
// Binary mode keeps compressed bytes from being altered as line ends on platforms that translate
// them. A file that cannot be opened yields an empty string, not an error.
std::string Fixture(const std::string& name)
{
    std::ifstream f(std::string(VANTOR_TEST_DATA_DIR) + "/zlib/" + name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// ToHex hands over an allocated text that is freed here. A stream with no data leaves the pointer
// null, shown as "<null>".
std::string Hex(ByteStream& s)
{
    char* text = nullptr;
    s.ToHex(&text);
    std::string r = text ? text : "<null>";
    MemoryManager_Free(text);
    return r;
}

// A stream holding the 4-byte length, the zlib block and a trailer that must stay unread.
void PutBlock(ByteStream& s, const std::string& z, const char* trailer)
{
    // The length counts the compressed bytes only, so a reader that trusts it stops right before
    // the trailer.
    s.WriteInt32(static_cast<int32_t>(z.size()));
    s.WriteBytes(z.data(), static_cast<int32_t>(z.size()));
    s.WriteString(trailer);
    s.SetPosition(0);
}
} // namespace

TEST(ByteStream, GrowthHexAndTypedValues)
{
    ByteStream s(0);
    EXPECT_EQ(Hex(s), "<null>");
    s.WriteInt32(101);
    EXPECT_EQ(Hex(s), "65000000");
    EXPECT_EQ(s.GetSize(), 4);
    s.WriteInt32(-2);
    // GetSize is the size of the block, not the count of bytes written. The block doubles from 4
    // to 8 to 16, so after three integers the size is 16 and the position 12.
    EXPECT_EQ(s.GetSize(), 8);
    s.WriteInt32(7);
    EXPECT_EQ(s.GetSize(), 16);
    EXPECT_EQ(s.GetPosition(), 12);
    for (int i = 12; i < 16; ++i) EXPECT_EQ(s.GetData()[i], 0);
    // The hex text ends at the position, 12 bytes, and leaves out the zeroed spare room. Integers
    // are stored low byte first, so -2 reads FEFFFFFF.
    EXPECT_EQ(Hex(s), "65000000FEFFFFFF07000000");

    ByteStream r(0);
    r.FromHex("65000000");
    EXPECT_EQ(r.ReadInt32(), 101);
    // A read at the end gives 0 and does not move the position.
    EXPECT_EQ(r.ReadInt32(), 0);
    EXPECT_EQ(r.GetPosition(), 4);
    r.FromHex("abC"); // the odd digit pairs with the terminator and is dropped
    EXPECT_EQ(r.GetSize(), 1);
    EXPECT_EQ(r.GetData()[0], 0xAB);

    ByteStream d(0);
    d.WriteDouble(-1.25);
    d.WriteString("héllo");
    d.WriteString(nullptr);
    d.SetPosition(0);
    EXPECT_EQ(d.ReadDouble(), -1.25);
    char* text = nullptr;
    d.ReadString(&text);
    EXPECT_STREQ(text, "héllo");
    MemoryManager_Free(text);
    // The variable still holds the freed pointer, so the read has to overwrite it with null for a
    // string that was written as null.
    d.ReadString(&text);
    EXPECT_EQ(text, nullptr);
    // 8 for the double, 4 for a length, 6 for the text (é takes two bytes in UTF-8) and 4 for the
    // null string, which is a length alone. No terminator is stored.
    EXPECT_EQ(d.GetPosition(), 8 + 4 + 6 + 4);
}

TEST(ByteStream, ShortAndDamagedReadsStayInsideTheBlock)
{
    ByteStream s(0);
    s.FromHex("05000000616263"); // length 5, only "abc" follows
    char* text = nullptr;
    s.ReadString(&text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abc");
    // The block is sized from the stated length, 5 and a terminator, although only three
    // characters were there to copy.
    EXPECT_EQ(MemoryManager_GetSize(text), 6u);
    MemoryManager_Free(text);

    s.FromHex("FFFFFF7F41"); // a length near 2^31 must not allocate it
    s.ReadString(&text);
    EXPECT_STREQ(text, "A");
    MemoryManager_Free(text);
    s.FromHex("00000080"); // negative length
    s.ReadString(&text);
    EXPECT_EQ(text, nullptr);

    s.FromHex("0102");
    EXPECT_EQ(s.ReadInt32(), 0x0201); // fewer than 4 bytes: the low bytes only
    EXPECT_EQ(s.GetPosition(), 2);
    s.SetPosition(-5);
    EXPECT_EQ(s.ReadInt32(), 0);
    s.WriteInt32(1); // a negative position never writes before the block
    // Still 2: the write was dropped, not moved to the start, where four bytes would not have fit.
    EXPECT_EQ(s.GetSize(), 2);

    ByteStream q(16);
    // Origin 2 counts from the end (16 - 4) and origin 1 from the current position (12 + 3). An
    // unknown origin such as 7 leaves the position as it is.
    EXPECT_EQ(q.Seek(-4, 2), 12);
    EXPECT_EQ(q.Seek(0, 7), 12);
    EXPECT_EQ(q.Seek(3, 1), 15);
}

TEST(ByteStream, CopyFromWholeAndByReference)
{
    ByteStream src(0);
    for (int i = 0; i < 4; ++i) src.WriteInt32(i);
    src.SetPosition(8);
    ByteStream whole(0);
    // A count of 0 copies the whole source from its start, whatever its position: the read at
    // offset 4 below gives 1, although src stood at 8.
    EXPECT_EQ(whole.CopyFrom(&src, 0, false), src.GetSize());
    EXPECT_EQ(src.GetPosition(), src.GetSize());
    whole.SetPosition(4);
    EXPECT_EQ(whole.ReadInt32(), 1);

    src.SetPosition(4);
    {
        // The window ends with this scope, before src is read again, so the last check also covers
        // that its end leaves the borrowed data in place.
        ByteStream window(0);
        EXPECT_EQ(window.CopyFrom(&src, 100, true), 12); // cut to what the source holds
        window.SetPosition(0);
        EXPECT_EQ(window.ReadInt32(), 1);
        window.SetPosition(0);
        window.WriteBytes("xxxxxxxxxxxxxxxxxxxx", 20); // a window never grows over the source
        EXPECT_EQ(window.GetSize(), 12);
    }
    EXPECT_EQ(src.GetPosition(), 16);
    src.SetPosition(4);
    EXPECT_EQ(src.ReadInt32(), 1); // the window left the source's data alone
}

TEST(ByteStream, InflatesStreamsMadeByPythonZlib)
{
    for (const char* name : {"text", "noise", "empty"})
    {
        std::string raw = Fixture(std::string(name) + ".raw");
        ByteStream s(0);
        PutBlock(s, Fixture(std::string(name) + ".z"), "after");
        ByteStream* out = s.ZDecompressStream();
        ASSERT_NE(out, nullptr) << name;
        // The block may be larger than the inflated data, so only the first raw.size() bytes are
        // compared.
        ASSERT_GE(out->GetSize(), static_cast<int32_t>(raw.size())) << name;
        EXPECT_EQ(raw.empty() ? 0 : std::memcmp(out->GetData(), raw.data(), raw.size()), 0) << name;
        EXPECT_EQ(out->GetPosition(), 0);
        delete out;
        char* trailer = nullptr;
        s.ReadString(&trailer);
        EXPECT_STREQ(trailer, "after") << name;
        MemoryManager_Free(trailer);
    }
    ByteStream s(0);
    PutBlock(s, Fixture("zeros.z"), "");
    ByteStream* out = s.ZDecompressStream();
    ASSERT_NE(out, nullptr);
    ASSERT_GE(out->GetSize(), 200000);
    // This runs over the whole block, so any spare room past the inflated data must be zero as
    // well.
    for (int i = 0; i < out->GetSize(); ++i) ASSERT_EQ(out->GetData()[i], 0) << i;
    delete out;
}

TEST(ByteStream, BrokenZlibInputFailsCleanly)
{
    std::string text = Fixture("text.z");
    // The damaged row keeps the two header bytes and overwrites the four after them, so the fault
    // lies past the header. All rows expect the same status, whatever the cause.
    struct Case
    {
        const char* what;
        std::string z;
        int32_t status;
    } cases[] = {
        {"cut short", text.substr(0, text.size() / 2), -3},
        {"damaged", std::string(text).replace(2, 4, "\xff\xff\xff\xff"), -3},
        {"needs a dictionary", Fixture("dict.z"), -3},
        {"not zlib", "plain text, no header", -3},
    };
    for (const Case& c : cases)
    {
        ByteStream in(0), out(0);
        in.WriteBytes(c.z.data(), static_cast<int32_t>(c.z.size()));
        in.SetPosition(0);
        EXPECT_EQ(ByteStream_Inflate(&in, &out), c.status) << c.what;
        ByteStream framed(0);
        PutBlock(framed, c.z, "t");
        EXPECT_EQ(framed.ZDecompressStream(), nullptr) << c.what;
        // A failed block is still passed over in full, its 4-byte length included, so the stream
        // stands at the trailer.
        EXPECT_EQ(framed.GetPosition(), 4 + static_cast<int32_t>(c.z.size())) << c.what;
    }
    ByteStream lying(0);
    lying.WriteInt32(-7); // a negative block length reads nothing and fails
    lying.SetPosition(0);
    EXPECT_EQ(lying.ZDecompressStream(), nullptr);
}

TEST(ByteStream, DescrambleIsAPermutation)
{
    ByteStream s(0);
    for (int i = 0; i < 256; ++i)
    {
        uint8_t b = static_cast<uint8_t>(i);
        s.WriteBytes(&b, 1);
    }
    s.Descramble(12345, 0, 0);
    bool seen[256] = {};
    // With 256 bytes and 256 possible values, one duplicate would leave another value unseen. The
    // resulting order is not checked.
    for (int i = 0; i < 256; ++i) seen[s.GetData()[i]] = true;
    for (bool b : seen) EXPECT_TRUE(b);
}
