// The fuzz targets' kept inputs run outside libFuzzer, by the test preset (GCC, ASan and every
// UBSan check: the record loop's file too, which the fuzz preset builds without the alignment,
// null and pointer-overflow checks, see CMakeLists.txt). Every fuzz_*.cpp is compiled into this one
// executable with its entry points renamed after it (tests/CMakeLists.txt), and
//     vantor_fuzz_replay <target> <file or folder>...
// runs the target's initialisation (which writes the seeds it makes where VANTOR_FUZZ_WRITE_SEEDS
// says), then each file, a folder's in name order, once through the target's entry point, as
// libFuzzer runs an input it is given. Each input's name is printed before it runs, so that the
// sanitizer's report of a fault follows the name of the input that made it.
// tools/fuzz_replay.sh gathers a target's kept inputs and runs this over them (a ctest of the test
// preset per target).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Each target's entry points, by the names tests/CMakeLists.txt gives them; a target without an
// initialisation leaves its weak declaration null.
#define FUZZ_REPLAY_TARGET(NAME)                                                                     \
    extern "C" int FuzzReplay_##NAME##_TestOneInput(const uint8_t* data, size_t size);                \
    extern "C" int FuzzReplay_##NAME##_Initialize(int* argc, char*** argv) __attribute__((weak));
#include "FuzzReplayTargets.inc"
#undef FUZZ_REPLAY_TARGET

// Called by custom mutators only, which a replay never runs.
extern "C" size_t LLVMFuzzerMutate(uint8_t*, size_t, size_t)
{
    std::abort();
}

namespace
{
namespace fs = std::filesystem;

struct Target
{
    const char* name;
    int (*run)(const uint8_t*, size_t);
    int (*initialize)(int*, char***);
};

#define FUZZ_REPLAY_TARGET(NAME) {#NAME, FuzzReplay_##NAME##_TestOneInput, FuzzReplay_##NAME##_Initialize},
const Target kTargets[] = {
#include "FuzzReplayTargets.inc"
};
#undef FUZZ_REPLAY_TARGET

// The files a path names: itself, or a folder's files in name order.
std::vector<fs::path> Inputs(const fs::path& path)
{
    if (!fs::is_directory(path)) return {path};
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(path))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}
} // namespace

int main(int argc, char** argv)
{
    const Target* target = nullptr;
    for (const Target& t : kTargets)
        if (argc >= 2 && std::strcmp(argv[1], t.name) == 0) target = &t;
    if (target == nullptr)
    {
        std::fprintf(stderr, "usage: %s <fuzz target> <file or folder>...\n", argv[0]);
        return 2;
    }
    if (target->initialize != nullptr) target->initialize(&argc, &argv);
    // The folders are listed after the initialisation, which may have written seeds into one.
    size_t count = 0;
    for (int k = 2; k < argc; ++k)
        for (const fs::path& file : Inputs(argv[k]))
        {
            std::ifstream in(file, std::ios::binary);
            if (!in)
            {
                std::fprintf(stderr, "cannot read %s\n", file.c_str());
                return 1;
            }
            const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            std::fprintf(stderr, "%s\n", file.c_str());
            // A copy of its own, as libFuzzer gives it: an input read past its end is found.
            auto* data = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
            std::copy(bytes.begin(), bytes.end(), data);
            target->run(data, bytes.size());
            std::free(data);
            ++count;
        }
    std::fprintf(stderr, "%s: %zu inputs replayed\n", target->name, count);
    return 0;
}
