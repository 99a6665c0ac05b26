// Placeholders for variables: each answers as the runner does while the feature is absent. Delete
// a body when its function is built for real.
#include "Variable/Variable_Startup.h"

void BuiltinVariables_Init() {}

void Variable_InitGlobals() {}

void Variable_Free() {}
