// The byte-code fuzz target's run of one input, shared with the test that replays kept inputs
// (tests/Code/VM_Fuzz_test.cpp): the verifier over the bytes, then a run within a step budget on a
// fresh instance with no globals, and, when it ends within that budget, one more run without one
// (on the fused records, which a budget turns off), both drawing the same random numbers.
// A run stopped by an error or the step budget releases the texts and Values still on its value
// stack by the verifier's type stacks; where none can be had for a position the rest is left (a
// leak, never a wrong release), so fuzz runs leave leak detection off (tools/fuzz.sh).
#pragma once
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Main.h"
#include "Code/VM_Exec.h"
#include "Function/Function_Register.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Instance.h"
#include "Variable/Variable_Main.h"
#include "Variable/Variable_Startup.h"
#include "FuzzCycles.h"
#include "FuzzRandom.h"

#include <cstring>

// The built-ins an input may call (the maths functions, by their ids in this order) and quiet
// errors. Once per process, before the first input.
inline void FuzzBytecode_Setup()
{
    BuiltinVariables_Init();
    MathFunctions_Register();
    FuzzRandom_Setup();
    Error_SetTestCapture(true);
    Error_SetDialogsEnabled(false);
}

// Runs the code on a fresh instance with no globals and the step budget (0: none). Answers
// whether the run ended before the budget did.
inline bool FuzzBytecode_RunOnce(VMBuffer& buffer, char** pool, int64_t budget)
{
    FuzzRandom_Start();
    Variable_InitGlobals();
    CInstance self(0.0f, 0.0f, 100001, 0, false);
    VMStepBudget = budget;
    Value result = Value_MakeUndefined();
    VM_Execute("fuzz", &self, &self, &buffer, &result, nullptr, "", VMStrings{pool, 2});
    Value_Release(result);
    FuzzCycles_Cut(self);
    const bool ended = VMStepBudget != 0;
    VMStepBudget = 0;
    Error_ResetState();
    return ended;
}

struct FuzzBytecodeRuns
{
    bool verified = false;
    bool first = false;  // the run within the budget ended
    bool second = false; // the run after it ended (within secondBudget, where one is given)
};

// One input, as the fuzz target takes it (its size cut to whole words, at most 4 KB). The target
// runs the second run without a budget; a replay gives one, so that a run that would not end is
// reported instead of hanging.
inline FuzzBytecodeRuns FuzzBytecode_Run(const uint8_t* data, size_t size, int64_t secondBudget = 0)
{
    FuzzBytecodeRuns runs;
    size &= ~size_t{3};
    if (size > 4096) size = 4096;
    static char pool0[] = "a", pool1[] = "text";
    static char* pool[] = {pool0, pool1};
    if (!VM_Verify(data, static_cast<int32_t>(size), 2, nullptr, 0)) return runs;
    runs.verified = true;
    auto* bytes = static_cast<uint8_t*>(MM_Alloc(size > 0 ? size : 1, false));
    std::memcpy(bytes, data, size);
    VMBuffer buffer(bytes, static_cast<int32_t>(size), true);
    runs.first = FuzzBytecode_RunOnce(buffer, pool, 20000);
    if (runs.first) runs.second = FuzzBytecode_RunOnce(buffer, pool, secondBudget);
    return runs;
}
