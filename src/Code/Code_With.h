// Code_With: the with statement of compiled code. With_Begin chooses the instances and makes the
// last one collected self, With_Next steps back through the rest, With_End restores self and other
// and keeps the list for a later with. The set is collected once, so instances made, destroyed or
// changed by the body do not change the walk. Also keeps the instance lists of the interpreters'
// withs between withs. Depends on: Run_Instance, Object_Main. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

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

// The instance lists of ended withs of either interpreter, for the next with to fill: a with over
// an object's instances each step keeps its list's room instead of growing a new one. Withs nest,
// so a few are kept. A taken list is empty; a list given back is left empty.
std::vector<CInstance*> With_TakeList();
void With_GiveBackList(std::vector<CInstance*>& list);
