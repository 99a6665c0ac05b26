// Support_DLL: the native-call table, definitions, calls and freeing (see the header).
#include "Support/Support_DLL.h"

#include "Linux/Platform_Library.h"
#include "Networking/Networking_Async.h"
#include "Platform/MemoryManager.h"
#include "Runner/Runner_CommandLine.h"
#include "Support/DS_Map.h"
#include "Support/Support_File.h"

#include <cstdio>
#include <cstring>

namespace
{
// Records by native-call id. A record past `count` is a failed definition's, reused by the next.
struct DllTable
{
    DllFunctionRecord** items = nullptr;
    int32_t capacity = 0;
    int32_t count = 0;
};
DllTable g_dll;

// The table grows by five slots at a time: the first definition takes the capacity from 0 to 5,
// the sixth successful one to 10.
constexpr int32_t kTableGrowth = 5;

DllSymbolLookup g_lookup = nullptr;

void* Lookup(void* module, const char* name)
{
    return g_lookup ? g_lookup(module, name) : Library_Symbol(module, name);
}

bool IsBareName(const char* name)
{
    // "." and ".." contain no separator, so they need their own tests to be kept from the system's
    // search.
    return !std::strchr(name, '/') && !std::strchr(name, '\\') && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

// The path a library name loads from, or false when it may not load: a regular file of the
// program area by its absolute path, else a bare name for the system's search.
bool ResolveLibrary(const char* name, char* out, int size)
{
    if (!name || !*name) return false;
    char mapped[kFilePathMax];
    // MapReadPath can also answer with a path from the allowed read list, which may lie elsewhere,
    // so the mapped path is tested against the program area again.
    if (MapReadPath(mapped, sizeof mapped, name) && Path_IsInside(mapped, FileArea_GetProgramArea()) &&
        File_Exists(mapped))
        return std::snprintf(out, size_t(size), "%s", mapped) < size;
    // snprintf returns the length it needed, so comparing with size turns a cut-off path into a
    // failure.
    if (!IsBareName(name)) return false;
    return std::snprintf(out, size_t(size), "%s", name) < size;
}

// Reuses the handle of the last counted record with this path. After DLL_Free that handle is null
// and the library is loaded again: with records 0 and 1 freed, definition 2 reloads it and
// definition 3 takes the handle from record 2.
void* ModuleFor(const char* path)
{
    void* module = nullptr;
    for (int32_t i = 0; i < g_dll.count; ++i)
        if (std::strcmp(g_dll.items[i]->path, path) == 0) module = g_dll.items[i]->module; // the last one
    return module ? module : Library_Load(path);
}

void ReplaceText(char*& field, const char* text)
{
    // The old block is freed before the copy is made, so text must not point into it.
    MemoryManager_Free(field);
    field = String_Duplicate(text);
}

// The record at the end of the table, fresh or left by a failed definition.
DllFunctionRecord* NextRecord()
{
    // Growing comes before the reference is taken, because the reallocation may move the array.
    // The count stays as it is; DLL_Define raises it once everything has succeeded.
    if (g_dll.count == g_dll.capacity) DllTable_Resize(g_dll.capacity + kTableGrowth);
    DllFunctionRecord*& r = g_dll.items[g_dll.count];
    if (!r) r = static_cast<DllFunctionRecord*>(MM_Alloc(sizeof(DllFunctionRecord), true));
    return r;
}

void FreeRecord(DllFunctionRecord* r)
{
    if (!r) return;
    MemoryManager_Free(r->path);
    MemoryManager_Free(r->name);
    NativeCall_Free(r->shape);
    MemoryManager_Free(r);
}

// The runner's services handed to a library's "RegisterCallbacks" export, in this order.
extern "C" void DLL_PostEventCallback(int mapId, int subtype)
{
    Async_PostEvent(mapId, subtype);
}

using RegisterCallbacksFn = void (*)(void*, void*, void*, void*);
} // namespace

int32_t DLL_Define(const char* library, const char* function, int32_t, int32_t argCount, const bool* textArgs,
                   bool textResult)
{
    // This limit also keeps argKinds and the argument arrays in DLL_Call within bounds.
    if (argCount < 0 || argCount > DLL_MAX_ARGS || !function) return -1;
    int32_t texts = 0, bytes = 0;
    for (int32_t i = 0; i < argCount; ++i)
    {
        texts += textArgs[i] ? 1 : 0;
        // One text and two reals give 4 + 8 + 8 = 20, so the second lookup asks for "_name@20".
        bytes += textArgs[i] ? 4 : 8; // the decorated name counts 32-bit text pointers
    }
    // The limit is on the total argument count once a text is present: five reals pass, four reals
    // and one text do not.
    if (argCount > DLL_MAX_TEXT_ARGS_COUNT && texts > 0) return -1;
    char path[kFilePathMax];
    if (!ResolveLibrary(library, path, sizeof path)) return -1;
    void* module = ModuleFor(path);
    if (!module) return -1;

    DllFunctionRecord* r = NextRecord();
    ReplaceText(r->path, path);
    ReplaceText(r->name, function);
    r->module = module;
    r->decorated = 0;
    r->entry = Lookup(module, function);
    if (!r->entry)
    {
        char decorated[512];
        std::snprintf(decorated, sizeof decorated, "_%s@%d", function, bytes);
        r->entry = Lookup(module, decorated);
        r->decorated = 1;
    }
    // A failed lookup leaves the record uncounted (the next definition takes its place) and the
    // library loaded.
    if (!r->entry) return -1;
    r->argCount = argCount;
    // Every slot is written, since a reused record may still hold the kinds of a failed
    // definition.
    for (int32_t i = 0; i < DLL_MAX_ARGS; ++i)
        r->argKinds[i] = i < argCount && textArgs[i] ? 1 : 0;
    r->textResult = textResult ? 1 : 0;
    NativeCall_Free(r->shape);
    r->shape = NativeCall_Prepare(argCount, r->argKinds, textResult);
    if (!r->shape) return -1;
    // Raising the count makes the record visible to DllTable_Get and ModuleFor, so it comes after
    // the last failure return.
    const int32_t id = g_dll.count++;
    if (std::strstr(function, "RegisterCallbacks"))
        reinterpret_cast<RegisterCallbacksFn>(r->entry)(
            reinterpret_cast<void*>(DLL_PostEventCallback), reinterpret_cast<void*>(DsMap_CreateFromTriples),
            reinterpret_cast<void*>(DsMap_AddRealFast), reinterpret_cast<void*>(DsMap_AddStringFast));
    return id;
}

void DLL_Call(int32_t id, int32_t argc, const Value* args, Value& result)
{
    // Set first so that each early return leaves real 0; result must therefore not be one of args.
    Value_SetReal(result, 0);
    const DllFunctionRecord* r = DllTable_Get(id);
    if (!r || argc != r->argCount || !r->module) return;
    double reals[DLL_MAX_ARGS];
    const char* texts[DLL_MAX_ARGS];
    for (int32_t i = 0; i < argc; ++i)
    {
        // Both arrays are filled at every position, whatever kind was defined, so an index always
        // matches the argument's place.
        reals[i] = Value_AsReal(args[i]);
        texts[i] = Value_IsString(args[i]) && args[i].str ? args[i].str : "";
    }
    if (CommandLine_Switches().externalCallsOff) return;
    double real = 0;
    const char* text = nullptr;
    NativeCall_Invoke(r->shape, r->entry, reals, texts, &real, &text);
    if (r->textResult)
        Value_SetString(result, text ? text : "");
    else
        Value_SetReal(result, real);
}

void DLL_Free(const char* library)
{
    char path[kFilePathMax];
    if (!ResolveLibrary(library, path, sizeof path)) return;
    void* module = nullptr;
    for (int32_t i = 0; i < g_dll.count; ++i)
    {
        DllFunctionRecord* r = g_dll.items[i];
        if (!r->module || std::strcmp(r->path, path) != 0) continue;
        if (!module) module = r->module;
        // The record stays counted, so the ids of other functions do not shift; the null module
        // makes DLL_Call return early.
        r->module = nullptr;
    }
    Library_Unload(module);
}

void DllTable_Resize(int32_t capacity)
{
    if (capacity < 0) capacity = 0;
    // Records beyond the new capacity are freed while the old array still holds them: going from
    // 10 to 5 frees slots 5 to 9.
    for (int32_t i = capacity; i < g_dll.capacity; ++i)
        FreeRecord(g_dll.items[i]);
    if (capacity == 0)
    {
        MemoryManager_Free(g_dll.items);
        g_dll = {};
        return;
    }
    g_dll.items = static_cast<DllFunctionRecord**>(
        MM_Realloc(g_dll.items, sizeof(DllFunctionRecord*) * size_t(capacity)));
    // Null marks a slot without a record, which NextRecord fills and FreeRecord skips.
    for (int32_t i = g_dll.capacity; i < capacity; ++i)
        g_dll.items[i] = nullptr;
    g_dll.capacity = capacity;
    // After shrinking, ids at or above the new capacity are no longer valid.
    if (g_dll.count > capacity) g_dll.count = capacity;
}

int32_t DllTable_Count()
{
    return g_dll.count;
}

const DllFunctionRecord* DllTable_Get(int32_t id)
{
    // Testing against count, not capacity, hides empty slots and the leftovers of failed
    // definitions.
    return id >= 0 && id < g_dll.count ? g_dll.items[id] : nullptr;
}

void DLL_SetSymbolLookup(DllSymbolLookup lookup)
{
    // Passing null brings back Library_Symbol.
    g_lookup = lookup;
}
