// Inputs the byte-code fuzz target once reported, kept in tests/fuzz/corpus_bytecode and replayed
// here as the target runs them (FuzzBytecode.h), many times in one process.
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "fuzz/FuzzBytecode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
std::vector<uint8_t> CorpusInput(const char* name)
{
    std::ifstream in(std::filesystem::path(VANTOR_SOURCE_DIR) / "tests" / "fuzz" / "corpus_bytecode" / name,
                     std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct FuzzReplay : testing::Test
{
    void SetUp() override
    {
        Code_Function_Free();
        FuzzBytecode_Setup();
    }
    void TearDown() override
    {
        Code_Function_Free();
        Error_SetTestCapture(false);
        Error_ResetState();
        Error_SetDialogsEnabled(true);
    }
};
} // namespace

// A call of irandom(1000000) compared with the first number the runs' seed draws, and a loop
// without end on any other: the target's second run (without a budget) hung where it drew other
// numbers than its first run had. Every run of every replay draws alike, so each ends at once.
TEST_F(FuzzReplay, ARandomDrawTakesTheFirstRunsPathInEveryRunOfEveryReplay)
{
    const std::vector<uint8_t> input = CorpusInput("random_draw_taken_twice");
    ASSERT_EQ(input.size(), 40u);
    int32_t irandom = -1, called = -1;
    ASSERT_TRUE(Code_Function_Find("irandom", &irandom));
    std::memcpy(&called, input.data() + 16, 4); // the call's operand: the ids are the target's
    ASSERT_EQ(called, irandom);
    for (int replay = 0; replay < 12; ++replay)
    {
        // The second run's budget only turns a run without end into a failure.
        const FuzzBytecodeRuns runs = FuzzBytecode_Run(input.data(), input.size(), 1000000);
        EXPECT_TRUE(runs.verified) << replay;
        EXPECT_TRUE(runs.first) << replay;
        EXPECT_TRUE(runs.second) << replay;
    }
}
