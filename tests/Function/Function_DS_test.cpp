// The ds_* built-ins as scripts call them: registration, argument handling and messages, and the
// behaviour of each container kind through its built-ins; the engine container operations.
#include "Base/Base_Random.h"
#include "Support/DS_Grid.h"
#include "Support/DS_List.h"
#include "Support/DS_Map.h"
#include "Support/DS_StackQueue.h"
#include "Support/DS_TestUtil.h"

#include <cmath>
#include <set>

using DsBuiltinTest = DsTest;

// Checks the registered table against the source table entry by entry, then its layout. The group
// sizes add up: 1 + 1 + 11 + 12 + 21 + 26 + 16 + 40 = 128, and each mark is the sum of the sizes
// before it, such as 2 + 11 = 13 for the first queue entry.
TEST_F(DsBuiltinTest, RegistersAll128InOrder)
{
    int32_t count = 0;
    const DsBuiltinEntry* table = DSFunctions_Table(&count);
    ASSERT_EQ(count, 128);
    ASSERT_EQ(BuiltinFunctionCount, 128);
    std::set<std::string> names;
    for (int32_t i = 0; i < count; ++i)
    {
        EXPECT_STREQ(BuiltinFunctions[i].name, table[i].name);
        EXPECT_EQ(BuiltinFunctions[i].argCount, table[i].argCount);
        names.insert(table[i].name);
    }
    // A set drops repeats, so 128 names here mean that no name was registered twice.
    EXPECT_EQ(names.size(), 128u);
    // Group boundaries: precision, exists, 11 stack, 12 queue, 21 list, 26 map, 16 priority, 40 grid.
    const std::pair<int, const char*> marks[] = {{0, "ds_set_precision"},   {2, "ds_stack_create"},
                                                 {13, "ds_queue_create"},   {25, "ds_list_create"},
                                                 {46, "ds_map_create"},     {72, "ds_priority_create"},
                                                 {88, "ds_grid_create"},    {127, "ds_grid_sort"}};
    for (auto [index, name] : marks) EXPECT_STREQ(table[index].name, name);
}

// Runs each built-in with a wrong id, type or number of arguments and checks both the message and
// the kind of the result. The kind matters because handlers differ on failure: some leave the
// result undefined, some still give a real, and ds_map_set_pre gives back the value it was passed.
TEST_F(DsBuiltinTest, BadIdsAndArgumentsReportTheirMessages)
{
    V list = Ds("ds_list_create");
    V grid = Ds("ds_grid_create", {2, 2});
    struct Case
    {
        const char* name;
        std::vector<V> args;
        const char* message; // null: nothing reported
        uint32_t resultKind;
    };
    // A string is no id even when it spells a number, and ds_list_add with an id but no value
    // reports the same message as a bad id. The rows with a null message must stay silent.
    const Case cases[] = {
        {"ds_list_size", {V(5)}, kDsBadIdMessage, VALUE_UNDEFINED},
        {"ds_list_size", {V("0")}, kDsBadIdMessage, VALUE_UNDEFINED},
        {"ds_list_add", {list}, kDsBadIdMessage, VALUE_UNDEFINED},
        {"ds_stack_push", {V(0)}, kDsBadIdMessage, VALUE_UNDEFINED},
        {"ds_stack_pop", {V(-1)}, kDsBadIdMessage, VALUE_UNDEFINED},
        {"ds_map_add", {V(3), V("k"), V(1)}, kDsBadIdMessage, VALUE_REAL},
        {"ds_map_set_pre", {V(3), V("k"), V("v")}, kDsBadIdMessage, VALUE_STRING},
        {"ds_grid_width", {V(9)}, kDsBadIdMessage, VALUE_REAL},
        {"ds_grid_get", {V(9), V(0), V(0)}, kDsBadIdMessage, VALUE_UNDEFINED},
        {"ds_grid_copy", {grid, V(9)}, kDsBadIdMessage, VALUE_UNDEFINED},
        {"ds_list_destroy", {V(99)}, kDsBadIdMessage, VALUE_UNDEFINED},
        {"ds_map_destroy", {V(0)}, kDsBadIdMessage, VALUE_UNDEFINED},
        {"ds_list_read", {list, V(1)}, "ds_list_read argument 2 incorrect type expecting a String", VALUE_UNDEFINED},
        {"ds_map_read", {V("m"), V("")}, "ds_map_read argument 1 incorrect type expecting a Number", VALUE_UNDEFINED},
        {"ds_grid_resize", {grid, V(0), V(5)}, "Error: Can not resize a grid with a dimension of 0", VALUE_UNDEFINED},
        {"ds_exists", {V(7), V(7)}, nullptr, VALUE_REAL},
        {"ds_grid_sort", {grid, V(0)}, nullptr, VALUE_UNDEFINED},
        {"ds_grid_sort", {grid, V("0"), V(1)}, nullptr, VALUE_UNDEFINED},
        {"ds_map_secure_save", {V(0), V("f")}, nullptr, VALUE_REAL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that LastError speaks of this call alone.
        Error_ResetState();
        // The handlers take pointers to values that are not const, so they get a copy and the case
        // table stays as written.
        std::vector<V> args = c.args;
        // The lookup goes by name because the call needs an index. A name that is not registered
        // would leave -1, so a new case has to use a registered one.
        int32_t index = -1;
        for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
            if (std::strcmp(BuiltinFunctions[i].name, c.name) == 0) index = i;
        // These point into args, which must not grow or be destroyed before the call is done.
        std::vector<Value*> pointers;
        for (V& a : args) pointers.push_back(&a.v);
        V result;
        // The argument count is that of the case and not the registered one, since short calls are
        // part of what is tested.
        Builtin_CallByIndex(nullptr, nullptr, result.v, static_cast<int>(pointers.size()), index, pointers.data());
        if (c.message)
            EXPECT_TRUE(Reported(c.message)) << LastError();
        else
            EXPECT_EQ(LastError(), "");
        EXPECT_EQ(result.Kind(), c.resultKind);
    }
    EXPECT_EQ(Ds("ds_map_secure_load", {V("f")}).Real(), -1.0);
}

TEST_F(DsBuiltinTest, IdsAreReusedLowestFirstAndRoundedOrTruncated)
{
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Ds("ds_stack_create").Real(), i);
    Ds("ds_stack_destroy", {1});
    // Stacks 0, 1 and 2 exist and 1 was freed, so 1 is handed out again before the new id 3.
    EXPECT_EQ(Ds("ds_stack_create").Real(), 1);
    EXPECT_EQ(Ds("ds_stack_create").Real(), 3);
    Ds("ds_stack_destroy", {3});
    Ds("ds_stack_destroy", {3});
    EXPECT_TRUE(Reported(kDsBadIdMessage)) << "a stack destroyed twice is a bad id";

    // push truncates 1.7 to stack 1, size rounds 1.7 to stack 2.
    Ds("ds_stack_push", {1.7, "x"});
    EXPECT_EQ(Ds("ds_stack_size", {1}).Real(), 1);
    // Stack 2 exists and is empty, so 0 here and 1 above show that the push and the size query
    // turned 1.7 into different ids.
    EXPECT_EQ(Ds("ds_stack_size", {1.7}).Real(), 0);
    // Stack 3 is already destroyed, so rounding 2.5 up would have hit a bad id.
    EXPECT_EQ(Ds("ds_stack_size", {2.5}).Real(), 0) << "halves round to even: stack 2";

    struct Exists
    {
        V id, type;
        double expect;
    };
    V m = Ds("ds_map_create");
    // Type 1 is a map, 2 a list and 3 a stack, while 7 is no type and answers 0. The same number
    // can be a map and yet no list, because each kind has its own ids.
    const Exists cases[] = {{m, 1, 1}, {m, 2, 0}, {0, 3, 1}, {0, 7, 0}, {-1, 1, 0}, {1, 4, 0}};
    for (const Exists& c : cases) EXPECT_EQ(Ds("ds_exists", {c.id, c.type}).Real(), c.expect);
    Ds("ds_set_precision", {-0.5});
    // The sign is dropped: -0.5 is stored as 0.5.
    EXPECT_EQ(DsPrecision, 0.5);
}

TEST_F(DsBuiltinTest, StackAndQueue)
{
    V s = Ds("ds_stack_create");
    // Values are pushed in argument order, so the last one, 3, ends on top.
    Ds("ds_stack_push", {s, 1, 2, 3});
    EXPECT_EQ(Ds("ds_stack_top", {s}).Real(), 3);
    for (double expect : {3.0, 2.0, 1.0, 0.0}) EXPECT_EQ(Ds("ds_stack_pop", {s}).Real(), expect);
    EXPECT_EQ(Ds("ds_stack_pop", {s}).Kind(), VALUE_REAL) << "empty gives Real 0";
    Ds("ds_stack_push", {s, "a"});
    // Copying a stack onto itself must keep its contents; clearing the target first would lose
    // them.
    Ds("ds_stack_copy", {s, s});
    EXPECT_EQ(Ds("ds_stack_size", {s}).Real(), 1);
    // The text form has to rebuild the stack on its own, because the stack is cleared before the
    // text is read back.
    V text = Ds("ds_stack_write", {s});
    Ds("ds_stack_clear", {s});
    Ds("ds_stack_read", {s, text});
    EXPECT_EQ(Ds("ds_stack_pop", {s}).Str(), "a");

    V q = Ds("ds_queue_create");
    Ds("ds_queue_enqueue", {q});
    EXPECT_EQ(LastError(), "") << "only an id: nothing happens";
    Ds("ds_queue_enqueue", {q, 1, 2, 3});
    // Values leave in the order they came. Head is the oldest one left, 2, and tail is the newest,
    // 3.
    EXPECT_EQ(Ds("ds_queue_dequeue", {q}).Real(), 1);
    EXPECT_EQ(Ds("ds_queue_head", {q}).Real(), 2);
    EXPECT_EQ(Ds("ds_queue_tail", {q}).Real(), 3);
    EXPECT_EQ(Ds("ds_queue_size", {q}).Real(), 2);

    // Compaction: 40 values keep their head index through 20 dequeues; the 21st compacts.
    CDS_Queue big;
    // Works on the class itself, since the built-ins do not show m_head and m_tail.
    for (int i = 0; i < 40; ++i) big.Enqueue(V(i).v);
    for (int i = 0; i < 20; ++i) big.Dequeue();
    EXPECT_EQ(big.m_head, 20);
    Value* last = big.Dequeue();
    // After 21 of 40 values have gone, 19 are left. They move to the front, so the head is 0 and
    // the tail, one past the last value, is 19.
    EXPECT_EQ(big.m_head, 0);
    EXPECT_EQ(big.m_tail, 19);
    EXPECT_EQ(last->real, 20.0) << "the returned slot survives compaction";
    EXPECT_EQ(big.Head()->real, 21.0);

    // The last of the sixteen values is checked as well as the size, so a copy that stops one
    // short would show.
    CDS_Queue sixteen, copy;
    for (int i = 0; i < 16; ++i) sixteen.Enqueue(V(i).v);
    copy.CopyFrom(&sixteen);
    EXPECT_EQ(copy.Size(), 16);
    EXPECT_EQ(copy.Tail()->real, 15.0);
}

TEST_F(DsBuiltinTest, ListPositionsSetAndSort)
{
    V l = Ds("ds_list_create");
    Ds("ds_list_add", {l, 1, "a", 2});
    EXPECT_EQ(Ds("ds_list_size", {l}).Real(), 3);
    // Position 3 equals the size, so the value is appended. Position 5 is past the end of the 4
    // values then present, and that insert is ignored.
    Ds("ds_list_insert", {l, 3, "end"});
    Ds("ds_list_insert", {l, 5, "nowhere"});
    EXPECT_EQ(Ds("ds_list_size", {l}).Real(), 4);
    Ds("ds_list_delete", {l, 0});
    EXPECT_EQ(Ds("ds_list_find_value", {l, 0}).Str(), "a");
    EXPECT_EQ(Ds("ds_list_find_value", {l, -1}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Ds("ds_list_find_value", {l, 3}).Kind(), VALUE_UNDEFINED);

    V e = Ds("ds_list_create");
    // Setting position 5 of an empty list makes it 6 long, and the positions skipped are filled
    // with real 0 and not with undefined.
    Ds("ds_list_set", {e, 5, "x"});
    EXPECT_EQ(Ds("ds_list_size", {e}).Real(), 6);
    V skipped = Ds("ds_list_find_value", {e, 2});
    EXPECT_EQ(skipped.Kind(), VALUE_REAL);
    EXPECT_EQ(skipped.Real(), 0.0);
    Ds("ds_list_clear", {e});
    Ds("ds_list_add", {e, 3});
    // The post form answers with the old value, 3, and the pre form with the new one, 9. Both
    // store the new value.
    EXPECT_EQ(Ds("ds_list_set_post", {e, 0, 7}).Real(), 3);
    EXPECT_EQ(Ds("ds_list_set_pre", {e, 0, 9}).Real(), 9);
    // A negative position is ignored: the list neither grows nor changes size.
    Ds("ds_list_set", {e, -1, 4});
    EXPECT_EQ(Ds("ds_list_size", {e}).Real(), 1);

    V f = Ds("ds_list_create");
    Ds("ds_list_add", {f, 0.1000000001});
    // The two numbers differ by 1e-10, less than the precision, so they count as equal. A string
    // never matches a real, even with the same digits.
    EXPECT_EQ(Ds("ds_list_find_index", {f, 0.1}).Real(), 0);
    EXPECT_EQ(Ds("ds_list_find_index", {f, "0.1"}).Real(), -1);

    struct SortCase
    {
        std::vector<V> in;
        bool ascending;
        std::vector<V> out;
    };
    // Ascending order puts numbers before strings, and descending is the exact reverse. The last
    // two cases differ by only 1e-9: sorting compares exactly and takes no account of the
    // precision used for searching.
    const SortCase sorts[] = {
        {{3, "b", 1, "a", 2}, true, {1, 2, 3, "a", "b"}},
        {{3, "b", 1, "a", 2}, false, {"b", "a", 3, 2, 1}},
        {{1, 1.000000001}, true, {1, 1.000000001}},
        {{1, 1.000000001}, false, {1.000000001, 1}},
    };
    for (const SortCase& c : sorts)
    {
        CDS_List list;
        for (const V& v : c.in) list.Add(v.v);
        list.Sort(c.ascending);
        for (size_t i = 0; i < c.out.size(); ++i)
        {
            const Value& got = *list.GetItem(static_cast<int32_t>(i));
            EXPECT_EQ(got.kind, c.out[i].Kind());
            // Strings are compared by their text, as the two sides hold different pointers.
            if (got.kind == VALUE_STRING)
                EXPECT_STREQ(got.str, c.out[i].v.str);
            else
                EXPECT_EQ(got.real, c.out[i].Real()) << "position " << i;
        }
    }
}

TEST_F(DsBuiltinTest, ListMarksAndMapNesting)
{
    V l = Ds("ds_list_create"), m = Ds("ds_list_create");
    Ds("ds_list_add", {l, m});
    // Marking turns the stored number into an owned list, so destroying l also destroys m. Until
    // then the element is only a real that happens to equal an id.
    V marked = Ds("ds_list_mark_as_list", {l, 0});
    EXPECT_EQ(marked.Kind(), VALUE_REAL) << "the result is the plain id";
    EXPECT_EQ(Ds("ds_list_find_value", {l, 0}).Kind(), VALUE_REAL);
    EXPECT_EQ(Ds("ds_list_find_index", {l, m}).Real(), -1) << "a marked element is no plain real";
    Ds("ds_list_destroy", {l});
    EXPECT_EQ(Ds("ds_exists", {m, 2}).Real(), 0);
    // Here m is already gone with its owner. Lists stay silent about this, whereas a stack
    // destroyed twice is reported.
    Ds("ds_list_destroy", {m});
    EXPECT_EQ(LastError(), "") << "an emptied list slot is ignored silently";

    V map = Ds("ds_map_create");
    V inner = Ds("ds_list_create");
    EXPECT_EQ(Ds("ds_map_add_list", {map, "k", inner}).Real(), 1);
    EXPECT_EQ(Ds("ds_map_find_value", {map, "k"}).Kind(), VALUE_REAL);
    EXPECT_EQ(Ds("ds_map_add_list", {map, "s", "text"}).Real(), 0);
    EXPECT_TRUE(Reported("Invalid list index for value"));
    EXPECT_EQ(Ds("ds_map_add_map", {map, "m", 77}).Real(), 0);
    EXPECT_TRUE(Reported("Invalid map index for value"));
    // The two refused additions left no key behind, so only k is counted.
    EXPECT_EQ(Ds("ds_map_size", {map}).Real(), 1);
    Ds("ds_map_delete", {map, "k"});
    EXPECT_EQ(Ds("ds_exists", {inner, 2}).Real(), 1) << "delete leaves the nested list alone";
    // The key is added again because the delete removed it. Clear can destroy the list only if the
    // map owns it at that moment.
    Ds("ds_map_add_list", {map, "k", inner});
    Ds("ds_map_clear", {map});
    EXPECT_EQ(Ds("ds_exists", {inner, 2}).Real(), 0) << "clear destroys it";

    // map text drops the mark: after a read the map no longer owns the list.
    V other = Ds("ds_list_create");
    Ds("ds_map_add_list", {map, "o", other});
    V text = Ds("ds_map_write", {map});
    // The list has to outlive two steps: the read, which replaces the entry that owned it, and the
    // destroy, which by then finds a plain number.
    Ds("ds_map_read", {map, text});
    Ds("ds_map_destroy", {map});
    EXPECT_EQ(Ds("ds_exists", {other, 2}).Real(), 1);
}

TEST_F(DsBuiltinTest, MapBuiltins)
{
    V m = Ds("ds_map_create", {1});
    EXPECT_EQ(Ds("ds_map_add", {m, "a", 1}).Real(), 1);
    // Adding never overwrites: an existing key answers 0 and keeps its first value, 1.
    EXPECT_EQ(Ds("ds_map_add", {m, "a", 2}).Real(), 0);
    EXPECT_EQ(Ds("ds_map_find_value", {m, "a"}).Real(), 1);
    // Replace on a missing key answers 0 but still stores the value, which is why the next replace
    // answers 1.
    EXPECT_EQ(Ds("ds_map_replace", {m, "b", 3}).Real(), 0);
    EXPECT_EQ(Ds("ds_map_replace", {m, "b", 4}).Real(), 1);
    EXPECT_EQ(Ds("ds_map_set_post", {m, "c", 5}).Real(), 5) << "missing key: the value just set";
    EXPECT_EQ(Ds("ds_map_set_post", {m, "c", 6}).Real(), 5);
    // The keys were added in the order a, b, c, which is also their sorted order, so these checks
    // hold for either way of walking the map.
    EXPECT_EQ(Ds("ds_map_find_first", {m}).Str(), "a");
    EXPECT_EQ(Ds("ds_map_find_last", {m}).Str(), "c");
    EXPECT_EQ(Ds("ds_map_find_next", {m, "a"}).Str(), "b");
    EXPECT_EQ(Ds("ds_map_find_previous", {m, "b"}).Str(), "a");
    EXPECT_EQ(Ds("ds_map_find_next", {m, "c"}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Ds("ds_map_find_value", {m, "zz"}).Kind(), VALUE_UNDEFINED);
    // A map copied onto itself must keep its three keys, as with the stack above.
    Ds("ds_map_copy", {m, m});
    EXPECT_EQ(Ds("ds_map_size", {m}).Real(), 3);
    V e = Ds("ds_map_create");
    EXPECT_EQ(Ds("ds_map_find_first", {e}).Kind(), VALUE_UNDEFINED);
    Ds("ds_map_destroy", {e});
    // The second destroy is silent for maps, as it is for lists.
    Ds("ds_map_destroy", {e});
    EXPECT_EQ(LastError(), "");
}

// Pairs lie in an unsorted array that is scanned for each query, and a removal moves the last pair
// into the gap. The order of storage therefore decides ties, and it changes with each removal that
// leaves a gap before the end.
TEST_F(DsBuiltinTest, PriorityScansAndTies)
{
    V p = Ds("ds_priority_create");
    Ds("ds_priority_add", {p, "a", 3});
    Ds("ds_priority_add", {p, "b", 1});
    Ds("ds_priority_add", {p, "c", 2});
    EXPECT_EQ(Ds("ds_priority_find_min", {p}).Str(), "b");
    EXPECT_EQ(Ds("ds_priority_find_max", {p}).Str(), "a");
    EXPECT_EQ(Ds("ds_priority_delete_min", {p}).Str(), "b");
    EXPECT_EQ(Ds("ds_priority_size", {p}).Real(), 2);
    EXPECT_EQ(Ds("ds_priority_find_priority", {p, "c"}).Real(), 2) << "c moved into b's place";
    EXPECT_EQ(Ds("ds_priority_find_priority", {p, "zz"}).Kind(), VALUE_UNDEFINED);
    Ds("ds_priority_add", {p, "s", "str"});
    EXPECT_EQ(Ds("ds_priority_find_min", {p}).Str(), "c") << "a string priority never wins the minimum";
    EXPECT_EQ(Ds("ds_priority_find_max", {p}).Str(), "s");
    Ds("ds_priority_clear", {p});
    // On an empty queue the delete form answers a real, while the find form answers undefined.
    EXPECT_EQ(Ds("ds_priority_delete_max", {p}).Kind(), VALUE_REAL);
    EXPECT_EQ(Ds("ds_priority_find_max", {p}).Kind(), VALUE_UNDEFINED);
    Ds("ds_priority_add", {p, "x", 1});
    Ds("ds_priority_add", {p, "y", 1.000000001});
    // The priorities differ by 1e-9, inside the precision, so y does not count as greater. With
    // precision 0 the same pair is compared exactly and y wins.
    EXPECT_EQ(Ds("ds_priority_find_max", {p}).Str(), "x") << "ties keep the earlier pair";
    Ds("ds_set_precision", {0});
    EXPECT_EQ(Ds("ds_priority_find_max", {p}).Str(), "y");
    Ds("ds_priority_add", {p, "x", 9});
    // x is stored twice, with priorities 1 and 9. The first one goes, which leaves y and the x
    // with 9.
    Ds("ds_priority_delete_value", {p, "x"});
    EXPECT_EQ(Ds("ds_priority_size", {p}).Real(), 2);
    EXPECT_EQ(Ds("ds_priority_find_max", {p}).Str(), "x") << "the first equal value went";
    // The precision is global, so it is set back before the tie checks that follow.
    Ds("ds_set_precision", {0.00000001});

    // Ties go to the pair stored first, which after a removal may be one added later; equal
    // infinities tie the other way for the maximum.
    V q = Ds("ds_priority_create");
    for (const char* v : {"x", "y", "z"}) Ds("ds_priority_add", {q, v, 1});
    // Removing x from x, y, z leaves z, y, so z now comes first among equals.
    EXPECT_EQ(Ds("ds_priority_delete_min", {q}).Str(), "x");
    EXPECT_EQ(Ds("ds_priority_find_min", {q}).Str(), "z") << "z moved into x's place";
    EXPECT_EQ(Ds("ds_priority_find_max", {q}).Str(), "z");
    Ds("ds_priority_clear", {q});
    Ds("ds_priority_add", {q, "early", INFINITY});
    Ds("ds_priority_add", {q, "late", INFINITY});
    EXPECT_EQ(Ds("ds_priority_find_max", {q}).Str(), "late");
    EXPECT_EQ(Ds("ds_priority_find_min", {q}).Str(), "early");
}

TEST_F(DsBuiltinTest, GridRegionsDisksAndStatistics)
{
    V g = Ds("ds_grid_create", {10, 10});
    // The corners may come in any order and are clipped to the grid. Columns 3 to -2 become 0..3
    // and rows 3 to 1 become 1..3, which is 4 * 3 = 12 cells.
    Ds("ds_grid_set_region", {g, 3, 3, -2, 1, 1});
    EXPECT_EQ(Ds("ds_grid_get_sum", {g, 0, 0, 9, 9}).Real(), 12) << "columns 0..3 of rows 1..3";
    EXPECT_EQ(Ds("ds_grid_get", {g, 0, 0}).Real(), 0);
    EXPECT_EQ(Ds("ds_grid_get", {g, 3, 3}).Real(), 1);

    V d = Ds("ds_grid_create", {5, 5});
    Ds("ds_grid_set_disk", {d, 0, 0, 1, 2});
    // Cell (1,1) is about 1.41 from the centre and so outside radius 1. The three cells inside
    // hold 2 each, 6 in all.
    EXPECT_EQ(Ds("ds_grid_get_sum", {d, 0, 0, 4, 4}).Real(), 6) << "(0,0), (1,0) and (0,1) only";
    EXPECT_EQ(Ds("ds_grid_get_disk_sum", {d, 0, 0, 1}).Real(), 6);
    // Column 5 is one past the last of a grid 5 wide: the write is dropped and the read gives 0.
    Ds("ds_grid_set", {d, 5, 0, 9});
    EXPECT_EQ(Ds("ds_grid_get", {d, 5, 0}).Real(), 0);
    EXPECT_EQ(LastError(), "") << "out of range is a console line, not an error";
    // Nothing is checked afterwards; the call only has to return. Converting 1e300 to an integer
    // is undefined in C++, so clipping has to come before any conversion.
    Ds("ds_grid_set_disk", {d, 1e300, -1e300, 1e300, 4}); // clipped in doubles, no overflow

    V s = Ds("ds_grid_create", {3, 1});
    Ds("ds_grid_set", {s, 0, 0, "b"});
    Ds("ds_grid_set", {s, 1, 0, 7});
    Ds("ds_grid_set", {s, 2, 0, "c"});
    EXPECT_EQ(Ds("ds_grid_get_max", {s, 0, 0, 2, 0}).Str(), "c") << "first cell a string: reals ignored";
    EXPECT_EQ(Ds("ds_grid_get_mean", {s, 0, 0, 0, 0}).Real(), 0);
    EXPECT_EQ(Ds("ds_grid_value_x", {s, 0, 0, 2, 0, "c"}).Real(), 2);
    EXPECT_EQ(Ds("ds_grid_value_exists", {s, 0, 0, 2, 0, 8}).Real(), 0);
    Ds("ds_grid_add", {s, 1, 0, "s"});
    EXPECT_EQ(Ds("ds_grid_get", {s, 1, 0}).Str(), "s") << "add of a string to a real sets it";
    // Multiplying leaves a string cell as it is.
    Ds("ds_grid_multiply", {s, 0, 0, 3});
    EXPECT_EQ(Ds("ds_grid_get", {s, 0, 0}).Str(), "b");
    std::string longText(3000, 'x');
    Ds("ds_grid_add", {s, 0, 0, longText.c_str()});
    Ds("ds_grid_add", {s, 0, 0, longText.c_str()});
    // One letter and twice 3000 make 6001, so the joined text is not cut to a fixed length.
    EXPECT_EQ(Ds("ds_grid_get", {s, 0, 0}).Str().size(), 6001u) << "joined whole";
}

TEST_F(DsBuiltinTest, GridCopyResizeSortAndText)
{
    V g = Ds("ds_grid_create", {4, 1});
    for (int x = 0; x < 3; ++x) Ds("ds_grid_set", {g, x, 0, x + 1});
    // Source and target overlap: cells 0..2 go to 1..3 of the same grid. The row 1 2 3 0 must
    // become 1 1 2 3; copying in place from the left would spread the first value and give 1 1 1
    // 1.
    Ds("ds_grid_set_grid_region", {g, g, 0, 0, 2, 0, 1, 0});
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Ds("ds_grid_get", {g, x, 0}).Real(), x == 0 ? 1 : x) << x;

    V r = Ds("ds_grid_create", {3, 2});
    Ds("ds_grid_clear", {r, 5});
    Ds("ds_grid_resize", {r, 2, 4});
    // The new size keeps 2 of the 3 columns and both rows, so 4 cells of 5 make 20. The two added
    // rows hold 0.
    EXPECT_EQ(Ds("ds_grid_get_sum", {r, 0, 0, 1, 3}).Real(), 20) << "cells (0..1, 0..1) kept";
    EXPECT_EQ(Ds("ds_grid_height", {r}).Real(), 4);
    // 100000 * 100000 is 10^10 cells, which does not fit in 32 bits and would wrap to 1410065408.
    // The size has to be refused before such a product is used.
    V huge = Ds("ds_grid_create", {100000, 100000});
    EXPECT_EQ(huge.Real(), -1);
    EXPECT_TRUE(Reported("Can not make a grid"));

    V t = Ds("ds_grid_create", {2, 5});
    // Column 1 stores the original row number beside each key, so it shows afterwards whether the
    // rest of the row moved with its key.
    const V keys[] = {2, "b", 1, "a", 2};
    for (int y = 0; y < 5; ++y)
    {
        Ds("ds_grid_set", {t, 0, y, keys[y]});
        Ds("ds_grid_set", {t, 1, y, y});
    }
    Ds("ds_grid_sort", {t, 0, 1});
    // Grids put strings before numbers in ascending order, the opposite of ds_list_sort.
    const char* ascending[] = {"a", "b", "1", "2", "2"};
    for (int y = 0; y < 5; ++y)
    {
        V k = Ds("ds_grid_get", {t, 0, y});
        EXPECT_EQ(k.Kind() == VALUE_STRING ? k.Str() : std::to_string(static_cast<int>(k.Real())), ascending[y]);
    }
    EXPECT_EQ(Ds("ds_grid_get", {t, 1, 0}).Real(), 3) << "rows move whole";
    Ds("ds_grid_sort", {t, 0, 0});
    EXPECT_EQ(Ds("ds_grid_get", {t, 0, 0}).Real(), 2);

    V one = Ds("ds_grid_create", {1, 1});
    V text = Ds("ds_grid_write", {one});
    // The target is larger than the grid in the text on purpose: reading replaces its size as well
    // as its cells.
    V back = Ds("ds_grid_create", {3, 3});
    Ds("ds_grid_read", {back, text});
    EXPECT_EQ(Ds("ds_grid_width", {back}).Real(), 1);
    EXPECT_EQ(Ds("ds_grid_get", {back, 0, 0}).Real(), 0);

    // Release mode: the plain forms still never leave the grid.
    Error_ResetState();
    DsGrid_SetChecked(false);
    Ds("ds_grid_set", {one, 5, 5, 1});
    Ds("ds_grid_set", {77, 0, 0, 1});
    EXPECT_EQ(Ds("ds_grid_get", {one, -1, 0}).Real(), 0);
    EXPECT_EQ(LastError(), "");
    // The checked setting is global and has to be switched on again. The same bad id, 77, is then
    // reported instead of being passed over.
    DsGrid_SetChecked(true);
    Ds("ds_grid_get", {77, 0, 0});
    EXPECT_TRUE(Reported(kDsBadIdMessage));
}

TEST_F(DsBuiltinTest, EngineOperations)
{
    int32_t m = DsMap_Create();
    DsMap_AddInt64(m, "big", 0x123456789ABCLL);
    // A 64-bit integer keeps its kind and its value when read through a built-in, whereas
    // DsMap_AddInt stores a real.
    V big = Ds("ds_map_find_value", {m, "big"});
    EXPECT_EQ(big.Kind(), VALUE_INT64);
    EXPECT_EQ(big.v.i64, 0x123456789ABCLL);
    DsMap_AddString(m, "s", "one");
    DsMap_AddString(m, "s", "two");
    // The engine call follows the same rule as ds_map_add: the first value for a key stays.
    EXPECT_EQ(Ds("ds_map_find_value", {m, "s"}).Str(), "one");
    DsMap_AddInt(m, "i", 3);
    EXPECT_EQ(Ds("ds_map_find_value", {m, "i"}).Kind(), VALUE_REAL);
    DsMap_AddList(m, "l", 55);
    EXPECT_TRUE(Reported("Invalid list index for value"));
    EXPECT_EQ(DsMap_GetById(-3), nullptr);

    int32_t l = DsList_Create();
    int32_t inner = DsMap_Create();
    DsList_AddMap(l, inner);
    DsList_AddInt64(l, 7);
    EXPECT_EQ(DsListTable.Get(l)->GetItem(1)->kind, VALUE_INT64);
    // Adding the map through the engine call marks it as owned, so it goes with the list.
    Ds("ds_list_destroy", {l});
    EXPECT_EQ(DsMap_GetById(inner), nullptr);

    int32_t q = DsQueue_Create();
    // Values come in pairs of a number and a string pointer. A null pointer queues the number,
    // otherwise the text is queued and the number is ignored, so 2 counts pairs and not arguments.
    DsQueue_EnqueueValues(q, 2, 1.0, static_cast<const char*>(nullptr), 0.0, "x");
    EXPECT_EQ(DsQueue_Size(q), 2);
    V out(9.0);
    DsQueue_Dequeue(q, out.v);
    EXPECT_EQ(out.Real(), 1.0);
    DsQueue_Dequeue(q, out.v);
    EXPECT_EQ(out.Str(), "x");
    // The queue is empty by now, yet out is still written: its kind turns from string to real.
    DsQueue_Dequeue(q, out.v);
    EXPECT_EQ(out.Kind(), VALUE_REAL);
    Error_ResetState();
    // Asking the size of id -1 gives 0 without a report, unlike the id of a destroyed queue below.
    EXPECT_EQ(DsQueue_Size(-1), 0);
    EXPECT_EQ(LastError(), "");
    Ds("ds_queue_destroy", {q});
    EXPECT_EQ(DsQueue_Size(q), 0);
    EXPECT_TRUE(Reported(kDsBadIdMessage));
    DsMap_Destroy(m);
    EXPECT_EQ(DsMap_GetById(m), nullptr);
}

TEST_F(DsBuiltinTest, ShufflesKeepTheValuesAndDrawOnlyWhenThereIsWork)
{
    V empty = Ds("ds_list_create");
    Random_SetSeed(99);
    // This is the first number drawn after seeding with 99. If either shuffle below drew a number,
    // the next draw would no longer match it.
    uint32_t expected = Random_Next();
    Random_SetSeed(99);
    Ds("ds_list_shuffle", {empty});
    V emptyGrid = Ds("ds_grid_create", {0, 3});
    Ds("ds_grid_shuffle", {emptyGrid});
    EXPECT_EQ(Random_Next(), expected) << "nothing to shuffle: no draws";

    V l = Ds("ds_list_create");
    V g = Ds("ds_grid_create", {4, 4});
    for (int i = 0; i < 16; ++i)
    {
        Ds("ds_list_add", {l, i});
        Ds("ds_grid_set", {g, i % 4, i / 4, i});
    }
    Ds("ds_list_shuffle", {l});
    Ds("ds_grid_shuffle", {g});
    double listSum = 0, moved = 0;
    for (int i = 0; i < 16; ++i)
    {
        double v = Ds("ds_list_find_value", {l, i}).Real();
        listSum += v;
        // The comparison adds 1 for each value that is not at its old position. The generator was
        // seeded above, so the outcome is the same on every run.
        moved += v != i;
    }
    // 0 + 1 + ... + 15 = 120, so losing any value other than 0 would change the sum.
    EXPECT_EQ(listSum, 120);
    EXPECT_GT(moved, 0);
    EXPECT_EQ(Ds("ds_grid_get_sum", {g, 0, 0, 3, 3}).Real(), 120);
}

TEST_F(DsBuiltinTest, GridDiskSearchesAndExtremes)
{
    V g = Ds("ds_grid_create", {5, 5});
    Ds("ds_grid_set", {g, 2, 2, 9});
    Ds("ds_grid_set", {g, 4, 4, 20});
    Ds("ds_grid_set", {g, 1, 2, -3});
    // Radius 1.5 around (2,2) takes in the direct and diagonal neighbours, up to about 1.41 away.
    // Cell (4,4) is about 2.83 away, so its 20 does not count.
    EXPECT_EQ(Ds("ds_grid_get_disk_max", {g, 2, 2, 1.5}).Real(), 9) << "(4,4) lies outside";
    EXPECT_EQ(Ds("ds_grid_get_disk_min", {g, 2, 2, 1.5}).Real(), -3);
    EXPECT_EQ(Ds("ds_grid_value_disk_x", {g, 2, 2, 1, 9}).Real(), 2);
    // The disk at (0,0) does not reach the 9 at (2,2), and a value that is not found answers -1.
    EXPECT_EQ(Ds("ds_grid_value_disk_y", {g, 0, 0, 1, 9}).Real(), -1);
    EXPECT_EQ(Ds("ds_grid_value_disk_exists", {g, 4, 4, 0, 20}).Real(), 1) << "the boundary is included";
    // Radius 1 covers five cells holding 9, -3 and three zeros, so the mean is 6 / 5.
    EXPECT_NEAR(Ds("ds_grid_get_disk_mean", {g, 2, 2, 1}).Real(), 6.0 / 5, 1e-12);
    EXPECT_EQ(Ds("ds_grid_get_max", {g, 4, 4, 0, 0}).Real(), 20) << "corners in any order";
    // The whole region lies beyond a grid of 5 by 5, so no cell is visited and there is no minimum
    // to store.
    V none = Ds("ds_grid_get_min", {g, 7, 7, 9, 9});
    EXPECT_EQ(none.Kind(), VALUE_UNDEFINED) << "an empty region leaves the result alone";
}
