// Placeholders for the built-in variables of areas that have not landed: the platform's os_* /
// browser_* variables register nothing yet.
#include "Variable/Variable_Global.h"

void PlatformVariables_Register() {}
