// Objects: the object resources of the game data.
#pragma once
#include <cstdint>

// The object's name, "<undefined>" when the index names no object.
const char* Object_GetName(int32_t index);
