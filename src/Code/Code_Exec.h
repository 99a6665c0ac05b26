// Code_Exec: the tree interpreter's own state that the runs around it set (see Code_Exec.cpp for
// the interpreter, Code_Main.cpp for the runs that start it). Main thread only.
#pragma once
#include <cstdint>

// The lowest frame address tree code may recurse to, set as an outermost tree run starts: what
// lies below is kept for built-ins, error reports and the box a run too deep shows.
extern uintptr_t CodeTreeStackFloor;

class CVariableList;
// A tree run's local variables, made at its first local: a list an ended run left, else a new one.
// The run gives it back as it ends: emptied and kept for the next run (runs nest a few deep), or
// deleted. Null is given back as nothing.
CVariableList* Code_TakeTreeLocals();
void Code_GiveBackTreeLocals(CVariableList* locals);
