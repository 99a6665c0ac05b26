// Variable_Global: registration of the built-in variable table (its order fixes each variable's
// id) and the global built-in variables — those that do not depend on the instance they are read
// through. The values they stand for are owned by their areas; this file owns only the working
// directory. Game thread only.
#pragma once
#include "Variable/Variable_BuiltIn.h"

#include <cstdint>

// Appends an entry; a full table shows "INTERNAL ERROR: Adding too many variables" and registers
// nothing. Duplicate names are accepted (lookups find the first).
void Variable_RegisterBuiltin(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);
// The instance group (position, motion, sprite, alarms, paths ...), registered before the globals.
void BuiltinVariables_RegisterInstance();
void BuiltinVariables_RegisterGlobal();
// The read-only os_* and browser_* variables, registered last.
void PlatformVariables_Register();

// Fixes the working directory from the game file's path (once; later calls change nothing).
void WorkingDirectory_Init(const char* path);
const char* WorkingDirectory_Get();
// Frees it at the end of a pass.
void WorkingDirectory_Free();

// Run-wide values the global variables read and write until the frame loop's own state takes
// them over: score, lives, health and the room transition kind.
struct RunGlobalValues
{
    int32_t score = 0;
    int32_t lives = 0;
    double health = 0.0;
    int32_t transitionKind = 0;
};
extern RunGlobalValues RunGlobalVars;
