// The random numbers of the fuzz targets' runs. A target runs an input within a step budget, then
// once more without one, and counts on the second run taking the first one's path: both must draw
// the same numbers (`choose`, `irandom` ...). Each run starts from one seed, and randomize() seeds
// a fixed number instead of the clock's.
#pragma once
#include "Base/Base_Random.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"

#include <cstring>

inline void FuzzRandom_Randomize(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetReal(result, Random_SetSeed(7));
}

// Once, after the built-ins are registered.
inline void FuzzRandom_Setup()
{
    for (int32_t id = 0; id < BuiltinFunctionCount; ++id)
        if (std::strcmp(BuiltinFunctions[id].name, "randomize") == 0) BuiltinFunctions[id].handler = FuzzRandom_Randomize;
}

// Before each run.
inline void FuzzRandom_Start()
{
    Random_SetSeed(1);
}
