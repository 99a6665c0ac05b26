// Fuzz target: the verifier and the interpreter over any bytes. Refused code never runs; accepted
// code runs (within a step budget) without a fault and leaves the stack as the verifier promised.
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

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CInstance* self = [] {
        BuiltinVariables_Init();
        Variable_InitGlobals();
        MathFunctions_Register();
        Error_SetTestCapture(true);
        Error_SetDialogsEnabled(false);
        static CInstance instance(0.0f, 0.0f, 100001, 0, false);
        return &instance;
    }();
    size &= ~size_t{3};
    if (size > 4096) size = 4096;
    static char pool0[] = "a", pool1[] = "text";
    static char* pool[] = {pool0, pool1};
    if (!VM_Verify(data, static_cast<int32_t>(size), 2, nullptr, 0)) return 0;
    auto* bytes = static_cast<uint8_t*>(MM_Alloc(size > 0 ? size : 1, false));
    std::memcpy(bytes, data, size);
    VMBuffer buffer(bytes, static_cast<int32_t>(size), true);
    VMStepBudget = 20000;
    Value result = Value_MakeUndefined();
    VM_Execute("fuzz", self, self, &buffer, &result, nullptr, "", VMStrings{pool, 2});
    Value_Release(result);
    VMStepBudget = 0;
    Error_ResetState();
    return 0;
}
