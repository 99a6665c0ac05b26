// Placeholders for platform services: each answers as the runner does while the feature is absent.
// Delete a body when its function is built for real.
#include "Steam/Steam_Startup.h"

void Platform_Shutdown() {}
