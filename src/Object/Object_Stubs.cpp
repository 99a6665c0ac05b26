// Placeholders until the object resources exist: no index names an object.
#include "Object/Object_Main.h"

const char* Object_GetName(int32_t)
{
    return "<undefined>";
}
