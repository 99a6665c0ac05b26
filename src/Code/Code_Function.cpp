// The built-in function table, name lookups across scripts, extensions and built-ins, the call
// by index used by compiled code, and the typed argument getters.
#include "Code/Code_Function.h"
#include "Base/Convert.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Extension/Extension_Main.h"
#include "Platform/MemoryManager.h"
#include "Script/Script_Main.h"

#include <cstring>

BuiltinFunctionEntry* BuiltinFunctions = nullptr;
int32_t BuiltinFunctionCount = 0;
int32_t BuiltinFunctionCapacity = 0;
BuiltinFunctionEntry* CurrentBuiltin = nullptr;
bool CodeCompiledBuild = false;

int32_t Code_Function_Add(const char* name, BuiltinHandler handler, int32_t argCount)
{
    if (BuiltinFunctionCount >= BuiltinFunctionCapacity)
    {
        // Fixed steps, never over-allocating: the table is filled once at start-up.
        BuiltinFunctionCapacity += FUNCTION_TABLE_GROWTH;
        MemoryManager_Resize(&BuiltinFunctions, sizeof(BuiltinFunctionEntry) * BuiltinFunctionCapacity,
                             "Code_Function", __LINE__);
    }
    BuiltinFunctionEntry& e = BuiltinFunctions[BuiltinFunctionCount];
    const char* text = name ? name : "";
    size_t n = std::strlen(text);
    if (n >= BUILTIN_NAME_MAX)
    {
        DebugConsole->Output("Code_Function_Add: name too long, cut: %s\n", text);
        n = BUILTIN_NAME_MAX - 1;
    }
    std::memcpy(e.name, text, n);
    e.name[n] = 0;
    e.handler = handler;
    e.argCount = argCount;
    e.callCount = -1;
    return ++BuiltinFunctionCount;
}

void Code_Function_Replace(const char* name, BuiltinHandler handler)
{
    if (!name) return;
    for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
    {
        if (std::strcmp(BuiltinFunctions[i].name, name) == 0)
        {
            BuiltinFunctions[i].handler = handler;
            return;
        }
    }
}

bool Code_Function_Find(const char* name, int32_t* outId)
{
    int32_t dummy;
    if (!outId) outId = &dummy;
    *outId = -1;
    if (!name || !*name) return false;
    // Scripts first: a script named like a built-in hides the built-in.
    int32_t script = Script_Find(name);
    if (script >= 0)
    {
        *outId = script + FUNCTION_ID_SCRIPT_BASE;
        return true;
    }
    int32_t extension = Extension_FindFunction(name);
    if (extension >= 0)
    {
        *outId = extension + FUNCTION_ID_EXTENSION_BASE;
        return true;
    }
    if (!CodeCompiledBuild && std::strcmp(name, "script_execute") == 0)
    {
        *outId = FUNCTION_ID_SCRIPT_EXECUTE;
        return true;
    }
    *outId = Code_Function_FindBuiltin(name);
    return *outId >= 0;
}

int32_t Code_Function_FindBuiltin(const char* name)
{
    if (!name) return -1;
    for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
        if (std::strcmp(BuiltinFunctions[i].name, name) == 0) return i;
    return -1;
}

int32_t Code_Function_GetArgCount(int32_t id)
{
    if (id < 0) return -100;
    if (id < FUNCTION_ID_SCRIPT_BASE) return id < BuiltinFunctionCount ? BuiltinFunctions[id].argCount : -100;
    if (id < FUNCTION_ID_EXTENSION_BASE) return -1;
    return Extension_GetFunctionArgCount(id - FUNCTION_ID_EXTENSION_BASE);
}

void Code_Function_Free()
{
    MemoryManager_Free(BuiltinFunctions);
    BuiltinFunctions = nullptr;
    BuiltinFunctionCount = 0;
    BuiltinFunctionCapacity = 0;
    CurrentBuiltin = nullptr;
}

namespace
{
// Value_Copy for one argument, with the kinds whose payload is the bits themselves (numbers and
// pointers, by far the most common) copied here instead of through the general copy.
inline void CopyArgument(Value& dest, const Value& src)
{
    const ValueKind kind = src.Kind();
    if (kind == VALUE_REAL || kind == VALUE_INT64 || kind == VALUE_PTR)
    {
        dest.i64 = src.i64;
        dest.spare = 0; // a copy never owns anything
        dest.kind = src.kind;
    }
    else
        Value_Copy(dest, src);
}
} // namespace

Value& Builtin_CallByIndex(CInstance* self, CInstance* other, Value& result, int argc, int32_t index,
                           Value** args)
{
    Value_Release(result);
    if (index < 0 || index >= BuiltinFunctionCount || !BuiltinFunctions[index].handler)
    {
        // Ids come from binding by name, so this is a broken game file, not a script mistake.
        Script_RuntimeError("Builtin_CallByIndex :: unknown built-in function index %d", index);
        return result;
    }
    if (argc < 0) argc = 0;

    // The handler gets its own copies: it may change or release them without touching the
    // caller's Values. Most calls take few arguments, so the copies live on the stack.
    Value local[16];
    Value* copies = argc <= 16 ? local : static_cast<Value*>(MM_Alloc(sizeof(Value) * argc, false));
    for (int i = 0; i < argc; ++i)
    {
        if (args && args[i]) CopyArgument(copies[i], *args[i]);
        else Value_SetUndefined(copies[i]);
    }

    Builtin_Run(&BuiltinFunctions[index], index, result, self, other, argc, copies);

    // Only texts and arrays hold anything to give back (whatever the handler left in its copies).
    for (int i = 0; i < argc; ++i)
    {
        const ValueKind kind = copies[i].Kind();
        if (kind == VALUE_STRING || kind == VALUE_ARRAY) Value_Release(copies[i]);
    }
    if (copies != local) MemoryManager_Free(copies);
    return result;
}

static const char* CurrentBuiltinName()
{
    return CurrentBuiltin ? CurrentBuiltin->name : "<unknown>";
}

double Arg_GetRealOther(const Value* args, int k)
{
    const Value& v = args[k];
    switch (v.Kind())
    {
    case VALUE_REAL: return v.real;
    case VALUE_INT64: return static_cast<double>(v.i64);
    case VALUE_INT32: return v.i32;
    default:
        Script_RuntimeError("%s argument %d incorrect type expecting a Number", CurrentBuiltinName(), k + 1);
        return 0.0;
    }
}

int32_t Arg_GetInt32Other(const Value* args, int k)
{
    const Value& v = args[k];
    switch (v.Kind())
    {
    case VALUE_REAL: return Real_TruncToInt32OrMin(v.real);
    case VALUE_INT64: return static_cast<int32_t>(v.i64); // low 32 bits
    case VALUE_INT32: return v.i32;
    default:
        Script_RuntimeError("%s argument %d incorrect type expecting a Number", CurrentBuiltinName(), k + 1);
        return 0;
    }
}

intptr_t Arg_GetPointerOther(const Value* args, int k)
{
    const Value& v = args[k];
    switch (v.Kind())
    {
    case VALUE_REAL: return Real_TruncToInt32OrMin(v.real);
    // Pointers and 64-bit handles keep all their bits: cutting them to 32 would break them here.
    case VALUE_INT64: return static_cast<intptr_t>(v.i64);
    case VALUE_INT32: return v.i32;
    case VALUE_PTR: return reinterpret_cast<intptr_t>(v.ptr);
    default:
        Script_RuntimeError("%s argument %d incorrect type expecting a Number or Pointer", CurrentBuiltinName(),
                            k + 1);
        return -1;
    }
}

const char* Arg_GetStringOther(const Value* args, int k)
{
    const Value& v = args[k];
    if (v.Kind() == VALUE_STRING) return v.str;
    Script_RuntimeError("%s argument %d incorrect type expecting a String", CurrentBuiltinName(), k + 1);
    return nullptr;
}
