// Placeholders for platform constants and the byte-code interpreter until they land: there are no
// platform constants to register, and nothing to start or free.
#include "Code/Code_Constant.h"
#include "Code/Code_Startup.h"

void VM_Init() {}

void VM_Shutdown() {}

// Platform constants: none until the platform built-ins register them.
void PlatformConstants_Register() {}
