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
