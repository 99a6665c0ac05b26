// Code: what the runner's start-up and shutdown call in this area (code objects, constants, the compiler and
// the interpreter). Bodies: Code_Constant.cpp, Code_Phase1.cpp and VM_Exec.cpp.
#pragma once
#include <cstdint>

// Adds the built-in and platform constants (once per pass).
void Constant_RegisterBuiltins();
// Frees the constant table (shutdown).
void Constant_Free();
// Frees the script compiler's tables (shutdown).
void Compiler_Free();
// Byte-code interpreter start-up.
void VM_Init();
// Byte-code interpreter shutdown.
void VM_Shutdown();
