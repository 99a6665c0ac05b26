// Fuzz target: the achievement cache loader over arbitrary file contents. The load keeps at most
// 2049 whole records from the start and writes them back once: the file afterwards must be exactly
// the leading bytes that those records took (or the input untouched when none was read).
#include "Function/Function_Achievement.h"
#include "Support/Support_File.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{
std::string SaveFolder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/vantor_fuzz_ach_XXXXXX";
        const char* made = mkdtemp(pattern);
        if (made == nullptr) std::abort();
        FileArea_SetSaveArea(made);
        return std::string(made);
    }();
    return folder;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = SaveFolder() + "/" + AchievementCache_FileName();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    AchievementCache_Clear();
    AchievementCache_Load();
    if (AchievementCache_Count() > ACHIEVEMENT_CACHE_MAX) std::abort();
    size_t kept = 0;
    for (const PendingPost* p = AchievementCache_Head(); p; p = p->next) kept += std::strlen(p->name) + 9;
    if (kept > size) std::abort();
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string expected = AchievementCache_Count() > 0 ? input.substr(0, kept) : input;
    if (file != expected) std::abort();
    AchievementCache_Clear();
    return 0;
}
