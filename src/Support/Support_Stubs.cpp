// Placeholders for files and data structures: each answers as the runner does while the feature is
// absent. Delete a body when its function is built for real.
#include "Support/Support_Startup.h"

// Buffer service of asynchronous results (Support_DsHooks.h): no buffer table yet.
#include "Support/Support_DsHooks.h"

void Buffer_Delete(int32_t) {}
