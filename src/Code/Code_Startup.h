// Code: what the runner's start-up and shutdown call in this area (code objects, constants, the compiler and the interpreter).
// Bodies that the area has not built yet are placeholders in Code_Stubs.cpp.
#pragma once
#include <cstdint>

// Adds the built-in and platform constants (once per pass).
void Constant_RegisterBuiltins();
// Frees the constant table (shutdown).
void Constant_Free();
// Releases the 16 global argument Values (shutdown).
void Code_FreeArguments();
// Frees the script compiler's tables (shutdown).
void Compiler_Free();
// Variable-name table shutdown (does nothing).
void Code_Variable_Free();
// Byte-code interpreter start-up.
void VM_Init();
// Byte-code interpreter shutdown.
void VM_Shutdown();
