// Path_Main: the path table (paths and their names by script index) and the PATH chunk reader.
// The table owns its paths and names for the whole run; it only grows, and a deleted slot stays
// empty (its index is never given out again). Not thread-safe: the game thread only.
#pragma once
#include "Path/Path_Class.h"

#include <cstdint>

bool Path_Exists(int32_t index);
// The path, or null outside the table or for an empty slot. Do not keep it past Path_Delete.
CPath* Path_Get(int32_t index);
// The slot's name, or "<undefined>"; a path put into an empty slot by Path_Assign has none ("").
const char* Path_GetName(int32_t index);
// Lowest index whose path has exactly this name (case-sensitive), or -1.
int32_t Path_Find(const char* name);
int32_t Path_Count();
// Appends a slot named "__newpath<index>" holding a new empty path; returns its index.
int32_t Path_Add();
bool Path_Delete(int32_t index);
// A copy in a new slot (as Path_Add names it), or -1 when the source is not a path.
int32_t Path_Duplicate(int32_t index);
// Copies source onto target; a path onto itself is a runtime error. False when either is invalid.
bool Path_Assign(int32_t target, int32_t source);
void Path_Free(CPath* path);
