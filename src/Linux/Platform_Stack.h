// Platform_Stack: a machine stack of a chosen size for code that nests deeply on the C stack (the
// tree interpreter's script calls), entered and left on the calling thread without a system call
// (StackM.cpp), and how much of the current stack is left. Main thread only.
#pragma once
#include <cstddef>

// Runs run(data) on a stack of at least `bytes` and returns when it returns. The stack is made at
// the first call (its pages are taken only as they are used) and kept; a call made while running
// on it runs directly. When a run went deeper than the first MiB (as PlatformStack_Left saw it),
// the pages below that MiB are handed back as it ends. False, without running anything, when no
// such stack can be made (or this machine has no way to switch to it).
bool PlatformStack_Run(size_t bytes, void (*run)(void* data), void* data);
// Bytes below the caller's frame on the stack it runs on: the stack of PlatformStack_Run, else the
// thread's own; 0 when the thread's stack cannot be found out.
size_t PlatformStack_Left();
