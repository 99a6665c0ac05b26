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

RunResult RunVantor(const std::string& arguments)
{
    fs::path log = fs::temp_directory_path() / "vantor_entry_test.log";
    // No display, unattended, and a time limit so that a box that waited would fail the test.
    std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY VANTOR_UNATTENDED=1 timeout 60 " VANTOR_BINARY_DIR
                          "/vantor " + arguments + " >" + log.string() + " 2>&1";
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
        std::string boxText;      // "" when no box is shown
    };
    const Case cases[] = {
        // No data.win beside the executable and no "-game": nothing to load, nothing to name.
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
        if (c.boxText.empty()) EXPECT_EQ(r.output.find("Unable to find game!!"), std::string::npos) << r.output;
        else EXPECT_NE(r.output.find(c.boxText), std::string::npos) << r.output;
    }
    fs::remove_all(dir);
}
