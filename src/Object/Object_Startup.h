// Object: what the runner's start-up and shutdown call in this area (objects and instances).
// Bodies that the area has not built yet are placeholders in Object_Stubs.cpp.
#pragma once
#include <cstdint>

// Deletes every instance (shutdown).
void Instance_DeleteAll();
// Frees the per-event object lists (shutdown).
void ObjectLists_Free();
// Deletes every object and the table (shutdown).
void Object_Free();
// Object class shutdown (does nothing).
void ObjectClass_Quit();
