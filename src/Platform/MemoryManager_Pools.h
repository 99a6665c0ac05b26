// MemoryManager_Pools: what the memory manager keeps beyond the blocks in use (see
// MemoryManager.h), and the calls that shape it: quiet points that give it back, and bulk
// making for large sets of small blocks that live and die together.
#pragma once
#include <cstddef>
#include <cstdint>

// Between these two (they nest), the calling thread's small blocks are cut one after another
// from regions of 2 MiB mapped with huge pages, not taken from the heap one by one: for many
// blocks made together and dropped together (a large decoded document), whose fresh memory then
// costs a fault per 2 MiB instead of one per 4 KiB. A region lives while any of its blocks does;
// an emptied one is kept for the next bulk until the next quiet point. Blocks of a region are
// freed (on any thread) and grown as any other, but never pooled.
void MemoryManager_BeginBulk();
void MemoryManager_EndBulk();

// A quiet point: empties the calling thread's pools, gives the empty bulk regions back to the
// system and has the heap give its free memory (every thread's) back too. Costs a walk of the
// heap's free lists: for room changes and after large destroys, not every frame
// (MemoryManager_FrameTick calls it after a frame that freed 8 MiB or more past the pools, at most
// once a second).
void MemoryManager_GiveBack();

// Test hook: the heap the calling thread's pools keep, as counted against their cap.
size_t MemoryManager_GetKeptBytes();

// Test hook: the blocks the calling thread has asked for so far (each allocation, and each growth
// past a block's room), whether a pool served it or the heap; a frame that allocates nothing
// leaves it as it found it.
uint64_t MemoryManager_GetBlocksMade();
