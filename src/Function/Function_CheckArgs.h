// CheckArgs: the call check of built-ins that insist on an exact argument count and kinds.
// Depends on the runtime-error reporter.
#pragma once
#include "Code/Code_Value.h"

#include <cstdint>

// True when the call has exactly `expected` arguments and argument i's whole kind word (flag bits
// included) equals kinds[i]. Otherwise reports "Illegal argument count" (the count differs) or
// "Illegal argument type" (the first argument that differs) as a non-fatal runtime error and
// answers false.
bool CheckArgs(int argc, const Value* args, int expected, const uint32_t* kinds);
// The same with every expected kind Real.
bool CheckArgsReal(int argc, const Value* args, int expected);
