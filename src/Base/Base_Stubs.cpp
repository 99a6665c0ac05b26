// Placeholders for shared utilities: each answers as the runner does while the feature is absent.
// Delete a body when its function is built for real.
#include "Base/Base_Startup.h"

void CRC32_InitTable() {}

void VCL_Free() {}
