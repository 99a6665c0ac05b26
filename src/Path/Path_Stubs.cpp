// Placeholders for paths: each answers as the runner does while the feature is absent. Delete a
// body when its function is built for real.
#include "Path/Path_Startup.h"

void Path_ResetTable() {}
