// Placeholders for the byte-code interpreter until it lands: nothing to start or free.
#include "Code/Code_Startup.h"

void VM_Init() {}

void VM_Shutdown() {}
