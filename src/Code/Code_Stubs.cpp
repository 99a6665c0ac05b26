// Placeholder until the constant table lands: there are no constants to define.
#include "Code/Code_Constant.h"
#include "Code/Code_Startup.h"

bool Code_Constant_Prepare() { return true; }

// Start-up and shutdown calls into this area (Code_Startup.h).
void Constant_RegisterBuiltins() {}

void Constant_Free() {}

void Compiler_Free() {}

void VM_Init() {}

void VM_Shutdown() {}
