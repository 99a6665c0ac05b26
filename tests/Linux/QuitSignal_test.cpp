// SIGTERM and SIGINT set the quit flag, which the event pump answers and long walks poll: a walk
// over far more values than the poll's interval stops at its next look (the report's dump cut,
// string() left empty), and a second signal while the first still waits ends the process (one
// that comes with the first is the same request).
#include "Code/Code_Console.h"
#include "Code/Code_Value.h"
#include "Function/Function_Math.h"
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
} // namespace

TEST(QuitSignal, LongWalksStopAtTheirNextLook)
{
    SavedHandlers saved;
    Value wide = Wide();
    TextConsole whole;
    Value_DebugPrint(&whole, wide);
    char* text = Value_ToString(wide);
    ASSERT_NE(text, nullptr);
    EXPECT_GT(std::string(text).size(), 50000u);
    MemoryManager_Free(text);

    Platform_InstallQuitSignals();
    EXPECT_FALSE(Platform_QuitSignalled());
    for (int number : {SIGTERM, SIGINT})
    {
        std::raise(number);
        EXPECT_TRUE(Platform_QuitSignalled()) << number;
        EXPECT_FALSE(Platform_PumpEvents()) << number;

        TextConsole cut;
        Value_DebugPrint(&cut, wide);
        EXPECT_LT(cut.text.size(), whole.text.size() / 2) << number;
        EXPECT_EQ(cut.text.substr(cut.text.size() - 5), " ... ") << number;
        text = Value_ToString(wide);
        ASSERT_NE(text, nullptr) << number;
        EXPECT_STREQ(text, "") << number;
        MemoryManager_Free(text);

        Platform_ForgetQuitSignal();
        EXPECT_FALSE(Platform_QuitSignalled()) << number;
        EXPECT_TRUE(Platform_PumpEvents()) << number;
    }
    Value_Release(wide);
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
