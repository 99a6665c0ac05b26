/*
 * Checks the buffer classes by writing typed values, text and raw bytes and comparing the outcome
 * with byte images, cursor positions and status codes worked out by hand. The helpers wrap doubles
 * and C strings as Values, read them back at the cursor, and snapshot the block. Statements inside
 * a test share one cursor and one block, so most expectations depend on the calls before them, and
 * inserting or reordering a write shifts the later ones. The file test also goes through the save
 * and program folders of its fixture.
 */
#include "Buffer/IBuffer.h"
#include "Support/FileTestRoot.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
Value Real(double d) { return Value_MakeReal(d); }

// The result points at the caller's characters, so it must not be handed to Value_Release. The
// pointer is stored after i64 is cleared, so the clearing cannot wipe it should the two share
// storage.
Value Text(const char* s)
{
    Value v;
    v.i64 = 0;
    v.str = const_cast<char*>(s); // borrowed: the buffer never releases what it is given
    v.spare = 0;
    v.kind = VALUE_STRING;
    return v;
}

// Copies the whole block up to GetSize, not just the part written, so expected images must list
// padding and untouched bytes too.
std::vector<uint8_t> Bytes(const IBuffer& b)
{
    return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetSize());
}

// Drops the status of the read, so a failed one shows only in the number: past the end of a
// standard buffer that is BUFFER_END_MARKER. The cursor moves as for any read.
double ReadReal(IBuffer& b, int32_t type)
{
    Value v;
    b.ReadValue(type, v);
    EXPECT_EQ(v.Kind(), VALUE_REAL);
    return v.real;
}

// The text is copied before the Value is released, since the read hands over a string of its own.
std::string ReadValueText(IBuffer& b, int32_t type)
{
    Value v;
    b.ReadValue(type, v);
    std::string s = v.Kind() == VALUE_STRING ? v.str : "<not a string>";
    Value_Release(v);
    return s;
}
} // namespace

TEST(Buffer, DataTypesRoundTripWithTheirConversions)
{
    // Whole-number types truncate, then keep the low bits: 257.9 becomes 257 and, in 8 bits, 1;
    // 40000.7 becomes 40000 - 65536 = -25536; 6e9 becomes 6e9 - 2^32 = 1705032704. S32 does not
    // wrap: 3e9 and NaN both give the lowest int.
    struct Case
    {
        int32_t type;
        double written, read;
        int32_t bytes;
    } cases[] = {
        {BUFFER_U8, 257.9, 1, 1},          {BUFFER_U8, -1, 255, 1},
        {BUFFER_S8, 200, -56, 1},          {BUFFER_U16, -1, 65535, 2},
        {BUFFER_S16, 40000.7, -25536, 2},  {BUFFER_U32, -1, 4294967295.0, 4},
        {BUFFER_U32, 6e9, 1705032704, 4},  {BUFFER_S32, 3e9, -2147483648.0, 4},
        {BUFFER_S32, NAN, -2147483648.0, 4},
        {BUFFER_F32, 0.1, static_cast<double>(0.1f), 4},
        {BUFFER_F64, 0.1, 0.1, 8},         {BUFFER_BOOL, 0.5, 0, 1},
        {BUFFER_BOOL, 0.51, 1, 1},         {BUFFER_U64, 5.0, 5.0, 8},
    };
    for (const Case& c : cases)
    {
        Buffer_Standard b(16, BUFFER_FIXED, 1);
        ASSERT_EQ(b.WriteValue(c.type, Real(c.written)), BUFFER_OK) << c.type;
        EXPECT_EQ(b.GetPosition(), c.bytes) << c.type;
        b.Seek(0, 0);
        EXPECT_EQ(ReadReal(b, c.type), c.read) << c.type << " " << c.written;
        Value peek;
        b.Peek(0, c.type, peek);
        EXPECT_EQ(peek.real, c.type == BUFFER_U64 ? 0.0 : c.read) << "peek " << c.type; // peek has no u64
    }
    Buffer_Standard b(8, BUFFER_GROW, 1);
    EXPECT_EQ(b.WriteValue(BUFFER_F16, Real(1)), BUFFER_BAD_TYPE);
    EXPECT_EQ(b.WriteValue(14, Real(1)), BUFFER_BAD_TYPE);
    EXPECT_EQ(b.GetPosition(), 0);
    Value v;
    EXPECT_EQ(b.ReadValue(BUFFER_F16, v), BUFFER_BAD_TYPE);
    // A refused write leaves the cursor where it was, but a refused F16 read still steps over its
    // two bytes.
    EXPECT_EQ(b.GetPosition(), 2);
    // The success tests that engine code uses: false for bad types and past the end.
    Buffer_Standard t(4, BUFFER_FIXED, 1);
    EXPECT_TRUE(t.Write(BUFFER_S32, Real(-3)));
    // The S32 filled all four bytes, so even one more byte is refused.
    EXPECT_FALSE(t.Write(BUFFER_U8, Real(1)));
    t.Seek(0, 0);
    EXPECT_TRUE(t.Read(BUFFER_S32, v));
    EXPECT_EQ(v.real, -3);
    EXPECT_FALSE(t.Read(BUFFER_S32, v));
    EXPECT_FALSE(t.Read(BUFFER_F16, v));
    EXPECT_EQ(BufferDataType_Size(BUFFER_STRING), 0);
    EXPECT_EQ(BufferDataType_Size(BUFFER_U64), 8);
}

TEST(Buffer, AlignmentGrowthAndWrapping)
{
    Buffer_Standard grow(1, BUFFER_GROW, 4);
    grow.WriteValue(BUFFER_U8, Real(0xAA));
    // The cursor stands at 1 and is rounded up to 4 before the write, leaving three zero bytes.
    // The value then takes offsets 4 to 7, low byte first.
    grow.WriteValue(BUFFER_U32, Real(0x11223344));
    EXPECT_EQ(grow.GetSize(), 8);
    EXPECT_EQ(Bytes(grow), (std::vector<uint8_t>{0xAA, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(grow.GetData()) % 4, 0u);

    Buffer_Standard wrap(6, BUFFER_WRAP, 4);
    wrap.WriteValue(BUFFER_U32, Real(0x04030201));
    // Bytes 5 and 6 land at offsets 4 and 5, then 7 and 8 continue at 0 and 1 over the first
    // value.
    wrap.WriteValue(BUFFER_U32, Real(0x08070605));
    EXPECT_EQ(Bytes(wrap), (std::vector<uint8_t>{7, 8, 3, 4, 5, 6}));
    wrap.WriteValue(BUFFER_U8, Real(9));
    EXPECT_EQ(Bytes(wrap)[2], 9);
    // Alignment follows the endless stream, not the block: the 9 goes to stream offset 8, a
    // multiple of 4, which is block offset 8 - 6 = 2. The wrap offset is the phase of the block's
    // start, 6 mod 4 = 2.
    EXPECT_EQ(wrap.GetWrapOffset(), 2);
    EXPECT_EQ(wrap.GetPosition(), 3);

    Buffer_Standard bytes(6, BUFFER_WRAP, 4);
    bytes.WriteValue(BUFFER_U8, Real(1));
    bytes.WriteValue(BUFFER_U8, Real(2));
    EXPECT_EQ(Bytes(bytes), (std::vector<uint8_t>{1, 0, 0, 0, 2, 0}));
    // Moving back over the start keeps the alignment phase of an endless stream.
    bytes.Seek(1, -6);
    EXPECT_EQ(bytes.GetPosition(), 5);
    EXPECT_EQ(bytes.GetWrapOffset(), 2);

    Buffer_Standard fixed(3, BUFFER_FIXED, 1);
    EXPECT_EQ(fixed.WriteValue(BUFFER_U32, Real(1)), BUFFER_NO_ROOM);
    EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(ReadReal(fixed, BUFFER_U32), BUFFER_END_MARKER);
    EXPECT_EQ(fixed.GetPosition(), 0);

    Buffer_Standard align(4, BUFFER_FIXED, 3); // rounded up to 4
    EXPECT_EQ(align.GetAlignment(), 4);
    EXPECT_EQ(Buffer_Standard(4, BUFFER_FIXED, 5000).GetAlignment(), 1024);
}

TEST(Buffer, StringsAndTheNullMarker)
{
    Buffer_Standard b(16, BUFFER_GROW, 1);
    b.WriteValue(BUFFER_STRING, Text("abc"));
    EXPECT_EQ(b.GetPosition(), 4);
    // BUFFER_STRING stores a terminator and BUFFER_TEXT does not, hence 4 bytes and then 2.
    // Reading as either type stops at the terminator and steps past it.
    b.WriteValue(BUFFER_TEXT, Text("de"));
    EXPECT_EQ(b.GetPosition(), 6);
    b.Seek(0, 0);
    EXPECT_EQ(ReadValueText(b, BUFFER_TEXT), "abc");
    EXPECT_EQ(b.GetPosition(), 4);

    Buffer_Standard s(1, BUFFER_GROW, 1);
    EXPECT_TRUE(s.WriteString(nullptr));
    EXPECT_TRUE(s.WriteString("héllo"));
    // The null marker takes two bytes; the text takes six in UTF-8 plus its terminator. ReadString
    // turns the marker back into null, while a plain string read returns it as the one-character
    // text checked below.
    EXPECT_EQ(s.GetPosition(), 2 + 7);
    s.Seek(0, 0);
    EXPECT_EQ(s.ReadString(), nullptr);
    char* text = s.ReadString();
    EXPECT_STREQ(text, "héllo");
    MemoryManager_Free(text);
    s.Seek(0, 0);
    EXPECT_EQ(ReadValueText(s, BUFFER_STRING), "\x04");

    // A string read stops at the used size even without a terminator.
    Buffer_Standard f(8, BUFFER_FIXED, 1);
    f.Poke(0, BUFFER_TEXT, Text("zzzzzzzz"));
    EXPECT_EQ(ReadValueText(f, BUFFER_STRING), "zzzzzzzz");
    EXPECT_EQ(ReadReal(f, BUFFER_U8), BUFFER_END_MARKER);
    Buffer_Standard small(4, BUFFER_FIXED, 1);
    // Four characters and a terminator need five bytes. Nothing is written in part, and the cursor
    // stays.
    EXPECT_EQ(small.WriteValue(BUFFER_STRING, Text("abcd")), BUFFER_NO_ROOM);
    EXPECT_EQ(small.GetPosition(), 0);
}

TEST(Buffer, SeekPeekPokeAndFast)
{
    Buffer_Standard b(10, BUFFER_FIXED, 1);
    // Origin 2 counts back from the end, so 10 - 2 = 8. Targets before the start are clamped to 0.
    EXPECT_EQ(b.Seek(2, 2), 8);
    EXPECT_EQ(b.Seek(2, 20), 0);
    EXPECT_EQ(b.Seek(1, -5), 0);
    EXPECT_EQ(b.Seek(0, -5), 0);
    EXPECT_EQ(b.Seek(9, 3), 0);

    b.Poke(9, BUFFER_U8, Real(0x12));
    b.Poke(0, BUFFER_U8, Real(0x34));
    Value v;
    // The second byte would lie at offset 10, past the end, so the answer is 0. The wrapping
    // buffer below takes it from offset 0 instead, giving 0x12 low and 0x34 high.
    b.Peek(9, BUFFER_U16, v);
    EXPECT_EQ(v.real, 0);
    b.Peek(-1, BUFFER_U8, v);
    EXPECT_EQ(v.real, 0);
    Buffer_Standard w(10, BUFFER_WRAP, 1);
    w.Poke(9, BUFFER_U8, Real(0x12));
    w.Poke(0, BUFFER_U8, Real(0x34));
    w.Peek(9, BUFFER_U16, v);
    EXPECT_EQ(v.real, 0x3412);
    w.Peek(19, BUFFER_U8, v); // offsets fold into the block
    EXPECT_EQ(v.real, 0x12);

    Buffer_Standard used(8, BUFFER_GROW, 1);
    used.Resize(16);
    EXPECT_EQ(used.GetUsedSize(), 8);
    used.Poke(12, BUFFER_U16, Real(1));
    // Resizing alone does not raise the used size; the two-byte poke at 12 does, to 14.
    EXPECT_EQ(used.GetUsedSize(), 14);

    // The requested alignment of 8 has no effect: two single bytes fit side by side. Past the end
    // this class answers BUFFER_NO_ROOM and 0, not the end marker.
    Buffer_Fast fast(2, BUFFER_FAST, 8);
    EXPECT_EQ(fast.WriteValue(BUFFER_U16, Real(1)), BUFFER_FAST_BAD_TYPE);
    EXPECT_EQ(fast.WriteValue(BUFFER_U8, Real(258)), BUFFER_OK);
    EXPECT_EQ(fast.WriteValue(BUFFER_U8, Real(7)), BUFFER_OK);
    EXPECT_EQ(fast.WriteValue(BUFFER_U8, Real(8)), BUFFER_NO_ROOM);
    fast.Seek(0, 1);
    EXPECT_EQ(fast.ReadValue(BUFFER_U8, v), BUFFER_OK);
    EXPECT_EQ(v.real, 7);
    EXPECT_EQ(fast.ReadValue(BUFFER_U8, v), BUFFER_NO_ROOM);
    EXPECT_EQ(v.real, 0);
}

TEST(Buffer, RawTransfersRegionCopiesAndFill)
{
    Buffer_Standard g(0, BUFFER_GROW, 1);
    g.Seek(0, 3);
    EXPECT_EQ(g.WriteRaw("xy", 1, 2), 2);
    EXPECT_EQ(Bytes(g), (std::vector<uint8_t>{0, 0, 0, 'x', 'y'})); // grows exactly, gap zeroed

    Buffer_Standard w(4, BUFFER_WRAP, 1);
    w.Seek(0, 3);
    EXPECT_EQ(w.WriteRaw("abcdef", 1, 6), 6);
    EXPECT_EQ(Bytes(w), (std::vector<uint8_t>{'f', 'c', 'd', 'e'})); // "a" and "b" overwritten
    // Six bytes from offset 3 end at 9, and 9 mod 4 = 1. Reading five from there passes the start
    // and meets "c" twice.
    EXPECT_EQ(w.GetPosition(), 1);
    char out[6] = {};
    EXPECT_EQ(w.ReadRaw(out, 1, 5), 5);
    EXPECT_STREQ(out, "cdefc");

    Buffer_Standard f(4, BUFFER_FIXED, 1);
    f.Seek(0, 2);
    // Two bytes of room remain, and the answer counts bytes, not two-byte items.
    EXPECT_EQ(f.WriteRaw("abcdef", 2, 3), 2);
    EXPECT_EQ(f.WriteRaw("a", 1, 1), 0);

    // Region copies: cut at a fixed end, wrapping on both sides, and a grow buffer into itself.
    const uint8_t src[5] = {1, 2, 3, 4, 5};
    Buffer_Standard fixed(4, BUFFER_FIXED, 1);
    // A size of -1 takes the rest of the source, 2 to 5, of which two bytes fit. The answer
    // matches the destination offset after the copy, 2 + 2 = 4; in the ring below it is (3 + 4)
    // mod 4 = 3, though four bytes were copied.
    EXPECT_EQ(Buffer_CopyFromMemory(&fixed, src, 5, 1, -1, 2, false, false, false), 4);
    EXPECT_EQ(Bytes(fixed), (std::vector<uint8_t>{0, 0, 2, 3}));
    EXPECT_EQ(Buffer_CopyFromMemory(&fixed, src, 5, 0, 1, 4, false, false, false), -1);
    EXPECT_EQ(Buffer_CopyFromMemory(&fixed, src, 0, 0, 1, 0, false, false, false), -1);
    Buffer_Standard ring(4, BUFFER_WRAP, 1);
    EXPECT_EQ(Buffer_CopyFromMemory(&ring, src, 5, 3, 4, -1, false, true, true), 3);
    EXPECT_EQ(Bytes(ring), (std::vector<uint8_t>{5, 1, 2, 4}));
    uint8_t plain[3] = {};
    EXPECT_EQ(Buffer_CopyMemoryRegion(plain, 3, src, 5, 4, 3, 0, false, true), 3);
    EXPECT_EQ(std::vector<uint8_t>(plain, plain + 3), (std::vector<uint8_t>{5, 1, 2}));
    Buffer_Standard self(4, BUFFER_GROW, 1);
    self.WriteRaw("wxyz", 1, 4);
    // Source and destination are the same block, and it must grow from 4 to 10 bytes, which may
    // move it during the copy.
    self.CopyTo(0, 4, &self, 6);
    EXPECT_EQ(Bytes(self), (std::vector<uint8_t>{'w', 'x', 'y', 'z', 0, 0, 'w', 'x', 'y', 'z'}));

    // Fill: aligned copies with zero padding, strides, wrapping, and an empty text that must end.
    Buffer_Standard fill(10, BUFFER_FIXED, 4);
    std::memset(fill.GetData(), 0xEE, 10);
    // Start 1 is aligned up to 4, so copies land at 4 and 8 and the gaps from 1 on are zeroed.
    // Byte 0 lies before the range and keeps 0xEE.
    fill.Fill(1, -1, BUFFER_U16, Real(0x0201), 0, true);
    EXPECT_EQ(Bytes(fill), (std::vector<uint8_t>{0xEE, 0, 0, 0, 1, 2, 0, 0, 1, 2}));
    // A stride runs from start to start and replaces the alignment: offsets 0, 3, 6 and 9 are set,
    // the rest kept.
    fill.Fill(0, 10, BUFFER_U8, Real(9), 3, false);
    EXPECT_EQ(Bytes(fill), (std::vector<uint8_t>{9, 0, 0, 9, 1, 2, 9, 0, 1, 9}));
    Buffer_Standard ringFill(5, BUFFER_WRAP, 1);
    // Offset 8 folds to 3; the second copy, two further on, falls on 0 and 1.
    ringFill.Fill(8, 4, BUFFER_U16, Real(0x0807), 2, false);
    EXPECT_EQ(Bytes(ringFill), (std::vector<uint8_t>{7, 8, 0, 7, 8}));
    ringFill.Fill(0, -1, BUFFER_TEXT, Text(""), 0, true);
    ringFill.Fill(0, -1, BUFFER_U64, Real(1), 0, true);
    EXPECT_EQ(Bytes(ringFill), (std::vector<uint8_t>{7, 8, 0, 7, 8}));
}

using BufferFiles = FileTestRoot;

TEST_F(BufferFiles, SavedAndLoaded)
{
    Buffer_Standard b(1, BUFFER_GROW, 4);
    b.WriteValue(BUFFER_U8, Real(1));
    b.WriteValue(BUFFER_S32, Real(-2));
    b.WriteValue(BUFFER_F64, Real(0.5));
    b.WriteValue(BUFFER_STRING, Text("end"));
    ASSERT_TRUE(b.Save("saves/buffer.bin", 0, b.GetUsedSize()));
    // The same bytes as Python's struct.pack('<B3xid', 1, -2, 0.5) + b'end\0'.
    const std::string expect("\x01\0\0\0\xfe\xff\xff\xff\0\0\0\0\0\0\xe0\x3f" "end\0", 20);
    EXPECT_EQ(ReadText(save + "/saves/buffer.bin"), expect);

    Buffer_Standard loaded; // empty: the load sizes it
    ASSERT_TRUE(loaded.Load("saves/buffer.bin", 0, -1, 0));
    EXPECT_EQ(loaded.GetSize(), 20);
    loaded.Seek(0, 4);
    EXPECT_EQ(ReadReal(loaded, BUFFER_S32), -2);
    loaded.Seek(0, 8);
    EXPECT_EQ(ReadReal(loaded, BUFFER_F64), 0.5);
    EXPECT_EQ(ReadValueText(loaded, BUFFER_STRING), "end");

    Buffer_Standard part(6, BUFFER_FIXED, 1);
    // File offset 16 is where the text starts, after 1 + 3 padding + 4 + 8 bytes. Three of its
    // four bytes fit from offset 3, so the terminator is cut.
    ASSERT_TRUE(part.Load("saves/buffer.bin", 16, -1, 3)); // cut at the fixed end
    EXPECT_EQ(Bytes(part), (std::vector<uint8_t>{0, 0, 0, 'e', 'n', 'd'}));

    WriteText(prog + "/shipped.bin", "PRG");
    // The name exists only in the program folder, so the load must find it there rather than in
    // the save folder.
    Buffer_Standard shipped(0, BUFFER_GROW, 1);
    EXPECT_TRUE(shipped.Load("shipped.bin", 0, -1, 2));
    EXPECT_EQ(Bytes(shipped), (std::vector<uint8_t>{0, 0, 'P', 'R', 'G'}));

    EXPECT_FALSE(shipped.Load("missing.bin", 0, -1, 0));
    EXPECT_FALSE(shipped.Load("http://example.com/x.bin", 0, -1, 0));
    EXPECT_FALSE(shipped.Load("../../../etc/hostname", 0, -1, 0));
    EXPECT_FALSE(b.Save("/etc/vantor.bin", 0, -1));
}

TEST(Buffer, Base64AndDigestsOverRanges)
{
    Buffer_Standard b(3, BUFFER_FIXED, 1);
    b.WriteRaw("abc", 1, 3);
    Value v;
    b.Md5(v, 0, -1);
    EXPECT_STREQ(v.str, "900150983cd24fb0d6963f7d28e17f72");
    Value_Release(v);
    // A length beyond the end is clamped to the three bytes present, just as -1 means up to the
    // end.
    b.Sha1(v, 0, 99);
    EXPECT_STREQ(v.str, "a9993e364706816aba3e25717850c26c9cd0d89d");
    Value_Release(v);
    b.Sha1(v, 1, -1); // clamped: "bc"
    EXPECT_STREQ(v.str, "5b2505039ac5af9e197f5dad04113906a9cf9a2a");
    Value_Release(v);
    b.Base64Encode(v, 0, -1);
    EXPECT_STREQ(v.str, "YWJj");
    Value_Release(v);

    Buffer_Standard ring(3, BUFFER_WRAP, 1);
    ring.WriteRaw("abc", 1, 3);
    ring.Md5(v, 4, 3); // wraps: "bca"
    EXPECT_STREQ(v.str, "b64eab8ce39e013604e243089c687e4f");
    Value_Release(v);

    Buffer_Standard empty(0, BUFFER_GROW, 1);
    // The 7 is a sentinel: it shows that the digest call leaves its result alone.
    Value_SetReal(v, 7);
    empty.Md5(v, 0, -1); // no digest of nothing: the result stays as set
    EXPECT_EQ(v.real, 7);
    EXPECT_TRUE(empty.Base64Decode("YWJj", 0, -1));
    EXPECT_EQ(Bytes(empty), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 0, 0})); // the whole zeroed block
    EXPECT_FALSE(empty.Base64Decode(nullptr, 0, -1));
}
