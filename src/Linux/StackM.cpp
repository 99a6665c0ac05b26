// PlatformStack (see Platform_Stack.h): one deep stack, entered and left with ucontext on the
// calling thread, so that everything run on it (drawing included) stays on the thread that owns
// the window and the GL context. AddressSanitizer is told of each switch (its fiber calls), so it
// checks frames there as on the thread's own stack, and valgrind is told where the stack lies.
#include "Linux/Platform_Stack.h"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define STACK_TELL_ASAN 1
#endif
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define STACK_TELL_VALGRIND 1
#endif

namespace
{
struct DeepStack
{
    char* mapping = nullptr; // a guard page, then the stack
    size_t size = 0;         // the stack's bytes above the guard page
    size_t guard = 0;
    bool inside = false;
    ucontext_t caller, callee;
    void (*run)(void*) = nullptr;
    void* data = nullptr;
    const void* callerBottom = nullptr; // the thread's own stack, for the way back
    size_t callerSize = 0;
#ifdef STACK_TELL_VALGRIND
    unsigned valgrindId = 0;
#endif
};
DeepStack g_stack;

char* StackBottom()
{
    return g_stack.mapping + g_stack.guard;
}

// Makes (or makes again, larger) the mapping: pages are reserved, not taken, until touched.
bool Reserve(size_t bytes)
{
    if (g_stack.mapping && g_stack.size >= bytes) return true;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t size = (bytes + page - 1) / page * page;
    void* mapping = mmap(nullptr, size + page, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) return false;
    if (mprotect(mapping, page, PROT_NONE) != 0)
    {
        munmap(mapping, size + page);
        return false;
    }
    if (g_stack.mapping)
    {
#ifdef STACK_TELL_VALGRIND
        VALGRIND_STACK_DEREGISTER(g_stack.valgrindId);
#endif
        munmap(g_stack.mapping, g_stack.size + g_stack.guard);
    }
    g_stack.mapping = static_cast<char*>(mapping);
    g_stack.size = size;
    g_stack.guard = page;
#ifdef STACK_TELL_VALGRIND
    g_stack.valgrindId = VALGRIND_STACK_REGISTER(StackBottom(), StackBottom() + size);
#endif
    return true;
}

// The deep stack's first frame; returning resumes the caller (uc_link).
void Enter()
{
#ifdef STACK_TELL_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &g_stack.callerBottom, &g_stack.callerSize);
#endif
    g_stack.run(g_stack.data);
#ifdef STACK_TELL_ASAN
    // This stack is left for good (the next run starts it afresh): no fake frames to keep.
    __sanitizer_start_switch_fiber(nullptr, g_stack.callerBottom, g_stack.callerSize);
#endif
}

uintptr_t ThreadStackBottom()
{
    static thread_local uintptr_t bottom = 0;
    if (bottom) return bottom;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* address = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &address, &size) == 0) bottom = reinterpret_cast<uintptr_t>(address);
    pthread_attr_destroy(&attr);
    return bottom;
}
} // namespace

bool PlatformStack_Run(size_t bytes, void (*run)(void* data), void* data)
{
    if (g_stack.inside)
    {
        run(data);
        return true;
    }
    if (!Reserve(bytes) || getcontext(&g_stack.callee) != 0) return false;
    g_stack.callee.uc_stack.ss_sp = StackBottom();
    g_stack.callee.uc_stack.ss_size = g_stack.size;
    g_stack.callee.uc_link = &g_stack.caller;
    makecontext(&g_stack.callee, Enter, 0);
    g_stack.run = run;
    g_stack.data = data;
    g_stack.inside = true;
#ifdef STACK_TELL_ASAN
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, StackBottom(), g_stack.size);
#endif
    const bool switched = swapcontext(&g_stack.caller, &g_stack.callee) == 0;
#ifdef STACK_TELL_ASAN
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
    g_stack.inside = false;
    return switched;
}

size_t PlatformStack_Left()
{
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const auto bottom = g_stack.inside ? reinterpret_cast<uintptr_t>(StackBottom()) : ThreadStackBottom();
    return bottom != 0 && here > bottom ? here - bottom : 0;
}
