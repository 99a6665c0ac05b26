// Platform_Memory: how the C library's heap gives memory back to the system (mallopt),
// implemented in MemoryM.cpp. Main thread only.
#pragma once

// Keeps freed memory at the top of the C library's heap (up to 64 MiB) instead of handing it back
// to the system at once, and gives blocks of 4 MiB and more their own mappings, which go back when
// freed. For a software renderer (Mesa's llvmpipe), which bins each frame's triangles into heap
// blocks it frees at the frame's end: with the defaults the freed top went back to the system
// every frame and came back page by page on the next (measured with 10,000 sprites: about 200 brk
// calls and 5 MB of fresh zeroed pages a frame, two thirds of the main thread). A GPU driver's
// frames need none of it. Once per process; later calls do nothing.
void Memory_KeepHeapBetweenFrames();
