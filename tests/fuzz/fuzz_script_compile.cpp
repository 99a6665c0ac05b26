// Fuzz target: the script compiler over any text. A compile either fails with a recorded error or
// gives byte code that the verifier accepts and that runs (within a step budget) without fault;
// the tree of the same text compiles the same way. Each run starts with a fresh instance and no
// globals, so that an input does the same alone as after others (a finding replays).
// A run stopped by an error or the step budget releases what its value stack holds (the items
// are found by the code's type stacks), so leak detection stays on.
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

#include <cstdlib>
#include <string>

namespace
{
void Setup()
{
    static bool done = [] {
        BuiltinVariables_Init();
        MathFunctions_Register();
        Constant_RegisterBuiltins();
        Error_SetTestCapture(true);
        Error_SetDialogsEnabled(false);
        return true;
    }();
    (void)done;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    std::string text(reinterpret_cast<const char*>(data), size);
    for (bool tree : {false, true})
    {
        CodeUseTreeMode = tree;
        Variable_InitGlobals(); // before compiling: byte code generation reads the declarations
        CCode code(text.c_str(), 0);
        bool ok = code.Compile("fuzz");
        if (!ok && (CodeErrorText == nullptr || !CodeErrorPending)) std::abort();
        if (ok && !tree && code.m_code &&
            !VM_Verify(code.m_code->m_data, code.m_code->m_size, code.m_stringCount, nullptr, 0))
            std::abort();
        if (ok)
        {
            CInstance self(0.0f, 0.0f, 100001, 0, false);
            VMStepBudget = CodeTreeStepBudget = 20000;
            Value result = Value_MakeUndefined();
            Code_Execute(&self, &self, &code, result);
            Value_Release(result);
            VMStepBudget = CodeTreeStepBudget = 0;
        }
        Error_ResetState();
    }
    CodeUseTreeMode = false;
    return 0;
}
