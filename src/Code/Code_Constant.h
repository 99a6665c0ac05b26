// Code_Constant: the built-in and user constants (prepare step used by PrepareGame until the
// constant table lands; see Code_ConstantStubs in Code_Stubs.cpp).
#pragma once

bool Code_Constant_Prepare();
