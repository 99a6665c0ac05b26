// The nested value layout has one reader: a saved game's buffer and a ds_* text's byte stream read
// the same words alike (kind words, flags, counts against the bytes left), and a buffer that never
// ends (a wrap buffer) holds no more items than its bytes.
#include "Buffer/IBuffer.h"
#include "Code/Code_Value.h"
#include "Code/MemoryBuffer.h"
#include "Platform/MemoryManager.h"
#include "Support/DS_Common.h"
#include "Support/Support_Stream.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::string Text(const Value& v)
{
    char* start = nullptr;
    char* pos = nullptr;
    int32_t cap = 0;
    Value_ToText(&pos, &start, &cap, v);
    std::string s = start ? start : "";
    MemoryManager_Free(start);
    return s;
}

// Words and doubles, little-endian, back to back: the same bytes in a saved game of alignment 1
// and in a ds_* text.
struct Bytes
{
    std::vector<uint8_t> b;
    Bytes& W(std::initializer_list<int64_t> words)
    {
        for (int64_t w : words)
        {
            const auto u = static_cast<uint32_t>(w);
            for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(u >> (8 * k)));
        }
        return *this;
    }
    Bytes& D(double d)
    {
        uint8_t raw[8];
        std::memcpy(raw, &d, 8);
        b.insert(b.end(), raw, raw + 8);
        return *this;
    }
};

// What each path made of the bytes: the start of the value's text and its whole kind word, or
// "refused".
struct Read
{
    std::string text;
    uint32_t kind = 0;
};
Read Made(bool read, Value& v)
{
    Read r{read ? Text(v).substr(0, 40) : "refused", v.kind};
    Value_Release(v);
    return r;
}
Read FromSave(const Bytes& bytes)
{
    MemoryBuffer in(bytes.b.data(), bytes.b.size());
    Value v = Value_MakeReal(0);
    const bool read = Value_Deserialise(v, &in);
    return Made(read, v);
}
Read FromText(const Bytes& bytes)
{
    ByteStream s(0);
    if (!bytes.b.empty()) s.WriteBytes(bytes.b.data(), static_cast<int32_t>(bytes.b.size()));
    s.SetPosition(0);
    Value v = Value_MakeReal(0);
    const bool read = DsValue_Read(v, &s, false);
    return Made(read, v);
}

// A chain of `levels` arrays, each a row claiming as many elements as the bytes left could hold.
Bytes ClaimingLevels(int32_t levels)
{
    Bytes b;
    const int64_t total = int64_t(levels) * 12 + 12;
    for (int32_t k = 0; k < levels; ++k)
        b.W({VALUE_ARRAY, 1, (total - int64_t(b.b.size()) - 12) / 4});
    return b.W({VALUE_REAL}).D(1.0);
}

Bytes ManyRows(int32_t rows)
{
    Bytes b;
    b.W({VALUE_ARRAY, rows});
    for (int32_t r = 0; r < rows; ++r) b.W({0});
    return b;
}
} // namespace

TEST(ValueLayout, SavesAndContainerTextsReadTheSameWordsAlike)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        const char* text; // "refused" when both refuse
        uint32_t kind;
    } cases[] = {
        {"a real", Bytes().W({VALUE_REAL}).D(2.5), "2.50", VALUE_REAL},
        {"an array of rows", Bytes().W({VALUE_ARRAY, 2, 2, VALUE_REAL}).D(1).W({VALUE_UNDEFINED, 0}),
         "{ { 1,undefined }, {  },  }", VALUE_ARRAY},
        {"an int32 has no payload", Bytes().W({VALUE_INT32}), "0", VALUE_INT32},
        // A mark's container id is not in the layout: a mark read back would claim container 0.
        {"a marked real", Bytes().W({VALUE_REAL | VALUE_FLAG_NESTED_MAP}), "0", VALUE_REAL},
        {"a marked array", Bytes().W({VALUE_ARRAY | VALUE_FLAG_NESTED_LIST}), "{  }", VALUE_ARRAY},
        {"a kind past the last", Bytes().W({VALUE_MATRIX + 1}), "refused", VALUE_UNDEFINED},
        {"a flag of no mark", Bytes().W({VALUE_REAL | 0x01000000}), "refused", VALUE_UNDEFINED},
        {"a negative row count", Bytes().W({VALUE_ARRAY, -1}), "refused", VALUE_UNDEFINED},
        {"rows the bytes do not hold", Bytes().W({VALUE_ARRAY, 3, 0}), "refused", VALUE_UNDEFINED},
        {"elements the bytes do not hold", Bytes().W({VALUE_ARRAY, 1, 2, VALUE_UNDEFINED}), "refused",
         VALUE_UNDEFINED},
        {"more rows than an index reaches", ManyRows(70000), "refused", VALUE_UNDEFINED},
        {"every level claiming all bytes left", ClaimingLevels(2000), "refused", VALUE_UNDEFINED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const Read& r : {FromSave(c.bytes), FromText(c.bytes)})
        {
            EXPECT_EQ(r.text, c.text);
            EXPECT_EQ(r.kind, c.kind);
        }
    }
}

// A wrap buffer's reads never end: they go on from its start. A value read from one may claim no
// more items than its bytes hold (a row of two billion elements in 16 bytes read those bytes over
// and over, nesting deeper each time round, until memory ran out).
TEST(ValueLayout, AWrapBufferHoldsNoMoreItemsThanItsBytes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The read must stay within 64 MiB: a watcher ends the process past it.
            std::thread([] {
                for (;;)
                {
                    if (MemoryManager_GetTotal() > (int64_t(64) << 20)) std::_Exit(2);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }).detach();
            Buffer_Standard wrap(16, BUFFER_WRAP, 1);
            const Bytes bytes = Bytes().W({VALUE_ARRAY, 1, 2000000000, VALUE_UNDEFINED});
            std::memcpy(wrap.GetData(), bytes.b.data(), 16);
            Value v = Value_MakeReal(0);
            const bool read = Value_Deserialise(v, &wrap);
            std::_Exit(!read && v.kind == VALUE_UNDEFINED ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
