// Fuzz target: the verifier and the interpreter over any bytes. Refused code never runs; accepted
// code runs (within a step budget, on a fresh instance with no globals) without a fault and leaves
// the stack as the verifier promised, and when it ends within the budget it runs again without
// one, on the fused records.
// A run stopped by an error or the step budget releases the texts and Values still on its value
// stack by the verifier's type stacks; where none can be had for a position the rest is left (a
// leak, never a wrong release), so runs use ASAN_OPTIONS=detect_leaks=0 (-detect_leaks=0).
#include "Code/Code_Constant.h"
#include "Code/Code_Error.h"
#include "Code/Code_Main.h"
#include "Code/Code_Startup.h"
#include "Code/VM_Exec.h"
#include "Platform/MemoryManager.h"
#include "Function/Function_Register.h"
#include "Run/Run_Instance.h"
#include "Variable/Variable_Main.h"
#include "Variable/Variable_Startup.h"
#include "FuzzRandom.h"
#include "FuzzScriptSeeds.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Runs the code on a fresh instance with no globals and the step budget (0: none). Answers
// whether the run ended before the budget did.
bool RunOnce(VMBuffer& buffer, char** pool, int64_t budget)
{
    FuzzRandom_Start();
    Variable_InitGlobals();
    CInstance self(0.0f, 0.0f, 100001, 0, false);
    VMStepBudget = budget;
    Value result = Value_MakeUndefined();
    VM_Execute("fuzz", &self, &self, &buffer, &result, nullptr, "", VMStrings{pool, 2});
    Value_Release(result);
    const bool ended = VMStepBudget != 0;
    VMStepBudget = 0;
    Error_ResetState();
    return ended;
}

// The seed programs' byte code, where it names at most the two texts a run has ("a" and "text"
// stand in for the program's own).
void WriteSeeds(const char* dir)
{
    for (size_t i = 0; i < std::size(kFuzzScriptSeeds); ++i)
    {
        Variable_InitGlobals();
        CCode code(kFuzzScriptSeeds[i], 0);
        if (code.Compile("seed") && code.m_code && code.m_stringCount <= 2)
            FuzzSeeds_Write(dir, "seed" + std::to_string(i), code.m_code->m_data, size_t(code.m_code->m_size));
    }
    Error_ResetState();
}
} // namespace

// Set VANTOR_FUZZ_WRITE_SEEDS=<dir> to write the seed programs' byte code there.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    BuiltinVariables_Init();
    MathFunctions_Register();
    FuzzRandom_Setup();
    Error_SetTestCapture(true);
    Error_SetDialogsEnabled(false);
    if (const char* dir = std::getenv("VANTOR_FUZZ_WRITE_SEEDS")) WriteSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size &= ~size_t{3};
    if (size > 4096) size = 4096;
    static char pool0[] = "a", pool1[] = "text";
    static char* pool[] = {pool0, pool1};
    if (!VM_Verify(data, static_cast<int32_t>(size), 2, nullptr, 0)) return 0;
    auto* bytes = static_cast<uint8_t*>(MM_Alloc(size > 0 ? size : 1, false));
    std::memcpy(bytes, data, size);
    VMBuffer buffer(bytes, static_cast<int32_t>(size), true);
    // A budget makes each instruction run its general routine; code that ends within it runs once
    // more without one, so that the fused records meet it too.
    if (RunOnce(buffer, pool, 20000)) RunOnce(buffer, pool, 0);
    return 0;
}
