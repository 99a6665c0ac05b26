// Code_With: the with statement of compiled code. With_Begin chooses the instances and makes the
// last one collected self, With_Next steps back through the rest, With_End restores self and other
// and frees the list. The set is collected once, so instances made, destroyed or changed by the
// body do not change the walk. Depends on: Run_Instance, Object_Main. Main thread only.
#pragma once
#include <cstdint>

class CInstance;

struct WithState
{
    CInstance* savedSelf;
    CInstance* savedOther;
    CInstance** list; // first entry null; read backwards from the cursor
    int32_t cursor;
};

// The number of instances the body runs for (0 or -1: none).
int32_t With_Begin(WithState* state, CInstance** self, CInstance** other, int32_t selector);
bool With_Next(WithState* state, CInstance** self);
void With_End(WithState* state, CInstance** self, CInstance** other);
