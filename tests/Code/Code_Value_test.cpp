// Values and value arrays: copy-on-write (including Values that move in memory), growth, index
// errors, text form, equality, the saved-value encoding and the operators for compiled code.
#include "Code/Code_Error.h"
#include "Code/Code_Value.h"
#include "Code/MemoryBuffer.h"
#include "Code/ValueShapes.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Global.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{
constexpr int32_t Idx(int32_t i, int32_t j) { return i * ARRAY_ROW_STRIDE + j; }

Value Real(double d) { return Value_MakeReal(d); }

Value Str(const char* s)
{
    Value v;
    Value_SetString(v, s);
    return v;
}

// Stores a[index] = real through the script-level element store.
void Set(Value& a, int32_t index, double d)
{
    Value r = Real(d);
    Value_SetElement(a, r, index);
}

double Get(Value& a, int32_t index)
{
    Value out = Value_MakeUndefined();
    EXPECT_TRUE(Value_GetElement(out, a, index));
    double d = Value_AsReal(out);
    Value_Release(out);
    return d;
}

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

// Runtime errors return to the caller and leave their report for the test to read.
class ValueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Error_ResetState();
        Error_SetTestCapture(true);
        ErrorDialogsEnabled = false;
        ArrayIndexError = {};
    }
    void TearDown() override
    {
        Error_SetTestCapture(false);
        Error_ResetState();
        ErrorDialogsEnabled = true;
        RoomChangeState = -1;
        ValueEpsilon = 1e-10;
    }
    static std::string LastError() { return Error_LastReportForTest(); }
    static bool Reported(const char* text) { return LastError().find(text) != std::string::npos; }
};
} // namespace

TEST_F(ValueTest, CopyAndReleaseByKind)
{
    Value s = Str("abc"), copy;
    Value_Copy(copy, s);
    EXPECT_EQ(copy.str, s.str); // texts are immutable: a copy shares the text
    EXPECT_STREQ(copy.str, "abc");

    Value nullText;
    Value_TakeString(nullText, nullptr);
    Value copyNull;
    Value_Copy(copyNull, nullText);
    EXPECT_EQ(copyNull.Kind(), VALUE_STRING);
    EXPECT_EQ(copyNull.str, nullptr);

    Value vec;
    vec.i64 = 1234;
    vec.kind = VALUE_VEC3;
    Value copyVec;
    Value_Copy(copyVec, vec);
    EXPECT_EQ(copyVec.kind, VALUE_VEC3);
    EXPECT_EQ(copyVec.i64, 0);

    Value flagged = Real(2);
    flagged.kind |= VALUE_FLAG_NESTED_MAP;
    Value copyFlagged;
    Value_Copy(copyFlagged, flagged);
    EXPECT_EQ(copyFlagged.kind, flagged.kind);
    EXPECT_EQ(copyFlagged.real, 2);

    for (Value* v : {&s, &copy, &nullText, &copyNull})
    {
        Value_Release(*v);
        EXPECT_EQ(v->kind, VALUE_UNDEFINED);
        EXPECT_EQ(v->i64, 0);
    }
}

TEST_F(ValueTest, WriteCreatesAndGrows)
{
    Value a = Value_MakeUndefined();
    Set(a, 0, 1);
    ASSERT_EQ(a.Kind(), VALUE_ARRAY);
    EXPECT_EQ(a.arr->rowCount, 1);
    EXPECT_EQ(a.arr->rows[0].length, 1);
    EXPECT_EQ(Get(a, 0), 1);
    Set(a, 3, 1);
    EXPECT_EQ(a.arr->rows[0].length, 4);
    for (int k = 1; k < 3; ++k)
    {
        EXPECT_EQ(a.arr->rows[0].items[k].kind, VALUE_REAL);
        EXPECT_EQ(a.arr->rows[0].items[k].real, 0);
    }

    // Rows grow by doubling: the room past a row's length reads as the Real 0 once a write
    // reaches past it, and the elements already there stay.
    for (int k = 4; k < 100; ++k)
        Set(a, k, k);
    Set(a, 300, 9);
    EXPECT_EQ(a.arr->rows[0].length, 301);
    EXPECT_EQ(Get(a, 99), 99);
    for (int k = 100; k < 300; ++k)
    {
        const Value& e = a.arr->rows[0].items[k];
        ASSERT_TRUE(e.kind == VALUE_REAL && e.real == 0 && e.spare == 0) << k;
    }
    EXPECT_EQ(Get(a, 300), 9);

    // A one-dimensional index of 32000 lands in row 1; row 0 of a new array stays empty.
    Value b = Str("was a string");
    Set(b, 32000, 5);
    ASSERT_EQ(b.arr->rowCount, 2);
    EXPECT_EQ(b.arr->rows[0].length, 0);
    EXPECT_EQ(b.arr->rows[1].length, 1);
    // Rows a store passes over are empty.
    Set(b, Idx(4, 2), 6);
    ASSERT_EQ(b.arr->rowCount, 5);
    for (int r = 2; r < 4; ++r)
        EXPECT_TRUE(b.arr->rows[r].length == 0 && b.arr->rows[r].items == nullptr) << r;
    EXPECT_EQ(Get(b, Idx(4, 0)), 0);
    EXPECT_EQ(Get(b, Idx(4, 2)), 6);

    // A small array's first row shares its record's block: rows added later move out while row
    // 0's elements stay, then row 0 moves out too; a deep copy taken between keeps its own (the
    // address checker watches each block freed once).
    Value c = Value_MakeUndefined(), d = Value_MakeUndefined();
    Set(c, 1, 7);
    Set(c, Idx(3, 0), 8);
    Value_DeepCopy(d, c);
    Set(c, 2, 9);
    Set(c, 40, 1);
    EXPECT_EQ(Get(c, 1), 7);
    EXPECT_EQ(Get(c, 2), 9);
    EXPECT_EQ(Get(c, 40), 1);
    EXPECT_EQ(Get(c, Idx(3, 0)), 8);
    EXPECT_EQ(d.arr->rows[0].length, 2);
    EXPECT_EQ(Get(d, Idx(3, 0)), 8);
    Value_Release(a);
    Value_Release(b);
    Value_Release(c);
    Value_Release(d);
}

TEST_F(ValueTest, CopyOnWriteAndTheOwner)
{
    Value a = Value_MakeUndefined(), b = Value_MakeUndefined();
    Set(a, 0, 1);
    Value_Assign(b, a);
    EXPECT_EQ(a.arr, b.arr);
    EXPECT_EQ(a.arr->refCount, 2);

    // The owner (a made the array) writes in place: b sees it.
    Set(a, 0, 7);
    EXPECT_EQ(a.arr, b.arr);
    EXPECT_EQ(Get(b, 0), 7);

    // Another holder copies first.
    Set(b, 0, 5);
    EXPECT_NE(a.arr, b.arr);
    EXPECT_EQ(Get(a, 0), 7);
    EXPECT_EQ(Get(b, 0), 5);
    EXPECT_EQ(a.arr->refCount, 1);
    EXPECT_EQ(b.arr->refCount, 1);

    // Once the owner lets go, the next reader becomes the owner.
    Value c = Value_MakeUndefined();
    Value_Assign(c, b);
    Value_Release(b);
    EXPECT_FALSE(Value_IsArrayOwner(c));
    Get(c, 0);
    EXPECT_TRUE(Value_IsArrayOwner(c));

    // Array_ElementForWrite copies a shared array it does not own, and leaves ownership alone.
    Value d = Value_MakeUndefined();
    Value_Assign(d, c);
    Value* e = Array_ElementForWrite(d, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(d.arr, c.arr);
    Value_Release(*e);
    *e = Real(42);
    EXPECT_EQ(Get(c, 0), 5);
    Value_Release(a);
    Value_Release(c);
    Value_Release(d);
}

TEST_F(ValueTest, OwnershipMovesWithTheValue)
{
    // Slots in a block that moves: the owner's bytes move, and a different Value later sits at
    // the old address. That Value must not write into the shared array in place.
    Value slots[2];
    slots[0] = Value_MakeUndefined();
    Set(slots[0], 0, 1);
    Value b;
    Value_Copy(b, slots[0]);

    std::memcpy(&slots[1], &slots[0], sizeof(Value)); // the owner moves
    Value_Copy(slots[0], b);                          // an unrelated holder at the old address
    EXPECT_EQ(slots[0].arr->refCount, 3);

    Set(slots[0], 0, 9); // not the owner: copies
    EXPECT_EQ(Get(b, 0), 1);
    EXPECT_EQ(Get(slots[1], 0), 1);

    Set(slots[1], 0, 8); // the moved owner still writes in place
    EXPECT_EQ(Get(b, 0), 8);

    // Owners stored as elements move when their row grows; they stay owners.
    Value outer = Value_MakeUndefined();
    Value inner = Value_MakeUndefined();
    Set(inner, 0, 3);
    Value_SetElement(outer, inner, 0);
    Value* stored = Array_ElementForWrite(outer, 0);
    EXPECT_FALSE(Value_IsArrayOwner(*stored)); // a copy of inner, which owns the array
    Value_Release(inner);
    Get(*stored, 0); // now adopted by the stored element
    Set(outer, 500, 0);
    EXPECT_TRUE(Value_IsArrayOwner(outer.arr->rows[0].items[0]));

    Value_Release(slots[0]);
    Value_Release(slots[1]);
    Value_Release(b);
    Value_Release(outer);
}

TEST_F(ValueTest, StoringAnElementOfTheSameArray)
{
    // a[100] = a[0]: the source lives in the row that grows.
    Value a = Str("x");
    Value first = Str("first");
    Value_SetElement(a, first, 0);
    Value_Release(first);
    Value_SetElement(a, a.arr->rows[0].items[0], 100);
    EXPECT_STREQ(a.arr->rows[0].items[100].str, "first");

    // x = x[0]: the result replaces the array it came from.
    Value_GetElement(a, a, 100);
    EXPECT_STREQ(a.str, "first");
    Value_Release(a);
}

// A negative index, and one past the last row a 2-D index names (a 1-D index that runs on past
// row 31999), store nothing and grow nothing.
TEST_F(ValueTest, IndexesOutsideTheRowsStoreNothing)
{
    struct Case
    {
        int32_t index, first, second;
    } cases[] = {{-1, 0, -1}, {Idx(-1, 0), -1, 0}, {-32001, -1, -1}, {ARRAY_INDEX_END, 32000, 0}, {INT32_MAX, 67108, 27647}};
    for (const Case& c : cases)
    {
        Value a = Value_MakeUndefined();
        Set(a, 0, 1);
        ArrayIndexError = {};
        Set(a, c.index, 5);
        EXPECT_TRUE(ArrayIndexError.set);
        EXPECT_EQ(ArrayIndexError.first, c.first);
        EXPECT_EQ(ArrayIndexError.second, c.second);
        EXPECT_EQ(ArrayIndexError.rowCount, 1);
        EXPECT_EQ(ArrayIndexError.rowLength, c.first == 0 ? 1 : -1);
        EXPECT_EQ(a.arr->rowCount, 1);
        EXPECT_EQ(a.arr->rows[0].length, 1);
        EXPECT_EQ(Array_ElementForWrite(a, c.index), nullptr);
        Value_Release(a);
    }
}

TEST_F(ValueTest, IndexedReads)
{
    Value a = Value_MakeUndefined();
    Set(a, 2, 1); // one row of 3

    Value out = Str("old");
    EXPECT_FALSE(Value_GetElement(out, a, Idx(0, 7)));
    EXPECT_EQ(out.kind, VALUE_REAL);
    EXPECT_EQ(out.real, 0);
    EXPECT_TRUE(ArrayIndexError.set);
    EXPECT_EQ(ArrayIndexError.rowLength, 3);
    EXPECT_FALSE(Error_LastReportForTest()[0]); // no message from Value_GetElement

    struct Case
    {
        int32_t index;
        const char* message; // null: the element is returned
    } cases[] = {
        {Idx(0, 2), nullptr},
        {Idx(1, 0), "first index out of bounds request 1 maximum size is 1"},
        {Idx(-1, 0), "first index out of bounds request -1 maximum size is 1"},
        {Idx(0, 7), "second index out of bounds request 0,7 maximum size is 1"},
        {-1, "second index out of bounds request 0,-1 maximum size is 1"},
    };
    for (const Case& c : cases)
    {
        Error_ResetState();
        Value* e = Array_ElementForRead(a, c.index);
        if (!c.message)
        {
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e, &a.arr->rows[0].items[2]);
        }
        else
        {
            EXPECT_EQ(e, nullptr);
            EXPECT_TRUE(Reported(c.message)) << LastError();
        }
    }

    Value notArray = Real(3);
    Error_ResetState();
    EXPECT_EQ(Array_ElementForRead(notArray, 0), nullptr);
    EXPECT_TRUE(Reported("trying to index variable that is not an array"));
    Error_ResetState();
    EXPECT_TRUE(Value_GetElement(out, notArray, 0));
    EXPECT_TRUE(Reported("trying to index a variable which is not an array"));
    EXPECT_EQ(out.real, 3);
    Error_ResetState();
    EXPECT_TRUE(Value_GetElement(out, notArray, ARRAY_INDEX_NONE));
    EXPECT_FALSE(Error_LastReportForTest()[0]);
    Value_Release(out);
    Value_Release(a);
}

TEST_F(ValueTest, DeepCopy)
{
    Value src = Value_MakeUndefined();
    Value text = Str("element");
    Value_SetElement(src, text, 0);
    Value dest = Value_MakeUndefined();
    Value_DeepCopy(dest, src);
    EXPECT_NE(dest.arr, src.arr);
    EXPECT_TRUE(Value_IsArrayOwner(dest));
    Set(dest, 0, 1);
    EXPECT_STREQ(src.arr->rows[0].items[0].str, "element");
    Value_Release(dest);

    // A String destination gives up its text and shares the source's.
    Value longText = Str("a fairly long text");
    Value_DeepCopy(longText, text);
    EXPECT_EQ(longText.str, text.str);
    EXPECT_STREQ(longText.str, "element");
    // ... and does not leak it when another kind arrives.
    Value_DeepCopy(longText, src);
    EXPECT_EQ(longText.Kind(), VALUE_ARRAY);
    Value_Release(longText);
    Value_Release(text);
    Value_Release(src);
}

TEST_F(ValueTest, TextForms)
{
    Value arr = Value_MakeUndefined();
    Set(arr, 0, 1);
    Set(arr, 1, 2.5);
    Value a = Str("a");
    Value_SetElement(arr, a, Idx(1, 0));
    Value empty;
    empty.i64 = 0;
    empty.spare = 0;
    empty.kind = VALUE_ARRAY;
    Value noText;
    Value_TakeString(noText, nullptr);
    Value i64, i32;
    Value_SetInt64(i64, -5000000000);
    Value_SetInt32(i32, -7);

    struct Case
    {
        Value v;
        const char* text;
    } cases[] = {
        {Real(3.0), "3"},
        {Real(-0.5), "-0.50"},
        {Real(1e20), "100000000000000000000.00"},
        {Real(NAN), "NaN"},
        {Real(INFINITY), "inf"},
        {Real(-0.0), "0"},
        {a, "a"},
        {noText, ""},
        {i64, "-5000000000"},
        {i32, "-7"},
        {Value_MakeUndefined(), "undefined"},
        {arr, "{ { 1,2.50 }, { a },  }"},
        {empty, "{  }"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.v), c.text);

    // An array that holds itself is marked where it meets itself again.
    Value cyclic = Value_MakeUndefined();
    Set(cyclic, 0, 1);
    Value_SetElement(cyclic, cyclic, 1);
    EXPECT_EQ(Text(cyclic), "{ { 1,... },  }");
    // Break the cycle so the test does not leak it.
    Value_Release(cyclic.arr->rows[0].items[1]);
    Value_Release(cyclic);
    Value_Release(arr);
    Value_Release(a);
}

// The text writes an array held at several places at each of them, and is measured before it is
// made: the buffer is grown once, to exactly the text (an array measured once for all its places
// must measure as each place writes it, also inside and around arrays that hold themselves).
TEST_F(ValueTest, SharedArraysAreWrittenAtEachPlace)
{
    Value a = Value_MakeUndefined();
    Set(a, 0, 1);
    Value twice = Value_MakeUndefined();
    Value_SetElement(twice, a, 0);
    Value_SetElement(twice, a, 1);
    // [a, a, itself]
    Value holder = Value_MakeUndefined();
    Value_SetElement(holder, a, 0);
    Value_SetElement(holder, a, 1);
    Value_SetElement(holder, holder, 2);
    // c = [b, b]; b = [c]: a circle through an array held twice
    Value b = Value_MakeUndefined(), c = Value_MakeUndefined();
    Set(b, 0, 0);
    Value_SetElement(c, b, 0);
    Value_SetElement(c, b, 1);
    Value_SetElement(b, c, 0);
    Value tree = SharedTree(10);
    std::string treeText = "{ { 1 },  }";
    for (int k = 0; k < 10; ++k) treeText = "{ { " + treeText + "," + treeText + " },  }";

    const struct
    {
        const Value& v;
        std::string text;
    } cases[] = {
        {twice, "{ { { { 1 },  },{ { 1 },  } },  }"},
        {holder, "{ { { { 1 },  },{ { 1 },  },... },  }"},
        {c, "{ { { { ... },  },{ { ... },  } },  }"},
        {b, "{ { { { ...,... },  } },  }"},
        {tree, treeText},
    };
    for (const auto& k : cases)
    {
        char* start = nullptr;
        char* pos = nullptr;
        int32_t cap = 0;
        EXPECT_EQ(Value_ToText(&pos, &start, &cap, k.v), ValueTextMade::Whole);
        EXPECT_EQ(std::string(start), k.text);
        EXPECT_EQ(static_cast<size_t>(cap), k.text.size() + 1) << k.text;
        MemoryManager_Free(start);
    }
    Value_Release(holder.arr->rows[0].items[2]);
    Value_Release(b.arr->rows[0].items[0]);
    for (Value* v : {&a, &twice, &holder, &b, &c, &tree}) Value_Release(*v);
}

// A text that would pass STRING_LENGTH_MAX is refused before it is made, the buffer left as it
// was (a tree holding each level twice, 40 levels: 2^40 places; three places of one 90 MiB text);
// one that ends exactly at the bound fits.
TEST_F(ValueTest, TextStopsAtTheBound)
{
    Value tree = SharedTree(40);
    Value triple = Value_MakeUndefined();
    {
        Value big = Str(std::string(90u << 20, 'x').c_str());
        for (int32_t i = 0; i < 3; ++i) Value_SetElement(triple, big, i);
        Value_Release(big);
    }
    Value one = Value_MakeUndefined();
    Set(one, 0, 1); // "{ { 1 },  }": 11 bytes
    const struct
    {
        const char* what;
        const Value& v;
        size_t used; // bytes already in the buffer
        bool fits;
    } cases[] = {
        {"40 levels", tree, 0, false},
        {"3 x 90 MiB", triple, 0, false},
        {"ending at the bound", one, STRING_LENGTH_MAX - 11, true},
        {"one past the bound", one, STRING_LENGTH_MAX - 10, false},
    };
    for (const auto& c : cases)
    {
        int32_t cap = static_cast<int32_t>(c.used + 12);
        char* start = static_cast<char*>(MM_Alloc(static_cast<size_t>(cap), false));
        std::memset(start, 'x', c.used);
        start[c.used] = '\0';
        char* pos = start + c.used;
        EXPECT_EQ(Value_ToText(&pos, &start, &cap, c.v), c.fits ? ValueTextMade::Whole : ValueTextMade::TooLong)
            << c.what;
        EXPECT_EQ(static_cast<size_t>(pos - start), c.fits ? STRING_LENGTH_MAX : c.used) << c.what;
        EXPECT_EQ(cap, static_cast<int32_t>(c.used + 12)) << c.what;
        EXPECT_STREQ(start + c.used, c.fits ? "{ { 1 },  }" : "") << c.what;
        MemoryManager_Free(start);
    }
    for (Value* v : {&tree, &triple, &one}) Value_Release(*v);
}

TEST_F(ValueTest, TextBufferGrowth)
{
    char* start = static_cast<char*>(MM_Alloc(4, true));
    char* pos = start;
    int32_t cap = 4;
    TextBuffer_Append(&pos, &start, &cap, "abc"); // fits: 3 + 0 + 1
    EXPECT_EQ(cap, 4);
    TextBuffer_Append(&pos, &start, &cap, "d"); // needs 5: doubles to 8
    EXPECT_EQ(cap, 8);
    TextBuffer_Append(&pos, &start, &cap, std::string(20, 'x').c_str()); // needs 25: 26
    EXPECT_EQ(cap, 26);
    EXPECT_EQ(std::string(start), "abcd" + std::string(20, 'x'));
    EXPECT_EQ(pos - start, 24);
    MemoryManager_Free(start);
}

// Repetition copies what it has made so far, so every length comes out whole; results stop at
// STRING_LENGTH_MAX.
TEST_F(ValueTest, RepeatAndBoundedJoin)
{
    struct Case
    {
        const char* text;
        int64_t times;
        std::string expected;
    } cases[] = {
        {"abc", 5, "abcabcabcabcabc"}, {"ab", 0, ""}, {"ab", -3, ""}, {"", INT64_MAX, ""},
        {nullptr, 3, ""},              {"x", 1, "x"}, {"xyz", 1000, [] {
                                                           std::string s;
                                                           for (int i = 0; i < 1000; ++i) s += "xyz";
                                                           return s;
                                                       }()},
    };
    for (const Case& c : cases)
    {
        char* r = String_Repeat(c.text, c.times);
        ASSERT_NE(r, nullptr) << c.times;
        EXPECT_EQ(std::string(r), c.expected) << c.times;
        MemoryManager_Free(r);
    }
    EXPECT_EQ(String_Repeat("abcd", STRING_LENGTH_MAX / 4 + 1), nullptr);
    EXPECT_EQ(String_Repeat("a", INT64_MAX), nullptr);
    char* joined = String_ConcatBounded("ab", nullptr);
    EXPECT_STREQ(joined, "ab");
    MemoryManager_Free(joined);

    char* longest = String_Repeat("abcd", STRING_LENGTH_MAX / 4);
    ASSERT_NE(longest, nullptr);
    EXPECT_EQ(std::strlen(longest), STRING_LENGTH_MAX);
    EXPECT_EQ(std::memcmp(longest + STRING_LENGTH_MAX - 5, "dabcd", 5), 0);
    EXPECT_EQ(String_ConcatBounded(longest, "x"), nullptr);
    EXPECT_EQ(String_ConcatBounded("x", longest), nullptr);
    joined = String_ConcatBounded(longest, "");
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(std::strlen(joined), STRING_LENGTH_MAX);
    MemoryManager_Free(joined);
    MemoryManager_Free(longest);
}

TEST_F(ValueTest, Equality)
{
    Value arr = Value_MakeUndefined();
    Set(arr, 0, 1);
    Value arr2;
    Value_Copy(arr2, arr);
    Value s1 = Str("same"), s2 = Str("same"), s3 = Str("other"), sn;
    Value_TakeString(sn, nullptr);
    Value i1, i2, p1, p2;
    Value_SetInt64(i1, int64_t{1} << 40);
    Value_SetInt64(i2, (int64_t{1} << 40) + 1);
    int x, y;
    Value_SetPtr(p1, &x);
    Value_SetPtr(p2, &y);
    Value flagged = Real(1);
    flagged.kind |= VALUE_FLAG_NESTED_LIST;

    struct Case
    {
        Value a, b;
        bool equal;
    } cases[] = {
        {Real(0.1 + 0.2), Real(0.3), true},
        {Real(1), Real(1.001), false},
        {Real(1), flagged, true}, // kinds compare without flags
        {Real(1), i1, false},
        {s1, s2, true},
        {s1, s3, false},
        {s1, sn, false},
        {sn, sn, true},
        {Value_MakeUndefined(), Value_MakeUndefined(), true},
        {i1, i1, true},
        {i1, i2, false},
        {p1, p1, true},
        {p1, p2, false},
        {arr, arr2, false},
        {arr, arr, false},
    };
    for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(Value_Equal(cases[k].a, cases[k].b), cases[k].equal) << k;

    // With epsilon 0 a real still equals itself.
    ValueEpsilon = 0;
    EXPECT_TRUE(Value_Equal(Real(0.25), Real(0.25)));
    EXPECT_FALSE(Value_Equal(Real(0.1 + 0.2), Real(0.3)));

    for (Value* v : {&arr, &arr2, &s1, &s2, &s3}) Value_Release(*v);
}

TEST_F(ValueTest, SerialiseRoundTrip)
{
    Value v = Value_MakeUndefined();
    Set(v, 0, 1.5);
    Value s = Str("text");
    Value_SetElement(v, s, 1);
    Value nullText;
    Value_TakeString(nullText, nullptr);
    Value_SetElement(v, nullText, Idx(2, 0));
    Value inner = Value_MakeUndefined();
    Set(inner, Idx(0, 1), -4);
    Value_SetElement(v, inner, Idx(2, 1));
    Value i32;
    Value_SetInt32(i32, 12);
    Value_SetElement(v, i32, Idx(2, 2));
    Value flagged = Real(3);
    flagged.kind |= VALUE_FLAG_NESTED_MAP;
    Value_SetElement(v, flagged, Idx(2, 3));

    MemoryBuffer buffer;
    Value_Serialise(v, &buffer);
    Value back;
    back.i64 = 0;
    back.kind = 0;
    ASSERT_TRUE(Value_Deserialise(back, &buffer));
    EXPECT_EQ(buffer.position, buffer.bytes.size());
    EXPECT_TRUE(Value_IsArrayOwner(back));
    // Int32 and flagged kinds are written as their kind word alone: they read back with a
    // cleared payload (the saved-game format carries no payload for them).
    EXPECT_EQ(Text(back), "{ { 1.50,text }, {  }, { ,{ { 0,-4 },  },0,0 },  }");
    ValueArray* a = back.arr;
    EXPECT_EQ(a->rows[2].items[0].Kind(), VALUE_STRING);
    EXPECT_EQ(a->rows[2].items[0].str, nullptr);
    EXPECT_EQ(a->rows[2].items[2].kind, VALUE_INT32);
    EXPECT_EQ(a->rows[2].items[3].kind, VALUE_REAL | VALUE_FLAG_NESTED_MAP);

    // The null text is the marker 0x04.
    MemoryBuffer one;
    Value_Serialise(nullText, &one);
    EXPECT_EQ(one.bytes, (std::vector<unsigned char>{1, 0, 0, 0, 4, 0}));

    for (Value* x : {&v, &s, &inner, &back}) Value_Release(*x);
}

TEST_F(ValueTest, DeserialiseRejectsBrokenStreams)
{
    auto build = [](std::initializer_list<int32_t> words) {
        MemoryBuffer b;
        for (int32_t w : words) b.PutS32(w);
        return b;
    };
    MemoryBuffer deep; // arrays inside arrays that never reach an element
    for (int k = 0; k < 1000; ++k)
    {
        deep.PutS32(VALUE_ARRAY);
        deep.PutS32(1);
        deep.PutS32(1);
    }
    MemoryBuffer cases[] = {
        build({}),                              // nothing at all
        build({VALUE_REAL}),                    // no payload
        build({VALUE_ARRAY}),                   // no row count
        build({VALUE_ARRAY, -1}),               // negative row count
        build({VALUE_ARRAY, 1, -2}),            // negative row length
        build({VALUE_ARRAY, 2000000000}),       // more rows than any index reaches
        build({VALUE_ARRAY, 60000, 0, 0}),      // rows the data does not hold
        build({VALUE_ARRAY, 1, 2000000000, 5}), // elements the data does not hold
        deep,
    };
    for (size_t k = 0; k < std::size(cases); ++k)
    {
        Value v;
        v.i64 = 0;
        v.kind = 0;
        EXPECT_FALSE(Value_Deserialise(v, &cases[k])) << k;
        EXPECT_EQ(v.kind, VALUE_UNDEFINED) << k;
    }

    // A cyclic array is refused: Undefined where it meets itself, so the stream still reads back.
    Value cyclic = Value_MakeUndefined();
    Set(cyclic, 0, 1);
    Value_SetElement(cyclic, cyclic, 0);
    MemoryBuffer out;
    EXPECT_EQ(Value_Serialise(cyclic, &out), SERIALISE_CYCLE);
    Value back;
    back.i64 = 0;
    back.kind = 0;
    EXPECT_TRUE(Value_Deserialise(back, &out));
    EXPECT_EQ(Text(back), "{ { undefined },  }");
    Value_Release(back);
    Value_Release(cyclic.arr->rows[0].items[0]);
    Value_Release(cyclic);
}

TEST_F(ValueTest, Operators)
{
    Value five = Real(5), two = Real(2), s = Str("ab"), t = Str("cd"), u = Value_MakeUndefined();
    Value flagged = Real(4), three = Value_MakeUndefined();
    flagged.kind |= VALUE_FLAG_NESTED_MAP;
    Value_SetInt32(three, 3);

    enum Expect
    {
        R,    // a Real
        S,    // a String
        SAME, // a copy of the left operand, kind word and all
    };
    struct Case
    {
        const char* name;
        Value (*op)(const Value& a, const Value& b);
        const Value* a;
        const Value* b;
        Expect expect;
        double real;
        const char* text;
        const char* message;
    };
#define OP(expr) [](const Value& a, const Value& b) { Value r; (void)a; (void)b; return expr; }
    Case cases[] = {
        {"add", OP(Value_Add(r, a, b)), &five, &two, R, 7, nullptr, nullptr},
        {"add strings", OP(Value_Add(r, a, b)), &s, &t, S, 0, "abcd", nullptr},
        {"add flagged", OP(Value_Add(r, a, b)), &flagged, &two, SAME, 0, nullptr, nullptr},
        {"add undefined", OP(Value_Add(r, a, b)), &u, &two, SAME, 0, nullptr, nullptr},
        {"add real", OP(Value_AddReal(r, a, 0.5)), &five, nullptr, R, 5.5, nullptr, nullptr},
        {"add real to string", OP(Value_AddReal(r, a, 1)), &s, nullptr, S, 0, "ab", "unable to add a number to string"},
        {"add int to string", OP(Value_AddInt(r, a, 1)), &s, nullptr, S, 0, "ab", "unable to add a number to string"},
        {"add int", OP(Value_AddInt(r, a, -3)), &five, nullptr, R, 2, nullptr, nullptr},
        {"real add", OP(Value_RealAdd(r, 1, b)), nullptr, &five, R, 6, nullptr, nullptr},
        {"real add string", OP(Value_RealAdd(r, 1, b)), nullptr, &s, R, 1, nullptr, nullptr},
        {"sub", OP(Value_Sub(r, a, b)), &five, &two, R, 3, nullptr, nullptr},
        {"sub string", OP(Value_Sub(r, a, b)), &five, &s, R, 5, nullptr, nullptr},
        {"sub from string", OP(Value_Sub(r, a, b)), &s, &two, S, 0, "ab", nullptr},
        {"sub int", OP(Value_SubInt(r, a, 2)), &five, nullptr, R, 3, nullptr, nullptr},
        {"real sub", OP(Value_RealSub(r, 5, b)), nullptr, &two, R, 3, nullptr, nullptr},
        {"real sub string", OP(Value_RealSub(r, 5, b)), nullptr, &s, R, 5, nullptr, nullptr},
        {"mul", OP(Value_Mul(r, a, b)), &five, &two, R, 10, nullptr, nullptr},
        {"mul flagged", OP(Value_Mul(r, a, b)), &flagged, &two, SAME, 8, nullptr, nullptr},
        {"mul string", OP(Value_Mul(r, a, b)), &s, &two, S, 0, "ab", "invalid type for *="},
        {"real mul", OP(Value_RealMul(r, 3, b)), nullptr, &two, R, 6, nullptr, nullptr},
        {"div", OP(Value_Div(r, a, b)), &five, &two, R, 2.5, nullptr, nullptr},
        {"div string", OP(Value_Div(r, a, b)), &s, &two, S, 0, "ab", "invalid type for /="},
        {"div real", OP(Value_DivReal(r, a, 4)), &five, nullptr, R, 1.25, nullptr, nullptr},
        {"div real undefined", OP(Value_DivReal(r, a, 4)), &u, nullptr, SAME, 0, nullptr, "invalid type for /="},
        // Where a flagged or non-Real operand still counts as a number, and where it does not.
        {"add flagged right", OP(Value_Add(r, a, b)), &five, &flagged, R, 9, nullptr, nullptr},
        {"add int32 right", OP(Value_Add(r, a, b)), &five, &three, R, 8, nullptr, nullptr},
        {"sub flagged right", OP(Value_Sub(r, a, b)), &five, &flagged, R, 5, nullptr, nullptr},
        {"sub int32 right", OP(Value_Sub(r, a, b)), &five, &three, R, 5, nullptr, nullptr},
        {"real add flagged", OP(Value_RealAdd(r, 1, b)), nullptr, &flagged, R, 5, nullptr, nullptr},
        {"real sub flagged", OP(Value_RealSub(r, 5, b)), nullptr, &flagged, R, 5, nullptr, nullptr},
        {"real mul int32", OP(Value_RealMul(r, 2, b)), nullptr, &three, R, 6, nullptr, nullptr},
        {"mul flagged right", OP(Value_Mul(r, a, b)), &five, &flagged, R, 20, nullptr, nullptr},
        {"mul int32 right", OP(Value_Mul(r, a, b)), &five, &three, R, 15, nullptr, nullptr},
        {"div flagged", OP(Value_Div(r, a, b)), &flagged, &two, SAME, 2, nullptr, nullptr},
        {"div real flagged", OP(Value_DivReal(r, a, 8)), &flagged, nullptr, SAME, 0.5, nullptr, nullptr},
        {"add int flagged", OP(Value_AddInt(r, a, 1)), &flagged, nullptr, SAME, 4, nullptr, nullptr},
    };
#undef OP
    const Value none = Value_MakeUndefined();
    for (const Case& c : cases)
    {
        Error_ResetState();
        Value r = c.op(c.a ? *c.a : none, c.b ? *c.b : none);
        switch (c.expect)
        {
        case R:
            EXPECT_EQ(r.kind, VALUE_REAL) << c.name;
            EXPECT_EQ(r.real, c.real) << c.name;
            break;
        case S:
            ASSERT_EQ(r.kind, VALUE_STRING) << c.name;
            EXPECT_STREQ(r.str, c.text) << c.name;
            break;
        case SAME:
            EXPECT_EQ(r.kind, c.a->kind) << c.name;
            if (c.real) { EXPECT_EQ(r.real, c.real) << c.name; }
            break;
        }
        if (c.message) EXPECT_TRUE(Reported(c.message)) << c.name << ": " << LastError();
        else EXPECT_STREQ(Error_LastReportForTest(), "") << c.name;
        Value_Release(r);
    }
    // Division by zero is IEEE.
    Value r;
    Value zero = Real(0);
    Value_Div(r, five, zero);
    EXPECT_TRUE(std::isinf(r.real));
    Value_Release(s);
    Value_Release(t);
}

// The saved-game encoding of a chain of 50,000 arrays reads back whole (it was cut at 128 levels
// without a word).
TEST_F(ValueTest, DeepArraysSerialiseAndReadBackWhole)
{
    constexpr int kDepth = 50000;
    Value chain = Real(7);
    for (int n = 0; n < kDepth; ++n)
    {
        Value next = Value_MakeUndefined();
        Value_SetElement(next, chain, 0);
        Value_Release(chain);
        chain = next;
    }
    MemoryBuffer out;
    EXPECT_EQ(Value_Serialise(chain, &out), SERIALISE_OK);
    Value back;
    back.i64 = 0;
    back.kind = 0;
    ASSERT_TRUE(Value_Deserialise(back, &out));
    int depth = 0;
    const Value* at = &back;
    while (at->Kind() == VALUE_ARRAY && at->arr->rowCount == 1 && at->arr->rows[0].length == 1)
    {
        at = &at->arr->rows[0].items[0];
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(at->Kind(), VALUE_REAL);
    EXPECT_EQ(at->real, 7.0);
    Value_Release(back);
    Value_Release(chain);
}

// A write the buffer refuses ends the walk at once: 30 levels of one sub-array held at two places
// (2^31 paths) into a fixed 64-byte buffer.
TEST_F(ValueTest, SerialiseStopsAtTheFirstRefusedWrite)
{
    Value a = Real(1);
    for (int n = 0; n < 30; ++n)
    {
        Value b = Value_MakeUndefined();
        Value_SetElement(b, a, 0);
        Value_SetElement(b, a, 1);
        Value_Release(a);
        a = b;
    }
    Buffer_Standard fixed(64, BUFFER_FIXED, 1);
    EXPECT_EQ(Value_Serialise(a, &fixed), SERIALISE_NO_ROOM);
    EXPECT_LE(fixed.GetPosition(), 64);
    Value_Release(a);
}
