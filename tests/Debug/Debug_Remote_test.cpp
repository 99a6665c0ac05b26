// The remote debugger's requests answered in-process (no socket): the range rules of the
// container read-outs, the batch, buffers, arrays, status, set value, watches, breakpoints, the
// game-structure snapshot, and hostile requests, which are logged and never answered.
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Code/ScriptHarness.h"
#include "Code/VM_Debug.h"
#include "Code/VM_Exec.h"
#include "Debug/DebugLink.h"
#include "Debug/Debug_Profiler.h"
#include "Debug/Debug_Readout.h"
#include "Runner/Runner_FormWriter.h"
#include "Support/DS_Grid.h"
#include "Support/DS_List.h"
#include "Support/DS_Map.h"
#include "Support/DS_Priority.h"
#include "Support/DS_StackQueue.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>

namespace
{
// Feeds framed requests straight to Debug_HandleRequest and keeps the reply in a buffer that Ask
// reuses. The container tables, buffers, breakpoints and array ids outlive a test, so the
// destructor resets them; otherwise ids and breakpoints would carry over into the next test.
struct DebugHarness : ScriptHarness
{
    Buffer_Standard reply{1024, BUFFER_GROW, 1};
    ~DebugHarness()
    {
        DsTables_Reset();
        Buffer_FreeAll();
        VM_ClearBreakpoints();
        Debug_ForgetArrays();
    }
    // The reply's data after its 12-byte header; empty (and answered false) when nothing is sent.
    bool Ask(const std::vector<uint8_t>& frame, std::vector<uint8_t>& data)
    {
        // Cleared before the request, so a refused one leaves no data from an earlier reply in the
        // caller's vector.
        data.clear();
        if (!Debug_HandleRequest(&reply, frame.data(), static_cast<int32_t>(frame.size()))) return false;
        const uint8_t* r = reply.GetData();
        // The header starts with the magic and then a length that counts the header itself, so the
        // data is length - 12 bytes. The third header word is not checked.
        uint32_t magic, length;
        std::memcpy(&magic, r, 4);
        std::memcpy(&length, r + 4, 4);
        EXPECT_EQ(magic, DEBUG_REPLY_MAGIC);
        EXPECT_EQ(length, static_cast<uint32_t>(reply.GetPosition()));
        data.assign(r + 12, r + length);
        return true;
    }
};

// Each item's value is its own index, so the values in a read-out show directly which positions
// were sent.
int32_t MakeList(int32_t n)
{
    auto* list = new CDS_List();
    for (int32_t i = 0; i < n; ++i)
        list->Add(Value_MakeReal(i));
    return DsListTable.Add(list);
}

// Command 12 with one entry: the count 1, then kind, id and first position. The tests use kind 0
// for a list, 2 for a stack, 3 for a queue and 5 for a grid.
std::vector<uint8_t> ContainerRequest(uint32_t kind, int32_t id, int32_t first)
{
    return DebugRequestBuilder().U32(1).U32(kind).S32(id).S32(first).Frame(12);
}
} // namespace

TEST(DebugRemote, ContainerReadOutsFollowTheRangeRule)
{
    DebugHarness h;
    const int32_t list60 = MakeList(60), list5 = MakeList(5);
    auto* stack = new CDS_Stack();
    auto* queue = new CDS_Queue();
    for (int i = 0; i < 4; ++i)
    {
        stack->Push(Value_MakeReal(i));
        queue->Enqueue(Value_MakeReal(i));
    }
    const int32_t stackId = DsStackTable.Add(stack), queueId = DsQueueTable.Add(queue);
    // 30 x 20 is 600 cells, over the 400 a whole-grid read-out may hold; 3 x 2 is 6, well under
    // it.
    const int32_t big = DsGrid_Create(30, 20), small = DsGrid_Create(3, 2);
    DsGridTable.Get(small)->SetCell(2, 1, Value_MakeReal(7));
    // Each row is one request and the answer it must get. {60, 5, 55, ...} reads: the list holds
    // 60, five items follow, and they are 55 to 59.
    struct Case
    {
        const char* what;
        uint32_t kind;
        int32_t id, first;
        std::vector<double> expected; // size, count, then the reals in order; {-1}: missing
    } cases[] = {
        {"list of 60 from -1: too many", 0, list60, -1, {60, 0}},
        {"list of 60 from 55", 0, list60, 55, {60, 5, 55, 56, 57, 58, 59}},
        {"list of 5 from -1: all", 0, list5, -1, {5, 5, 0, 1, 2, 3, 4}},
        {"list past its end", 0, list5, 9, {5, 0}},
        {"stack from the top, skipping 1", 2, stackId, 1, {4, 3, 2, 1, 0}},
        {"queue from the head, skipping 2", 3, queueId, 2, {4, 2, 2, 3}},
        {"missing list", 0, 999, 0, {-1}},
        {"unknown kind", 9, 0, 0, {-1}},
    };
    std::vector<uint8_t> data;
    for (const Case& c : cases)
    {
        ASSERT_TRUE(h.Ask(ContainerRequest(c.kind, c.id, c.first), data)) << c.what;
        DebugReplyReader r{data.data(), data.size()};
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.U32(), c.kind);
        EXPECT_EQ(r.S32(), c.id);
        // A first position of -1 comes back as 0 in the reply, so the echo can't be compared with
        // the request as it was sent.
        EXPECT_EQ(r.S32(), std::max(c.first, 0)) << c.what;
        // A container that can't be found is still answered, with all bits set where the size
        // would be; no count is read after it.
        if (c.expected[0] < 0)
        {
            EXPECT_EQ(r.U32(), 0xFFFFFFFFu) << c.what;
            continue;
        }
        EXPECT_EQ(r.U32(), static_cast<uint32_t>(c.expected[0])) << c.what;
        EXPECT_EQ(r.U32(), static_cast<uint32_t>(c.expected[1])) << c.what;
        // Starts at 2 because the first two expected numbers are the size and the count, read just
        // above. Each item is a 4-byte kind and an 8-byte real.
        for (size_t i = 2; i < c.expected.size(); ++i)
        {
            EXPECT_EQ(r.U32(), static_cast<uint32_t>(VALUE_REAL)) << c.what;
            EXPECT_EQ(r.F64(), c.expected[i]) << c.what;
        }
        // The whole reply must be used up, so an extra item after the expected ones fails the case
        // too.
        EXPECT_EQ(r.at, data.size()) << c.what;
    }

    // Grids: every column only up to 400 cells; a column of its own at any size.
    struct GridCase
    {
        // `columns` is how many columns must be sent: none for the big grid as a whole, one for
        // its last column 29, three for the small grid, and none for column 3, as its last is 2.
        int32_t id, column;
        uint32_t columns;
    } grids[] = {{big, -1, 0}, {big, 29, 1}, {small, -1, 3}, {small, 3, 0}};
    for (const GridCase& g : grids)
    {
        ASSERT_TRUE(h.Ask(ContainerRequest(5, g.id, g.column), data));
        DebugReplyReader r{data.data(), data.size()};
        // Passes the entry count, kind, id and first column, four words that come before the
        // grid's own sizes.
        r.Skip(16);
        uint32_t w = r.U32(), hgt = r.U32();
        EXPECT_EQ(r.U32(), g.columns) << g.id << " " << g.column;
        // A cell takes 12 bytes, so column 29 of the big grid leaves 1 * 20 * 12 = 240 bytes and
        // the small grid 3 * 2 * 12 = 72. A cell sent as anything but a real would change the sum.
        EXPECT_EQ(data.size() - r.at, g.columns * hgt * 12u) << w;
    }
    ASSERT_TRUE(h.Ask(ContainerRequest(5, small, -1), data));
    DebugReplyReader r{data.data(), data.size()};
    // Cells are sent column by column: 16 bytes of entry head, 12 of sizes, columns 0 and 1 with
    // two cells each (48), then cell (2, 0) (12), which puts cell (2, 1) at byte 88.
    r.Skip(16 + 12 + 2 * 2 * 12 + 12); // to cell (2, 1)
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(r.F64(), 7.0);
}

namespace
{
// Sends a set-value request; the reply's done flag.
uint32_t SetRemote(DebugHarness& h, uint32_t target, int32_t id, int32_t index, int32_t second, const char* text, double real)
{
    // The value follows the four position words as a kind and its payload. A non-null `text` sends
    // a string and `real` is then ignored. A refused position still gets a reply, with the flag 0,
    // so Ask must succeed either way.
    DebugRequestBuilder b;
    b.U32(target).S32(id).S32(index).S32(second);
    if (text) b.U32(VALUE_STRING).Text(text);
    else b.U32(VALUE_REAL).F64(real);
    std::vector<uint8_t> data;
    EXPECT_TRUE(h.Ask(b.Frame(16), data));
    DebugReplyReader r{data.data(), data.size()};
    return r.U32();
}
} // namespace

TEST(DebugRemote, SetValueWritesOneEntryAndRefusesBadPositions)
{
    DebugHarness h;
    const int32_t list = MakeList(3);
    const int32_t grid = DsGrid_Create(2, 2);
    auto set = [&](uint32_t target, int32_t id, int32_t index, int32_t second, const char* text, double real)
    { return SetRemote(h, target, id, index, second, text, real); };
    EXPECT_EQ(set(0, list, 1, 0, "hello", 0), 1u);
    EXPECT_STREQ(DsListTable.Get(list)->GetItem(1)->str, "hello");
    EXPECT_EQ(set(5, grid, 1, 1, nullptr, 4.5), 1u);
    EXPECT_EQ(DsGridTable.Get(grid)->Cell(1, 1)->real, 4.5);
    // The first element names the array type and the other braces take it from there. Index 3 is
    // one past a list of three and 2 is one past a 2 x 2 grid; each request is well formed, so it
    // is answered with 0 and not dropped.
    for (auto bad : {std::array<int32_t, 4>{0, list, 3, 0}, {0, list, -1, 0}, {5, grid, 2, 0}, {2, 0, 0, 0},
                     {1, 5, 0, 0}, {7, list, 0, 0}})
        EXPECT_EQ(set(static_cast<uint32_t>(bad[0]), bad[1], bad[2], bad[3], nullptr, 1), 0u)
            << bad[0] << "," << bad[1] << "," << bad[2];
}

// A queue of many pairs searches its values through an index: a value set from the debugger is
// found under its new value and no longer under its old one, and its pair can be removed.
TEST(DebugRemote, SetValueOnAnIndexedPriorityQueueKeepsItsSearchesAndRemovals)
{
    DebugHarness h;
    auto* queue = new CDS_Priority();
    constexpr int32_t kPairs = 100;
    // Value and priority start out equal and only values are changed below, so the priority a
    // search returns tells which pair it found.
    for (int32_t i = 0; i < kPairs; ++i) queue->Add(Value_MakeReal(i), Value_MakeReal(i));
    const int32_t id = DsPriorityTable.Add(queue);
    ASSERT_NE(queue->FindPriority(Value_MakeReal(5)), nullptr); // builds the value index
    EXPECT_EQ(SetRemote(h, 4, id, 10, 0, "moved", 0), 1u);
    EXPECT_EQ(SetRemote(h, 4, id, 20, 0, nullptr, 3), 1u); // now equal to pair 3's value
    EXPECT_EQ(SetRemote(h, 4, id, 30, 0, nullptr, 31), 1u); // pairs 30 and 31 now equal, 30 first
    // The pairs are numbered 0 to 99, so position 100 is the first one refused.
    EXPECT_EQ(SetRemote(h, 4, id, kPairs, 0, nullptr, 1), 0u);

    Value moved = Value_MakeReal(0);
    Value_SetString(moved, "moved");
    // -1 stands for "not found"; it can't be mistaken for a priority, since those run from 0 to
    // 99.
    auto priorityOf = [&](const Value& v) {
        const Value* found = queue->FindPriority(v);
        return found ? found->real : -1.0;
    };
    EXPECT_EQ(priorityOf(moved), 10);
    EXPECT_EQ(priorityOf(Value_MakeReal(10)), -1);
    EXPECT_EQ(priorityOf(Value_MakeReal(20)), -1);
    EXPECT_EQ(priorityOf(Value_MakeReal(30)), -1);
    // Pairs 30 and 31 both hold 31 now, and the search gives the earlier one. Value 30 itself has
    // gone, as checked just above.
    EXPECT_EQ(priorityOf(Value_MakeReal(31)), 30);
    EXPECT_EQ(priorityOf(Value_MakeReal(3)), 3); // the first of the two equal values

    // Removals at the changed places, by priority and by value, then the rest in order.
    Value got = Value_MakeReal(0);
    // Eleven removals take priorities 0 to 10, so `got` ends with the value of pair 10, the string
    // set from the debugger.
    for (int32_t p = 0; p <= 10; ++p)
    {
        queue->DeleteMin(got);
    }
    EXPECT_STREQ(got.kind == VALUE_STRING ? got.str : "", "moved");
    EXPECT_EQ(priorityOf(moved), -1);
    // Pair 3 left with the lowest priorities, so the only value 3 still in the queue is the one
    // written to pair 20.
    EXPECT_EQ(priorityOf(Value_MakeReal(3)), 20);
    // These two take out pair 20 and pair 30. Pair 31 keeps its own value 31, which the next
    // search must find with priority 31.
    queue->DeleteValue(Value_MakeReal(3));
    queue->DeleteValue(Value_MakeReal(31));
    EXPECT_EQ(priorityOf(Value_MakeReal(31)), 31);
    // What remains is 99 down to 11 without 20 and 30, 87 pairs whose value still equals their
    // priority. A pair lost or left in the wrong place breaks the sequence or leaves the queue
    // non-empty.
    for (int32_t p = kPairs - 1; p > 10; --p)
    {
        if (p == 20 || p == 30) continue;
        queue->DeleteMax(got);
        EXPECT_EQ(got.kind == VALUE_REAL ? got.real : -1.0, p);
    }
    EXPECT_TRUE(queue->Empty());
    Value_Release(got);
    Value_Release(moved);
}

TEST(DebugRemote, BatchBuffersAndArraysAnswerAsOneReply)
{
    DebugHarness h;
    const int32_t list = MakeList(2);
    const int32_t buffer = Buffer_Create(3000, BUFFER_FIXED, 1);
    std::vector<uint8_t> data;

    // Batch: sub-commands 7 and 12 in one frame.
    ASSERT_TRUE(h.Ask(DebugRequestBuilder().U32(2).U32(7).U32(1).U32(123456).U32(12).U32(1).U32(0).S32(list).S32(0).Frame(18),
                      data));
    // The reply repeats the number of each sub-command in front of that sub-command's own answer.
    // Reading stops after the list's entry count, as the read-out itself is tested above.
    DebugReplyReader r{data.data(), data.size()};
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.U32(), 7u);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 123456u);
    EXPECT_EQ(r.U32(), 0u); // no such instance
    EXPECT_EQ(r.U32(), 12u);
    EXPECT_EQ(r.U32(), 1u);

    // Buffer block 5 of 3,000 bytes: the last block.
    ASSERT_TRUE(h.Ask(DebugRequestBuilder().S32(2).S32(buffer).U32(5).S32(buffer + 7).U32(0).Frame(15), data));
    // Two entries were asked for: block 5 of the real buffer, then block 0 of an id that no buffer
    // has.
    r = DebugReplyReader{data.data(), data.size()};
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.S32(), buffer);
    EXPECT_EQ(r.U32(), 3000u);
    r.Skip(12);
    // The block asked for lies past the end, so the last one is sent in its place: it starts at
    // 2048 and holds the remaining 3000 - 2048 = 952 bytes.
    EXPECT_EQ(r.U32(), 2048u);
    EXPECT_EQ(r.U32(), 952u);
    r.Skip(952);
    EXPECT_EQ(r.S32(), buffer + 7);
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu);

    // Arrays travel as ids, resolved only while a variable holds them: 5 rows all, 12 rows none.
    const int32_t fiveId = Code_Variable_AddName("five"), twelveId = Code_Variable_AddName("twelve");
    Value nine = Value_MakeReal(9), one = Value_MakeReal(1);
    // An array index packs row and column as row * ARRAY_ROW_STRIDE + column. This writes row 4,
    // column 1, which gives the array five rows with only the last one filled, while the next line
    // gives the other array twelve.
    GlobalVariables->Set(fiveId, 4 * ARRAY_ROW_STRIDE + 1, nine);
    GlobalVariables->Set(twelveId, 11 * ARRAY_ROW_STRIDE, one);
    Buffer_Standard scratch(64, BUFFER_GROW, 1);
    // Gets a variable's array id the way the debugger would, by writing the value out and reading
    // the 8 bytes after its 4-byte kind. The seek puts each value at the start, so the id is
    // always at offset 4.
    auto idOf = [&](int32_t variable)
    {
        Value v = Value_MakeReal(0);
        GlobalVariables->Get(variable, ARRAY_INDEX_NONE, v);
        scratch.Seek(0, 0);
        Debug_WriteValue(&scratch, v);
        Value_Release(v);
        uint64_t id;
        std::memcpy(&id, scratch.GetData() + 4, 8);
        return id;
    };
    const uint64_t a5 = idOf(fiveId), a12 = idOf(twelveId);
    // Each entry is an array id and a row, where -1 asks for all rows. The third id is made up
    // from the other two so that it names no array.
    ASSERT_TRUE(h.Ask(DebugRequestBuilder().U32(3).U64(a5).S32(-1).U64(a12).S32(-1).U64(a5 + a12 + 99).S32(0).Frame(11),
                      data));
    r = DebugReplyReader{data.data(), data.size()};
    EXPECT_EQ(r.U32(), 3u);
    EXPECT_EQ(r.U64(), a5);
    // After the id come the number of rows in the array, the first row sent and the number of rows
    // sent. The array of twelve below reports 12, 0, 0: its size is still told although no row
    // follows.
    EXPECT_EQ(r.U32(), 5u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 5u);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(r.U32(), 0u) << row; // rows 0..3 are empty
    EXPECT_EQ(r.U32(), 2u);
    // Passes column 0, which was never set but is sent because column 1 exists: 4 bytes of kind
    // and 8 of payload.
    r.Skip(12);
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(r.F64(), 9.0);
    EXPECT_EQ(r.U64(), a12);
    EXPECT_EQ(r.U32(), 12u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0u);
    r.U64();
    EXPECT_EQ(r.U32(), 0u); // an id no variable holds: no rows
    // Once no variable holds the array, its id names nothing.
    Value zero = Value_MakeReal(0);
    // Setting with ARRAY_INDEX_NONE replaces the whole variable, array included, so the lookup by
    // id has nothing left to find.
    GlobalVariables->Set(fiveId, ARRAY_INDEX_NONE, zero);
    ASSERT_TRUE(h.Ask(DebugRequestBuilder().U32(1).U64(a5).S32(0).Frame(11), data));
    r = DebugReplyReader{data.data(), data.size()};
    r.Skip(12);
    EXPECT_EQ(r.U32(), 0u);
}

// An array id resolves while a variable holds the array at any depth (a chain 100 deep: the search
// used to stop at 32 levels), and the search for one no variable holds ends whatever the globals
// hold: it takes each array once, where K[0] = K; K[1] = K was 2^33 paths and a tree holding each
// level twice 2^depth.
TEST(DebugRemote, ArrayIdsResolveThroughDeepAndSharedArrays)
{
    DebugHarness h;
    Buffer_Standard scratch(64, BUFFER_GROW, 1);
    // Takes the value itself and not a variable, so an id can be had for an array that no global
    // holds.
    auto idOf = [&](const Value& v)
    {
        scratch.Seek(0, 0);
        Debug_WriteValue(&scratch, v);
        uint64_t id;
        std::memcpy(&id, scratch.GetData() + 4, 8);
        return id;
    };
    Value one = Value_MakeReal(1);
    Value leaf = Value_MakeUndefined(), chain = Value_MakeUndefined();
    Value_SetElement(leaf, one, 0);
    Value_Copy(chain, leaf);
    // Each turn puts the chain so far into element 0 of a new array and releases the local hold on
    // it. After 100 turns `leaf` can be reached only through 100 outer arrays.
    for (int k = 0; k < 100; ++k)
    {
        Value outer = Value_MakeUndefined();
        Value_SetElement(outer, chain, 0);
        Value_Release(chain);
        chain = outer;
    }
    Value k = Value_MakeUndefined(), tree = Value_MakeUndefined();
    // `k` must be an array before it can be stored in itself; this first element makes it one and
    // is then overwritten by the next line.
    Value_SetElement(k, one, 0);
    Value_SetElement(k, k, 0);
    Value_SetElement(k, k, 1);
    Value_SetElement(tree, one, 0);
    // Each level holds the one below it twice, so 40 levels make 2^40 paths through only 41
    // different arrays. A search that followed paths would not finish.
    for (int level = 0; level < 40; ++level)
    {
        Value b = Value_MakeUndefined();
        Value_SetElement(b, tree, 0);
        Value_SetElement(b, tree, 1);
        Value_Release(tree);
        tree = b;
    }
    GlobalVariables->Set(Code_Variable_AddName("chain"), ARRAY_INDEX_NONE, chain);
    const uint64_t leafId = idOf(leaf);
    // Compares pointers: the array found at the bottom of the chain must be the very one `leaf`
    // holds, not an equal copy.
    EXPECT_EQ(Debug_FindArray(leafId), leaf.arr);

    GlobalVariables->Set(Code_Variable_AddName("k"), ARRAY_INDEX_NONE, k);
    GlobalVariables->Set(Code_Variable_AddName("tree"), ARRAY_INDEX_NONE, tree);
    // No variable holds this array, so the search has to go through everything the globals hold,
    // the self-holding `k` and the doubled tree included, before it can answer null.
    Value loose = Value_MakeUndefined();
    Value_SetElement(loose, one, 0);
    EXPECT_EQ(Debug_FindArray(idOf(loose)), nullptr);
    EXPECT_EQ(Debug_FindArray(leafId), leaf.arr);

    // An array that contains itself would keep itself alive, so its two references to itself are
    // dropped before the values are released.
    Value_Release(k.arr->rows[0].items[0]);
    Value_Release(k.arr->rows[0].items[1]);
    for (Value* v : {&leaf, &chain, &k, &tree, &loose}) Value_Release(*v);
}

TEST(DebugRemote, StatusSendsConsoleTextOnce)
{
    DebugHarness h;
    std::vector<uint8_t> data;
    // Sends a status request and returns its console text. 77 is an arbitrary number that must
    // come back in the reply; the 16 bytes skipped before the text are not checked here.
    auto status = [&]
    {
        EXPECT_TRUE(h.Ask(DebugRequestBuilder().U32(77).S32(0).Frame(1), data));
        DebugReplyReader r{data.data(), data.size()};
        EXPECT_EQ(r.U32(), 0u); // not paused
        EXPECT_EQ(r.U32(), 77u);
        r.Skip(4 + 4 + 8);
        return r.Text();
    };
    Debug_AddConsoleText("first line\n");
    // Together with the line already waiting, this text is too long. It is dropped as a whole and
    // not cut to fit, so the reply holds the first line alone.
    Debug_AddConsoleText(std::string(DEBUG_CONSOLE_LIMIT, 'x').c_str()); // would pass the limit: dropped
    EXPECT_EQ(status(), "first line\n");
    // Sending the text also empties the store; a second request must not repeat it.
    EXPECT_EQ(status(), "");
}

// The status request's profiler bit switches on only a profiler that was started: marks on one
// that never was would reach its missing tables.
TEST(DebugRemote, StatusSwitchesOnOnlyAStartedProfiler)
{
    DebugHarness h;
    std::vector<uint8_t> data;
    // Runs one frame with a single mark and tells whether it was profiled. ProfileThisFrame is
    // read between FrameStart and FrameEnd, and the mark is made even when profiling is off, since
    // that is the case that must do no harm.
    auto frame = [] {
        Profiler.FrameStart();
        const bool profiled = ProfileThisFrame != 0;
        Profiler_Enter(PROFILE_PHASE, PHASE_HANDLE_STEP);
        Profiler_Leave();
        Profiler.FrameEnd();
        return profiled;
    };
    // The profiler is one global object, so an earlier test may have left it started; freeing it
    // gives the "never started" state.
    Profiler.Free();
    ASSERT_TRUE(h.Ask(DebugRequestBuilder().U32(1).S32(1).Frame(1), data));
    EXPECT_FALSE(frame());
    Profiler.Start(nullptr, 0);
    ASSERT_TRUE(h.Ask(DebugRequestBuilder().U32(1).S32(1).Frame(1), data));
    EXPECT_TRUE(frame());
    // The root and the one phase mark below it; this frame has no StepBegin, so there is no step
    // node.
    EXPECT_EQ(Profiler.NodeCount(), 2);
    Profiler.Free();
    EXPECT_FALSE(frame()) << "freed, the profiler is off again";
}

TEST(DebugRemote, HostileRequestsAreLoggedNotAnswered)
{
    DebugHarness h;
    MakeList(3);
    std::vector<uint8_t> data;
    // Claims over two billion entries and carries none, so the count has to be checked against the
    // bytes that arrived.
    std::vector<uint8_t> bigCount = DebugRequestBuilder().U32(0x7FFFFFFF).Frame(7);
    std::vector<uint8_t> lyingLength = DebugRequestBuilder().U32(1).U32(5).Frame(7);
    // So close to 2^32 that adding 16 to it in 32 bits gives 0, which would make a plain sum of
    // position and length look small. In a request the length stands at byte 8, not at byte 4 as
    // in a reply.
    uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(lyingLength.data() + 8, &huge, 4); // says more than arrived
    lyingLength.resize(lyingLength.size() - 2);
    std::vector<uint8_t> shortHeader = DebugRequestBuilder().Frame(1);
    shortHeader.resize(12);
    // Most of these use a known command whose data is cut short or whose counts and lengths reach
    // past the frame. In the batch with an unknown sub-command the first one is complete, yet the
    // whole batch goes unanswered: a request is never answered in part.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> frame;
    } cases[] = {
        {"unknown command 5", DebugRequestBuilder().Frame(5)},
        {"unknown command 19", DebugRequestBuilder().U32(1).Frame(19)},
        {"header only", shortHeader},
        {"status without its data", DebugRequestBuilder().U32(1).Frame(1)},
        {"a count past the frame", bigCount},
        {"a length past what arrived", lyingLength},
        {"a watch text past the frame", DebugRequestBuilder().U32(1).U32(3).U32(0x40000000).Frame(9)},
        {"a watch code length past the frame", DebugRequestBuilder().U32(1).U32(3).Text("x").U32(1000).Frame(9)},
        {"a set value without its text", DebugRequestBuilder().U32(0).U32(0).U32(0).U32(0).U32(1).U32(50).Frame(16)},
        {"a batch with an unknown sub-command", DebugRequestBuilder().U32(2).U32(1).U32(0).S32(0).U32(3).Frame(18)},
        {"a batch count past the frame", DebugRequestBuilder().U32(1000).U32(7).Frame(18)},
        {"containers cut short", DebugRequestBuilder().U32(2).U32(0).U32(0).U32(0).Frame(12)},
    };
    Console_SetStdoutEnabled(true); // the log lines are what this test reads
    for (const Case& c : cases)
    {
        // Captured case by case, so each request has to write a log line of its own and can't pass
        // on the output of the one before.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(h.Ask(c.frame, data)) << c.what;
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(log.empty()) << c.what;
    }
    testing::internal::CaptureStdout();
    h.Ask(DebugRequestBuilder().Frame(5), data);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ProcessDebugPacket called with unknown command 5\n"),
              std::string::npos);
    Console_SetStdoutEnabled(false);
}

TEST(DebugRemote, WatchesRunWithTheirFixupsAndFailQuietly)
{
    DebugHarness h;
    // The debugger sends byte code with name fix-ups: compile "a + twice(3)" here, then blank
    // the ids the fix-ups must restore.
    CCode expression("a * 10 + twice(3)", 1);
    ASSERT_TRUE(expression.Compile("watch"));
    // A copy, so that blanking the ids below leaves the compiled expression as it was.
    std::vector<uint8_t> code(expression.m_code->m_data, expression.m_code->m_data + expression.m_code->m_size);
    std::vector<uint32_t> variableAt, callAt;
    // Walks the code one instruction at a time: the operation is in the top byte of the word, the
    // operand type in bits 16 to 19, and bit 0x40 of the operation says that an operand follows.
    for (uint32_t at = 0; at + 4 <= code.size();)
    {
        uint32_t word;
        std::memcpy(&word, code.data() + at, 4);
        uint32_t op = word >> 24, t = (word >> 16) & 15;
        // The offset kept is that of the instruction word, not of the operand 4 bytes later; the
        // fix-up lists use the same offsets.
        if (op == OPC_PUSH && t == VM_VARIABLE) variableAt.push_back(at);
        if (op == OPC_CALL) callAt.push_back(at);
        if (op == OPC_PUSH || op == OPC_CALL)
        {
            uint32_t operand;
            std::memcpy(&operand, code.data() + at + 4, 4);
            // A call's operand is overwritten completely, while a variable's loses only its id
            // bits and keeps the rest, which the fix-up does not supply.
            operand = op == OPC_CALL ? 0xDEAD : (operand & ~VM_REF_ID_MASK) | 0x1234;
            // Pushes of constants are left alone: 10 and 3 have no name to restore them by.
            if (op == OPC_CALL || t == VM_VARIABLE) std::memcpy(code.data() + at + 4, &operand, 4);
        }
        at += 4 + ((op & 0x40) ? static_cast<uint32_t>(VM_OperandSize(t)) : 0);
    }
    // The fix-up lists built below have room for one offset each, so the expression must contain
    // one variable push and one call.
    ASSERT_EQ(variableAt.size(), 1u);
    ASSERT_EQ(callAt.size(), 1u);

    // Builds a frame with one watch numbered 42: its text, its code, then for the variable and for
    // the function a name and the offsets to patch. The cases vary the code, the variable's offset
    // and the function's name.
    auto watch = [&](std::vector<uint8_t> bytes, uint32_t variableOffset, const char* function)
    {
        DebugRequestBuilder b;
        b.U32(1).U32(42).Text("a * 10 + twice(3)").U32(static_cast<uint32_t>(bytes.size())).Bytes(bytes);
        b.U32(1).Text("a").U32(1).U32(variableOffset);
        b.U32(1).Text(function).U32(1).U32(callAt[0]);
        b.U32(0).U32(0);
        return b.Frame(9);
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> frame;
        const char* text; // null: the real 46
    } cases[] = {
        {"fixed up", watch(code, variableAt[0], "twice"), nullptr},
        {"unknown function", watch(code, variableAt[0], "no_such_function"), "Unable to evaluate"},
        {"fix-up off an instruction", watch(code, variableAt[0] + 2, "twice"), "Unable to evaluate"},
        {"fix-up past the code", watch(code, 0x7FFFFFF0u, "twice"), "Unable to evaluate"},
        {"code the verifier refuses", watch(std::vector<uint8_t>(8, 0xEE), 0, "twice"), "Unable to evaluate"},
    };
    std::vector<uint8_t> data;
    // A watch that can't be evaluated is still answered under its own number, with a string where
    // the value would be. That sets it apart from a malformed frame, which gets no reply.
    for (const Case& c : cases)
    {
        ASSERT_TRUE(h.Ask(c.frame, data)) << c.what;
        DebugReplyReader r{data.data(), data.size()};
        EXPECT_EQ(r.U32(), 1u);
        EXPECT_EQ(r.U32(), 42u);
        uint32_t kind = r.U32();
        if (c.text)
        {
            EXPECT_EQ(kind, static_cast<uint32_t>(VALUE_STRING)) << c.what;
            EXPECT_EQ(r.Text(), c.text) << c.what;
        }
        else
        {
            // Outside a run the watch works on a scratch instance: a reads as 0.
            EXPECT_EQ(kind, static_cast<uint32_t>(VALUE_REAL)) << c.what;
            // 0 * 10 + twice(3) = 6. Without the fix-ups the ids would still be the blanks 0x1234
            // and 0xDEAD.
            EXPECT_EQ(r.F64(), 6.0) << c.what;
        }
    }
    // Four of the five watches fail, and neither the evaluating flag nor a pending error may
    // outlast them, as both are global and would reach the code that runs next.
    EXPECT_FALSE(DebugEvaluating);
    EXPECT_FALSE(CodeErrorPending);
}

TEST(DebugRemote, BreakpointsNeedALiveInstruction)
{
    DebugHarness h;
    CCode code("a = 1; b = 2;", 0);
    ASSERT_TRUE(code.Compile("bp"));
    const VMBuffer* buffer = code.m_code;
    ASSERT_NE(buffer, nullptr);
    // An address holds the identity of the code in its upper 32 bits and the byte offset in its
    // lower 32, which is why adding 77 << 32 below points into other code.
    const uint64_t base = VM_CodeAddress(buffer, 0);
    EXPECT_TRUE(VM_AddBreakpoint(base));
    EXPECT_FALSE(VM_AddBreakpoint(base)); // already set
    EXPECT_FALSE(VM_AddBreakpoint(base + 2)); // inside an instruction
    // The offset equal to the size is the first byte after the code, so no instruction starts
    // there.
    EXPECT_FALSE(VM_AddBreakpoint(base + static_cast<uint32_t>(buffer->m_size)));
    EXPECT_FALSE(VM_AddBreakpoint(base + (uint64_t(77) << 32))); // no such code
    EXPECT_FALSE(VM_AddBreakpoint(0));
    VM_RemoveBreakpoint(base);
    EXPECT_EQ(VM_BreakpointCount(), 0);

    // The table holds 255: a long code offers enough instructions; the 256th is refused.
    std::string text;
    // 300 assignments of at least one instruction each give more than the 256 starting points
    // needed to overfill the table.
    for (int i = 0; i < 300; ++i)
        text += "x = " + std::to_string(i) + ";";
    CCode longCode(text.c_str(), 0);
    ASSERT_TRUE(longCode.Compile("long"));
    std::vector<int32_t> starts;
    // Collects the offsets where instructions begin, stepping over operands, because a breakpoint
    // is accepted nowhere else.
    for (int32_t at = 0; at + 4 <= longCode.m_code->m_size;)
    {
        starts.push_back(at);
        uint32_t word;
        std::memcpy(&word, longCode.m_code->m_data + at, 4);
        at += 4 + ((word >> 24) & 0x40 ? VM_OperandSize((word >> 16) & 15) : 0);
    }
    ASSERT_GT(starts.size(), 256u);
    for (int i = 0; i < 255; ++i)
        EXPECT_TRUE(VM_AddBreakpoint(VM_CodeAddress(longCode.m_code, starts[i])));
    // A valid instruction without a breakpoint, so the full table is the only reason to refuse it.
    EXPECT_FALSE(VM_AddBreakpoint(VM_CodeAddress(longCode.m_code, starts[255])));
    // A code object that goes away takes its identity and breakpoints with it.
    VM_RemoveBreakpoint(VM_CodeAddress(longCode.m_code, starts[0]));
    auto gone = std::make_unique<CCode>("c = 3;", 0);
    ASSERT_TRUE(gone->Compile("gone"));
    const uint64_t address = VM_CodeAddress(gone->m_code, 0);
    EXPECT_TRUE(VM_AddBreakpoint(address));
    EXPECT_EQ(VM_BreakpointCount(), 255);
    // Destroying the code removes its breakpoint, so a slot is free again. The next refusal is
    // therefore due to the address, which no longer names any code, and not to a full table.
    gone.reset();
    EXPECT_EQ(VM_BreakpointCount(), 254);
    EXPECT_FALSE(VM_AddBreakpoint(address));
    int32_t offset = 0;
    EXPECT_EQ(VM_CodeFromAddress(address, &offset), nullptr);
}

TEST(DebugRemote, GameStructureSnapshotDescribesTheTables)
{
    DebugHarness h;
    FormWriter w = MinimalGame();
    // A single exit instruction is the smallest body that will do; it is 4 bytes long, the length
    // checked for every code entry below.
    uint32_t exitWord = VM_Word(OPC_EXIT, VM_INT, 0, 0);
    std::vector<uint8_t> exitCode(4);
    std::memcpy(exitCode.data(), &exitWord, 4);
    w.code = {{"Object_two_Create_0", exitCode}, {"room_code", exitCode}};
    w.AddObject("one");
    FormObject& two = w.AddObject("two");
    two.events[0].push_back({0, 0});
    w.rooms[0]->creationCode = 1;
    w.AddRoom("room1");
    w.scripts.push_back(FormScript{"scr", 0});
    w.timeLines.push_back(FormTimeLine{"tl", {{5, 0}, {9, 1}}});
    std::vector<uint8_t> bytes = w.Build();
    ASSERT_TRUE(LoadContainer(bytes));
    std::vector<uint8_t> data;
    ASSERT_TRUE(h.Ask(DebugRequestBuilder().Frame(2), data));
    DebugReplyReader r{data.data(), data.size()};
    // A section tag is a word with its first letter in the highest byte. The snapshot is read
    // strictly in order, so a section of the wrong length shows up as a wrong tag at the next one.
    auto tag = [&](const char* letters)
    {
        uint32_t t = r.U32();
        char got[5] = {char(t >> 24), char(t >> 16), char(t >> 8), char(t), 0};
        EXPECT_STREQ(got, letters);
    };
    tag("VER_");
    EXPECT_EQ(r.U32(), 4u);
    r.U32();
    tag("CODE");
    ASSERT_EQ(r.U32(), static_cast<uint32_t>(CodeListCount));
    // Entries carry their own index, so names are looked up by it and the order in which codes are
    // sent does not matter.
    std::map<uint32_t, std::string> codeNames;
    for (int i = 0; i < CodeListCount; ++i)
    {
        uint32_t index = r.U32();
        codeNames[index] = r.Text();
        uint32_t length = r.U32();
        EXPECT_EQ(length, 4u);
        r.Skip(length);
    }
    EXPECT_EQ(codeNames[1], "room_code");
    tag("OBJ_");
    ASSERT_EQ(r.U32(), 2u);
    for (int o = 0; o < 2; ++o)
    {
        EXPECT_EQ(r.U32(), static_cast<uint32_t>(o));
        r.Skip(20);
        EXPECT_EQ(r.Text(), o == 0 ? "one" : "two");
        // Each object lists a count for all 11 event types, empty ones included. Only object
        // \"two\" has an event, of type 0.
        for (int type = 0; type < 11; ++type)
        {
            uint32_t events = r.U32();
            EXPECT_EQ(events, o == 1 && type == 0 ? 1u : 0u) << o << " " << type;
            for (uint32_t e = 0; e < events; ++e)
            {
                EXPECT_EQ(r.U32(), 0u);
                EXPECT_EQ(r.U32(), 0u);
                // Starts at -1 so that the check for 0 proves the lookup wrote it: an event's
                // address points at the first instruction of its code.
                int32_t offset = -1;
                EXPECT_NE(VM_CodeFromAddress(r.U64(), &offset), nullptr);
                EXPECT_EQ(offset, 0);
                EXPECT_EQ(r.Text(), "Object_two_Create_0");
            }
        }
    }
    tag("SCRT");
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), 0u);
    r.U64();
    EXPECT_EQ(r.Text(), "scr");
    tag("FUNC");
    // How many functions, variables and strings there are depends on what is registered, so these
    // lists are only read through to reach the next section.
    uint32_t functions = r.U32();
    for (uint32_t i = 0; i < functions; ++i)
        r.Text();
    uint32_t variables = r.U32();
    for (uint32_t i = 0; i < variables; ++i)
        r.Text();
    uint32_t named = r.U32();
    for (uint32_t i = 0; i < named; ++i)
    {
        EXPECT_EQ(r.U32(), 100000u + i);
        r.Text();
    }
    EXPECT_EQ(r.U64(), 0u); // no raw address of the string table
    uint32_t strings = r.U32();
    for (uint32_t i = 0; i < strings; ++i)
        r.Text();
    tag("CCOD");
    EXPECT_EQ(r.U32(), 2u);
    EXPECT_EQ(r.Text(), "room0");
    // Creation code 1, as set on the room above, followed by its address and a zero word. A room
    // without code sends all bits set and no address, so its entry is 8 bytes shorter.
    EXPECT_EQ(r.U32(), 1u);
    r.U64();
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.Text(), "room1");
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu); // no creation code
    EXPECT_EQ(r.U32(), 0u);
    tag("TMLN");
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.Text(), "tl");
    EXPECT_EQ(r.U32(), 2u);
    // The moments come in order as step, code index and code address: step 5 runs code 0 and step
    // 9 code 1.
    for (uint32_t step : {5u, 9u})
    {
        EXPECT_EQ(r.U32(), step);
        EXPECT_EQ(r.U32(), step == 5 ? 0u : 1u);
        r.U64();
    }
    EXPECT_FALSE(r.over);
    EXPECT_EQ(r.at, data.size());
}

TEST(DebugRemote, BytesArePaddedToWholeWords)
{
    Buffer_Standard out(16, BUFFER_GROW, 1);
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    Debug_WriteBytes(&out, five, 5);
    // 4 bytes of length, 5 of data and 3 of padding. The length word says 5 and not 8, so a reader
    // can tell the padding from the data.
    ASSERT_EQ(out.GetPosition(), 12);
    const uint8_t expected[12] = {5, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out.GetData(), expected, 12), 0);
}
