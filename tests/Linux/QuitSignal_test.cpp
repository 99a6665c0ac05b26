// SIGTERM and SIGINT set the quit flag, which the event pump answers and long walks poll; it stays
// set (only the window system's quit events are discarded between passes). A walk over far more
// values than the poll's interval stops at its next look and gives no text at all, never a cut one
// (string(), show_debug_message, the report's dump); a second signal while the first still waits
// ends the process (one that comes with the first is the same request).
#include "Code/Code_Console.h"
#include "Code/Code_Value.h"
#include "Code/ValueShapes.h"
#include "Function/BuiltinTestSupport.h"
#include "Function/Function_Math.h"
#include "Function/Function_Register.h"
#include "Linux/Platform.h"
#include "Platform/MemoryManager.h"
#include "Variable/Variable_Main.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct TextConsole : tagIConsole
{
    void Output(const char* format, ...) override
    {
        va_list args;
        va_start(args, format);
        char piece[4096];
        std::vsnprintf(piece, sizeof piece, format, args);
        va_end(args);
        text += piece;
    }
    std::string text;
};

// Puts the process's own handlers back, and forgets the signal, when the test ends.
class SavedHandlers
{
  public:
    SavedHandlers()
    {
        sigaction(SIGTERM, nullptr, &m_term);
        sigaction(SIGINT, nullptr, &m_int);
    }
    ~SavedHandlers()
    {
        Platform_ForgetQuitSignal();
        sigaction(SIGTERM, &m_term, nullptr);
        sigaction(SIGINT, &m_int, nullptr);
    }

  private:
    struct sigaction m_term
    {
    }, m_int{};
};

// 30 rows of 30 distinct arrays of 30 numbers: 28,000 values, all within the dump's limits.
Value Wide()
{
    Value top = Value_MakeUndefined();
    for (int32_t row = 0; row < 30; ++row)
        for (int32_t i = 0; i < 30; ++i)
        {
            Value inner = Value_MakeUndefined();
            for (int32_t k = 0; k < 30; ++k)
            {
                Value x = Value_MakeReal(k);
                Value_SetElement(inner, x, k);
            }
            Value_SetElement(top, inner, row * ARRAY_ROW_STRIDE + i);
            Value_Release(inner);
        }
    return top;
}

std::string Dump(const Value& v)
{
    TextConsole console;
    Value_DebugPrint(&console, v);
    return console.text;
}

// string() and show_debug_message as scripts call them.
class QuitSignalTest : public BuiltinTest
{
  protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Code_Function_Free();
        MathFunctions_Register();
        MiscFunctions_Register();
    }
    static Value Copy(const Value& v)
    {
        Value c;
        Value_Copy(c, v);
        return c;
    }
};
} // namespace

TEST_F(QuitSignalTest, AWalkTheSignalStopsGivesNoText)
{
    SavedHandlers saved;
    // Wide is long to measure (the signal stops its measure); the tree, whose arrays are each
    // measured once, is long to write (2^16 places: the signal stops its text half made). The
    // dump writes the tree's shared arrays once: too short a walk to look at the signal.
    Value wide = Wide(), tree = SharedTree(16);
    const struct
    {
        const char* what;
        const Value& v;
        bool dumpStops;
    } cases[] = {{"wide", wide, true}, {"shared tree", tree, false}};
    std::string wholeDump[2];
    for (int k = 0; k < 2; ++k)
    {
        char* text = Value_ToString(cases[k].v);
        ASSERT_NE(text, nullptr);
        EXPECT_GT(std::string(text).size(), 50000u) << cases[k].what;
        MemoryManager_Free(text);
        wholeDump[k] = Dump(cases[k].v);
    }

    Platform_InstallQuitSignals();
    EXPECT_FALSE(Platform_QuitSignalled());
    for (int number : {SIGTERM, SIGINT})
    {
        std::raise(number);
        EXPECT_TRUE(Platform_QuitSignalled()) << number;
        EXPECT_FALSE(Platform_PumpEvents()) << number;
        // Between passes only the window system's quit events go: the signal asks the process
        // to end.
        Platform_DiscardQuit();
        EXPECT_TRUE(Platform_QuitSignalled()) << number;
        for (int k = 0; k < 2; ++k)
        {
            const auto& c = cases[k];
            EXPECT_EQ(Dump(c.v), c.dumpStops ? std::string(" ... ") : wholeDump[k])
                << c.what << ", " << number;
            ValueTextMade made = ValueTextMade::Whole;
            EXPECT_EQ(Value_ToString(c.v, &made), nullptr) << c.what << ", " << number;
            EXPECT_EQ(made, ValueTextMade::Quit) << c.what << ", " << number;
            Value result = Call("string", {Copy(c.v)});
            EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << c.what << ", " << number;
            Value_Release(result);
            ConsoleCapture console;
            CallReal("show_debug_message", {Copy(c.v)});
            EXPECT_EQ(console.Take(), "") << c.what << ", " << number;
            EXPECT_EQ(TakeError(), "") << c.what << ", " << number;
        }
        Platform_ForgetQuitSignal();
        EXPECT_FALSE(Platform_QuitSignalled()) << number;
        EXPECT_TRUE(Platform_PumpEvents()) << number;
    }
    Value_Release(wide);
    Value_Release(tree);
}

TEST(QuitSignal, ASecondSignalEndsTheProcess)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        close(pipeFds[0]);
        Platform_InstallQuitSignals();
        std::raise(SIGTERM);
        if (!Platform_QuitSignalled()) _exit(2);
        // The same request delivered again at once (timeout(1) signals the runner and its group)
        // is not a second one; a signal a while later is.
        std::raise(SIGTERM);
        if (!Platform_QuitSignalled() || write(pipeFds[1], "alive", 5) != 5) _exit(3);
        usleep(1200000);
        std::raise(SIGTERM);
        _exit(4);
    }
    close(pipeFds[1]);
    char said[8] = {};
    const ssize_t n = read(pipeFds[0], said, sizeof said - 1);
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(n, 5);
    EXPECT_STREQ(said, "alive");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}
