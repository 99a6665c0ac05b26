// Placeholders for dialogs and the profiler: each answers as the runner does while the feature is
// absent. Delete a body when its function is built for real.
#include "Debug/Debug_Startup.h"

bool Profiler_HasDumpFile()
{
    return false;
}

void Profiler_Dump() {}

void Profiler_Free() {}
