// Fuzz target: the verifier and the interpreter over any bytes. Refused code never runs; accepted
// code runs (within a step budget, on a fresh instance with no globals) without a fault and leaves
// the stack as the verifier promised, and when it ends within the budget it runs again without
// one, on the fused records (see FuzzBytecode.h; runs use -detect_leaks=0).
#include "FuzzBytecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        FuzzBytecode_Setup();
        return true;
    }();
    (void)ready;
    FuzzBytecode_Run(data, size);
    return 0;
}
