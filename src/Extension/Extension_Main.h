// Extension: the game's extension packages (EXTN) and their functions, which scripts call like
// built-ins under function ids from 500000 up (the id here is that less 500000). A function of a
// native-library file is defined through the native-call layer (Support_DLL); a file of another
// kind has nothing to run. Initialisation functions run at game start and finalisation functions
// at game end, in package and file order. Main thread only.
#pragma once
#include "Code/Code_Value.h"

#include <cstdint>

class CInstance;

// The extension function id for a name (exact, case counts; the first package wins), -1 when none.
int32_t Extension_FindFunction(const char* name);
// A new managed copy of the function's name (the caller frees it), null when no package has one.
char* Extension_FunctionName(int32_t id);
// The argument count of the first package's function with the id, -100 when none.
int32_t Extension_GetFunctionArgCount(int32_t id);

// The interpreters' calls of an extension function (DoCall and the tree interpreter). True when
// the call was made: a native function is called (its result set, real 0 when nothing could be
// called), a function of a file with nothing to run leaves the result as it was. False for an id
// outside the tables. CallFromCode takes the calling instances for functions bound to code; none
// is made in this build, since the EXTN chunk carries no script text.
bool Extension_Call(int32_t id, int32_t argc, const Value* args, Value& result);
bool Extension_CallFromCode(int32_t id, CInstance* self, CInstance* other, int32_t argc, const Value* args,
                            Value& result);

// Each extension file's initialisation function (game start); false when one cannot be found or
// a script among them fails, which stops the start before the first room.
bool Extension_RunInitFunctions();
// Each extension file's finalisation function (game end); true when they ran.
bool Extension_RunFinalFunctions();
// Frees every package and the per-id tables (before a new game is loaded; tests).
void Extension_Clear();
