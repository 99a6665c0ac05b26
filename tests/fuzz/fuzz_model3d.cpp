// libFuzzer target over the model text reader and the replay of what it read: the commands are
// recorded as a first draw would (no device: nothing reaches the GPU), so odd kinds, step counts,
// huge coordinates and counts larger than the data are all walked.
// Set VANTOR_FUZZ_WRITE_SEEDS=<dir> to write seed files there.
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Graphics/Graphics_3D.h"
#include "Graphics/Graphics_3DModel.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
void WriteSeed(const char* dir, const char* name, const std::string& text)
{
    const std::string path = std::string(dir) + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Console_SetStdoutEnabled(false);
    Error_SetTestCapture(true);
    if (const char* dir = std::getenv("VANTOR_FUZZ_WRITE_SEEDS"))
    {
        WriteSeed(dir, "shapes", "100\r\n6\r\n10 0 0 0 10 10 10 1 1 0 0\r\n11 0 0 0 10 10 10 1 1 1 24\r\n"
                                 "12 0 0 0 10 10 10 1 1 0 8\r\n13 0 0 0 10 10 10 1 1 16 0\r\n"
                                 "14 0 0 0 10 10 10 1 1 0 0\r\n15 0 0 0 10 10 10 1 1 0 0\r\n");
        WriteSeed(dir, "primitives", "100\n7\n0 5\n2 0 0 0\n3 1 0 0 255 1\n5 0 1 0 0.5 0.5 65280 0.5\n"
                                     "9 1 1 0 0 0 1 1 1 16711680 1\n7 2 2 0 0 0 1 255 1\n1\n");
        WriteSeed(dir, "count_past_end", "100\r999999\r0 4\r8 1 2 3 0 0 1 0.25 0.75\r1\r");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    const int32_t model = Model3D_Create();
    if (Model3D_LoadText(model, data, int32_t(size))) Model3D_Draw(model, 1, 2, 3, -1);
    Model3D_FreeAll();
    Prim3D_Reset();
    return 0;
}
