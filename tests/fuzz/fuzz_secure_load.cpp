// Fuzz target: the secure map loader over arbitrary files. An input whose first byte is odd gets
// this machine's tag in front, so the base64 and JSON stages are reached as well as the tag check.
#include "Function/Function_DS.h"
#include "Platform/MemoryManager.h"
#include "Support/DS_Secure.h"
#include "Support/Support_File.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
std::string SaveArea()
{
    static std::string folder;
    if (folder.empty())
    {
        char tmpl[] = "/tmp/vantor_fuzz_secure_XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        folder = tmpl;
        FileArea_SetSaveArea(folder.c_str());
        FileArea_SetProgramArea(folder.c_str());
    }
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = SaveArea() + "/map.dat";
    std::string bytes;
    if (size > 0 && (data[0] & 1))
    {
        char* tag = DsMap_MachineTag();
        bytes = tag;
        MemoryManager_Free(tag);
        ++data;
        --size;
    }
    bytes.append(reinterpret_cast<const char*>(data), size);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    int32_t id = DsMap_SecureLoad("map.dat");
    if (id >= 0) DsMap_Destroy(id);
    return 0;
}
