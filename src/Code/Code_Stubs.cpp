// Placeholders for constants, the script compiler and the byte-code interpreter until they land:
// there are no constants to define or register, and nothing to start or free.
#include "Code/Code_Constant.h"
#include "Code/Code_Startup.h"

bool Code_Constant_Prepare() { return true; }

void Constant_RegisterBuiltins() {}

bool Constant_FindNoCase(const char*, double*)
{
    return false;
}

void Constant_Free() {}

void Compiler_Free() {}

void VM_Init() {}

void VM_Shutdown() {}
