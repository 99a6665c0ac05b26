// Placeholder for the built-in variables until they land: the table stays empty.
#include "Variable/Variable_Startup.h"

void BuiltinVariables_Init() {}
