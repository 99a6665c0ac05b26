// Placeholders until extension packages are loaded: there are no extension functions, the EXTN
// chunk is skipped and preparing succeeds with nothing loaded.
#include "Extension/Extension_Main.h"
#include "Extension/Extension_Readers.h"

int32_t Extension_FindFunction(const char*)
{
    return -1;
}

int32_t Extension_GetFunctionArgCount(int32_t)
{
    return -100;
}

bool Extension_Load(uint8_t*, uint32_t, uint8_t*) { return true; }
bool Extension_Prepare() { return true; }
// Without packages there is nothing to run, which counts as done.
bool Extension_RunInitFunctions() { return true; }
bool Extension_RunFinalFunctions() { return true; }
