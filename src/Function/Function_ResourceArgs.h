// Argument readers shared by the sprite, background and font built-ins. An argument past the
// given count reads as 0 (or as no text): the shorter argument lists of some formats, and direct
// calls, must not read past the array.
#pragma once
#include "Base/Convert.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"

#include <cstdint>

#define RESOURCE_BUILTIN(name)                                                                               \
    void name([[maybe_unused]] Value& result, [[maybe_unused]] CInstance* self, CInstance*,                  \
              [[maybe_unused]] int argc, [[maybe_unused]] Value* args)

inline double Res_Real(int argc, const Value* args, int k)
{
    return k < argc ? Value_AsReal(args[k]) : 0.0;
}
// Indexes, sizes, colours and positions: the nearest integer.
inline int32_t Res_Int(int argc, const Value* args, int k)
{
    return Real_ToInt32Round(Res_Real(argc, args, k));
}
// Flags marked "at least a half" and those that must be above it.
inline bool Res_FlagGE(int argc, const Value* args, int k)
{
    return Res_Real(argc, args, k) >= 0.5;
}
inline bool Res_FlagGT(int argc, const Value* args, int k)
{
    return Res_Real(argc, args, k) > 0.5;
}
// The text of a String argument, else null.
inline const char* Res_Text(int argc, const Value* args, int k)
{
    return k < argc && args[k].Kind() == VALUE_STRING ? args[k].str : nullptr;
}

#define ARG_INT(k) Res_Int(argc, args, k)
#define ARG_GE(k) Res_FlagGE(argc, args, k)
#define ARG_GT(k) Res_FlagGT(argc, args, k)
#define ARG_TEXT(k) Res_Text(argc, args, k)

struct ResourceBuiltin
{
    const char* name;
    BuiltinHandler handler;
    int32_t argCount;
};

inline void Resource_RegisterRows(const ResourceBuiltin* rows, int count)
{
    for (int i = 0; i < count; ++i)
        Code_Function_Add(rows[i].name, rows[i].handler, rows[i].argCount);
}
