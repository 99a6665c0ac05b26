// Code_Variable: the variable-name table. The array is reallocated to exactly the new count on
// every append, as names arrive only at load and compile time.
#include "Code/Code_Variable.h"

#include "Code/Code_Value.h"
#include "Platform/MemoryManager.h"
#include "Variable/Variable_BuiltIn.h"

#include <cstring>

namespace
{
char** g_names = nullptr;
int32_t g_count = 0;

bool SameName(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr) return false;
    return strcmp(a, b) == 0;
}
} // namespace

int32_t Code_Variable_AddName(const char* name)
{
    if (name != nullptr)
        for (int32_t i = 0; i < g_count; ++i)
            if (SameName(g_names[i], name)) return VARIABLE_ID_FIRST_NAMED + i;
    ++g_count;
    g_names = static_cast<char**>(MM_Realloc(g_names, sizeof(char*) * g_count));
    g_names[g_count - 1] = name ? String_Duplicate(name) : nullptr;
    return VARIABLE_ID_FIRST_NAMED + g_count - 1;
}

int32_t Code_Variable_FindOrAdd(const char* name)
{
    int32_t builtin = Variable_FindBuiltin(name);
    if (builtin >= 0) return builtin;
    return Code_Variable_AddName(name);
}

int32_t Code_Variable_Lookup(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < g_count; ++i)
        if (SameName(g_names[i], name)) return VARIABLE_ID_FIRST_NAMED + i;
    return -1;
}

const char* Code_Variable_GetName(int32_t id)
{
    if (id < VARIABLE_ID_FIRST_NAMED) return Variable_BuiltinName(id);
    int32_t n = id - VARIABLE_ID_FIRST_NAMED;
    if (n >= g_count || g_names[n] == nullptr) return "<unknown variable>";
    return g_names[n];
}

int32_t Code_Variable_Count() { return g_count; }

void Code_Variable_Free() {}

void Code_Variable_ResetForTest()
{
    for (int32_t i = 0; i < g_count; ++i)
        if (g_names[i]) MemoryManager_Free(g_names[i]);
    if (g_names) MemoryManager_Free(g_names);
    g_names = nullptr;
    g_count = 0;
}
