// Platform_Memory: resident memory handed back to the system (/proc/self/maps, mincore and
// madvise), implemented in MemoryM.cpp. Main thread only.
#pragma once
#include <cstddef>

// Runs make(context), then gives back to the system the pages of private anonymous memory that
// it mapped and left holding nothing: every page that is all zero bytes, in each newly mapped
// region of at least kMemoryZeroRegionMinimum bytes that is resident from end to end (a
// library's table that it filled with zeros, never a thread's stack or a heap it reserved). Such
// a page reads back as zeros when touched again, so what the memory holds does not change, only
// the resident size. No other thread may be writing into memory it maps while make runs.
// Returns the bytes given back.
constexpr size_t kMemoryZeroRegionMinimum = size_t(1) << 20;
size_t Memory_ReleaseZeroPagesMappedBy(void (*make)(void* context), void* context);

// Keeps freed memory at the top of the C library's heap (up to 64 MiB) instead of handing it back
// to the system at once, and gives blocks of 4 MiB and more their own mappings, which go back when
// freed. For a software renderer (Mesa's llvmpipe), which bins each frame's triangles into heap
// blocks it frees at the frame's end: with the defaults the freed top went back to the system
// every frame and came back page by page on the next (measured with 10,000 sprites: about 200 brk
// calls and 5 MB of fresh zeroed pages a frame, two thirds of the main thread). A GPU driver's
// frames need none of it. Once per process; later calls do nothing.
void Memory_KeepHeapBetweenFrames();
