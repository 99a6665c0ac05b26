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

// How the interpreter's records reach an instance's built-in straight from its CInstance, without
// the general routine (Variable_Get, Variable_Set and their callers): each instance built-in says
// it where its getter and setter are defined (Variable_Instance.cpp), and the records give exactly
// what those give. Every other built-in, and any read or store marked GENERAL, takes the general
// routine.
enum BuiltinFieldRead : uint8_t
{
    BUILTIN_READ_GENERAL,
    BUILTIN_READ_FLOAT, // the float field, as a Real
    BUILTIN_READ_INT,   // the int32 field, as a Real
    BUILTIN_READ_FLAG,  // the bool field, as 1 or 0
    BUILTIN_READ_GETTER, // the getter, which changes nothing the value shows, so that a read it
                         // answers false for can run again in the general routine
};
enum BuiltinFieldStore : uint8_t
{
    BUILTIN_STORE_GENERAL, // read only, or a store that can fail (the general routine reports it)
    BUILTIN_STORE_FLOAT,   // a plain float field: the number in single precision
    BUILTIN_STORE_X,       // x and y: through CInstance::SetPosition (the bounding box)
    BUILTIN_STORE_Y,
    BUILTIN_STORE_SETTER,  // the setter, which answers true whenever it has an instance
};
struct BuiltinInstanceField
{
    uint8_t read = BUILTIN_READ_GENERAL;
    uint8_t store = BUILTIN_STORE_GENERAL;
    union
    {
        float CInstance::* real;
        int32_t CInstance::* whole;
        bool CInstance::* flag;
    } member{};
};

struct BuiltinVariableEntry
{
    char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;
    bool canSet;
    BuiltinInstanceField field; // all GENERAL outside the instance group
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
