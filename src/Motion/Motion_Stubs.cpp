// Placeholders for motion-planning grids: each answers as the runner does while the feature is
// absent. Delete a body when its function is built for real.
#include "Motion/Motion_Startup.h"

void MPGrid_FreeAll() {}
