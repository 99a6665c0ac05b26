// Code_Function: the built-in function registry (subset used by the game data loader until the
// registry lands; see Code_Stubs.cpp).
#pragma once
#include <cstdint>

// Finds a function id by name: scripts first (index + 100000), then the built-in table.
// False and id -1 when unknown.
bool Code_Function_Find(const char* name, int32_t& id);
