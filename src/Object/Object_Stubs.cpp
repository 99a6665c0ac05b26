// Placeholders for objects and instances: each answers as the runner does while the feature is
// absent. Delete a body when its function is built for real.
#include "Object/Object_Startup.h"

void Instance_DeleteAll() {}
