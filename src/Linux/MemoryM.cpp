// The C library's heap settings (see Platform_Memory.h).
#include "Linux/Platform_Memory.h"

#include <malloc.h>

void Memory_KeepHeapBetweenFrames()
{
    // A room's load can free far more than a frame's binning: past this much free at the top,
    // the heap still goes back to the system.
    constexpr int kHeapTrimThreshold = 64 << 20;
    constexpr int kHeapMapThreshold = 4 << 20;
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    mallopt(M_TRIM_THRESHOLD, kHeapTrimThreshold);
    mallopt(M_MMAP_THRESHOLD, kHeapMapThreshold);
}
