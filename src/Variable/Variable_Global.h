// Variable_Global: registration of the built-in variable table (its order fixes each variable's
// id) and the global built-in variables — those that do not depend on the instance they are read
// through. The values they stand for are owned by their areas; this file owns only the working
// directory and the captions. Game thread only.
#pragma once
#include "Variable/Variable_BuiltIn.h"

#include <cstdint>

// Appends an entry; a full table shows "INTERNAL ERROR: Adding too many variables" and registers
// nothing. Duplicate names are accepted (lookups find the first).
void Variable_RegisterBuiltin(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter,
                              const BuiltinInstanceField& field = {});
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

// How many of the first script argument slots may hold something other than Real 0 (the rest
// hold Real 0): the byte-code interpreter's calls save and clear only these. The argument setters
// raise it to cover the slot they write.
extern int32_t ScriptArgumentsInUse;

// The score, lives and health captions of the window caption and the ShowScoreSet flag that the
// show_score setter and the caption action raise. Part of the run-wide state (its other values,
// score, lives, health, show flags, cursor sprite and transition kind, live in RunGlobal); set up
// at each pass's variable registration (health's caption is "Health: ") and freed at shutdown.
enum RunCaption : int32_t
{
    CAPTION_SCORE,
    CAPTION_LIVES,
    CAPTION_HEALTH
};
struct RunCaptionState
{
    char* text[3]; // owned copies, null for none
    bool showScoreSet;
};
extern RunCaptionState RunCaptions;
void RunCaptions_Init();
void RunCaptions_Free();
// The caption's text (owned by the run state; null for none).
const char* RunCaption_Get(RunCaption which);
// The caption becomes a copy of the text; null frees it.
void RunCaption_Set(RunCaption which, const char* text);
