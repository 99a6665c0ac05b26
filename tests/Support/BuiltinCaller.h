// Calls registered built-ins by name through their handlers, as compiled code does, for test
// fixtures that derive from it. The last result is kept until the next call; the fixture releases
// it in its TearDown, before the function table goes.
#pragma once
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class BuiltinCaller
{
  protected:
    Value last{};
    CInstance* self = nullptr; // the calling instance

    // Calls the built-in `name` with `args` (which it releases); a failure when there is none.
    Value& Call(const char* name, std::vector<Value> args = {})
    {
        Value_Release(last);
        bool found = false;
        for (int32_t i = 0; i < BuiltinFunctionCount && !found; ++i)
            if (std::strcmp(BuiltinFunctions[i].name, name) == 0)
            {
                BuiltinFunctions[i].handler(last, self, nullptr, int(args.size()), args.data());
                found = true;
            }
        if (!found) ADD_FAILURE() << "no built-in " << name;
        for (Value& v : args)
            Value_Release(v);
        return last;
    }
    double Real(const char* name, std::vector<Value> args = {})
    {
        Value& v = Call(name, std::move(args));
        EXPECT_EQ(v.Kind(), VALUE_REAL) << name;
        return v.Kind() == VALUE_REAL ? v.real : -12345;
    }
    std::string Text(const char* name, std::vector<Value> args = {})
    {
        Value& v = Call(name, std::move(args));
        EXPECT_EQ(v.Kind(), VALUE_STRING) << name;
        return v.Kind() == VALUE_STRING && v.str ? v.str : "";
    }
    static Value R(double d) { return Value_MakeReal(d); }
    static Value S(const char* s)
    {
        Value v{};
        Value_SetString(v, s);
        return v;
    }
};
