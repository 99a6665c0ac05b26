// Placeholders for the script compiler and the byte-code interpreter until they land: nothing to
// start or free.
#include "Code/Code_Startup.h"

void Compiler_Free() {}

void VM_Init() {}

void VM_Shutdown() {}
