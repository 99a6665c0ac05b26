// Fuzz target: zip archives from arbitrary bytes, unpacked into a scratch save area that is
// emptied after each input. Nothing may be written outside it.
#include "Run/Run_Main.h"
#include "Support/Support_File.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
std::string Root()
{
    static std::string folder;
    if (folder.empty())
    {
        char tmpl[] = "/tmp/vantor_fuzz_zip_XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        folder = tmpl;
        FileArea_SetSaveArea((folder + "/save").c_str());
        FileArea_SetProgramArea(folder.c_str());
        Directory_CreateTree((folder + "/save").c_str());
    }
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string archive = Root() + "/in.zip", out = Root() + "/save/out";
    FILE* f = std::fopen(archive.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    Zip_Unzip(archive.c_str(), out.c_str());
    Directory_DeleteTree(out.c_str());
    return 0;
}
