// Code_Constant: the built-in and user constants (prepare step used by PrepareGame until the
// constant table lands; see Code_ConstantStubs in Code_Stubs.cpp).
#pragma once

bool Code_Constant_Prepare();

// The value of the built-in constant with this name, compared without regard to case; false
// when there is none.
bool Constant_FindNoCase(const char* name, double* value);
