// Placeholders for physics: each answers as the runner does while the feature is absent. Delete a
// body when its function is built for real.
#include "Physics/Physics_Startup.h"

void Physics_InstallAssertHandler() {}
