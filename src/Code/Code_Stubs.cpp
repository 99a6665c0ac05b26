// Placeholders for constants, the script compiler and the byte-code interpreter until they land:
// there are no constants to define or register, and nothing to start or free.
#include "Code/Code_Constant.h"
#include "Code/Code_Startup.h"

void Compiler_Free() {}

void VM_Init() {}

void VM_Shutdown() {}

// Platform constants: none until the platform built-ins register them.
void PlatformConstants_Register() {}
