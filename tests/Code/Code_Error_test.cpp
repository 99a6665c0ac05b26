// Runtime errors: report and dialog texts, Error_Show's effects, aborts, compile error positions,
// and the process exit of a fatal error.
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Global.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{
const std::string kRule(92, '#');

// Copies the text before freeing it, so a builder's result can be compared in one expression
// without a leak. Null becomes an empty string.
std::string Take(char* managed)
{
    std::string s = managed ? managed : "";
    MemoryManager_Free(managed);
    return s;
}

// The error state is global and outlasts a test, so it is set on both sides. With capture on,
// Script_RuntimeError returns and leaves its report in Error_LastReportForTest; the death tests
// below show it ending the process.
class ErrorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Error_ResetState();
        Error_SetTestCapture(true);
        ErrorDialogsEnabled = false;
        AbortOnAllErrors = false;
        ReturnToExitGame = false;
        DebugEvaluating = false;
        RoomChangeState = -1;
    }
    void TearDown() override
    {
        Error_SetTestCapture(false);
        Error_ResetState();
        ErrorDialogsEnabled = true;
        AbortOnAllErrors = false;
        ReturnToExitGame = false;
        DebugEvaluating = false;
        // Left set, this switch would make later Error_SetDialogsEnabled(true) calls have no
        // effect.
        NoErrorsSwitch = false;
        RoomChangeState = -1;
    }
};
} // namespace

TEST_F(ErrorTest, ReportHeads)
{
    // The fourth number of ctx is an action counted from 0: the 2 in the second row prints "action
    // number 3". The last flag picks fragment or vertex shader, and a shader report is headed
    // FATAL ERROR even when fatal is false, as in the fourth row.
    struct Case
    {
        ErrorContext ctx;
        bool fatal;
        const char* head;
    } cases[] = {
        {{0, 0, 0, 0, nullptr, false}, false,
         "ERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nboom"},
        {{3, 3, 1, 2, nullptr, false}, true,
         "FATAL ERROR in\naction number 3\nof  Step Event1\nfor object <undefined>:\n\n\nboom"},
        {{4, ERROR_EVENT_TIMELINE, 30, 0, "tl_intro", false}, false,
         "ERROR in\naction number 1\nat time step30\nof time line tl_intro:\n\n\nboom"},
        {{0, ERROR_EVENT_SHADER, 0, 0, "sh_glow", true}, false,
         "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n"},
        {{0, ERROR_EVENT_SHADER, 0, 0, "sh_glow", false}, true,
         "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_glow\n\n\nboom\n"},
    };
    for (const Case& c : cases)
    {
        // Error_BuildReport takes no context argument; it reads this global, which must be set
        // first.
        CurrentErrorContext = c.ctx;
        EXPECT_EQ(Take(Error_BuildReport("boom", c.fatal)), kRule + "\n" + c.head + "\n" + kRule + "\n");
    }
}

TEST_F(ErrorTest, DialogTextBreaksAndTabs)
{
    const std::string top = "\r\n" + std::string(43, '_') + "\r\n";
    // A break is one CR or LF plus a second one right after it, whichever it is. So "\n\n" shrinks
    // to one break while "\r\n\r\n" stays two. Empty input still gets the heading.
    struct Case
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\r\nb", "a\r\nb"}, {"a\n\rb", "a\r\nb"}, {"a\n\nb", "a\r\nb"}, {"a\rb", "a\r\nb"},
        {"a\r\n\r\nb", "a\r\n\r\nb"}, {"x\ty", "x       y"}, {"", ""}, {"end\n", "end\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Take(Error_BuildDialogText(c.in)), top + c.out) << c.in;
    // The buffer is twice the text + 256 bytes: a text of tabs is cut there, still terminated.
    std::string tabs(100, '\t');
    // 2 * 100 + 256 is 456 bytes; the terminator takes one, which leaves 455 characters.
    EXPECT_EQ(Take(Error_BuildDialogText(tabs.c_str())).size(), 2 * 100 + 255u);
}

TEST_F(ErrorTest, ShowRecordsPrintsAndAborts)
{
    // mkstemp writes the chosen name over the six X's, so this must be a writable array.
    char path[] = "/tmp/vantor_err_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    Console_SetLogFile(false, path);

    Error_Show("first 100% bad", false);
    EXPECT_TRUE(ErrorOccurred);
    EXPECT_STREQ(ErrorLast, "first 100% bad");
    EXPECT_FALSE(ErrorAborted);
    EXPECT_EQ(RoomChangeState, -1);

    Error_Show("second", true);
    EXPECT_TRUE(ErrorAborted);
    EXPECT_EQ(RoomChangeState, -400);
    // Once ErrorAborted is set, Error_Show drops further errors: ErrorLast keeps "second" and the
    // log holds two lines for three calls.
    Error_Show("ignored after the abort", false);
    EXPECT_STREQ(ErrorLast, "second");

    Console_SetLogFile(false, nullptr);
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "ERROR!!! :: first 100% bad\nERROR!!! :: second\n");
    std::remove(path);
}

TEST_F(ErrorTest, AbortRules)
{
    // Every error aborts under the game option.
    AbortOnAllErrors = true;
    Error_Show("x", false);
    EXPECT_TRUE(ErrorAborted);

    // Nobody answers an unattended dialog: an ignorable error is printed and play goes on, a
    // fatal one aborts.
    Error_ResetState();
    // The reset above also clears ErrorAborted; otherwise the next Error_Show would be dropped.
    AbortOnAllErrors = false;
    ErrorDialogsEnabled = true;
    Error_Show("x", false);
    EXPECT_FALSE(ErrorAborted);
    EXPECT_TRUE(ErrorOccurred);
    Error_Show("x", true);
    EXPECT_TRUE(ErrorAborted);

    // Errors in a debugger watch evaluation only mark the evaluation as failed.
    Error_ResetState();
    DebugEvaluating = true;
    Script_RuntimeError("watch %d", 1);
    EXPECT_TRUE(CodeErrorPending);
    EXPECT_FALSE(ErrorOccurred);
    EXPECT_STREQ(Error_LastReportForTest(), "");
}

TEST_F(ErrorTest, RuntimeErrorInChildGameEndsTheGame)
{
    // With this flag a fatal error sets RoomChangeState to -100; ShowRecordsPrintsAndAborts gets
    // -400 without it.
    ReturnToExitGame = true;
    CurrentErrorContext = {0, 8, 0, 0, nullptr, false};
    Script_RuntimeError("value %d too big", 42);
    EXPECT_EQ(RoomChangeState, -100);
    EXPECT_TRUE(ErrorAborted);
    std::string report = Error_LastReportForTest();
    EXPECT_NE(report.find("FATAL ERROR in\naction number 1\nof Draw Event\n"), std::string::npos) << report;
    EXPECT_NE(report.find("value 42 too big"), std::string::npos);
}

TEST_F(ErrorTest, RuntimeTextIsCutAt1023)
{
    std::string longText(3000, 'z');
    Script_RuntimeError("%s", longText.c_str());
    std::string report = Error_LastReportForTest();
    // The rule right after 1023 letters shows that the frame is added after the cut and not lost
    // with it.
    EXPECT_NE(report.find(std::string(1023, 'z') + "\n" + kRule), std::string::npos);
    EXPECT_EQ(report.find(std::string(1024, 'z')), std::string::npos);
}

TEST_F(ErrorTest, NoErrorsSwitchHoldsAgainstTheOptions)
{
    ErrorDialogsEnabled = true;
    Error_SetNoErrorsSwitch();
    EXPECT_FALSE(ErrorDialogsEnabled);
    Error_SetDialogsEnabled(true);
    EXPECT_FALSE(ErrorDialogsEnabled);
    NoErrorsSwitch = false;
    Error_SetDialogsEnabled(true);
    EXPECT_TRUE(ErrorDialogsEnabled);
}

TEST_F(ErrorTest, CompileErrorPositions)
{
    const char* source = "aaaaa\nbbbbb\nccc";
    Code_CompileErrorText(source, true, 12, "unexpected symbol");
    EXPECT_TRUE(CodeErrorPending);
    EXPECT_STREQ(CodeErrorText, "Error in code at line 3:\n   ccc\n\nat position 1: unexpected symbol");
    Code_CompileErrorText(source, true, 2, "second error");
    EXPECT_STREQ(CodeErrorText, "Error in code at line 3:\n   ccc\n\nat position 1: unexpected symbol");

    // Positions are clamped to the text: 99 becomes 5, the end of "x = 1", and prints 6; -4
    // becomes 0 and prints 1. They count characters, not bytes: in the accented row byte 5 follows
    // three characters and prints 4. A CR before the LF still belongs to its line.
    struct Case
    {
        const char* source;
        bool statement;
        int32_t position;
        const char* text;
    } cases[] = {
        {"ab\r\ncd", true, 5, "Error in code at line 2:\n   cd\n\nat position 2: m"},
        {"ab\r\ncd", true, 2, "Error in code at line 1:\n   ab\r\n\nat position 3: m"},
        {"x = 1", true, 99, "Error in code at line 1:\n   x = 1\n\nat position 6: m"},
        {"x = 1", true, -4, "Error in code at line 1:\n   x = 1\n\nat position 1: m"},
        {"\xC3\xA9t\xC3\xA9 + 1", true, 5, "Error in code at line 1:\n   \xC3\xA9t\xC3\xA9 + 1\n\nat position 4: m"},
        {"a + ", false, 4, "Error in expression: a + \n position 5: m"},
    };
    for (const Case& c : cases)
    {
        CodeErrorPending = false;
        Code_CompileErrorText(c.source, c.statement, c.position, "m");
        EXPECT_STREQ(CodeErrorText, c.text) << c.source;
    }
}

TEST(ErrorDeathTest, FatalRuntimeErrorExitsWithOne)
{
    // The threadsafe style runs this test anew in a child process up to the EXPECT_EXIT. The
    // changed globals stay there, so nothing is restored here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the pattern, [^#]* cannot cross a rule, so the message must stand in the same frame as
    // the head.
    EXPECT_EXIT(
        {
            Error_ResetState();
            ErrorDialogsEnabled = true; // the unattended dialog prints the report to stderr
            Script_RuntimeError("division by %s", "zero");
        },
        ::testing::ExitedWithCode(1), "FATAL ERROR in[^#]*division by zero");
}

TEST(ErrorDeathTest, NoErrorsPrintsTheLineWithoutADialog)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child re-runs this body, so the path must come out the same in both processes.
    const std::string file = ::testing::TempDir() + "vantor_noerrors_test.log";
    const char* path = file.c_str();
    // A log left by an earlier run would spoil the prefix check. The child removes the file too,
    // but before it writes its own.
    std::remove(path);
    EXPECT_EXIT(
        {
            Console_SetLogFile(false, path);
            Error_SetNoErrorsSwitch();
            Error_SetDialogsEnabled(true); // the game options cannot turn dialogs back on
            Script_RuntimeError("bad %s", "thing");
        },
        ::testing::ExitedWithCode(1), "^$"); // the unattended dialog would print to stderr
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::remove(path);
    EXPECT_EQ(ss.str().rfind("ERROR!!! :: " + kRule + "\nFATAL ERROR in", 0), 0u) << ss.str();
    EXPECT_NE(ss.str().find("bad thing\n" + kRule), std::string::npos);
}
