// Variable names, variable lists, access by id and by selector, globals and their saved form.
#include "Runner/GameFixture.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Code/ValueShapes.h"
#include "Run/Run_Instance.h"
#include "Variable/Variable_BuiltIn.h"

#include <algorithm>
#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// A buffer of Values, enough for the saved form of variable lists.
class ValueQueueBuffer : public IBuffer
{
  public:
    // The buffer owns a copy of every value written to it, so each one is released here.
    ~ValueQueueBuffer() override
    {
        for (Value& v : items)
            Value_Release(v);
    }
    // Ignores the type argument and keeps the whole Value, so reader and writer only have to agree
    // on the order. The copy lets the caller release its own value straight after writing.
    bool Write(int32_t, const Value& value) override
    {
        items.emplace_back();
        Value_Copy(items.back(), value);
        return true;
    }
    // Hands out copies in the order written and leaves the items in place. Past the last item it
    // returns false and does not touch out.
    bool Read(int32_t, Value& out) override
    {
        if (next >= items.size()) return false;
        Value_Copy(out, items[next++]);
        return true;
    }
    std::vector<Value> items;
    // The read position is separate from the writes, which append at the end, so a test can save
    // and then load through the same buffer without rewinding.
    size_t next = 0;
};

class StringConsole : public tagIConsole
{
  public:
    void Output(const char* format, ...) override
    {
        va_list args, copy;
        va_start(args, format);
        // A va_list can be walked only once, and the text is formatted twice: first through the
        // copy to measure it, then through args to write it.
        va_copy(copy, args);
        const int n = vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        // vsnprintf returns a negative number on a format error, which becomes an empty piece
        // here.
        std::string piece(static_cast<size_t>(n > 0 ? n : 0), '\0');
        // The extra byte is for the terminator, which lands on the one the string already keeps
        // after its last character.
        vsnprintf(piece.data(), piece.size() + 1, format, args);
        va_end(args);
        text += piece;
        longest = std::max(longest, piece.size());
    }
    // Length of the longest text from a single Output call, used to check that a long report is
    // split into pieces.
    size_t longest = 0;
    std::string text;
};

// Backs both built-ins of the fixture whatever instance is passed, so a value written through one
// instance is read back through another.
double g_builtinX = 0.0;
bool GetX(CInstance*, int32_t, Value& out)
{
    Value_SetReal(out, g_builtinX);
    return true;
}
bool SetX(CInstance*, int32_t, const Value& in)
{
    g_builtinX = Value_AsReal(in);
    return true;
}

// Every test starts with two built-ins, x as id 0 with a setter and fps as id 1 without one, and
// with no named variables. Tests rely on those two ids as literals.
class VariableTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Has to come before the two additions: ids follow the order of adding, and entries left
        // from an earlier test would shift them.
        ResetGameState();
        Variable_BuiltIn_Add("x", GetX, SetX, true);
        Variable_BuiltIn_Add("fps", GetX, nullptr, false);
        Variable_InitGlobals();
    }
    void TearDown() override
    {
        for (CInstance* i : m_instances)
            delete i;
        // A selector test ends with an instance still queued, so without this a later test would
        // search through pointers to deleted instances.
        InstancePendingList_Clear(PendingObjectChanges);
        InstancePendingList_Clear(PendingActivationChanges);
        ResetGameState();
    }
    // The fixture owns the instance and deletes it in TearDown. Whether it gets slots or a
    // variable list depends on the game descriptor in force at the call, so a test sets the
    // descriptor first.
    CInstance* Make(int32_t id, int32_t object)
    {
        m_instances.push_back(new CInstance(0, 0, id, object, true));
        return m_instances.back();
    }
    std::vector<CInstance*> m_instances;
};

// Stores take their source by reference (an array store may adopt it as owner): keep it alive.
Value& Real(double d)
{
    static Value values[64];
    static int next = 0;
    // The entries are reused in a ring: the 65th call overwrites the value returned by the first.
    // A reference is therefore good for the store it is passed to, not for keeping.
    Value& v = values[next++ % 64];
    Value_SetReal(v, d);
    return v;
}
} // namespace

TEST_F(VariableTest, NamesResolveBuiltinsFirstAndGrowTheTableOnce)
{
    EXPECT_EQ(Code_Variable_FindOrAdd("x"), 0);
    EXPECT_EQ(Code_Variable_Count(), 0);
    // Ids below 100000 are built-ins and named variables count up from 100000, so this is the
    // first entry of the name table.
    EXPECT_EQ(Code_Variable_FindOrAdd("X"), 100000); // case matters
    EXPECT_EQ(Code_Variable_FindOrAdd("speed2"), 100001);
    EXPECT_EQ(Code_Variable_AddName("X"), 100000);
    EXPECT_EQ(Code_Variable_Count(), 2);
    EXPECT_EQ(Code_Variable_Lookup("never"), -1);
    EXPECT_EQ(Code_Variable_Lookup("x"), -1); // built-ins are not searched
    EXPECT_EQ(Code_Variable_Count(), 2);
    EXPECT_STREQ(Code_Variable_GetName(1), "fps");
    // 99999 still falls in the built-in range, while 100002 is the first id after the two names
    // added, so the two unknown ids get different texts.
    EXPECT_STREQ(Code_Variable_GetName(99999), "<unknown built-in variable>");
    EXPECT_STREQ(Code_Variable_GetName(100002), "<unknown variable>");
}

TEST_F(VariableTest, ManyNamesKeepTheirIdsAndAreFoundByName)
{
    constexpr int kNames = 20000;
    for (int i = 0; i < kNames; ++i)
        ASSERT_EQ(Code_Variable_AddName(("n" + std::to_string(i)).c_str()), 100000 + i);
    // Checks every seventh name after all have been added, so the ids must have survived each
    // growth of the table.
    for (int i = 0; i < kNames; i += 7)
    {
        std::string name = "n" + std::to_string(i);
        EXPECT_EQ(Code_Variable_Lookup(name.c_str()), 100000 + i);
        EXPECT_EQ(Code_Variable_AddName(name.c_str()), 100000 + i);
    }
    // A null name always takes a new entry that no name finds.
    EXPECT_EQ(Code_Variable_AddName(nullptr), 100000 + kNames);
    EXPECT_EQ(Code_Variable_AddName(nullptr), 100000 + kNames + 1);
    // All the names start with n, but only a whole name matches.
    EXPECT_EQ(Code_Variable_Lookup("n"), -1);
    EXPECT_EQ(Code_Variable_Count(), kNames + 2);
    // The last real name is still in its place after the two null entries that follow it.
    EXPECT_STREQ(Code_Variable_GetName(100000 + kNames - 1), ("n" + std::to_string(kNames - 1)).c_str());
}

TEST_F(VariableTest, ListReadsAbsentVariablesByTheUnsetOption)
{
    CVariableList list;
    Value out = Value_MakeUndefined();
    EXPECT_TRUE(list.Get(100005, ARRAY_INDEX_NONE, out));
    EXPECT_EQ(out.real, 0.0);
    // The same read of the same absent variable now fails and leaves the unset marker in out
    // instead of 0.
    Options.unsetVariableErrors = true;
    EXPECT_FALSE(list.Get(100005, ARRAY_INDEX_NONE, out));
    EXPECT_EQ(out.real, VARIABLE_UNSET_VALUE);
    // Neither read created the variable.
    EXPECT_FALSE(list.Contains(100005));

    Value text;
    Value_SetString(text, "hello");
    list.Set(100005, ARRAY_INDEX_NONE, text);
    // The list must hold the text by itself, as the read below still finds it after this release.
    // What Get hands out is likewise released by the caller.
    Value_Release(text);
    Value got = Value_MakeUndefined();
    EXPECT_TRUE(list.Get(100005, ARRAY_INDEX_NONE, got));
    EXPECT_STREQ(got.str, "hello");
    Value_Release(got);
}

TEST_F(VariableTest, SharedBucketKeepsBothAndDumpsNewestFirst)
{
    Code_Variable_AddName("a");
    // With a as 100000, the names v1 to v64 take 100001 to 100064. The first and last ids are 64
    // apart, so both leave 32 when divided by 64 and share a bucket.
    for (int i = 1; i <= 64; ++i)
        Code_Variable_AddName(("v" + std::to_string(i)).c_str());
    CVariableList list;
    list.Set(100000, ARRAY_INDEX_NONE, Real(3.0));
    list.Set(100064, ARRAY_INDEX_NONE, Real(2.5));
    Value out = Value_MakeUndefined();
    ASSERT_TRUE(list.Get(100000, ARRAY_INDEX_NONE, out));
    EXPECT_EQ(out.real, 3.0);
    StringConsole console;
    list.Dump(&console);
    // v64 was stored last and comes out first. Whole numbers print without decimals, others with
    // six.
    EXPECT_EQ(console.text, "v64(100064) = 2.500000\na(100000) = 3\n");

    CVariableList copy;
    copy.Copy(list);
    EXPECT_EQ(copy.Count(), 2);
    // Emptying the source first shows that the copy has variables of its own.
    list.Clear();
    EXPECT_TRUE(copy.Get(100064, ARRAY_INDEX_NONE, out));
    EXPECT_EQ(out.real, 2.5);
}

TEST_F(VariableTest, GrownListsFindEveryIdAndKeepTheSixtyFourBucketOrder)
{
    // Saving, copying and dumping walk the variables as 64 chains would hold them (by id mod 64,
    // newest first), whatever size the buckets have grown to.
    for (int32_t count : {1, 64, 65, 200, 5000})
    {
        CVariableList list;
        std::vector<int32_t> ids;
        // 100003 is prime, so the multiples of 7919 leave distinct remainders and no id repeats.
        // For i = 13 the product is 102947, which leaves 2944 and gives id 102944. The ids are
        // spread and out of order, and none exceeds 200002.
        for (int32_t i = 0; i < count; ++i) ids.push_back(100000 + (i * 7919) % 100003);
        for (int32_t id : ids) list.Set(id, ARRAY_INDEX_NONE, Real(id));
        list.Set(ids[0], ARRAY_INDEX_NONE, Real(-1.0)); // a second store adds nothing
        ASSERT_EQ(list.Count(), count);
        std::vector<int32_t> expected;
        // Builds the expected walk without the list: for each bucket, the ids that fall in it from
        // the last stored to the first.
        for (int32_t bucket = 0; bucket < 64; ++bucket)
            for (auto it = ids.rbegin(); it != ids.rend(); ++it)
                if ((*it & 63) == bucket) expected.push_back(*it);
        // The second pass runs on the list that the first one cleared and refilled, and must give
        // the same results.
        for (int pass = 0; pass < 2; ++pass)
        {
            std::vector<int32_t> walked;
            list.ForEachInBucketOrder([&](const VariableNode* n) { walked.push_back(n->id); });
            EXPECT_EQ(walked, expected) << count << " variables, pass " << pass;
            for (int32_t id : ids)
            {
                const VariableNode* node = list.Find(id);
                ASSERT_NE(node, nullptr) << id;
                // The first id was stored twice and must show the second value, -1.
                EXPECT_EQ(node->value.real, id == ids[0] ? -1.0 : id);
            }
            // One above the largest id the formula can give, so it is absent for every count.
            EXPECT_FALSE(list.Contains(200003));
            // A copy links them in that order, so each of its chains runs the other way.
            CVariableList copy;
            copy.Copy(list);
            // A chain walked as C, B, A is stored into the copy in that order, which makes A the
            // newest there, so the copy walks A, B, C.
            std::vector<int32_t> copied;
            for (int32_t bucket = 0; bucket < 64; ++bucket)
                for (auto it = expected.rbegin(); it != expected.rend(); ++it)
                    if ((*it & 63) == bucket) copied.push_back(*it);
            walked.clear();
            copy.ForEachInBucketOrder([&](const VariableNode* n) { walked.push_back(n->id); });
            EXPECT_EQ(walked, copied);
            // Cleared and filled again, the list starts from its small table.
            list.Clear();
            EXPECT_FALSE(list.Contains(ids[0]));
            // Refilled in the original order, because the expected walk of the next pass depends
            // on it.
            for (int32_t id : ids) list.Set(id, ARRAY_INDEX_NONE, Real(id));
            list.Set(ids[0], ARRAY_INDEX_NONE, Real(-1.0));
        }
    }
}

TEST_F(VariableTest, SetByIdRefusesReadOnlyBuiltinsAndInstancesWithoutAList)
{
    CompiledGameDescriptor d{};
    // With a slot count in the descriptor, the instance made next has no variable list, so a store
    // to a named id has nowhere to go and is refused. Built-ins still work, as they go through
    // their setter.
    d.instanceSlotCount = 4;
    Game_SetDescriptor(d);
    CInstance* slotted = Make(100001, -1);
    ASSERT_EQ(slotted->variables, nullptr);
    EXPECT_FALSE(Variable_Set(slotted, 100000, ARRAY_INDEX_NONE, Real(1)));
    EXPECT_TRUE(Variable_Set(slotted, 0, ARRAY_INDEX_NONE, Real(7)));
    EXPECT_EQ(g_builtinX, 7.0);
    EXPECT_FALSE(Variable_Set(slotted, 1, ARRAY_INDEX_NONE, Real(9)));
    // In the built-in range by number, but only ids 0 and 1 have been added.
    EXPECT_FALSE(Variable_Set(slotted, 5000, ARRAY_INDEX_NONE, Real(9))); // beyond the table

    // Without the descriptor, the next instance is made with a variable list and takes named ids.
    Game_Unload();
    CInstance* listed = Make(100002, -1);
    ASSERT_NE(listed->variables, nullptr);
    EXPECT_TRUE(Variable_Set(listed, 100000, ARRAY_INDEX_NONE, Real(4)));
    Value out = Value_MakeUndefined();
    EXPECT_TRUE(Variable_Get(listed, 100000, ARRAY_INDEX_NONE, out));
    EXPECT_EQ(out.real, 4.0);
    EXPECT_TRUE(Variable_Get(listed, 0, ARRAY_INDEX_NONE, out));
    // The 7 was written through the other instance; the test's getter reads one shared number.
    EXPECT_EQ(out.real, 7.0);
}

TEST_F(VariableTest, SelectorsChooseUsableInstancesAndPendingChanges)
{
    Object_Add(); // object 0
    Object_Add(); // object 1
    CompiledGameDescriptor d{};
    d.instanceSlotCount = 3;
    Game_SetDescriptor(d);
    CInstance* a = Make(100001, 0);
    CInstance* b = Make(100002, 0);
    CInstance* c = Make(100003, 1);
    b->deactivated = true;

    // Writes reach every usable instance of the object; a deactivated one only by id.
    EXPECT_TRUE(Variable_SetSlotBySelector(0, 2, ARRAY_INDEX_NONE, Real(5)));
    EXPECT_EQ(a->slots[2].real, 5.0);
    EXPECT_EQ(b->slots[2].real, 0.0);
    EXPECT_TRUE(Variable_SetSlotBySelector(100002, 2, ARRAY_INDEX_NONE, Real(6)));
    EXPECT_EQ(b->slots[2].real, 6.0);
    EXPECT_FALSE(Variable_SetSlotBySelector(-1, 2, ARRAY_INDEX_NONE, Real(6)));

    // An instance queued to change into object 0 is found by reads and writes of object 0;
    // one queued for activation only by reads.
    a->marked = true;
    c->object_index = 0;
    InstancePendingList_Add(PendingObjectChanges, c);
    Value out = Value_MakeUndefined();
    c->slots[1] = Real(11);
    EXPECT_TRUE(Variable_GetSlotBySelector(0, 1, ARRAY_INDEX_NONE, out));
    EXPECT_EQ(out.real, 11.0);
    // Emptied so that the next read can succeed only through the activation list.
    InstancePendingList_Clear(PendingObjectChanges);
    InstancePendingList_Add(PendingActivationChanges, c);
    EXPECT_TRUE(Variable_GetSlotBySelector(0, 1, ARRAY_INDEX_NONE, out));
    EXPECT_EQ(out.real, 11.0);

    // Nothing usable: reads fail with the no-instance flag, writes report.
    EXPECT_FALSE(Variable_GetBySelector(77, 0, ARRAY_INDEX_NONE, out));
    EXPECT_TRUE(NoInstanceFlag);
    ErrorCapture capture;
    // Naming a by its id does not help: a marked instance is skipped there too.
    EXPECT_FALSE(Variable_SetBySelector(100001, 0, ARRAY_INDEX_NONE, Real(1))); // marked
    EXPECT_THAT(Error_LastReportForTest(),
                ::testing::HasSubstr("Unable to find any instance for object index '100001'"));
}

TEST_F(VariableTest, SetBySelectorAllWithoutInstancesReports)
{
    ErrorCapture capture;
    EXPECT_FALSE(Variable_SetBySelector(-3, 0, ARRAY_INDEX_NONE, Real(1)));
    EXPECT_THAT(Error_LastReportForTest(),
                ::testing::HasSubstr("Unable to find any instance for object index '-3'"));
    // Clears the report left by -3; otherwise the check for an empty report would see that one.
    Error_ResetState();
    EXPECT_FALSE(Variable_SetBySelector(-1, 0, ARRAY_INDEX_NONE, Real(1)));
    EXPECT_STREQ(Error_LastReportForTest(), ""); // other negative selectors say nothing
}

TEST_F(VariableTest, DeclaredGlobalsGrowTheFlagTableAndExistAsZero)
{
    VariableNode* node = Variable_DeclareGlobal(100000 + 12345);
    ASSERT_NE(node, nullptr);
    // Index 12345 does not fit the 10000 entries a fresh table has, so the table grows to 13000,
    // leaving room past the index asked for.
    EXPECT_EQ(Variable_GlobalDeclarationCount(), 13000);
    EXPECT_TRUE(Variable_IsGlobalDeclared(112345));
    EXPECT_FALSE(Variable_IsGlobalDeclared(112344));
    EXPECT_FALSE(Variable_IsGlobalDeclared(5));
    // An id in the built-in range cannot be declared and gives a null node.
    EXPECT_EQ(Variable_DeclareGlobal(42), nullptr);
    Value out = Value_MakeUndefined();
    // With this option on, reading an absent variable fails, so the successful read below proves
    // that the declaration itself created the variable with value 0.
    Options.unsetVariableErrors = true;
    EXPECT_TRUE(Variable_GetGlobal(112345, ARRAY_INDEX_NONE, out));
    EXPECT_EQ(out.real, 0.0);
}

TEST_F(VariableTest, SavedGlobalsLoadBackAndUnknownNamesAreSkipped)
{
    int32_t known = Code_Variable_AddName("lives");
    int32_t lost = Code_Variable_AddName("zz_lost");
    Variable_SetGlobal(known, ARRAY_INDEX_NONE, Real(3));
    Value name;
    Value_SetString(name, "Ann");
    Variable_SetGlobal(lost, ARRAY_INDEX_NONE, name);
    Value_Release(name);
    // Only this one is declared, so its flag has to come back from the saved form as well.
    Variable_DeclareGlobal(known);

    ValueQueueBuffer buffer;
    Variable_SaveGlobals(&buffer);
    // Rename the second variable in the stream: the loader must warn once and go on.
    for (Value& v : buffer.items)
        if (v.Kind() == VALUE_STRING && strcmp(v.str, "zz_lost") == 0)
        {
            // The old text is released before the new one is stored over it. Only the name matches
            // the comparison, as the saved value is "Ann".
            Value_Release(v);
            Value_SetString(v, "unknown_name");
        }

    // Empties the globals and their flags, so whatever is found afterwards came from the buffer.
    Variable_InitGlobals();
    ASSERT_TRUE(Variable_LoadGlobals(&buffer));
    Value out = Value_MakeUndefined();
    EXPECT_TRUE(Variable_GetGlobal(known, ARRAY_INDEX_NONE, out));
    EXPECT_EQ(out.real, 3.0);
    // The name zz_lost is still in the name table, but the stream no longer carries it. The loader
    // goes by the saved name, so nothing is stored under the old id.
    EXPECT_FALSE(GlobalVariables->Contains(lost));
    EXPECT_TRUE(Variable_IsGlobalDeclared(known));
    EXPECT_EQ(Variable_GlobalDeclarationCount(), 10000);
}

TEST(ValueDebugPrint, PrintsEachKind)
{
    const struct
    {
        Value value;
        const char* text;
    } cases[] = {
        {Value_MakeReal(3.0), "3"},
        {Value_MakeReal(2.5), "2.500000"},
        {Value_MakeReal(-0.0), "0"},
        {Value_MakeUndefined(), "undefined"},
    };
    for (const auto& c : cases)
    {
        StringConsole console;
        Value_DebugPrint(&console, c.value);
        EXPECT_EQ(console.text, c.text);
    }
    Value i64;
    // Too large for 32 bits, so a print that narrowed the value would show another number.
    Value_SetInt64(i64, -5000000000LL);
    StringConsole console;
    Value_DebugPrint(&console, i64);
    EXPECT_EQ(console.text, "-5000000000");
}

TEST_F(VariableTest, ElementStoreOnAnAbsentVariableMakesAnArray)
{
    CVariableList list;
    // Storing element 2 creates a row of three, with elements 0 and 1 filled with 0.
    list.Set(100000, 2, Real(7));
    Value whole = Value_MakeUndefined();
    ASSERT_TRUE(list.Get(100000, ARRAY_INDEX_NONE, whole));
    ASSERT_EQ(whole.Kind(), VALUE_ARRAY);
    ASSERT_EQ(whole.arr->rowCount, 1);
    EXPECT_EQ(whole.arr->rows[0].length, 3);
    EXPECT_EQ(whole.arr->rows[0].items[0].real, 0.0);
    EXPECT_EQ(whole.arr->rows[0].items[2].real, 7.0);
    Value_Release(whole);
    Value element = Value_MakeUndefined();
    // The row has length 3, so index 5 fails and raises the array index error; it does not read as
    // an unset variable.
    EXPECT_FALSE(list.Get(100000, 5, element)); // beyond the row
    EXPECT_TRUE(ArrayIndexError.set);
}

TEST(ValueDebugPrint, ArraysShowThirtyRowsAndElements)
{
    Value a = Value_MakeUndefined();
    for (int32_t row = 0; row < 40; ++row)
    {
        Value v = Value_MakeReal(row);
        // An index of row * ARRAY_ROW_STRIDE addresses element 0 of that row, so this makes 40
        // rows of one element.
        Value_SetElement(a, v, row * ARRAY_ROW_STRIDE);
    }
    // Extends row 0 to 35 elements, so that it passes the limit of 30 just as the number of rows
    // does.
    for (int32_t i = 1; i < 35; ++i)
    {
        Value v = Value_MakeReal(i);
        Value_SetElement(a, v, i);
    }
    StringConsole console;
    Value_DebugPrint(&console, a);
    Value_Release(a);
    std::string row0 = "{ 0";
    for (int i = 1; i < 30; ++i) row0 += " ," + std::to_string(i);
    row0 += " ... },  ";
    // rfind with position 0 matches only at the start, so this checks the beginning of the text.
    // Row 29 is the last one printed and row 30 must not appear.
    EXPECT_EQ(console.text.rfind("{ " + row0 + "{ 1},  ", 0), 0u) << console.text;
    EXPECT_NE(console.text.find("{ 29},   ...  }"), std::string::npos) << console.text;
    EXPECT_EQ(console.text.find("{ 30}"), std::string::npos);
}

// An array met again inside itself, and one past the print's depth, are a mark: the report of a
// game with such data ends (it recursed without end on a self-holding array).
TEST(ValueDebugPrint, SelfHoldingAndDeepArraysAreMarked)
{
    auto print = [](const Value& v)
    {
        StringConsole console;
        Value_DebugPrint(&console, v);
        return console.text;
    };
    Value k = Value_MakeUndefined(), one = Value_MakeReal(1);
    Value_SetElement(k, one, 0);
    Value_SetElement(k, k, 1);
    // The outer braces are the array, the inner ones its single row: element 0 prints as 1, and
    // element 1, the array itself, as the mark.
    EXPECT_EQ(print(k), "{ { 1 ,...},   }");
    Value_Release(k.arr->rows[0].items[1]); // cut the cycle
    Value_Release(k);

    // a[0] = b; b[0] = a
    Value a = Value_MakeUndefined(), b = Value_MakeUndefined();
    // Makes b an array before a takes it, so that a holds that same array and the later store into
    // b[0] is seen through a.
    Value_SetElement(b, one, 0);
    Value_SetElement(a, b, 0);
    Value_SetElement(b, a, 0);
    EXPECT_EQ(print(a), "{ { { { ...},   }},   }");
    // Each array holds the other, so releasing a and b alone would leave both with a reference.
    // Dropping one link first lets them be freed.
    Value_Release(b.arr->rows[0].items[0]);
    Value_Release(a);
    Value_Release(b);

    // A chain 1,000 deep prints its first 32 arrays.
    Value chain = Value_MakeReal(0);
    for (int n = 0; n < 1000; ++n)
    {
        Value next = Value_MakeUndefined();
        Value_SetElement(next, chain, 0);
        // The new array has taken its own hold on the previous one, so this leaves it as the sole
        // owner and the final release frees the whole chain.
        Value_Release(chain);
        chain = next;
    }
    std::string expected = "...";
    // Built from the inside out: the mark stands for the 33rd array, and each turn wraps it in the
    // braces of one array and its row.
    for (int n = 0; n < 32; ++n) expected = "{ { " + expected + "},   }";
    EXPECT_EQ(print(chain), expected);
    Value_Release(chain);
}

namespace
{
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // Searches on from one character after each match, so overlapping matches would count too; the
    // texts looked for here cannot overlap themselves.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}
} // namespace

// An array held at several places is written once; its later places are a mark, so a tree that
// holds each level twice prints its arrays, not its 2^levels paths (16 levels printed 1.5 MB, 20
// levels kept a fatal report running for minutes). An array on its own path stays "...".
TEST(ValueDebugPrint, SharedArraysAreWrittenOnce)
{
    auto print = [](const Value& v)
    {
        StringConsole console;
        Value_DebugPrint(&console, v);
        return console.text;
    };
    Value pair = SharedTree(1);
    // The outer array holds the same inner array twice. The first place prints it in full, the
    // second only refers back to it.
    EXPECT_EQ(print(pair), "{ { { { 1},   } ,<shown above>},   }");
    Value_Release(pair);

    Value tree = SharedTree(16);
    const std::string text = print(tree);
    EXPECT_LT(text.size(), 1000u) << text.substr(0, 200);
    // Each of the 16 levels holds the next one twice, which gives one mark per level, while the
    // innermost array is written a single time.
    EXPECT_EQ(Count(text, "<shown above>"), 16u);
    EXPECT_EQ(Count(text, "{ 1}"), 1u);
    Value_Release(tree);
}

// A whole report writes at most its budget, however many variables and however long their texts,
// and reaches the console in pieces the console's 4 KiB line holds: many distinct arrays, one
// long text (cut on a character's first byte).
TEST(ValueDebugPrint, ReportStopsAtItsBudget)
{
    const int32_t first = Code_Variable_AddName("dump_budget_0");
    struct Case
    {
        const char* what;
        int variables;
        // Returns a value the caller owns and must release.
        Value (*make)(int k);
    } cases[] = {
        {"300 distinct 30 x 30 arrays", 300,
         [](int k)
         {
             // Every call builds a new array, so none of the 300 is shortened to a mark for a
             // shared one, and 30 by 30 is the largest size that prints without being cut.
             Value v = Value_MakeUndefined();
             for (int32_t row = 0; row < 30; ++row)
                 for (int32_t i = 0; i < 30; ++i)
                 {
                     Value item = Value_MakeUndefined();
                     Value_SetString(item, ("item " + std::to_string(k)).c_str());
                     Value_SetElement(v, item, row * ARRAY_ROW_STRIDE + i);
                     Value_Release(item);
                 }
             return v;
         }},
        {"a text of 3 MiB", 1,
         [](int)
         {
             Value v = Value_MakeUndefined();
             std::string text;
             // Three bytes a turn, two for the accented letter and one for x, so 1 << 20 turns
             // make 3 MiB.
             for (int i = 0; i < 1 << 20; ++i) text += "\xC3\xA9x"; // "éx"
             Value_SetString(v, text.c_str());
             return v;
         }},
    };
    for (const Case& c : cases)
    {
        CVariableList list;
        for (int k = 0; k < c.variables; ++k)
        {
            Value v = c.make(k);
            // The first variable reuses the id registered before the loop; the rest are named as
            // they are stored.
            list.Set(k == 0 ? first : Code_Variable_AddName(("dump_budget_" + std::to_string(k)).c_str()),
                     ARRAY_INDEX_NONE, v);
            Value_Release(v);
        }
        StringConsole console;
        list.Dump(&console);
        const std::string& text = console.text;
        EXPECT_LE(text.size(), VALUE_DUMP_BUDGET + 8) << c.what;
        // The lower bound shows that the data did exceed the budget. Without it, a report that
        // stopped far too early would pass. The 8 bytes allowed above it leave room for the end
        // mark, which is 6 bytes long.
        EXPECT_GE(text.size(), VALUE_DUMP_BUDGET) << c.what;
        EXPECT_EQ(text.substr(text.size() - 6), " ... \n") << c.what;
        EXPECT_LT(console.longest, 4096u) << c.what;
        // The character before the cut is whole.
        const size_t cut = text.size() - 6;
        // 0xC3 is the first byte of the accented letter. If it stood right before the end mark,
        // the letter would have lost its second byte.
        EXPECT_NE(static_cast<unsigned char>(text[cut - 1]), 0xC3) << c.what;
    }
}
