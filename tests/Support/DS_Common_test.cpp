// Shared container rules: value comparison, the value layout of the hex texts checked against
// texts laid out by Python's struct, the refusal of malformed texts, and nested ownership.
#include "Support/DS_Grid.h"
#include "Support/DS_List.h"
#include "Support/DS_Map.h"
#include "Support/DS_Priority.h"
#include "Support/DS_StackQueue.h"
#include "Support/DS_TestUtil.h"
#include "Support/Support_Stream.h"

#include <cmath>
#include <limits>

namespace
{
V Flagged(double d, uint32_t flag)
{
    V r(d);
    r.v.kind |= flag;
    return r;
}
V NullString()
{
    Value raw;
    Value_TakeString(raw, nullptr);
    return V::Raw(raw);
}

// An array value of rows given as lists of Values.
V ArrayOf(std::initializer_list<std::initializer_list<V>> rows)
{
    V r;
    r.v.kind = VALUE_ARRAY;
    r.v.arr = ValueArray_Create(&r.v);
    r.v.arr->rowCount = static_cast<int32_t>(rows.size());
    r.v.arr->rows = static_cast<ValueArrayRow*>(MM_Alloc(sizeof(ValueArrayRow) * rows.size(), true));
    int32_t i = 0;
    for (const auto& row : rows)
    {
        ValueArrayRow& out = r.v.arr->rows[i++];
        out.length = static_cast<int32_t>(row.size());
        out.items = static_cast<Value*>(MM_Alloc(sizeof(Value) * row.size(), true));
        int32_t j = 0;
        for (const V& item : row) Value_Copy(out.items[j++], item.v);
    }
    return r;
}
} // namespace

using DsCommonTest = DsTest;

TEST_F(DsCommonTest, CompareFollowsKindWordsAndPrecision)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        V a, b;
        int expect;
        const char* what;
    };
    const Case cases[] = {
        {0.3, 0.30000000001, 0, "equal within the precision"},
        {16777216.0, 16777217.0, 0, "single precision"},
        {0.1, 0.100000001, 0, "single precision near 0.1"},
        {1.0, 2.0, -1, "less"},
        {2.0, 1.0, 1, "greater"},
        {nan, 1.0, 1, "NaN difference"},
        {"a", "b", -1, "bytes"},
        {"\xC3\xA9", "z", 1, "bytes compare unsigned"},
        {"abc", "abc", 0, "same text"},
        {NullString(), "a", 1, "null text"},
        {NullString(), NullString(), 1, "two null texts"},
        {V(), V(), 1, "undefined never equal"},
        {1.0, "1", -1, "real before string"},
        {"1", 1.0, 1, "string after real"},
        {Flagged(5, ValueFlag_NestedList), 5.0, 1, "marked real is not a plain real"},
        {5.0, Flagged(5, ValueFlag_NestedMap), -1, "plain real first"},
        {Int64V(3), Int64V(3), 1, "int64 never equal"},
    };
    for (const Case& c : cases) EXPECT_EQ(DsValue_Compare(c.a.v, c.b.v), c.expect) << c.what;

    DsPrecision = 0.0;
    EXPECT_EQ(DsValue_Compare(V(1.0).v, V(1.0).v), 1) << "precision 0: no real equals any other";
    DsPrecision = 0.5;
    EXPECT_EQ(DsValue_Compare(V(1.0).v, V(1.4).v), 0);
}

TEST_F(DsCommonTest, WritersMatchTextsLaidOutByPython)
{
    CDS_Stack stack;
    stack.Push(V(1.0).v);
    EXPECT_EQ(TakeText(stack.WriteText()), DsFixture("stack_real1"));

    CDS_List list;
    EXPECT_EQ(TakeText(list.WriteText()), DsFixture("list_empty"));
    list.Add(V(0.1).v);
    list.Add(V("abc").v);
    list.Add(ArrayOf({{V(1.5), V("x")}, {V(-2.0)}}).v);
    list.Add(Int64V(5).v); // no payload in the layout
    list.Add(V().v);
    EXPECT_EQ(TakeText(list.WriteText()), DsFixture("list_mixed"));

    CDS_Queue queue;
    for (double d : {1.0, 2.0, 3.0}) queue.Enqueue(V(d).v);
    queue.Dequeue();
    EXPECT_EQ(TakeText(queue.WriteText()), DsFixture("queue_3_head1"));

    CDS_Priority priority;
    priority.Add(V("a").v, V(2.0).v);
    EXPECT_EQ(TakeText(priority.WriteText()), DsFixture("priority_a2"));

    CDS_Grid grid;
    grid.SetSize(2, 2);
    grid.SetCell(0, 0, V(1.0).v);
    grid.SetCell(1, 0, V("b").v);
    grid.SetCell(0, 1, V(2.5).v);
    EXPECT_EQ(TakeText(grid.WriteText()), DsFixture("grid_2x2"));
}

TEST_F(DsCommonTest, ReadersRebuildPythonTexts)
{
    CDS_List list;
    ASSERT_TRUE(list.ReadText(DsFixture("list_mixed").c_str(), false));
    ASSERT_EQ(list.Size(), 5);
    EXPECT_EQ(list.GetItem(0)->real, 0.1);
    EXPECT_STREQ(list.GetItem(1)->str, "abc");
    const Value& arr = *list.GetItem(2);
    ASSERT_EQ(arr.kind, VALUE_ARRAY);
    EXPECT_EQ(arr.arr->refCount, 1);
    ASSERT_EQ(arr.arr->rowCount, 2);
    ASSERT_EQ(arr.arr->rows[0].length, 2);
    ASSERT_EQ(arr.arr->rows[1].length, 1);
    EXPECT_EQ(arr.arr->rows[0].items[0].real, 1.5);
    EXPECT_STREQ(arr.arr->rows[0].items[1].str, "x");
    EXPECT_EQ(arr.arr->rows[1].items[0].real, -2.0);
    EXPECT_EQ(list.GetItem(3)->kind, VALUE_INT64);
    EXPECT_EQ(list.GetItem(3)->i64, 0);
    EXPECT_EQ(list.GetItem(4)->kind, VALUE_UNDEFINED);
    EXPECT_EQ(TakeText(list.WriteText()), DsFixture("list_mixed"));

    CDS_Queue queue;
    ASSERT_TRUE(queue.ReadText(DsFixture("queue_3_head1").c_str(), false));
    EXPECT_EQ(queue.Size(), 2);
    EXPECT_EQ(queue.Head()->real, 2.0);
    EXPECT_EQ(queue.Tail()->real, 3.0);

    CDS_Priority priority;
    ASSERT_TRUE(priority.ReadText(DsFixture("priority_a2").c_str(), false));
    ASSERT_EQ(priority.Size(), 1);
    EXPECT_STREQ(priority.FindMax()->str, "a");

    CDS_Grid grid;
    ASSERT_TRUE(grid.ReadText(DsFixture("grid_2x2").c_str(), false));
    ASSERT_EQ(grid.Width(), 2);
    EXPECT_EQ(grid.Cell(0, 1)->real, 2.5);
    EXPECT_STREQ(grid.Cell(1, 0)->str, "b");

    CDS_List legacy;
    ASSERT_TRUE(legacy.ReadText(DsFixture("legacy_list").c_str(), true));
    ASSERT_EQ(legacy.Size(), 2);
    EXPECT_EQ(legacy.GetItem(0)->kind, VALUE_REAL);
    EXPECT_EQ(legacy.GetItem(0)->real, 0.1);
    EXPECT_STREQ(legacy.GetItem(1)->str, "abc");

    // Arrays nested past any depth a recursion would allow, read back whole and written again.
    CDS_List deep;
    ASSERT_TRUE(deep.ReadText(DsFixture("list_deep_arrays").c_str(), false));
    const Value* v = deep.GetItem(0);
    int levels = 0;
    for (; v->kind == VALUE_ARRAY && v->arr->rowCount == 1 && v->arr->rows[0].length == 1; ++levels)
        v = &v->arr->rows[0].items[0];
    EXPECT_EQ(levels, 200);
    EXPECT_EQ(v->kind, VALUE_REAL);
    EXPECT_EQ(v->real, 1.0);
    EXPECT_EQ(TakeText(deep.WriteText()), DsFixture("list_deep_arrays"));

    // A text that merely ends early reads zeros from there on.
    CDS_List shortList;
    ASSERT_TRUE(shortList.ReadText(DsFixture("short_list").c_str(), false));
    ASSERT_EQ(shortList.Size(), 2);
    EXPECT_EQ(shortList.GetItem(0)->real, 5.0);
    EXPECT_EQ(shortList.GetItem(1)->kind, VALUE_REAL);
    EXPECT_EQ(shortList.GetItem(1)->real, 0.0);
}

TEST_F(DsCommonTest, MarkReadBackOwnsNothing)
{
    // List 0 exists; a read-back element that kept its mark would claim it.
    int32_t victim = DsList_Create();
    ASSERT_EQ(victim, 0);
    int32_t reader = DsList_Create();
    CDS_List* list = DsListTable.Get(reader);
    ASSERT_TRUE(list->ReadText(DsFixture("flagged_list").c_str(), false));
    EXPECT_EQ(list->GetItem(0)->kind, VALUE_REAL);
    list->Clear();
    EXPECT_NE(DsListTable.Get(victim), nullptr);
}

TEST_F(DsCommonTest, MalformedTextsLeaveContainersUnchanged)
{
    for (const auto& [name, hex] : DsFixtures())
    {
        if (name.rfind("bad_", 0) != 0) continue;
        SCOPED_TRACE(name);
        const V keep(42.0);
        if (name.find("queue") != std::string::npos)
        {
            CDS_Queue q;
            q.Enqueue(keep.v);
            EXPECT_FALSE(q.ReadText(hex.c_str(), false));
            EXPECT_EQ(q.Size(), 1);
            EXPECT_EQ(q.Head()->real, 42.0);
        }
        else if (name.find("priority") != std::string::npos)
        {
            CDS_Priority p;
            p.Add(keep.v, keep.v);
            EXPECT_FALSE(p.ReadText(hex.c_str(), false));
            EXPECT_EQ(p.Size(), 1);
        }
        else if (name.find("grid") != std::string::npos)
        {
            CDS_Grid g;
            g.SetSize(1, 1);
            g.SetCell(0, 0, keep.v);
            EXPECT_FALSE(g.ReadText(hex.c_str(), false));
            EXPECT_EQ(g.Width(), 1);
            EXPECT_EQ(g.Cell(0, 0)->real, 42.0);
        }
        else if (name.find("stack") != std::string::npos)
        {
            CDS_Stack s;
            s.Push(keep.v);
            EXPECT_FALSE(s.ReadText(hex.c_str(), false));
            EXPECT_EQ(s.Size(), 1);
        }
        else
        {
            CDS_List l;
            l.Add(keep.v);
            EXPECT_FALSE(l.ReadText(hex.c_str(), false));
            ASSERT_EQ(l.Size(), 1);
            EXPECT_EQ(l.GetItem(0)->real, 42.0);
        }
    }
}

TEST_F(DsCommonTest, SelfReferencingArrayIsRefusedWithoutEndlessRecursion)
{
    V a = ArrayOf({{V(1.0)}});
    Value_Copy(a.v.arr->rows[0].items[0], a.v); // the array now holds itself
    CDS_List list;
    list.Add(a.v);
    DsTextStatus status = DsTextStatus::Made;
    EXPECT_EQ(list.WriteText(&status), nullptr);
    EXPECT_EQ(status, DsTextStatus::Cyclic);
    // Break the cycle so the array can be freed.
    Value_Release(a.v.arr->rows[0].items[0]);
}

// A text's counts are checked against the bytes left after what is already owed: every element
// and row still to come takes at least four. Checked one level at a time, each level of a deep
// array could claim all that is left (and a text that ends reads as zeros from there), so a text
// of a few hundred kilobytes would make gigabytes. Here each of 20,000 levels claims a row of as
// many elements as the rest could hold; the read is refused with no large block ever asked for.
TEST_F(DsCommonTest, ForgedCountsAtEveryLevelAreRefusedWithoutLargeBlocks)
{
    constexpr int32_t kLevels = 20000;
    constexpr int32_t kBytes = 8 + kLevels * 12 + 12;
    auto* s = new ByteStream(0);
    s->WriteInt32(301); // a list
    s->WriteInt32(1);   // of one value:
    for (int32_t k = 0; k < kLevels; ++k)
    {
        s->WriteInt32(VALUE_ARRAY);
        s->WriteInt32(1); // one row, of as many elements as the bytes left could hold
        s->WriteInt32((kBytes - s->GetPosition() - 4) / 4);
    }
    s->WriteInt32(VALUE_REAL); // the innermost element; then the text ends
    s->WriteDouble(1.0);
    ASSERT_EQ(s->GetPosition(), kBytes);
    const std::string text = TakeText(DsStream_Finish(s, DsTextStatus::Made, nullptr));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Any block of half a megabyte or more ends the process as an exhausted heap does.
            MemoryManager_SetFailureThreshold(size_t(512) << 10);
            CDS_List list;
            list.Add(V(42.0).v);
            const bool read = list.ReadText(text.c_str(), false);
            std::exit(!read && list.Size() == 1 && list.GetItem(0)->real == 42.0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// --- Nested ownership -----------------------------------------------------------------------

TEST_F(DsCommonTest, OwnerCyclesAndDeepChainsDestroyOnce)
{
    // L owns M and M owns L: destroying either ends both, once.
    int32_t l = DsList_Create(), m = DsList_Create();
    DsListTable.Get(l)->Add(Flagged(m, ValueFlag_NestedList).v);
    DsListTable.Get(m)->Add(Flagged(l, ValueFlag_NestedList).v);
    Ds("ds_list_destroy", {l});
    EXPECT_EQ(DsListTable.Get(l), nullptr);
    EXPECT_EQ(DsListTable.Get(m), nullptr);

    // A list that owns itself survives its own clear.
    int32_t self = DsList_Create();
    DsListTable.Get(self)->Add(Flagged(self, ValueFlag_NestedList).v);
    Ds("ds_list_clear", {self});
    ASSERT_NE(DsListTable.Get(self), nullptr);
    EXPECT_EQ(DsListTable.Get(self)->Size(), 0);

    // Clearing one end of a cycle destroys the other end, not itself.
    int32_t a = DsMap_Create(), b = DsList_Create();
    DsMap_AddList(a, "b", b);
    DsList_AddMap(b, a);
    DsMap_Clear(a);
    EXPECT_NE(DsMapTable.Get(a), nullptr);
    EXPECT_EQ(DsListTable.Get(b), nullptr);

    // A chain far deeper than the stack could recurse.
    int32_t root = DsList_Create(), previous = root;
    for (int i = 0; i < 200000; ++i)
    {
        int32_t next = DsList_Create();
        DsListTable.Get(previous)->Add(Flagged(next, ValueFlag_NestedList).v);
        previous = next;
    }
    Ds("ds_list_destroy", {root});
    EXPECT_EQ(DsListTable.Get(previous), nullptr);
    EXPECT_EQ(LastError(), "");
}

TEST_F(DsCommonTest, CopiesShareNestedContainersWithoutDoubleFree)
{
    int32_t l = DsList_Create(), l2 = DsList_Create(), m = DsMap_Create();
    DsList_AddMap(l, m);
    Ds("ds_list_copy", {l2, l});
    Ds("ds_list_destroy", {l});
    EXPECT_EQ(DsMapTable.Get(m), nullptr);
    Ds("ds_list_destroy", {l2}); // names the same, already destroyed map
    EXPECT_EQ(LastError(), "");

    int32_t p = DsMap_Create(), q = DsMap_Create(), inner = DsList_Create();
    DsMap_AddList(p, "k", inner);
    Ds("ds_map_copy", {q, p});
    Ds("ds_map_destroy", {p});
    EXPECT_EQ(DsListTable.Get(inner), nullptr);
    Ds("ds_map_destroy", {q});
    EXPECT_EQ(LastError(), "");
}
