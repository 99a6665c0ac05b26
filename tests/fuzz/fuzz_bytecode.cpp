// Fuzz target: the verifier and the interpreter over any bytes. Refused code never runs; accepted
// code runs (within a step budget, on a fresh instance with no globals) without a fault and leaves
// the stack as the verifier promised, and when it ends within the budget it runs again without
// one, on the fused records (see FuzzBytecode.h; runs use -detect_leaks=0).
#include "Code/Code_Main.h"
#include "FuzzBytecode.h"
#include "FuzzScriptSeeds.h"

#include <cstdlib>
#include <iterator>
#include <string>

namespace
{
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
    FuzzBytecode_Setup();
    if (const char* dir = std::getenv("VANTOR_FUZZ_WRITE_SEEDS")) WriteSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzBytecode_Run(data, size);
    return 0;
}
