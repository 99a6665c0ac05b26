// Platform_Library: native libraries loaded at run time and calls into their exports (dlopen and
// libffi), for the native-call layer (Support_DLL). Main thread only.
#pragma once
#include <cstdint>

// Loads a library (RTLD_NOW | RTLD_LOCAL). A path with a "/" is opened as given; a bare name goes
// to the system's library search. The working folder is put back afterwards, whatever the
// library's start-up code did. Null when it cannot be loaded.
void* Library_Load(const char* path);
// The address of an export, or null.
void* Library_Symbol(void* library, const char* name);
// Resolves an export into a typed function pointer; false (slot null) when it is missing.
template <typename F> bool Library_Bind(void* library, const char* name, F& slot)
{
    slot = reinterpret_cast<F>(Library_Symbol(library, name));
    return slot != nullptr;
}
void Library_Unload(void* library);

// The shape of a native call: up to 16 arguments, each a double or a pointer to NUL-terminated
// text, and a double or text result. Prepared once per defined function.
struct NativeCallShape;
// Null when the shape cannot be prepared.
NativeCallShape* NativeCall_Prepare(int32_t argCount, const int32_t* textArgs, bool textResult);
void NativeCall_Free(NativeCallShape* shape);
// Calls `entry` with argument i taken from reals[i] or texts[i] by its kind; the result goes to
// *realOut or *textOut (the library's pointer, not a copy).
void NativeCall_Invoke(const NativeCallShape* shape, void* entry, const double* reals,
                       const char* const* texts, double* realOut, const char** textOut);
