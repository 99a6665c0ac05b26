// Shared fixture of the maths built-in tests: a table holding only the maths library, calls by
// name through Builtin_CallByIndex (as compiled code calls), and captured error reports.
#pragma once
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Math.h"
#include "Run/Run_Global.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class MathBuiltinTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Code_Function_Free();
        MathFunctions_Register();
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
        ValueEpsilon = 1e-10;
    }

    static Value R(double d) { return Value_MakeReal(d); }
    static Value S(const char* s)
    {
        Value v;
        Value_SetString(v, s);
        return v;
    }

    // Calls by name; the argument Values are the caller's and are released here. The result
    // belongs to the caller.
    static Value Call(const char* name, std::vector<Value> args)
    {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        std::vector<Value*> pointers;
        for (Value& v : args) pointers.push_back(&v);
        Value result = Value_MakeUndefined();
        if (id >= 0) Builtin_CallByIndex(nullptr, nullptr, result, static_cast<int>(args.size()), id, pointers.data());
        for (Value& v : args) Value_Release(v);
        return result;
    }
    static double CallReal(const char* name, std::vector<Value> args)
    {
        Value r = Call(name, std::move(args));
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

    // The message of the last report ("" when none), then a clean slate for the next case.
    static std::string TakeError()
    {
        std::string report = Error_LastReportForTest();
        Error_ResetState();
        RoomChangeState = -1;
        return report;
    }
    static bool Reported(const std::string& report, const char* message)
    {
        return message && *message ? report.find(message) != std::string::npos : report.empty();
    }
};
