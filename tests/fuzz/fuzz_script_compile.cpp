// Fuzz target: the script compiler over any text. A compile either fails with a recorded error or
// gives byte code that the verifier accepts and that runs (within a step budget) without fault,
// and, when it ends within the budget, runs again without one on the fused records; the tree of
// the same text compiles the same way. Each run starts with a fresh instance and no
// globals, so that an input does the same alone as after others (a finding replays).
// A run stopped by an error or the step budget releases what its value stack holds (the items
// are found by the code's type stacks), and the cycles of arrays a run leaves reachable are cut
// (see FuzzCycles.h), so that the replay of kept inputs looks for leaks; fuzz runs do not (an
// array that holds itself and that a run drops is never freed, by design: tools/fuzz.sh).
#include "Code/Code_Compiler.h"
#include "Code/Code_Constant.h"
#include "Code/Code_Error.h"
#include "Code/Code_Main.h"
#include "Code/Code_Startup.h"
#include "Code/VM_Exec.h"
#include "Function/Function_Register.h"
#include "Run/Run_Instance.h"
#include "Variable/Variable_Main.h"
#include "Variable/Variable_Startup.h"
#include "FuzzCycles.h"
#include "FuzzRandom.h"
#include "FuzzScriptSeeds.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace
{
void Setup()
{
    static bool done = [] {
        BuiltinVariables_Init();
        MathFunctions_Register();
        FuzzRandom_Setup();
        Constant_RegisterBuiltins();
        Error_SetTestCapture(true);
        Error_SetDialogsEnabled(false);
        return true;
    }();
    (void)done;
}

// Compiles the text afresh (no globals) and runs it on a fresh instance with the step budget
// (0: none). Answers whether the run ended before the budget did.
bool CompileAndRun(const std::string& text, bool tree, int64_t budget)
{
    CodeUseTreeMode = tree;
    Variable_InitGlobals(); // before compiling: byte code generation reads the declarations
    CCode code(text.c_str(), 0);
    bool ok = code.Compile("fuzz");
    if (!ok && (CodeErrorText == nullptr || !CodeErrorPending)) std::abort();
    if (ok && !tree && code.m_code &&
        !VM_Verify(code.m_code->m_data, code.m_code->m_size, code.m_stringCount, nullptr, 0))
        std::abort();
    bool ended = false;
    if (ok)
    {
        FuzzRandom_Start();
        CInstance self(0.0f, 0.0f, 100001, 0, false);
        VMStepBudget = CodeTreeStepBudget = budget;
        Value result = Value_MakeUndefined();
        Code_Execute(&self, &self, &code, result);
        Value_Release(result);
        FuzzCycles_Cut(self);
        ended = tree ? CodeTreeStepBudget != 0 : VMStepBudget != 0;
        VMStepBudget = CodeTreeStepBudget = 0;
    }
    Error_ResetState();
    return ended;
}
} // namespace

// Set VANTOR_FUZZ_WRITE_SEEDS=<dir> to write the seed programs there.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* dir = std::getenv("VANTOR_FUZZ_WRITE_SEEDS"))
        for (size_t i = 0; i < std::size(kFuzzScriptSeeds); ++i)
            FuzzSeeds_Write(dir, "seed" + std::to_string(i), kFuzzScriptSeeds[i], std::strlen(kFuzzScriptSeeds[i]));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    std::string text(reinterpret_cast<const char*>(data), size);
    // A budget makes byte code run each instruction's general routine; a program that ends within
    // it runs once more without one, so that the fused records meet it too.
    if (CompileAndRun(text, false, 20000)) CompileAndRun(text, false, 0);
    CompileAndRun(text, true, 20000);
    CodeUseTreeMode = false;
    return 0;
}
