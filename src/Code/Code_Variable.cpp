// Code_Variable: the variable-name table. The array grows by doubling and a name index finds an
// entry by name at once, so resolving the names of a large text costs O(1) a name.
#include "Code/Code_Variable.h"

#include "Code/Code_NameIndex.h"
#include "Code/Code_Value.h"
#include "Platform/MemoryManager.h"
#include "Variable/Variable_BuiltIn.h"

#include <cstring>

namespace
{
char** g_names = nullptr;
int32_t g_count = 0;
int32_t g_capacity = 0;
CodeNameIndex g_index; // the named entries (null names are never found)

// Position of the name in g_names, or a negative number when it is absent.
int32_t Find(const char* name, size_t length, uint32_t hash)
{
    return CodeNameIndex_Find(g_index, hash, [&](int32_t entry) {
        // The hash only narrows the search, so the text decides. The zero test rejects longer
        // entries: looking for "hp" (length 2), "hpmax" passes strncmp but has 'm' at [2].
        return std::strncmp(g_names[entry], name, length) == 0 && g_names[entry][length] == 0;
    });
}
} // namespace

int32_t Code_Variable_AddName(const char* name)
{
    uint32_t hash = 0;
    if (name != nullptr)
    {
        size_t length = std::strlen(name);
        hash = CodeName_Hash(name, length);
        int32_t found = Find(name, length, hash);
        if (found >= 0) return VARIABLE_ID_FIRST_NAMED + found;
    }
    if (g_count >= g_capacity)
    {
        // Room goes 0, 64, 128, 256. Only the array of pointers moves, so a text
        // Code_Variable_GetName returned stays where it is.
        g_capacity = g_capacity < 64 ? 64 : g_capacity * 2;
        g_names = static_cast<char**>(MM_Realloc(g_names, sizeof(char*) * static_cast<size_t>(g_capacity)));
    }
    g_names[g_count] = name ? String_Duplicate(name) : nullptr;
    // Indexed under the position just filled, so this must come before the count goes up. A null
    // entry takes a position too, which keeps ids and positions in step.
    if (name != nullptr) CodeNameIndex_Add(g_index, hash, g_count);
    return VARIABLE_ID_FIRST_NAMED + g_count++;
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
    size_t length = std::strlen(name);
    int32_t found = Find(name, length, CodeName_Hash(name, length));
    return found >= 0 ? VARIABLE_ID_FIRST_NAMED + found : -1;
}

int32_t Code_Variable_Find(const char* name)
{
    int32_t builtin = Variable_FindBuiltin(name);
    return builtin >= 0 ? builtin : Code_Variable_Lookup(name);
}

const char* Code_Variable_GetName(int32_t id)
{
    if (id < VARIABLE_ID_FIRST_NAMED) return Variable_BuiltinName(id);
    int32_t n = id - VARIABLE_ID_FIRST_NAMED;
    // n is not negative here, as smaller ids returned above. A null entry reads like an id past
    // the end.
    if (n >= g_count || g_names[n] == nullptr) return "<unknown variable>";
    return g_names[n];
}

int32_t Code_Variable_Count()
{
    return g_count;
}

void Code_Variable_Free() {}

void Code_Variable_ResetForTest()
{
    for (int32_t i = 0; i < g_count; ++i)
        if (g_names[i]) MemoryManager_Free(g_names[i]);
    if (g_names) MemoryManager_Free(g_names);
    g_names = nullptr;
    g_count = 0;
    g_capacity = 0;
    // The index holds positions in g_names; left filled, a matching hash would make Find read
    // through the null array.
    CodeNameIndex_Free(g_index);
}
