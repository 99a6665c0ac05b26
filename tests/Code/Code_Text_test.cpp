// Shared texts: seeking by character in any order agrees with a walk from the start, appending
// never shows through another holder and keeps what was learned right, constants are never
// stale; and, in scripts under both interpreters, texts keep their value semantics through
// copies, appends, map keys, switches and character walks.
#include "Base/Base_Hash.h"
#include "Base/Base_UTF8.h"
#include "Code/Code_Text.h"
#include "Code/ScriptHarness.h"
#include "Function/Function_Register.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace
{
char* Make(const std::string& s)
{
    return SharedText_New(s.data(), s.size());
}

// Texts of the one- to three-byte model and its odd corners: a four-byte sequence (one
// character), a lead byte cut short by the end, an empty text.
const char* const kTexts[] = {
    "plain ascii text",
    "a\xC3\xA9\xE2\x82\xAC"
    "b\xC3\xA9z",                           // a é € b é z
    "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", // three three-byte characters
    "x\xF0\x9F\x98\x80y\xC3\xA9",           // a four-byte sequence counts as one
    "ab\xE2\x82",                           // cut short by the end
    "",
};

TEST(CodeText, SeekInAnyOrderAgreesWithAWalkFromTheStart)
{
    for (const char* source : kTexts)
    {
        char* text = Make(source);
        const int64_t length = UTF8_Length(source);
        EXPECT_EQ(SharedText_Chars(text), length) << source;
        std::vector<int64_t> order;
        for (int64_t i = 0; i <= length + 2; ++i)
            order.push_back(i); // forward
        for (int64_t i = length + 2; i >= -1; --i)
            order.push_back(i); // backward
        for (int64_t i = 0; i <= length; i += 2)
            order.push_back(length - i); // jumping about
        for (int64_t i = 0; i <= length; i += 3)
            order.push_back(i);
        for (int64_t index : order)
        {
            const char* want = UTF8_Skip(source, index < 0 ? 0 : index);
            EXPECT_EQ(SharedText_Seek(text, index) - text, want - source) << source << " at " << index;
        }
        SharedText_Release(text);
    }
    EXPECT_STREQ(SharedText_Seek(nullptr, 3), "");
}

// Long texts of random one- to four-byte characters, with and without stray continuation bytes
// (which start characters of their own, so boundaries cannot be found walking backward): walks
// forward, backward, from the end once the count is known, and at random agree with a walk from
// the start; after an append that brings a stray byte in, the text is walked as it now is.
TEST(CodeText, LongWalksInEveryDirectionAgreeWithAWalkFromTheStart)
{
    const char* const kPieces[] = {"a", "Z", "\xC3\xA9", "\xD0\x96", "\xE2\x82\xAC", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80"};
    const unsigned kSeed = 20261216;
    for (const bool stray : {false, true})
    {
        std::mt19937 rng(kSeed + stray);
        std::string source;
        while (source.size() < 3000)
        {
            source += kPieces[rng() % std::size(kPieces)];
            if (stray && rng() % 50 == 0) source += '\x85';
        }
        char* text = Make(source);
        const int64_t length = UTF8_Length(source.c_str());
        auto check = [&](int64_t index, const char* how) {
            const char* want = UTF8_Skip(source.c_str(), index < 0 ? 0 : index);
            ASSERT_EQ(SharedText_Seek(text, index) - text, want - source.c_str())
                << how << " at " << index << ", stray " << stray << ", seed " << kSeed;
        };
        for (int64_t i = 0; i <= length; ++i) check(i, "forward");
        for (int64_t i = length; i >= 0; --i) check(i, "backward");
        SharedText_Release(text);
        text = Make(source); // fresh: no position remembered
        EXPECT_EQ(SharedText_Chars(text), length);
        for (int64_t i = length + 1; i >= -1; --i) check(i, "from the end");
        for (int k = 0; k < 3000; ++k) check(static_cast<int64_t>(rng() % static_cast<unsigned>(length + 3)) - 1, "random");

        // Appending a stray continuation byte and a character: the learned bounds go.
        text = SharedText_Unique(text, source.size() + 4);
        std::memcpy(text + source.size(), "\x85\xC3\xA9", 3);
        SharedText_SetLength(text, source.size() + 3);
        source += "\x85\xC3\xA9";
        const int64_t grown = UTF8_Length(source.c_str());
        EXPECT_EQ(SharedText_Chars(text), grown);
        for (int64_t i = grown; i >= 0; i -= 7) check(i, "backward after the append");
        SharedText_Release(text);
    }
}

TEST(CodeText, AppendingNeverShowsThroughAnotherHolderAndRelearns)
{
    // A held-twice text is copied before the append; the other holder keeps its bytes.
    char* a = Make("ab\xC3\xA9");
    char* b = SharedText_Retain(a);
    SharedText_Seek(a, 2); // a remembered walk position, kept by the copy and still right
    EXPECT_EQ(SharedText_Hash(a), CRC32_String("ab\xC3\xA9"));
    a = SharedText_Unique(a, 8);
    ASSERT_NE(a, b);
    std::memcpy(a + 4, "cd", 2);
    SharedText_SetLength(a, 6);
    EXPECT_STREQ(b, "ab\xC3\xA9");
    EXPECT_STREQ(a, "ab\xC3\xA9"
                    "cd");
    EXPECT_EQ(SharedText_Bytes(a), 6u);
    EXPECT_EQ(SharedText_Chars(a), 5);
    EXPECT_EQ(SharedText_Hash(a), CRC32_String(a));
    EXPECT_EQ(SharedText_Seek(a, 4) - a, 5);
    SharedText_Release(b);

    // Held once: grown in place (or moved by the block's growth), the learned ASCII dropped when
    // a non-ASCII byte comes in; the static one-character texts are never written.
    char* s = Make("xy");
    EXPECT_TRUE(SharedText_IsAscii(s));
    s = SharedText_Unique(s, 4);
    std::memcpy(s + 2, "\xC3\xA9", 2);
    SharedText_SetLength(s, 4);
    EXPECT_FALSE(SharedText_IsAscii(s));
    EXPECT_EQ(SharedText_Seek(s, 2) - s, 2);
    EXPECT_EQ(SharedText_Seek(s, 3) - s, 4);
    char* q = SharedText_Unique(SharedText_Char('q'), 2);
    q[1] = 'r';
    SharedText_SetLength(q, 2);
    EXPECT_STREQ(q, "qr");
    EXPECT_STREQ(SharedText_Char('q'), "q");
    SharedText_Release(q);
    SharedText_Release(s);
    SharedText_Release(a);
}

TEST(CodeText, EqualityAndConstantsFollowTheBytes)
{
    char* a = Make("same");
    char* b = Make("same");
    char* c = Make("samE");
    EXPECT_TRUE(SharedText_Equal(a, b));
    EXPECT_FALSE(SharedText_Equal(a, c));
    EXPECT_TRUE(SharedText_Equal(nullptr, SharedText_Char(0)));
    SharedText_Release(a);
    SharedText_Release(b);
    SharedText_Release(c);

    // A constant is made once per entry and kept by its table; a table of another size, or one
    // made after the constants were forgotten (the game data went), starts empty.
    char** table = SharedText_ConstantTable(5);
    EXPECT_EQ(table[3], nullptr);
    char* first = SharedText_Constant(3, "state\0ignored", 14);
    EXPECT_EQ(SharedText_Constant(3, "other", 5), first); // kept: the bytes are not looked at again
    EXPECT_EQ(table[3], first);
    EXPECT_STREQ(first, "state");
    EXPECT_EQ(SharedText_Bytes(first), 5u); // a NUL among the bytes ends the text
    EXPECT_EQ(SharedText_Constant(5, "out", 3), nullptr);
    char* held = SharedText_Retain(first);
    table = SharedText_ConstantTable(6);
    EXPECT_EQ(table[3], nullptr);
    EXPECT_STREQ(held, "state"); // its holders keep it
    EXPECT_STREQ(SharedText_Constant(3, "State", 5), "State");
    SharedText_ForgetConstants();
    SharedText_Release(held);
}

// Programs whose transcript is the same under both interpreters.
struct ProgramCase
{
    const char* text;
    const char* expected;
};
const ProgramCase kPrograms[] = {
    // A copy, an append to either side, a text added to itself, an argument and a return value.
    {"a = 'x'; b = a; a += 'y'; out(a, b); b += b; out(a, b); c = b; c = c + 'z'; out(b, c)",
     "xy,x;xy,xx;xx,xxz;"},
    {"var s, t; s = 'ab'; t = s; repeat (3) t += s; out(s, t, string_length(t))", "ab,abababab,8;"},
    // A map keeps its key's text when the variable named by the key is appended to afterwards.
    {"m = ds_map_create(); k = 'ab'; ds_map_add(m, k, 1); k += 'c'; ds_map_add(m, k, 2); "
     "out(ds_map_find_value(m, 'ab'), ds_map_find_value(m, 'abc'), ds_map_size(m)); ds_map_destroy(m)",
     "1,2,2;"},
    // A state machine switching on texts: every case, a fall-through, the default.
    {"st = 'idle'; trail = ''; repeat (7) { switch (st) { case 'idle': st = 'walk'; break; "
     "case 'walk': st = 'run'; break; case 'run': trail += '!'; case 'jump': st = 'fall'; break; "
     "case 'fall': st = ''; break; default: st = 'idle'; } trail += st + ';'; } out(trail)",
     "walk;run;!fall;;idle;walk;run;;"},
    {"r = ''; for (i = 0; i < 5; i += 1) switch (i) { case 0: r += 'a'; break; case 2: r += 'c'; "
     "case 3: r += 'd'; break; default: r += '-'; } out(r)",
     "a-cdd-;"},
    // Character walks forward and back over mixed texts, and copies across them.
    {"s = 'a\xC3\xA9\xE2\x82\xAC"
     "b'; w = ''; for (i = 1; i <= 5; i += 1) w += string_char_at(s, i) + "
     "string(string_ord_at(s, i)) + ','; out(w)",
     "a97,\xC3\xA9"
     "233,\xE2\x82\xAC"
     "8364,b98,-1,;"},
    {"s = 'x\xC3\xA9yz'; w = ''; for (i = 4; i >= 0; i -= 1) w += string_char_at(s, i); "
     "out(w, string_copy(s, 2, 2), string_copy(s, 3, 9), string_byte_at(s, 3), string_byte_length(s))",
     "zy\xC3\xA9xx,\xC3\xA9y,yz,-87,5;"},
};

TEST(CodeText, ScriptsKeepTextValueSemanticsUnderBothInterpreters)
{
    ScriptHarness h;
    MathFunctions_Register();
    DSFunctions_Register();
    for (bool tree : {true, false})
        for (const ProgramCase& c : kPrograms)
            EXPECT_EQ(h.Run(c.text, tree), c.expected) << c.text << (tree ? " (tree)" : " (byte code)");
}
} // namespace
