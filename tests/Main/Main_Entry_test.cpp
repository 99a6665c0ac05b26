// The built runner without a game: it prints its start-up lines and exits 1, without a display
// and without waiting on a message box. Broken and hostile game files: a refusal with a message,
// never a sanitizer report.
#include "Runner/GameFixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
struct RunResult
{
    int exitCode;
    std::string output;
};

RunResult RunVantor(const std::string& arguments, const std::string& binary = VANTOR_BINARY_DIR "/vantor")
{
    // One log per run, named by mkstemp: ctest runs the tests of this file in parallel processes,
    // and other checkouts on the machine run the same tests at the same time.
    std::string logName = (fs::temp_directory_path() / "vantor_entry_XXXXXX").string();
    const int logFd = mkstemp(logName.data());
    if (logFd >= 0) close(logFd);
    const fs::path log = logName;
    // No display, unattended, and a time limit so that a box that waited would fail the test.
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY VANTOR_UNATTENDED=1 timeout 60 " + binary + " " +
                          arguments + " >" + log.string() + " 2>&1";
    int status = std::system(command.c_str());
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    fs::remove(log);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

// A fresh folder of its own: other checkouts on the machine run these tests at the same time.
fs::path FreshDir(const char* stem)
{
    std::string name = (fs::temp_directory_path() / (std::string(stem) + "_XXXXXX")).string();
    return mkdtemp(name.data()) ? fs::path(name) : fs::temp_directory_path() / stem;
}

const char* const kBanner = "*     Tilbo Games Runner v99999.99998(99997)[r99996]    *";
} // namespace

TEST(RunnerEntry, ExitsOneWhenThereIsNoGame)
{
    fs::path dir = FreshDir("vantor_entry_test");
    fs::path missing = dir / "missing.win";
    fs::path empty = dir / "empty.win";
    fs::remove(missing);
    std::ofstream(empty).close();

    struct Case
    {
        std::string arguments;
        std::string loaderLine; // a line the loader prints for this case
        std::string boxText;    // "" when no box may show
    };
    const Case cases[] = {
        // No data.win beside the executable and no "-game": nothing to load, nothing to name.
        {"", "RunnerLoadGame: \n", ""},
        {"-game " + missing.string(), "FAILED to load File " + missing.string(),
         "Unable to find game!!: " + missing.string()},
        {"-game " + empty.string(), "Loaded File " + empty.string() + "(0)",
         "Unable to find game!!: " + empty.string()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("vantor " + c.arguments);
        RunResult r = RunVantor(c.arguments);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.output.find(kBanner), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.loaderLine), std::string::npos) << r.output;
        if (c.boxText.empty())
        {
            EXPECT_EQ(r.output.find("Unable to find game!!"), std::string::npos) << r.output;
        }
        else
        {
            EXPECT_NE(r.output.find(c.boxText), std::string::npos) << r.output;
        }
    }
    fs::remove_all(dir);
}

TEST(RunnerEntry, TakesDataWinBesideTheExecutable)
{
    // A copy of the runner in a folder of its own, with an empty data.win beside it: the
    // default data file is found through the executable's own path, whatever the current folder.
    fs::path dir = FreshDir("vantor_entry_default");
    fs::copy_file(VANTOR_BINARY_DIR "/vantor", dir / "vantor");
    std::ofstream(dir / "data.win").close();
    RunResult r = RunVantor("", (dir / "vantor").string());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("RunnerLoadGame: " + (dir / "data.win").string()), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Unable to find game!!: " + (dir / "data.win").string()), std::string::npos)
        << r.output;
    fs::remove_all(dir);
}

namespace
{
std::string LeakOptions()
{
    // The child's leak check needs the suppressions for the system libraries (X11, Mesa).
    const char* lsan = std::getenv("LSAN_OPTIONS");
    return lsan ? std::string(lsan) : "suppressions=" + std::string(VANTOR_BINARY_DIR) + "/../../tools/lsan.supp";
}

void Put(std::vector<uint8_t>& b, uint32_t at, uint32_t v)
{
    Form_PutU32(b.data() + at, v);
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A game with byte code, so that the header pass reads CODE, STRG and VARI tables.
std::vector<uint8_t> GameWithCode()
{
    FormWriter w = MinimalGame();
    std::vector<uint8_t> code(24, 0);
    Form_PutU32(code.data() + 3, 0x40);
    w.code = {FormCode{"script", code}};
    w.variables = {FormNameRecord{"v", {{0, 0}}}};
    return w.Build();
}

struct BrokenGame
{
    const char* what;
    std::function<std::vector<uint8_t>()> bytes;
    std::string message;
    // Files placed beside the game: name and size (sparse, so huge ones cost nothing).
    std::vector<std::pair<std::string, uintmax_t>> beside = {};
};
} // namespace

TEST(RunnerEntry, BrokenGameFilesAreRefusedWithAMessage)
{
    const std::vector<uint8_t> whole = WholeGame();
    const uint32_t tpag = FormChunkBody(whole, "TPAG"), txtr = FormChunkBody(whole, "TXTR");
    ASSERT_NE(tpag, 0u);
    ASSERT_NE(txtr, 0u);
    const uint32_t size = uint32_t(whole.size());
    auto patched = [&](uint32_t at, uint32_t value)
    {
        return [=]
        {
            std::vector<uint8_t> b = whole;
            Put(b, at, value);
            return b;
        };
    };
    auto codeTable = [](const char* tag, uint32_t at, uint32_t value)
    {
        return [=]
        {
            std::vector<uint8_t> b = GameWithCode();
            Put(b, FormChunkBody(b, tag) + at, value);
            return b;
        };
    };
    // Refused at the end of the full pass, after every chunk (sounds included) was read.
    auto badRoomOrder = [&]
    {
        std::vector<uint8_t> b = whole;
        Put(b, FormChunkBody(b, "GEN8") + GEN8_RoomOrderPlace(14) + 4, 7);
        return b;
    };
    const BrokenGame cases[] = {
        {"texture-page entry in the last bytes", patched(tpag + 4, size - 4), "chunk TPAG entry 0 at"},
        {"texture-page entry far outside", patched(tpag + 8, 0xFFFFFF00u), "chunk TPAG entry 1 at"},
        {"texture entry outside", patched(txtr + 4, 0xFFFFFFF0u), "chunk TXTR entry 0 at"},
        {"string table longer than its chunk", codeTable("STRG", 0, 0x40000000u), "chunk STRG at"},
        {"code table longer than its chunk", codeTable("CODE", 0, 0x40000000u), "chunk CODE at"},
        {"variable references past the end", codeTable("VARI", 8, 0x7FFFFFF0u), "chunk VARI at"},
        {"refused after the sounds were read", badRoomOrder, "names room 7, which does not exist"},
        {"length word of another size",
         [&]
         {
             std::vector<uint8_t> b = whole;
             b.resize(b.size() + 100);
             return b;
         },
         "does not start with a FORM head of its size"},
        // Found by the container fuzzer: a function's reference chain stepped back into the FORM
        // head and rewrote its length word, which the sound reader then sized the data by.
        {"reference chain into the FORM head",
         []
         {
             std::ifstream in(VANTOR_TEST_DATA_DIR "/runner/func_chain_into_head.win", std::ios::binary);
             return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
         },
         "chunk FUNC is broken"},
        {"huge options.ini", badRoomOrder, "options.ini is 67108865 bytes", {{"options.ini", (64u << 20) + 1}}},
        {"huge debug side file", badRoomOrder, "game.tbdebug is 536870913 bytes",
         {{"game.tbdebug", (512u << 20) + 1}}},
    };
    for (const BrokenGame& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A folder of its own: other checkouts on the machine run this test too.
        std::string name = (fs::temp_directory_path() / "vantor_broken_XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        const fs::path dir = name;
        WriteBytes(dir / "game.win", c.bytes());
        for (const auto& [name, bytes] : c.beside)
        {
            std::ofstream(dir / name).close();
            fs::resize_file(dir / name, bytes);
        }
        const std::string prefix = "env ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 LSAN_OPTIONS='" +
                                   LeakOptions() + "' XDG_DATA_HOME=" + (dir / "data").string();
        RunResult r = RunVantor("-game " + (dir / "game.win").string(), prefix + " " VANTOR_BINARY_DIR "/vantor");
        fs::remove_all(dir);
        EXPECT_EQ(r.exitCode, 1) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error"})
            EXPECT_EQ(r.output.find(report), std::string::npos) << r.output;
    }
}

namespace
{
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}
} // namespace

// No sound device (OpenAL Soft told to use a back-end that does not exist): the game runs as with
// audio switched off, and says so once instead of printing device errors every frame. The run
// plays frames for a few seconds, then SIGTERM ends it as a quit.
TEST(RunnerEntry, WithoutASoundDeviceTheGameRunsSilentlyAndSaysSoOnce)
{
    const fs::path dir = FreshDir("vantor_nosound");
    WriteBytes(dir / "game.win", WholeGame());
    const std::string prefix = "env ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 LSAN_OPTIONS='" +
                               LeakOptions() + "' XDG_DATA_HOME=" + (dir / "data").string() +
                               " ALSOFT_DRIVERS=no_such_driver timeout -s TERM 8";
    RunResult r = RunVantor("-game " + (dir / "game.win").string(), prefix + " " VANTOR_BINARY_DIR "/vantor");
    fs::remove_all(dir);
    EXPECT_NE(r.output.find("Run_Start"), std::string::npos) << r.output;
    EXPECT_EQ(CountOf(r.output, "no sound device could be opened"), 1u) << r.output;
    EXPECT_EQ(CountOf(r.output, "OpenAL error"), 0u) << r.output.substr(0, 4000);
    EXPECT_EQ(CountOf(r.output, "AL Error"), 0u) << r.output.substr(0, 4000);
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error"})
        EXPECT_EQ(r.output.find(report), std::string::npos) << r.output;
}

// The play script takes its first argument that is not a switch as the description: a mistyped
// path used to reach the runner as a switch and play the sample game instead. It stops before it
// installs or builds anything.
TEST(RunnerEntry, PlayGameScriptRefusesADescriptionThatIsNotThere)
{
    const std::string script = VANTOR_TEST_DATA_DIR "/../../tools/play_game.sh";
    for (const char* prefix : {"", "--source "})
    {
        RunResult r = RunVantor(std::string(prefix) + "no/such/gmae.txt -noaudio", script);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find("play_game.sh: no game description at 'no/such/gmae.txt'"), std::string::npos)
            << r.output;
    }
}
