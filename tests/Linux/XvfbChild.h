// Runs one test of this test binary as a child on SDL's X11 driver under xvfb-run, with the
// child's environment flag set and its output in a log of its own (other checkouts may run the
// same test at the same time). The parent tests call it once xvfb-run and their tools are there.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct XvfbChildRun
{
    bool passed;
    std::string log; // "" when the child could not be started
};

inline XvfbChildRun RunChildUnderXvfb(const char* childFlag, const char* gtestFilter)
{
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0) return {false, ""};
    const char* lsan = std::getenv("LSAN_OPTIONS");
    const std::string leaks =
        lsan ? std::string(lsan) : "suppressions=" + std::string(VANTOR_BINARY_DIR) + "/../../tools/lsan.supp";
    std::string log = (std::filesystem::temp_directory_path() / "vantor_x11_child_XXXXXX").string();
    const int fd = mkstemp(log.data());
    if (fd < 0) return {false, ""};
    close(fd);
    const std::string command = "LSAN_OPTIONS='" + leaks + "' " + childFlag + "=1 SDL_VIDEODRIVER=x11 xvfb-run -a '" +
                                std::string(self) + "' --gtest_filter=" + gtestFilter + " > " + log + " 2>&1";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, log};
}
