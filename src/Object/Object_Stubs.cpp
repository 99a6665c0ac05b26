// Placeholders until the object resources exist: no index names an object.
#include "Object/Object_Main.h"
#include "Object/Object_Startup.h"

const char* Object_GetName(int32_t)
{
    return "<undefined>";
}

// Start-up and shutdown calls into this area (Object_Startup.h).
void Instance_DeleteAll() {}

void ObjectLists_Free() {}

void Object_Free() {}

void ObjectClass_Quit() {}
