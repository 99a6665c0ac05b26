// Placeholders for files and data structures: each answers as the runner does while the feature is
// absent. Delete a body when its function is built for real.
#include "Support/Support_Startup.h"

void DsGrid_SetChecked(bool) {}

// Map and buffer services of asynchronous results (Support_DsHooks.h): no containers yet.
#include "Support/Support_DsHooks.h"

extern "C" int DsMap_CreateFromTriples(int, ...)
{
    return -1;
}
void DsMap_Destroy(int32_t) {}
void Buffer_Delete(int32_t) {}
