// A steady game's frames allocate nothing once warmed up, neither through the memory manager nor
// from the heap directly: instances reading global arrays by one and two indexes, setting built-in
// variables, walking `with`, events of every stage, and the frame loop over an empty room; on byte
// code and on the tree.
#include "Platform/MemoryManager_Pools.h"
#include "Runner/ScriptGameKit.h"
#include "ScriptPack.h"
#include "Variable/Variable_Main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define FRAME_ALLOC_COUNTS_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FRAME_ALLOC_COUNTS_HEAP 1
#endif
#endif
#ifdef FRAME_ALLOC_COUNTS_HEAP
// The sanitizer runtime calls these on every heap allocation and free (malloc, new and the memory
// manager's own calls of the heap); its header is clang's alone.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                           void (*)(const volatile void*));
#endif

namespace
{
#ifdef FRAME_ALLOC_COUNTS_HEAP
thread_local uint64_t t_heapAllocations = 0;
void CountAllocation(const volatile void*, size_t)
{
    ++t_heapAllocations;
}
void IgnoreFree(const volatile void*) {}

// The heap allocations of the calling thread so far: those of containers of the standard library
// too, which the memory manager does not see.
uint64_t HeapAllocations()
{
    static const int installed = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree);
    (void)installed;
    return t_heapAllocations;
}
#else
// Without the sanitizer only the memory manager's count is checked.
uint64_t HeapAllocations()
{
    return 0;
}
#endif

struct Shape
{
    const char* what;
    const char* description;
};

const Shape kShapes[] = {
    {"an empty room", R"(
@room r
)"},
    {"walkers reading tiles of a global 2-D array", R"(
@object obj_ctl
@event create
var i, j;
for (i = 0; i < 40; i += 1) for (j = 0; j < 30; j += 1) global.map[i, j] = i == 0 || i == 39 || (i * 7 + j * 3) mod 11 == 0;
for (i = 0; i < 60; i += 1) instance_create(24 + (i * 37) mod 592, 8 + (i * 53) mod 464, obj_walker);
@object obj_walker
@event create
hspeed = 2;
@event step
if (global.map[floor((x + hspeed * 4) / 16), floor(y / 16)]) hspeed = -hspeed;
@room r
@instance obj_ctl 0 0
)"},
    {"a with over an object's instances setting built-in variables from a global array", R"(
@object obj_ctl
@event create
var i;
for (i = 0; i < 100; i += 1) global.table[i] = i * 3;
for (i = 0; i < 60; i += 1) instance_create(i * 10, i * 7, obj_unit);
@event step
var k;
k = 0;
with (obj_unit) { x = (x + global.table[k mod 100]) mod 640; image_angle += 1; k += 1; }
with (instance_find(obj_unit, 3)) y += 1;
@object obj_unit
@event step
image_xscale = 1 + (x mod 3) / 10;
direction += 2;
speed = 1;
with (other) y = (y + 1) mod 480;
@room r
@instance obj_ctl 0 0
)"},
    {"events of every stage, user events, scripts, built-ins on numbers, text measured", R"(
@script scr_add
return argument0 + argument1;
@object obj_unit
@event create
alarm[0] = 1 + id mod 5;
n = 0;
@event step_begin
n += 1;
@event step
n = scr_add(n, median(1, n, 3));
event_user(0);
@event step_end
if (n > 100000) n = 0;
w = string_width("score#lives") + string_height_ext("a few words to wrap", -1, 40);
@event alarm 0
alarm[0] = 5;
@event user 0
n -= 1;
@object obj_ctl
@event create
var i;
for (i = 0; i < 60; i += 1) instance_create(i * 10, i * 7, obj_unit);
@room r
@instance obj_ctl 0 0
)"},
}; 
} // namespace

struct FrameAllocTest : testing::TestWithParam<bool>
{
    ScriptGameKit kit;
};

TEST_P(FrameAllocTest, SteadyFramesAllocateNothing)
{
    const bool tree = GetParam();
    for (const Shape& s : kShapes)
    {
        Variable_InitGlobals();
        ScriptPackGame game;
        std::string error;
        ASSERT_TRUE(ScriptPack_Parse(s.description, game, error)) << s.what << ": " << error;
        game.sourceText = tree;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ScriptPack_Build(game, bytes, error)) << s.what << ": " << error;
        ASSERT_TRUE(kit.Load(bytes, tree)) << s.what;
        Run_Start();
        for (int f = 0; f < 30; ++f)
            Run_Frame();
        const uint64_t blocks = MemoryManager_GetBlocksMade(), heap = HeapAllocations();
        for (int f = 0; f < 20; ++f)
            Run_Frame();
        EXPECT_EQ(MemoryManager_GetBlocksMade() - blocks, 0u) << s.what;
        EXPECT_EQ(HeapAllocations() - heap, 0u) << s.what;
        EXPECT_STREQ(Error_LastReportForTest(), "") << s.what;
        Run_FinishGame();
        Runner_SetRunning(false);
    }
}

INSTANTIATE_TEST_SUITE_P(Interpreters, FrameAllocTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Tree" : "ByteCode"; });
