// Variable_BuiltIn: the table of built-in variables (name, getter, setter, has-setter flag), at
// most 500 entries; a built-in's VariableId is its index. The registrations themselves belong to
// the areas that own each variable.
#pragma once
#include <cstdint>

class CInstance;
struct Value;

constexpr int32_t BUILTIN_VARIABLE_MAX = 500;

// getter(instance, array index, out) and setter(instance, array index, in) answer success;
// array index 0x80000000 means "no index".
using BuiltinVariableGetter = bool (*)(CInstance* self, int32_t index, Value& out);
using BuiltinVariableSetter = bool (*)(CInstance* self, int32_t index, const Value& in);

struct BuiltinVariableEntry
{
    char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;
    bool canSet;
};

extern BuiltinVariableEntry BuiltinVariables[BUILTIN_VARIABLE_MAX];
extern int32_t BuiltinVariableCount;

// Appends an entry; -1 when the table is full.
int32_t Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter,
                             bool canSet);
// Index of the first entry with this name, or -1.
int32_t Variable_FindBuiltin(const char* name);
// The entry's name, or "<unknown built-in variable>" out of range.
const char* Variable_BuiltinName(int32_t index);
// Frees every entry's name; the count becomes 0.
void Variable_BuiltIn_Free();
