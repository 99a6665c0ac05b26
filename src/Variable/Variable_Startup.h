// Variable: what the runner's start-up and shutdown call in this area (variables).
// Bodies: Variable_Global.cpp.
#pragma once
#include <cstdint>

// Empties the built-in variable table, then registers every built-in variable.
void BuiltinVariables_Init();
