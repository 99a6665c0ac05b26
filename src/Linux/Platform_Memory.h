// Platform_Memory: how the C library's heap gives memory back to the system (mallopt,
// malloc_trim), and large regions mapped straight from the system for the memory manager;
// implemented in MemoryM.cpp. Memory_KeepHeapBetweenFrames: main thread only.
#pragma once
#include <cstddef>

// Keeps freed memory at the top of the C library's heap (up to 64 MiB) instead of handing it back
// to the system at once, and gives blocks of 4 MiB and more their own mappings, which go back when
// freed. For a software renderer (Mesa's llvmpipe), which bins each frame's triangles into heap
// blocks it frees at the frame's end: with the defaults the freed top went back to the system
// every frame and came back page by page on the next (measured with 10,000 sprites: about 200 brk
// calls and 5 MB of fresh zeroed pages a frame, two thirds of the main thread). A GPU driver's
// frames need none of it. Once per process; later calls do nothing.
void Memory_KeepHeapBetweenFrames();
// Hands the C library's free heap memory back to the system: the free top of each heap and the
// whole free pages inside it (malloc_trim). Costs a walk of the heap's free lists, so callers
// keep it for quiet points after large frees. Any thread.
void Memory_GiveBackFreeHeap();
// A fresh mapping of `bytes` (a multiple of 2 MiB) aligned to 2 MiB, zero, with huge pages asked
// for (the system fills a 2 MiB page at one fault instead of 512 faults of 4 KiB); null when the
// system refuses. Any thread.
void* Memory_MapRegion(size_t bytes);
// Gives a region of Memory_MapRegion back to the system.
void Memory_UnmapRegion(void* region, size_t bytes);
