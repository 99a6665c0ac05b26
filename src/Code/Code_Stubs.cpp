// Placeholders until code objects exist: every code object is statement code without source.
#include "Code/Code_Object.h"
#include "Code/Code_Startup.h"

const char* Code_GetSourceText(const CCode*)
{
    return "";
}

bool Code_IsStatement(const CCode*)
{
    return true;
}

// Start-up and shutdown calls into this area (Code_Startup.h).
void Constant_RegisterBuiltins() {}

void Constant_Free() {}

void Code_FreeArguments() {}

void Compiler_Free() {}

void Code_Variable_Free() {}

void VM_Init() {}

void VM_Shutdown() {}
