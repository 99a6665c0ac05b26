// Extensions: native functions of the game's extension packages.
#pragma once
#include <cstdint>

// The extension function id for a name, -1 when there is none.
int32_t Extension_FindFunction(const char* name);
// The argument count of the first package whose function list holds the id, -100 when none.
int32_t Extension_GetFunctionArgCount(int32_t id);
// Each extension file's initialisation function (game start); false when one cannot be found,
// which stops the start before the first room.
bool Extension_RunInitFunctions();
// Each extension file's finalisation function (game end); true when they ran.
bool Extension_RunFinalFunctions();
