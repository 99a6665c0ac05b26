// libFuzzer target: any bytes as a command line. The tokenizer and the switch parser must stay
// inside their buffers whatever the quoting, length or byte values.
#include "Code/Code_Console.h"
#include "Runner/Runner_CommandLine.h"
#include "Runner/Runner_Main.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    CommandLine_Parse(text.c_str());
    for (int i = 0; i < CommandLine_ParameterCount(); ++i) (void)CommandLine_Parameter(i);
    // "-output" and "-debugoutput" with fuzzed names must not leave log files behind.
    Console_SetLogFile(false, nullptr);
    Console_SetLogFile(true, nullptr);
    Runner_ResetProcessState();
    CommandLine_Free();
    return 0;
}
