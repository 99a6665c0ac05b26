// PlatformStack (see Platform_Stack.h): one deep stack, entered and left on the calling thread, so
// that everything run on it (drawing included) stays on the thread that owns the window and the GL
// context. The switch is a few instructions of our own (no system call, unlike the ucontext
// routines, which change the signal mask each time); its call frame tells the unwinder where the
// caller's frame lies, so that debuggers and backtraces go on from the deep stack to main.
// AddressSanitizer is told of each switch (its fiber calls), so it checks frames there as on the
// thread's own stack, and valgrind is told where the stack lies. Pages a deep run touched below
// the part every run uses are handed back when that run ends.
#include "Linux/Platform_Stack.h"

#include <pthread.h>
#include <sys/mman.h>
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

#if defined(__x86_64__)
// StackM_CallOn(top, fn, data) calls fn(data) with the stack pointer at top (16-byte aligned) and
// returns on the caller's stack. The frame pointer keeps the caller's stack pointer, and the
// unwind table names it as the frame's base, so the caller's frames are found from the deep stack.
extern "C" void StackM_CallOn(void* top, void (*fn)(void*), void* data);
asm(R"(
    .pushsection .text
    .globl StackM_CallOn
    .hidden StackM_CallOn
    .type StackM_CallOn, @function
    .p2align 4
StackM_CallOn:
    .cfi_startproc
    endbr64
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    movq %rdi, %rsp
    movq %rdx, %rdi
    callq *%rsi
    movq %rbp, %rsp
    popq %rbp
    .cfi_def_cfa %rsp, 8
    retq
    .cfi_endproc
    .size StackM_CallOn, .-StackM_CallOn
    .popsection
)");
#define STACK_CAN_SWITCH 1
#endif

namespace
{
// What every run may keep resident at the top of the stack; a run that went deeper gives back the
// pages below it as it ends, so that one deep recursion does not hold tens of MiB for the rest of
// the game.
constexpr size_t kResidentBytes = 1024 * 1024;

struct DeepStack
{
    char* mapping = nullptr; // a guard page, then the stack
    size_t size = 0;         // the stack's bytes above the guard page
    size_t guard = 0;
    bool inside = false;
    uintptr_t lowest = 0; // the deepest frame PlatformStack_Left saw in this run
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

#ifdef STACK_CAN_SWITCH
char* StackTop()
{
    return StackBottom() + g_stack.size;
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
    g_stack.valgrindId = VALGRIND_STACK_REGISTER(StackBottom(), StackTop());
#endif
    return true;
}

// The deep stack's first frame.
void Enter(void*)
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

// After a run: the pages below the resident part go back when the run reached them.
void HandBackDeepPages()
{
    const auto keepFrom = reinterpret_cast<uintptr_t>(StackTop()) - kResidentBytes;
    if (g_stack.lowest >= keepFrom || g_stack.size <= kResidentBytes) return;
    madvise(StackBottom(), keepFrom - reinterpret_cast<uintptr_t>(StackBottom()), MADV_DONTNEED);
}
#endif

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
#ifdef STACK_CAN_SWITCH
    if (!Reserve(bytes)) return false;
    g_stack.run = run;
    g_stack.data = data;
    g_stack.inside = true;
    g_stack.lowest = reinterpret_cast<uintptr_t>(StackTop());
#ifdef STACK_TELL_ASAN
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, StackBottom(), g_stack.size);
#endif
    StackM_CallOn(StackTop(), Enter, nullptr);
#ifdef STACK_TELL_ASAN
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
    g_stack.inside = false;
    HandBackDeepPages();
    return true;
#else
    (void)bytes;
    return false;
#endif
}

size_t PlatformStack_Left()
{
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (g_stack.inside && here < g_stack.lowest) g_stack.lowest = here;
    const auto bottom = g_stack.inside ? reinterpret_cast<uintptr_t>(StackBottom()) : ThreadStackBottom();
    return bottom != 0 && here > bottom ? here - bottom : 0;
}
