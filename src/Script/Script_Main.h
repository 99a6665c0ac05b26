// Scripts: the script resources of the game data.
#pragma once
#include <cstdint>

// Index of the first script with exactly this name, -1 when none.
int32_t Script_Find(const char* name);
