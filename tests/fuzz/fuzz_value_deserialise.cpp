// Saved-value decoding on arbitrary bytes: must fail cleanly or give a Value that prints,
// re-encodes and releases without fault.
#include "../Code/MemoryBuffer.h"
#include "Code/Code_Console.h"
#include "Platform/MemoryManager.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (Console_SetStdoutEnabled(false), true);
    (void)quiet;
    MemoryBuffer in(data, size);
    Value v;
    v.i64 = 0;
    v.spare = 0;
    v.kind = 0;
    if (Value_Deserialise(v, &in))
    {
        char* start = nullptr;
        char* pos = nullptr;
        int32_t cap = 0;
        Value_ToText(&pos, &start, &cap, v);
        MemoryManager_Free(start);
        MemoryBuffer out;
        Value_Serialise(v, &out);
        Value_Release(v);
    }
    return 0;
}
