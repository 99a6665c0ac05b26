// Consoles: the "-output" / "-debugoutput" log files, the 4095-character cut, percent signs, and
// TErrStreamConsole growth.
#include "Code/Code_Console.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
std::string TempPath()
{
    char path[] = "/tmp/vantor_console_XXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    return path;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ConsoleTest : public ::testing::Test
{
protected:
    std::string debugLog = TempPath(), outputLog = TempPath();
    void TearDown() override
    {
        Console_SetLogFile(true, nullptr);
        Console_SetLogFile(false, nullptr);
        std::remove(debugLog.c_str());
        std::remove(outputLog.c_str());
    }
};
} // namespace

TEST_F(ConsoleTest, EachConsoleWritesItsOwnFile)
{
    Console_SetLogFile(true, debugLog.c_str());
    DebugConsole->Output("Init_Graphics() \n");
    OutputConsole->Output("ERROR!!! :: %s\n", "not in the debug log");
    EXPECT_EQ(ReadAll(debugLog), "Init_Graphics() \n");

    Console_SetLogFile(false, outputLog.c_str());
    OutputConsole->Output("%s\n", "100% complete"); // written as text, never re-used as a format
    OutputConsole->Output("%d%% done\n", 50);
    OutputConsole->Output(nullptr);
    EXPECT_EQ(ReadAll(outputLog), "100% complete\n50% done\n");

    // An empty name turns the echo off; a file that cannot be opened is skipped.
    Console_SetLogFile(true, "");
    DebugConsole->Output("gone\n");
    Console_SetLogFile(true, "/nonexistent-dir/log.txt");
    DebugConsole->Output("skipped\n");
    EXPECT_EQ(ReadAll(debugLog), "Init_Graphics() \n");
}

TEST_F(ConsoleTest, LogLinesAreCutAt4095Characters)
{
    Console_SetLogFile(false, outputLog.c_str());
    std::string text(5000, 'q');
    OutputConsole->Output("%s", text.c_str());
    EXPECT_EQ(ReadAll(outputLog), std::string(4095, 'q'));
}

TEST(ErrStreamConsole, GrowsAndKeepsEverything)
{
    TErrStreamConsole console;
    EXPECT_EQ(console.Capacity(), 102400);
    EXPECT_STREQ(console.Text(), "");
    std::string piece(10000, 'x');
    for (int i = 0; i < 20; ++i)
    {
        piece[0] = static_cast<char>('a' + i);
        console.Output("%s", piece.c_str());
    }
    EXPECT_GT(console.Capacity(), 200000);
    std::string all = console.Text();
    ASSERT_EQ(all.size(), 200000u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(all[i * 10000], 'a' + i);

    // One piece is cut at the 16383 characters of the shared scratch buffer.
    TErrStreamConsole one;
    one.Output("%s", std::string(20000, 'y').c_str());
    EXPECT_EQ(std::string(one.Text()).size(), 16383u);
}
