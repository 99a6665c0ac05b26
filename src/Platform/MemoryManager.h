// MemoryManager: every allocation of the runner's own code goes through here.
// Each block carries a 16-byte header (size, 0xDEADC0DE, 0xBAADB00B, 0) in front of the
// caller's pointer; growth zero-fills; an exhausted heap ends the process through
// OutOfMemoryHandler. Thread-safe: the running total is atomic.
#pragma once
#include <cstddef>
#include <cstdint>

void* MemoryManager_Alloc(size_t size, const char* file, int line, bool clear);
void MemoryManager_Free(void* p);
bool MemoryManager_IsManaged(const void* p);
void* MemoryManager_Realloc(void* p, size_t newSize, const char* file, int line);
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

// Wrappers called by compiled game code and the interpreter.
void* Code_Alloc(size_t size);
void Code_Free(void* p);
void VM_Free(void* p);

#define MM_Alloc(size, clear) MemoryManager_Alloc((size), __FILE__, __LINE__, (clear))
#define MM_Realloc(p, size) MemoryManager_Realloc((p), (size), __FILE__, __LINE__)
