// MemoryManager: guarded heap blocks over malloc/free, with a running total of bytes in use.
#include "Platform/MemoryManager.h"
#include "Code/Code_Console.h"
#include "Linux/Platform.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
constexpr uint32_t kGuard1 = 0xDEADC0DEu;
constexpr uint32_t kGuard2 = 0xBAADB00Bu;
constexpr size_t kHeaderSize = 16;
// The header's size field is 32-bit: anything at or above 4 GiB cannot be described.
constexpr size_t kMaxBlock = 0xFFFFFFFFu - kHeaderSize;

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
} // namespace

void* MemoryManager_Alloc(size_t size, const char*, int, bool clear)
{
    if (size == 0) return nullptr;
    CheckRequest(size);
    auto* h = static_cast<MemoryBlockHeader*>(std::malloc(size + kHeaderSize));
    if (!h) OutOfMemoryHandler();
    h->size = static_cast<uint32_t>(size);
    h->guard1 = kGuard1;
    h->guard2 = kGuard2;
    h->zero = 0;
    void* p = reinterpret_cast<char*>(h) + kHeaderSize;
    if (clear) std::memset(p, 0, size);
    g_total.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
    return p;
}

void MemoryManager_Free(void* p)
{
    if (!p) return;
    if (HasGuards(p))
    {
        MemoryBlockHeader* h = HeaderOf(p);
        g_total.fetch_sub(h->size, std::memory_order_relaxed);
        h->guard1 = h->guard2 = 0; // so a second free is not mistaken for a managed block
        std::free(h);
        return;
    }
    if (IsAlignedSubBlock(p)) return;
    std::free(p);
}

bool MemoryManager_IsManaged(const void* p)
{
    return p && (HasGuards(p) || IsAlignedSubBlock(p));
}

void* MemoryManager_Realloc(void* p, size_t newSize, const char* file, int line)
{
    if (!p) return MemoryManager_Alloc(newSize, file, line, true);
    if (!HasGuards(p)) std::abort(); // a foreign pointer: a programming error, never continue
    size_t old = HeaderOf(p)->size;
    if (old >= newSize) return p;
    CheckRequest(newSize);
    // The heap's realloc, not allocate-copy-free: callers grow blocks by exact small steps
    // (array elements, text buffers), and realloc usually extends in place, where a fresh block
    // each time costs a copy and, above the mmap threshold, a map and unmap per step.
    auto* h = static_cast<MemoryBlockHeader*>(std::realloc(HeaderOf(p), newSize + kHeaderSize));
    if (!h) OutOfMemoryHandler();
    h->size = static_cast<uint32_t>(newSize);
    char* n = reinterpret_cast<char*>(h) + kHeaderSize;
    std::memset(n + old, 0, newSize - old);
    g_total.fetch_add(static_cast<int64_t>(newSize - old), std::memory_order_relaxed);
    return n;
}

size_t MemoryManager_GetSize(const void* p)
{
    return p ? HeaderOf(p)->size : 0;
}

int64_t MemoryManager_GetTotal()
{
    return g_total.load(std::memory_order_relaxed);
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
