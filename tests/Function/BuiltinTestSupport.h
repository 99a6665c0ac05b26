// Shared fixture of the platform-service built-in tests: a table holding only the registrar under
// test, calls by name through Builtin_CallByIndex (as compiled code calls), captured error reports
// and a capture of both consoles.
#pragma once
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Run/Run_Global.h"

#include <cstdarg>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Records every line printed on the debug and output consoles while it lives.
class ConsoleCapture : public tagIConsole
{
public:
    ConsoleCapture()
        : m_debug(DebugConsole), m_output(OutputConsole)
    {
        DebugConsole = this;
        OutputConsole = this;
    }
    ~ConsoleCapture() override
    {
        DebugConsole = m_debug;
        OutputConsole = m_output;
    }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)))
    {
        char line[8192];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text += line;
    }
    std::string Take()
    {
        std::string t = text;
        text.clear();
        return t;
    }
    std::string text;

private:
    tagIConsole* m_debug;
    tagIConsole* m_output;
};

class BuiltinTest : public ::testing::Test
{
protected:
    // The registrar whose built-ins the test calls.
    void Use(void (*registrar)())
    {
        Code_Function_Free();
        registrar();
    }
    void SetUp() override
    {
        Error_ResetState();
        Error_SetTestCapture(true);
        ErrorDialogsEnabled = false;
    }
    void TearDown() override
    {
        Code_Function_Free();
        Error_SetTestCapture(false);
        Error_ResetState();
        ErrorDialogsEnabled = true;
        RoomChangeState = -1;
    }

    static Value R(double d) { return Value_MakeReal(d); }
    static Value S(const char* s)
    {
        Value v;
        Value_SetString(v, s);
        return v;
    }

    // Calls by name; the argument Values are released here, the result belongs to the caller.
    static Value Call(const char* name, std::vector<Value> args, CInstance* self = nullptr)
    {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        std::vector<Value*> pointers;
        for (Value& v : args) pointers.push_back(&v);
        Value result = Value_MakeUndefined();
        if (id >= 0) Builtin_CallByIndex(self, self, result, static_cast<int>(args.size()), id, pointers.data());
        for (Value& v : args) Value_Release(v);
        return result;
    }
    static double CallReal(const char* name, std::vector<Value> args, CInstance* self = nullptr)
    {
        Value r = Call(name, std::move(args), self);
        EXPECT_EQ(r.kind, VALUE_REAL) << name;
        double d = r.Kind() == VALUE_REAL ? r.real : -12345.0;
        Value_Release(r);
        return d;
    }
    static std::string CallText(const char* name, std::vector<Value> args)
    {
        Value r = Call(name, std::move(args));
        EXPECT_EQ(r.kind, VALUE_STRING) << name;
        std::string s = r.Kind() == VALUE_STRING && r.str ? r.str : "";
        Value_Release(r);
        return s;
    }
    // The last report ("" when none), then a clean slate for the next case.
    static std::string TakeError()
    {
        std::string report = Error_LastReportForTest();
        Error_ResetState();
        RoomChangeState = -1;
        return report;
    }
};
