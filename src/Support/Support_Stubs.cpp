// Placeholders for files and data structures: each answers as the runner does while the feature is
// absent. Delete a body when its function is built for real.
#include "Support/Support_DsHooks.h"

// Buffers of asynchronous results (Support_DsHooks.h): nothing to delete until buffers land.
void Buffer_Delete(int32_t) {}
