// Native libraries on Linux: dlopen, dlsym and dlclose, and calls through libffi. x86-64 has one
// calling convention, so every export is called alike, whatever name it was found under.
#include "Linux/Platform_Library.h"

#include "Code/Code_Console.h"
#include "Platform/MemoryManager.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <ffi.h>
#include <unistd.h>

struct NativeCallShape
{
    ffi_cif cif;
    ffi_type* types[16];
    int32_t argCount;
    int32_t text[16];
    bool textResult;
};

void* Library_Load(const char* path)
{
    // A library's constructors may change the working folder; the game's relative paths must not
    // move with it.
    const int cwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library)
    {
        const char* why = dlerror();
        DebugConsole->Output("Native library %s: %s\n", path, why ? why : "not loaded");
    }
    if (cwd >= 0)
    {
        if (fchdir(cwd) != 0)
            DebugConsole->Output("Native library %s: the working folder could not be restored\n", path);
        close(cwd);
    }
    return library;
}

void* Library_Symbol(void* library, const char* name)
{
    return library && name ? dlsym(library, name) : nullptr;
}

void Library_Unload(void* library)
{
    if (library) dlclose(library);
}

NativeCallShape* NativeCall_Prepare(int32_t argCount, const int32_t* textArgs, bool textResult)
{
    if (argCount < 0 || argCount > 16) return nullptr;
    auto* shape = static_cast<NativeCallShape*>(MM_Alloc(sizeof(NativeCallShape), true));
    shape->argCount = argCount;
    shape->textResult = textResult;
    for (int32_t i = 0; i < argCount; ++i)
    {
        shape->text[i] = textArgs[i] ? 1 : 0;
        shape->types[i] = shape->text[i] ? &ffi_type_pointer : &ffi_type_double;
    }
    ffi_type* result = textResult ? &ffi_type_pointer : &ffi_type_double;
    if (ffi_prep_cif(&shape->cif, FFI_DEFAULT_ABI, unsigned(argCount), result, shape->types) != FFI_OK)
    {
        MemoryManager_Free(shape);
        return nullptr;
    }
    return shape;
}

void NativeCall_Free(NativeCallShape* shape)
{
    MemoryManager_Free(shape);
}

void NativeCall_Invoke(const NativeCallShape* shape, void* entry, const double* reals,
                       const char* const* texts, double* realOut, const char** textOut)
{
    void* values[16];
    for (int32_t i = 0; i < shape->argCount; ++i)
        values[i] = shape->text[i] ? const_cast<void*>(static_cast<const void*>(&texts[i]))
                                   : const_cast<void*>(static_cast<const void*>(&reals[i]));
    // The cif is read-only during a call; libffi's signature just is not const.
    ffi_cif* cif = const_cast<ffi_cif*>(&shape->cif);
    if (shape->textResult)
    {
        void* text = nullptr;
        ffi_call(cif, FFI_FN(entry), &text, values);
        *textOut = static_cast<const char*>(text);
    }
    else
    {
        double real = 0;
        ffi_call(cif, FFI_FN(entry), &real, values);
        *realOut = real;
    }
}
