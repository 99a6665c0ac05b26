// Code_Variable: the two directions between variable names and VariableIds. Built-in names come
// from the built-in variable table; every other name from the variable-name table kept here
// (entry n has id 100000 + n; entries are never removed, so ids stay valid for the whole run).
// Names compare byte by byte, case-sensitively. Main thread only.
#pragma once
#include <cstdint>

constexpr int32_t VARIABLE_ID_FIRST_NAMED = 100000;

// The built-in variable's index when a built-in has this name, else Code_Variable_AddName.
int32_t Code_Variable_FindOrAdd(const char* name);
// 100000 + the name's position, appending it when absent (a null name always appends a null entry).
int32_t Code_Variable_AddName(const char* name);
// The id of a name of the table (built-ins not searched), or -1; adds nothing.
int32_t Code_Variable_Lookup(const char* name);
// The id code compiled now would give the name (as Code_Variable_FindOrAdd: the built-in
// variable's index first, then the table's), or -1 when it has neither; adds nothing. What
// Code_Variable_GetName gave for an id comes back to that id here.
int32_t Code_Variable_Find(const char* name);
// The built-in name below 100000, the table's name from 100000, or "<unknown variable>".
const char* Code_Variable_GetName(int32_t id);
int32_t Code_Variable_Count();
// The table lives until the process ends.
void Code_Variable_Free();
// Test hook: empties the table (ids start again at 100000).
void Code_Variable_ResetForTest();
