// Placeholders for physics: each answers as the runner does while the feature is absent. Delete a
// body when its function is built for real.
#include "Physics/Physics_Startup.h"

void Physics_InstallAssertHandler() {}

// No instance has a physics body until the physics world lands: every phy_* read and write fails.
#include "Physics/Physics_Variables.h"

bool Physics_GetVariable(CInstance*, int32_t, int32_t, Value&)
{
    return false;
}

bool Physics_SetVariable(CInstance*, int32_t, int32_t, const Value&)
{
    return false;
}
