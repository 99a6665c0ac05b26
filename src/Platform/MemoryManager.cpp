// MemoryManager: guarded heap blocks over malloc/free, with a running total of bytes in use.
// Small blocks are recycled through per-thread lists by size class: scripts make and drop short
// texts by the million, and a malloc/free pair plus a shared counter update per text cost more
// than the work done with the text.
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManager_Pools.h"
#include "Platform/Timing.h"
#include "Code/Code_Console.h"
#include "Linux/Platform.h"
#include "Linux/Platform_Memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define VANTOR_MM_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOR_MM_POISON 1
#endif
#endif
#ifdef VANTOR_MM_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace
{
constexpr uint32_t kGuard1 = 0xDEADC0DEu;
constexpr uint32_t kGuard2 = 0xBAADB00Bu;
constexpr size_t kHeaderSize = 16;
// The header's size field is 32-bit: anything at or above 4 GiB cannot be described.
constexpr size_t kMaxBlock = 0xFFFFFFFFu - kHeaderSize;

// Requests up to kSmallMax bytes are small: they take their size rounded up to a multiple of
// kClassStep from malloc (so every small block of a class can serve any request of it), and a
// freed one waits on its thread's list for the class, a pool of blocks of that one size, while
// the thread's lists hold less than kPoolBytes of heap in all (each block counted with its
// header, owner word and the heap's own word, as much as it keeps from the system). That is
// enough for the texts and nodes a frame makes and drops; what a large destroy frees beyond it
// goes back to the heap, and the heap gives it back to the system at the next quiet point.
// A small block carries, after its class's bytes, the id of the thread that made it: only that
// thread keeps it (one freed elsewhere goes back to the heap), so a thread that frees what
// others made does not pile up blocks it never takes again. The word costs nothing with glibc:
// its chunks round header + class up to 16 bytes past the heap's word, which leaves these 8.
constexpr size_t kClassStep = 16;
constexpr size_t kSmallMax = 256;
constexpr size_t kClassCount = kSmallMax / kClassStep;
constexpr size_t kOwnerBytes = 8;
constexpr size_t kHeapWord = 8; // glibc's size word in front of each chunk
constexpr size_t kPoolBytes = size_t(4) << 20;
// A frame that hands this much back to the heap (a room change, a large container destroyed)
// calls for a quiet point: the pools are emptied and the heap's free memory given to the system.
// It comes at that frame's tick unless the last one came less than kGiveBackEvery before, and
// then at the first tick after that: a game that makes and drops that much every frame pays for
// one walk of the heap a second instead of one a frame, and its next frame would take the memory
// from the system again anyway.
constexpr int64_t kGiveBackAfter = int64_t(8) << 20;
constexpr int64_t kGiveBackEvery = 1000000; // microseconds

// Bulk regions: between MemoryManager_BeginBulk and _EndBulk a thread's small blocks are cut one
// after another from a region of kRegionBytes mapped with huge pages, instead of one heap call
// and, for fresh memory, one page fault of 4 KiB every few blocks each. A decoded document's
// hundreds of thousands of small blocks then cost a fault per 2 MiB the first time, and lie in
// the order they are read. Such a block's owner word is its region (even; a thread's is odd); it
// is never pooled (one kept block would hold a whole region), and a region whose every block is
// freed waits on the list of empty regions for the next bulk, until the next quiet point gives
// it back to the system. A region counts kRegionLive while a thread cuts from it, so it cannot
// empty before the thread leaves it.
constexpr size_t kRegionBytes = size_t(2) << 20;
constexpr size_t kRegionHead = 64; // the Region record; blocks start after it, 16-byte aligned
constexpr int64_t kRegionLive = int64_t(1) << 40;

struct Region
{
    std::atomic<int64_t> live; // blocks not yet freed, plus kRegionLive while being cut from
    Region* nextEmpty;
};
static_assert(sizeof(Region) <= kRegionHead);

std::mutex g_emptyLock; // guards g_emptyRegions
Region* g_emptyRegions = nullptr;
// A thread's change of the total reaches the shared total once it is this large (or when the
// thread ends), so the shared counter is not written on every block.
constexpr int64_t kTotalFlush = 64 * 1024;

struct MemoryBlockHeader
{
    uint32_t size;
    uint32_t guard1;
    uint32_t guard2;
    uint32_t zero;
};
static_assert(sizeof(MemoryBlockHeader) == kHeaderSize);

std::atomic<int64_t> g_total{0};
std::atomic<uint64_t> g_nextThreadId{1};
std::atomic<size_t> g_failAt{0};
#ifdef VANTOR_MM_POISON
// Off under AddressSanitizer: a reused block would carry its first allocation's stack into the
// leak and use-after-free reports of whatever code takes it next.
std::atomic<bool> g_reuse{false};
#else
std::atomic<bool> g_reuse{true};
#endif

enum class CacheState : uint8_t
{
    Unused,  // no block taken on this thread yet
    Open,    // lists in use; released when the thread ends
    Closed,  // the thread is ending: blocks go straight back to the heap
};

// Plain data, zero at thread start: reaching it needs no initialisation check.
struct ThreadCache
{
    void* heads[kClassCount]; // free blocks (caller's pointers), linked through their first word
    size_t keptBytes;         // the heap footprint of all blocks on the lists
    int64_t pendingTotal; // bytes taken (+) or given back (-) not yet in g_total
    int64_t freedPastPools; // bytes freed to the heap or regions since the last frame tick
    int64_t lastGiveBack;   // when the last quiet point came (Timing_Time), if gaveBack
    bool gaveBack;
    bool giveBackDue;       // a frame freed kGiveBackAfter since the last quiet point
    uint64_t id;          // the owner word of the small blocks this thread makes (odd; 0 before the first)
    Region* region;       // the bulk region being cut from, or null
    char* regionNext;     // its first uncut byte
    int64_t regionCut;    // blocks cut from it so far
    int bulkDepth;        // MemoryManager_BeginBulk calls not yet ended
    uint64_t blocksMade;  // blocks handed out, growths that moved a block included (a test's count)
    CacheState state;
};
thread_local ThreadCache t_cache;

size_t ClassIndex(size_t size)
{
    return (size - 1) / kClassStep;
}

size_t ClassBytes(size_t classIndex)
{
    return (classIndex + 1) * kClassStep;
}

// What a block of `size` bytes asks of the heap, header (and for a small one owner word) included.
size_t HeapBytes(size_t size)
{
    if (size > kSmallMax) return size + kHeaderSize;
    return ((size + kClassStep - 1) & ~(kClassStep - 1)) + kHeaderSize + kOwnerBytes;
}

// What a small block of the class keeps from the system: its request and the heap's word,
// rounded up to the heap's 16-byte granule.
constexpr size_t Footprint(size_t classIndex)
{
    return ((classIndex + 1) * kClassStep + kHeaderSize + kOwnerBytes + kHeapWord + 15) & ~size_t(15);
}

void Poison([[maybe_unused]] void* header, [[maybe_unused]] size_t size)
{
#ifdef VANTOR_MM_POISON
    ASAN_POISON_MEMORY_REGION(header, HeapBytes(size));
#endif
}

void UnpoisonBytes([[maybe_unused]] void* p, [[maybe_unused]] size_t bytes)
{
#ifdef VANTOR_MM_POISON
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#endif
}

void Unpoison(void* header, size_t classIndex)
{
    UnpoisonBytes(header, HeapBytes(ClassBytes(classIndex)));
}

void FlushTotal(ThreadCache& t)
{
    g_total.fetch_add(t.pendingTotal, std::memory_order_relaxed);
    t.pendingTotal = 0;
}

void AddTotal(ThreadCache& t, int64_t bytes)
{
    t.pendingTotal += bytes;
    if (t.pendingTotal >= kTotalFlush || t.pendingTotal <= -kTotalFlush || t.state == CacheState::Closed)
        FlushTotal(t);
}

void EmptyLists(ThreadCache& t)
{
    for (size_t k = 0; k < kClassCount; ++k)
    {
        while (void* p = t.heads[k])
        {
            void* header = static_cast<char*>(p) - kHeaderSize;
            Unpoison(header, k);
            std::memcpy(&t.heads[k], p, sizeof(void*));
            std::free(header);
        }
    }
    t.keptBytes = 0;
}

void RegionEmptied(Region* r)
{
    std::lock_guard<std::mutex> hold(g_emptyLock);
    r->nextEmpty = g_emptyRegions;
    g_emptyRegions = r;
}

void RegionRelease(Region* r, int64_t blocks)
{
    if (r->live.fetch_sub(blocks, std::memory_order_acq_rel) == blocks) RegionEmptied(r);
}

// The thread stops cutting from its region: from now on its blocks alone keep it.
void LeaveRegion(ThreadCache& t)
{
    if (!t.region) return;
    RegionRelease(t.region, kRegionLive - t.regionCut);
    t.region = nullptr;
}

// An empty region kept from before, else a new one; false when the system has none to give.
bool EnterRegion(ThreadCache& t)
{
    LeaveRegion(t);
    Region* r = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_emptyLock);
        if ((r = g_emptyRegions)) g_emptyRegions = r->nextEmpty;
    }
    if (!r)
    {
        void* mapped = Memory_MapRegion(kRegionBytes);
        if (!mapped) return false;
        r = new (mapped) Region{};
    }
    r->live.store(kRegionLive, std::memory_order_relaxed);
    t.region = r;
    t.regionNext = reinterpret_cast<char*>(r) + kRegionHead;
    t.regionCut = 0;
    return true;
}

// Gives the empty regions back to the system.
void UnmapEmptyRegions()
{
    Region* r;
    {
        std::lock_guard<std::mutex> hold(g_emptyLock);
        r = g_emptyRegions;
        g_emptyRegions = nullptr;
    }
    while (r)
    {
        Region* next = r->nextEmpty;
        r->~Region();
        UnpoisonBytes(r, kRegionBytes); // what is mapped here next starts clean
        Memory_UnmapRegion(r, kRegionBytes);
        r = next;
    }
}

void ReleaseCache(ThreadCache& t)
{
    EmptyLists(t);
    LeaveRegion(t);
    FlushTotal(t);
    t.state = CacheState::Closed;
}

// Gives the thread's lists back when the thread ends (made on the thread's first block).
struct CacheReleaser
{
    ~CacheReleaser() { ReleaseCache(t_cache); }
};

void OpenCache(ThreadCache& t)
{
    static thread_local CacheReleaser releaser;
    (void)releaser;
    t.id = (g_nextThreadId.fetch_add(1, std::memory_order_relaxed) << 1) | 1;
    t.state = CacheState::Open;
}

MemoryBlockHeader* HeaderOf(const void* p)
{
    return reinterpret_cast<MemoryBlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) - kHeaderSize);
}

// The owner word of a small block of `size` bytes: after its class's bytes.
char* OwnerWord(MemoryBlockHeader* h, size_t size)
{
    return reinterpret_cast<char*>(h) + kHeaderSize + ClassBytes(ClassIndex(size));
}

void SetOwner(MemoryBlockHeader* h, size_t size, uint64_t id)
{
    std::memcpy(OwnerWord(h, size), &id, sizeof id);
}

uint64_t OwnerOf(MemoryBlockHeader* h, size_t size)
{
    uint64_t id;
    std::memcpy(&id, OwnerWord(h, size), sizeof id);
    return id;
}

// The bulk region of a small block, or null for a heap block.
Region* RegionOf(MemoryBlockHeader* h, size_t size)
{
    const uint64_t owner = OwnerOf(h, size);
    return owner & 1 ? nullptr : reinterpret_cast<Region*>(static_cast<uintptr_t>(owner));
}

// A block for `size` (small) cut from the thread's bulk region, its owner word written; null when
// no region can be had.
MemoryBlockHeader* CutFromRegion(ThreadCache& t, size_t size)
{
    const size_t stride = (ClassBytes(ClassIndex(size)) + kHeaderSize + kOwnerBytes + 15) & ~size_t(15);
    const bool full =
        !t.region || static_cast<size_t>(reinterpret_cast<char*>(t.region) + kRegionBytes - t.regionNext) < stride;
    if (full && !EnterRegion(t)) return nullptr;
    auto* h = reinterpret_cast<MemoryBlockHeader*>(t.regionNext);
    UnpoisonBytes(h, stride); // a region used before holds its freed blocks poisoned
    t.regionNext += stride;
    ++t.regionCut;
    SetOwner(h, size, reinterpret_cast<uintptr_t>(t.region));
    return h;
}

// Gives a block back to where it came from: its region or the heap.
void ReleaseBlock(ThreadCache& t, MemoryBlockHeader* h, size_t size)
{
    t.freedPastPools += static_cast<int64_t>(HeapBytes(size));
    if (size <= kSmallMax)
        if (Region* r = RegionOf(h, size))
        {
            Poison(h, size);
            RegionRelease(r, 1);
            return;
        }
    std::free(h);
}

bool HasGuards(const void* p)
{
    const MemoryBlockHeader* h = HeaderOf(p);
    return h->guard1 == kGuard1 && h->guard2 == kGuard2;
}

// An aligned sub-block: the word before the pointer holds bit 31 and an offset below 0x2000
// back to a managed block.
bool IsAlignedSubBlock(const void* p)
{
    uint32_t word;
    std::memcpy(&word, static_cast<const char*>(p) - 4, 4);
    if ((word & 0x80000000u) == 0) return false;
    uint32_t offset = word & 0x7FFFFFFFu;
    if (offset >= 0x2000) return false;
    return HasGuards(static_cast<const char*>(p) - offset);
}

// Requests the header cannot describe, and those the test hook fails, end the process.
void CheckRequest(size_t size)
{
    size_t failAt = g_failAt.load(std::memory_order_relaxed);
    if (size > kMaxBlock || (failAt != 0 && size >= failAt)) OutOfMemoryHandler();
}

void InstallHandlers()
{
    std::set_new_handler([] { OutOfMemoryHandler(); });
}
struct HandlerInstaller
{
    HandlerInstaller() { InstallHandlers(); }
} g_installer;

// A block from the thread's list for the class of `size`, its header not yet written; null when
// the list is empty.
MemoryBlockHeader* TakeCached(ThreadCache& t, size_t size)
{
    size_t k = ClassIndex(size);
    void* p = t.heads[k];
    if (!p) return nullptr;
    auto* h = HeaderOf(p);
    Unpoison(h, k);
    void* next;
    std::memcpy(&next, p, sizeof(void*));
    t.heads[k] = next;
    // The lists run through blocks freed all over the heap: fetching the next one now, while the
    // caller fills this one, saves the next take of the class a wait on memory.
    __builtin_prefetch(next, 1);
    t.keptBytes -= Footprint(k);
    return h;
}

// Keeps a freed small block (guards already cleared) on the thread's list; false when the lists
// are full, the thread is ending or another thread made the block.
bool KeepCached(ThreadCache& t, MemoryBlockHeader* h, size_t size)
{
    if (size > kSmallMax || t.state != CacheState::Open || !g_reuse.load(std::memory_order_relaxed)) return false;
    size_t k = ClassIndex(size);
    if (t.keptBytes + Footprint(k) > kPoolBytes || OwnerOf(h, size) != t.id) return false;
    void* p = reinterpret_cast<char*>(h) + kHeaderSize;
    std::memcpy(p, &t.heads[k], sizeof(void*));
    t.heads[k] = p;
    t.keptBytes += Footprint(k);
    Poison(h, size);
    return true;
}
} // namespace

void* MemoryManager_Alloc(size_t size, const char*, int, bool clear)
{
    if (size == 0) return nullptr;
    CheckRequest(size);
    ThreadCache& t = t_cache;
    if (t.state == CacheState::Unused) OpenCache(t);
    ++t.blocksMade;
    MemoryBlockHeader* h = nullptr;
    if (size <= kSmallMax)
    {
        h = TakeCached(t, size);
        if (!h && t.bulkDepth > 0 && g_reuse.load(std::memory_order_relaxed)) h = CutFromRegion(t, size);
    }
    if (!h)
    {
        h = static_cast<MemoryBlockHeader*>(std::malloc(HeapBytes(size)));
        if (!h) OutOfMemoryHandler();
        if (size <= kSmallMax) SetOwner(h, size, t.id);
    }
    h->size = static_cast<uint32_t>(size);
    h->guard1 = kGuard1;
    h->guard2 = kGuard2;
    h->zero = 0;
    void* p = reinterpret_cast<char*>(h) + kHeaderSize;
    if (clear) std::memset(p, 0, size);
    AddTotal(t, static_cast<int64_t>(size));
    return p;
}

void MemoryManager_Free(void* p)
{
    if (!p) return;
    if (HasGuards(p))
    {
        ThreadCache& t = t_cache;
        MemoryBlockHeader* h = HeaderOf(p);
        size_t size = h->size;
        AddTotal(t, -static_cast<int64_t>(size));
        h->guard1 = h->guard2 = 0; // so a second free is not mistaken for a managed block
        if (!KeepCached(t, h, size)) ReleaseBlock(t, h, size);
        return;
    }
    if (IsAlignedSubBlock(p)) return;
    std::free(p);
}

bool MemoryManager_IsManaged(const void* p)
{
    return p && (HasGuards(p) || IsAlignedSubBlock(p));
}

namespace
{
void* Grow(void* p, size_t newSize, const char* file, int line, bool clear)
{
    if (!p) return MemoryManager_Alloc(newSize, file, line, clear);
    if (!HasGuards(p)) std::abort(); // a foreign pointer: a programming error, never continue
    size_t old = HeaderOf(p)->size;
    if (old >= newSize) return p;
    CheckRequest(newSize);
    ThreadCache& t = t_cache;
    if (t.state == CacheState::Unused) OpenCache(t);
    if (old <= kSmallMax && newSize <= ClassBytes(ClassIndex(old)))
    {
        // A small block holds its class's bytes whatever it was asked for: it grows within them
        // where it lies (the owner word sits after the class's bytes, so it stays where it is).
        HeaderOf(p)->size = static_cast<uint32_t>(newSize);
        if (clear) std::memset(static_cast<char*>(p) + old, 0, newSize - old);
        AddTotal(t, static_cast<int64_t>(newSize - old));
        return p;
    }
    if (old <= kSmallMax && RegionOf(HeaderOf(p), old))
    {
        // A region's block cannot grow in place: a new block takes its bytes.
        void* n = MemoryManager_Alloc(newSize, file, line, false);
        std::memcpy(n, p, old);
        if (clear) std::memset(static_cast<char*>(n) + old, 0, newSize - old);
        MemoryManager_Free(p);
        return n;
    }
    // The heap's realloc, not allocate-copy-free: callers grow blocks by exact small steps
    // (array elements, text buffers), and realloc usually extends in place, where a fresh block
    // each time costs a copy and, above the mmap threshold, a map and unmap per step.
    ++t.blocksMade;
    auto* h = static_cast<MemoryBlockHeader*>(std::realloc(HeaderOf(p), HeapBytes(newSize)));
    if (!h) OutOfMemoryHandler();
    h->size = static_cast<uint32_t>(newSize);
    if (newSize <= kSmallMax) SetOwner(h, newSize, t.id); // the heap's block is now this thread's
    char* n = reinterpret_cast<char*>(h) + kHeaderSize;
    if (clear) std::memset(n + old, 0, newSize - old);
    AddTotal(t, static_cast<int64_t>(newSize - old));
    return n;
}
} // namespace

void* MemoryManager_Realloc(void* p, size_t newSize, const char* file, int line)
{
    return Grow(p, newSize, file, line, true);
}

void* MemoryManager_ReallocUncleared(void* p, size_t newSize, const char* file, int line)
{
    return Grow(p, newSize, file, line, false);
}

size_t MemoryManager_GetSize(const void* p)
{
    return p ? HeaderOf(p)->size : 0;
}

int64_t MemoryManager_GetTotal()
{
    return g_total.load(std::memory_order_relaxed) + t_cache.pendingTotal;
}

void MemoryManager_PrintTotal()
{
    int64_t total = MemoryManager_GetTotal();
    DebugConsole->Output("Total memory used = %d(0x%08lx) bytes\n", static_cast<int>(total),
                         static_cast<unsigned long>(total));
}

void MemoryManager_Checkpoint() {}

void MemoryManager_FrameTick()
{
    ThreadCache& t = t_cache;
    if (t.freedPastPools >= kGiveBackAfter) t.giveBackDue = true;
    t.freedPastPools = 0;
    if (!t.giveBackDue) return;
    const int64_t now = Timing_Time();
    // A clock that went back (a test's, a new start time) does not hold the quiet point off.
    if (t.gaveBack && now >= t.lastGiveBack && now - t.lastGiveBack < kGiveBackEvery) return;
    MemoryManager_GiveBack();
}

void MemoryManager_GiveBack()
{
    ThreadCache& t = t_cache;
    EmptyLists(t);
    t.freedPastPools = 0;
    t.giveBackDue = false;
    t.gaveBack = true;
    t.lastGiveBack = Timing_Time();
    UnmapEmptyRegions();
    Memory_GiveBackFreeHeap();
}

void MemoryManager_BeginBulk()
{
    ++t_cache.bulkDepth;
}

void MemoryManager_EndBulk()
{
    --t_cache.bulkDepth;
}

void MemoryManager_SetFailureThreshold(size_t bytes)
{
    g_failAt.store(bytes, std::memory_order_relaxed);
}

bool MemoryManager_SetSmallBlockReuse(bool on)
{
    bool was = g_reuse.exchange(on, std::memory_order_relaxed);
    if (!on) EmptyLists(t_cache);
    return was;
}

size_t MemoryManager_GetKeptBytes()
{
    return t_cache.keptBytes;
}

uint64_t MemoryManager_GetBlocksMade()
{
    return t_cache.blocksMade;
}

void OutOfMemoryHandler()
{
    Platform_ShowMessageBox("Fatal Memory Error", "Out of Memory!", PlatformMessageBox::Error);
    std::_Exit(-1);
}

void* Code_Alloc(size_t size)
{
    return MemoryManager_Alloc(size, "Code_Main", __LINE__, false);
}
void Code_Free(void* p)
{
    MemoryManager_Free(p);
}
void VM_Free(void* p)
{
    MemoryManager_Free(p);
}
