// Placeholders until code objects exist: every code object is statement code without source.
#include "Code/Code_Object.h"

const char* Code_GetSourceText(const CCode*)
{
    return "";
}

bool Code_IsStatement(const CCode*)
{
    return true;
}
