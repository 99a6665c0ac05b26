// Placeholders until extension packages are loaded: there are no extension functions.
#include "Extension/Extension_Main.h"

int32_t Extension_FindFunction(const char*)
{
    return -1;
}

int32_t Extension_GetFunctionArgCount(int32_t)
{
    return -100;
}
