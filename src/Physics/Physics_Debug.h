// Physics_Debug: the debug renderer that the library's world drawing calls back into (room
// pixels, the runner's 2D primitives, the library's colours as the draw colour).
#pragma once
#include <cstdint>

#include <box2d/box2d.h>

class CPhysicsWorld;

b2Draw* Physics_NewDebugRender(CPhysicsWorld* world);
// The library flags that the script's debug flags select (low 8 bits looked at).
uint32_t Physics_DebugFlags(int32_t scriptFlags);
// The draw colour of a library colour component: × 256, truncated, low 8 bits (1.0 gives 0).
int32_t Physics_DebugColourByte(float component);
