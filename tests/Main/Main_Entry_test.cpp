// The built runner without a game: it prints its start-up lines and exits 1, without a display
// and without waiting on a message box.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/wait.h>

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
    // One log per test: ctest runs the tests of this file in parallel processes.
    fs::path log = fs::temp_directory_path() /
                   (std::string("vantor_entry_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log");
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

const char* const kBanner = "*     Tilbo Games Runner v99999.99998(99997)[r99996]    *";
} // namespace

TEST(RunnerEntry, ExitsOneWhenThereIsNoGame)
{
    fs::path dir = fs::temp_directory_path() / "vantor_entry_test";
    fs::create_directories(dir);
    fs::path missing = dir / "missing.win";
    fs::path empty = dir / "empty.win";
    fs::remove(missing);
    std::ofstream(empty).close();

    struct Case
    {
        std::string arguments;
        std::string loaderLine;   // a line the loader prints for this case
        std::string boxText;      // "" when the case does not check the box
    };
    const Case cases[] = {
        // No data.win beside the executable and no "-game": nothing to load.
        {"", "RunnerLoadGame: \n", ""},
        {"-game " + missing.string(), "FAILED to load File " + missing.string(), "Unable to find game!!: " + missing.string()},
        {"-game " + empty.string(), "Loaded File " + empty.string() + "(0)", "Unable to find game!!: " + empty.string()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("vantor " + c.arguments);
        RunResult r = RunVantor(c.arguments);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.output.find(kBanner), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.loaderLine), std::string::npos) << r.output;
        if (!c.boxText.empty())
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
    fs::path dir = fs::temp_directory_path() / "vantor_entry_default";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(VANTOR_BINARY_DIR "/vantor", dir / "vantor");
    std::ofstream(dir / "data.win").close();
    RunResult r = RunVantor("", (dir / "vantor").string());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("RunnerLoadGame: " + (dir / "data.win").string()), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Unable to find game!!: " + (dir / "data.win").string()), std::string::npos) << r.output;
    fs::remove_all(dir);
}
