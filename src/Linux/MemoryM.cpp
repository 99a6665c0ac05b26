// The C library's heap settings (see Platform_Memory.h).
#include "Linux/Platform_Memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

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

void Memory_GiveBackFreeHeap()
{
    malloc_trim(0);
}

void* Memory_MapRegion(size_t bytes)
{
    constexpr size_t kAlign = size_t(2) << 20;
    // Map one alignment more than asked and cut the ends off, leaving an aligned region.
    void* mapped = mmap(nullptr, bytes + kAlign, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    const uintptr_t aligned = (start + kAlign - 1) & ~uintptr_t(kAlign - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const uintptr_t end = start + bytes + kAlign;
    if (end > aligned + bytes) munmap(reinterpret_cast<void*>(aligned + bytes), end - (aligned + bytes));
    madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE); // a hint: fine when refused
    return reinterpret_cast<void*>(aligned);
}

void Memory_UnmapRegion(void* region, size_t bytes)
{
    munmap(region, bytes);
}
