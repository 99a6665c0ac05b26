// Placeholder until the constant table lands: there are no constants to define.
#include "Code/Code_Constant.h"

bool Code_Constant_Prepare() { return true; }
