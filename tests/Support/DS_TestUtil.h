// Helpers of the ds_* tests: values that release themselves, calls of the ds built-ins through the
// registry by name, the fixtures written by tools/make_ds_fixtures.py, and a fixture class that
// starts each test with empty id tables and captured error reports.
#pragma once
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_DS.h"
#include "Run/Run_Global.h"
#include "Support/DS_Common.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// A Value that releases what it holds.
struct V
{
    Value v;
    V() { Value_SetUndefined(v); }
    V(double d) { Value_SetReal(v, d); }
    V(int d) { Value_SetReal(v, d); }
    V(const char* s) { Value_SetString(v, s); }
    static V Raw(const Value& raw)
    {
        V r;
        r.v = raw;
        return r;
    }
    static V Copy(const Value& from)
    {
        V r;
        Value_Copy(r.v, from);
        return r;
    }
    V(const V& o) { Value_Copy(v, o.v); }
    V& operator=(const V& o)
    {
        Value_Assign(v, o.v);
        return *this;
    }
    ~V() { Value_Release(v); }
    uint32_t Kind() const { return v.kind; }
    double Real() const { return v.real; }
    std::string Str() const { return v.kind == VALUE_STRING && v.str ? v.str : "<not a string>"; }
};

inline V Int64V(int64_t i)
{
    Value raw;
    Value_SetInt64(raw, i);
    return V::Raw(raw);
}

// Calls a ds built-in by name through Builtin_CallByIndex, as compiled code does.
inline V Ds(const char* name, std::initializer_list<V> args = {})
{
    int32_t index = -1;
    for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
        if (std::strcmp(BuiltinFunctions[i].name, name) == 0) index = i;
    EXPECT_GE(index, 0) << name;
    std::vector<Value*> pointers;
    for (const V& a : args) pointers.push_back(const_cast<Value*>(&a.v));
    V result;
    Builtin_CallByIndex(nullptr, nullptr, result.v, static_cast<int>(pointers.size()), index, pointers.data());
    return result;
}

// NAME -> HEX lines of tests/data/ds/containers.txt.
inline const std::map<std::string, std::string>& DsFixtures()
{
    static std::map<std::string, std::string> fixtures = [] {
        std::map<std::string, std::string> m;
        std::ifstream f(std::string(VANTOR_TEST_DATA_DIR) + "/ds/containers.txt");
        std::string name, hex;
        while (f >> name >> hex) m[name] = hex;
        return m;
    }();
    return fixtures;
}
inline std::string DsFixture(const std::string& name)
{
    auto it = DsFixtures().find(name);
    EXPECT_NE(it, DsFixtures().end()) << name;
    return it == DsFixtures().end() ? "" : it->second;
}

// Takes a managed text and gives it back as a std::string.
inline std::string TakeText(char* text)
{
    std::string s = text ? text : "<null>";
    MemoryManager_Free(text);
    return s;
}

class DsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DsTables_Reset();
        Code_Function_Free();
        DSFunctions_Register();
        Error_ResetState();
        Error_SetTestCapture(true);
        ErrorDialogsEnabled = false;
    }
    void TearDown() override
    {
        DsTables_Reset();
        Code_Function_Free();
        Error_SetTestCapture(false);
        Error_ResetState();
        ErrorDialogsEnabled = true;
        RoomChangeState = -1;
    }
    static std::string LastError() { return Error_LastReportForTest(); }
    static bool Reported(const char* text) { return std::strstr(Error_LastReportForTest(), text) != nullptr; }
};
