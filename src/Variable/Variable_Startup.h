// Variable: what the runner's start-up and shutdown call in this area (variables).
// Bodies that the area has not built yet are placeholders in Variable_Stubs.cpp.
#pragma once
#include <cstdint>

// Empties the built-in variable table, then registers every built-in variable.
void BuiltinVariables_Init();
// Creates the global variable scope (after loading, before preparing).
void Variable_InitGlobals();
// Frees the built-in variable table and the global scope (shutdown).
void Variable_Free();
