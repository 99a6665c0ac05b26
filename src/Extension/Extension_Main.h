// Extensions: native functions of the game's extension packages.
#pragma once
#include <cstdint>

// The extension function id for a name, -1 when there is none.
int32_t Extension_FindFunction(const char* name);
// The argument count of the first package whose function list holds the id, -100 when none.
int32_t Extension_GetFunctionArgCount(int32_t id);
