// Placeholders for the built-in variables of areas that have not landed: the instance group
// (Variable_Instance) and the platform's os_* / browser_* variables register nothing yet.
#include "Variable/Variable_Global.h"

void BuiltinVariables_RegisterInstance() {}
void PlatformVariables_Register() {}
