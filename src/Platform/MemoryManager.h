// MemoryManager: every allocation of the runner's own code goes through here.
// Each block carries a 16-byte header (size, 0xDEADC0DE, 0xBAADB00B, 0) in front of the
// caller's pointer; growth zero-fills; an exhausted heap ends the process through
// OutOfMemoryHandler. Thread-safe.
// What the process may keep: freed blocks of up to 256 bytes are kept for reuse by the thread
// that made them (a block freed on another thread goes back to the heap), in pools by size
// class, at most 4 MiB of heap per thread counted with headers and the heap's own words. A
// thread's pools go back to the heap when it ends, and the main thread's at a quiet point: the
// MemoryManager_FrameTick after a frame that freed 8 MiB or more past the pools (a room change,
// a large destroy), at most one a second (a later one waits for the first tick after that), which
// also has the heap give its free memory back to the system. Regions of
// blocks made in bulk (MemoryManager_Pools.h) are kept while any of their blocks lives, and
// once empty until that quiet point.
// The running total is exact for the calling thread's own blocks; another thread's blocks reach
// it in steps of 64 KiB and when that thread ends.
#pragma once
#include <cstddef>
#include <cstdint>

void* MemoryManager_Alloc(size_t size, const char* file, int line, bool clear);
void MemoryManager_Free(void* p);
bool MemoryManager_IsManaged(const void* p);
void* MemoryManager_Realloc(void* p, size_t newSize, const char* file, int line);
// As MemoryManager_Realloc, but the growth is left as the heap gives it: for callers that write
// the new room before anything reads it (array rows clear only the elements they hand out).
void* MemoryManager_ReallocUncleared(void* p, size_t newSize, const char* file, int line);
size_t MemoryManager_GetSize(const void* p);
int64_t MemoryManager_GetTotal();
void MemoryManager_PrintTotal();
void MemoryManager_Checkpoint();
void MemoryManager_FrameTick();

// Resizes the pointer variable in place (MemoryManager_Realloc on it, result stored back).
template <typename T> inline void MemoryManager_Resize(T** var, size_t newSize, const char* file, int line)
{
    *var = static_cast<T*>(MemoryManager_Realloc(*var, newSize, file, line));
}

// Ends the process: "Out of Memory!" box, caption "Fatal Memory Error", exit code -1.
[[noreturn]] void OutOfMemoryHandler();

// Test hook: when set, the next allocation of at least this many bytes fails as if the heap were
// exhausted (0 turns it off).
void MemoryManager_SetFailureThreshold(size_t bytes);
// Test hook: whether freed small blocks are kept for reuse. On, except in AddressSanitizer
// builds (there a reused block would show its first allocation's stack in leak reports).
// Turning it off gives the calling thread's kept blocks back to the heap. Answers the setting
// before the call.
bool MemoryManager_SetSmallBlockReuse(bool on);

// Wrappers called by compiled game code and the interpreter.
void* Code_Alloc(size_t size);
void Code_Free(void* p);
void VM_Free(void* p);

#define MM_Alloc(size, clear) MemoryManager_Alloc((size), __FILE__, __LINE__, (clear))
#define MM_Realloc(p, size) MemoryManager_Realloc((p), (size), __FILE__, __LINE__)
