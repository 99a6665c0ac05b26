// MemoryManager: guarded heap blocks over malloc/free, with a running total of bytes in use.
// Small blocks are recycled through per-thread lists by size class: scripts make and drop short
// texts by the million, and a malloc/free pair plus a shared counter update per text cost more
// than the work done with the text.
#include "Platform/MemoryManager.h"
#include "Code/Code_Console.h"
#include "Linux/Platform.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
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
// freed one waits on its thread's list for the class, a pool of blocks of that one size, until
// the thread's lists hold kPoolBytes in all. The pools are that large because a decoded JSON
// document or a big container is hundreds of thousands of small blocks made and dropped
// together: handing those back to the heap one by one, and taking them again for the next
// document, cost more than the decoding (glibc sorting and merging its freed chunks).
constexpr size_t kClassStep = 16;
constexpr size_t kSmallMax = 256;
constexpr size_t kClassCount = kSmallMax / kClassStep;
constexpr size_t kPoolBytes = size_t(64) << 20;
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
    size_t keptBytes;         // the bytes of the classes of all blocks on the lists
    int64_t pendingTotal; // bytes taken (+) or given back (-) not yet in g_total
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

// What a block of `size` bytes asks of the heap, header included.
size_t HeapBytes(size_t size)
{
    size_t body = size <= kSmallMax ? (size + kClassStep - 1) & ~(kClassStep - 1) : size;
    return body + kHeaderSize;
}

void Poison([[maybe_unused]] void* header, [[maybe_unused]] size_t size)
{
#ifdef VANTOR_MM_POISON
    ASAN_POISON_MEMORY_REGION(header, HeapBytes(size));
#endif
}

void Unpoison([[maybe_unused]] void* header, [[maybe_unused]] size_t classIndex)
{
#ifdef VANTOR_MM_POISON
    ASAN_UNPOISON_MEMORY_REGION(header, kHeaderSize + ClassBytes(classIndex));
#endif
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

void ReleaseCache(ThreadCache& t)
{
    EmptyLists(t);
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
    t.state = CacheState::Open;
}

MemoryBlockHeader* HeaderOf(const void* p)
{
    return reinterpret_cast<MemoryBlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) - kHeaderSize);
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
    t.keptBytes -= ClassBytes(k);
    return h;
}

// Keeps a freed small block (guards already cleared) on the thread's list; false when the lists
// are full or the thread is ending.
bool KeepCached(ThreadCache& t, MemoryBlockHeader* h, size_t size)
{
    if (size > kSmallMax || t.state != CacheState::Open || !g_reuse.load(std::memory_order_relaxed)) return false;
    size_t k = ClassIndex(size);
    if (t.keptBytes + ClassBytes(k) > kPoolBytes) return false;
    void* p = reinterpret_cast<char*>(h) + kHeaderSize;
    std::memcpy(p, &t.heads[k], sizeof(void*));
    t.heads[k] = p;
    t.keptBytes += ClassBytes(k);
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
    MemoryBlockHeader* h = size <= kSmallMax ? TakeCached(t, size) : nullptr;
    if (!h)
    {
        h = static_cast<MemoryBlockHeader*>(std::malloc(HeapBytes(size)));
        if (!h) OutOfMemoryHandler();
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
        if (!KeepCached(t, h, size)) std::free(h);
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
    // The heap's realloc, not allocate-copy-free: callers grow blocks by exact small steps
    // (array elements, text buffers), and realloc usually extends in place, where a fresh block
    // each time costs a copy and, above the mmap threshold, a map and unmap per step.
    auto* h = static_cast<MemoryBlockHeader*>(std::realloc(HeaderOf(p), HeapBytes(newSize)));
    if (!h) OutOfMemoryHandler();
    h->size = static_cast<uint32_t>(newSize);
    char* n = reinterpret_cast<char*>(h) + kHeaderSize;
    if (clear) std::memset(n + old, 0, newSize - old);
    AddTotal(t_cache, static_cast<int64_t>(newSize - old));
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
void MemoryManager_FrameTick() {}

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
