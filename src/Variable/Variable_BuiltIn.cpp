// Variable_BuiltIn: the built-in variable table.
#include "Variable/Variable_BuiltIn.h"

#include "Code/Code_Value.h"
#include "Platform/MemoryManager.h"

#include <cstring>

// Keeps the built-in variables in one fixed array, of which the first BuiltinVariableCount entries
// are in use. An entry's position is its id, so entries are appended and looked up by a scan, and
// freeing clears them all at once.
BuiltinVariableEntry BuiltinVariables[BUILTIN_VARIABLE_MAX];
int32_t BuiltinVariableCount = 0;

int32_t Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter,
                             bool canSet)
{
    if (BuiltinVariableCount >= BUILTIN_VARIABLE_MAX || name == nullptr) return -1;
    BuiltinVariableEntry& e = BuiltinVariables[BuiltinVariableCount];
    e.name = String_Duplicate(name);
    e.getter = getter;
    e.setter = setter;
    e.canSet = canSet;
    e.field = {};
    return BuiltinVariableCount++;
}

// The scan compares names exactly and stops at the first match, so of two entries with one name
// the earlier wins.
int32_t Variable_FindBuiltin(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < BuiltinVariableCount; ++i)
        if (BuiltinVariables[i].name && strcmp(BuiltinVariables[i].name, name) == 0) return i;
    return -1;
}

const char* Variable_BuiltinName(int32_t index)
{
    if (index < 0 || index >= BuiltinVariableCount || BuiltinVariables[index].name == nullptr)
        return "<unknown built-in variable>";
    return BuiltinVariables[index].name;
}

void Variable_BuiltIn_Free()
{
    for (int32_t i = 0; i < BuiltinVariableCount; ++i)
    {
        if (BuiltinVariables[i].name) MemoryManager_Free(BuiltinVariables[i].name);
        // Also drops the freed name pointer, since Variable_RegisterBuiltin frees whatever name a
        // slot still holds.
        BuiltinVariables[i] = {};
    }
    BuiltinVariableCount = 0;
}
