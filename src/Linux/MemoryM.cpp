// Zero pages handed back to the system (see Platform_Memory.h).
#include "Linux/Platform_Memory.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
struct Range
{
    uintptr_t begin, end;
};

// The private, writable, anonymous mappings of the process, in address order (as the kernel
// lists them); false when the list cannot be read.
bool AnonymousRanges(std::vector<Range>& out)
{
    out.clear();
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return false;
    char line[512];
    while (std::fgets(line, sizeof line, maps))
    {
        uintptr_t begin = 0, end = 0;
        char perms[8] = {};
        unsigned long long offset = 0, inode = 0;
        char device[16] = {};
        int nameAt = 0;
        if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %7s %llx %15s %llu %n", &begin, &end, perms, &offset,
                        device, &inode, &nameAt) < 6)
            continue;
        const bool named = line[nameAt] != '\0' && line[nameAt] != '\n';
        if (inode != 0 || named || std::strcmp(perms, "rw-p") != 0) continue;
        out.push_back({begin, end});
    }
    std::fclose(maps);
    return true;
}

// The parts of `after` that no range of `before` covered.
std::vector<Range> NewRanges(const std::vector<Range>& before, const std::vector<Range>& after)
{
    std::vector<Range> fresh;
    for (Range r : after)
    {
        uintptr_t at = r.begin;
        for (const Range& old : before)
        {
            if (old.end <= at || old.begin >= r.end) continue;
            if (old.begin > at) fresh.push_back({at, old.begin});
            at = std::max(at, old.end);
        }
        if (at < r.end) fresh.push_back({at, r.end});
    }
    return fresh;
}

bool FullyResident(const Range& r, size_t page)
{
    std::vector<unsigned char> resident((r.end - r.begin) / page);
    if (mincore(reinterpret_cast<void*>(r.begin), r.end - r.begin, resident.data()) != 0) return false;
    return std::all_of(resident.begin(), resident.end(), [](unsigned char v) { return (v & 1) != 0; });
}

bool AllZero(uintptr_t at, size_t bytes)
{
    static const unsigned char kZeros[4096] = {};
    for (size_t done = 0; done < bytes; done += sizeof kZeros)
        if (std::memcmp(reinterpret_cast<const void*>(at + done), kZeros,
                        std::min(sizeof kZeros, bytes - done)) != 0)
            return false;
    return true;
}

// Gives back the all-zero pages of the range, in runs; the bytes given back.
size_t ReleaseZeroPages(const Range& r, size_t page)
{
    size_t released = 0;
    uintptr_t run = 0; // start of the current run of zero pages (0: none)
    auto flush = [&](uintptr_t upTo)
    {
        if (run && madvise(reinterpret_cast<void*>(run), upTo - run, MADV_DONTNEED) == 0)
            released += upTo - run;
        run = 0;
    };
    for (uintptr_t p = r.begin; p < r.end; p += page)
    {
        if (!AllZero(p, page))
            flush(p);
        else if (!run)
            run = p;
    }
    flush(r.end);
    return released;
}
} // namespace

size_t Memory_ReleaseZeroPagesMappedBy(void (*make)(void* context), void* context)
{
    std::vector<Range> before, after;
    const bool listed = AnonymousRanges(before);
    make(context);
    if (!listed || !AnonymousRanges(after)) return 0;
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0) return 0;
    const size_t page = size_t(pageSize);
    size_t released = 0;
    for (const Range& r : NewRanges(before, after))
        if (r.end - r.begin >= kMemoryZeroRegionMinimum && FullyResident(r, page))
            released += ReleaseZeroPages(r, page);
    return released;
}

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
