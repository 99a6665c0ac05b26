// Extension_Main: the package table, the EXTN reader, the per-id tables and the calls (see
// Extension_Main.h).
//
// EXTN, all words u32; texts and records are offsets from the container start (0: none):
//   chunk:    count, count package offsets
//   package:  folder, name, a third text, file count, file offsets
//   file:     file name, finalisation name, initialisation name, kind, function count, offsets
//   function: name, id, call type (12 cdecl), result kind (1 text), external name, argument
//             count (-1 any), then that many argument kinds (1 text; the first 16 are kept)
#include "Extension/Extension_Main.h"
#include "Extension/Extension_Readers.h"

#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_NameIndex.h"
#include "Extension/Extension_Class.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Instance.h"
#include "Runner/Runner_Form.h"
#include "Script/Script_Main.h"
#include "Support/Support_DLL.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// The largest function id the reader accepts: the id sizes four per-id tables.
constexpr int32_t kMaxFunctionId = (1 << 20) - 1;
// Packages in this folder belong to the maker's own tools and never run in a game.
constexpr const char* kIgnoredFolder = "TilboGames";

enum BindingKind : int32_t
{
    BIND_NATIVE = 0,  // through the native-call id (-1: nothing to call, real 0)
    BIND_CODE = 1,    // script code; never made here (the chunk carries no script text)
    BIND_NOTHING = 2, // a file with nothing to run: the call is made and does nothing
};

struct ExtensionState
{
    CExtensionPackage** packages = nullptr;
    int32_t packageCount = 0;
    // Per function id, 0 .. maxId.
    int32_t maxId = -1;
    int32_t* nativeIds = nullptr;
    int32_t* binding = nullptr;
    CExtensionFunction** functions = nullptr;
    // Every function of the packages in walk order, with their names indexed; made at the first
    // lookup by name and dropped with the per-id tables, whenever the packages change.
    std::vector<CExtensionFunction*> walk;
    CodeNameIndex names;
    bool broken = false;
};
ExtensionState g_ext;

// A bounds-checked walk over one record of the container.
struct RecordReader
{
    const uint8_t* base;
    uint32_t at;
    bool ok = true;

    uint32_t U32()
    {
        if (!ok || !Form_InBounds(at, 4))
        {
            ok = false;
            return 0;
        }
        const uint32_t v = Form_U32(base + at);
        at += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    const char* Text()
    {
        const char* t = Form_String(U32(), &ok);
        return ok ? t : nullptr;
    }
    // A count, then that many record offsets (0: none): `size` (count) sizes the list, then
    // `read` (index, reader at the record) reads each record given. False when the offsets do not
    // fit the container or a record fails.
    template <typename Size, typename Read> bool Records(Size size, Read read)
    {
        const uint32_t count = U32();
        if (!ok || count > GameLoad.size / 4 || !Form_InBounds(at, count * 4)) return ok = false;
        size(int32_t(count));
        for (uint32_t i = 0; i < count; ++i)
            if (const uint32_t record = Form_U32(base + at + 4 * i))
                if (!read(int32_t(i), RecordReader{base, record})) return false;
        return true;
    }
};

bool ReadFunction(CExtensionFunction& fn, RecordReader r)
{
    fn.name.Set(r.Text());
    fn.id = r.I32();
    fn.callType = r.I32();
    fn.resultKind = r.I32();
    fn.externalName.Set(r.Text());
    fn.argCount = r.I32();
    if (!r.ok || fn.id < 0 || fn.id > kMaxFunctionId) return false;
    if (fn.argCount > 0)
    {
        if (!Form_InBounds(r.at, uint32_t(fn.argCount) * 4) || uint32_t(fn.argCount) > GameLoad.size / 4)
            return false;
        for (int32_t i = 0; i < fn.argCount && i < EXTENSION_ARG_KINDS; ++i)
            fn.SetArgKind(i, r.I32());
    }
    return r.ok;
}

bool ReadFile(CExtensionFile& file, RecordReader r)
{
    file.fileName.Set(r.Text());
    file.finalName.Set(r.Text());
    file.initName.Set(r.Text());
    file.kind = r.I32();
    return r.Records([&](int32_t n) { file.SetFunctionCount(n); }, [&](int32_t i, RecordReader record)
                     { return ReadFunction(*file.GetFunction(i), record); });
}

bool ReadPackage(CExtensionPackage& p, RecordReader r)
{
    p.folder.Set(r.Text());
    p.name.Set(r.Text());
    p.third.Set(r.Text());
    return r.Records([&](int32_t n) { p.SetFileCount(n); },
                     [&](int32_t i, RecordReader record) { return ReadFile(*p.GetFile(i), record); });
}

void FreeTables()
{
    MemoryManager_Free(g_ext.nativeIds);
    MemoryManager_Free(g_ext.binding);
    MemoryManager_Free(g_ext.functions);
    g_ext.nativeIds = g_ext.binding = nullptr;
    g_ext.functions = nullptr;
    g_ext.maxId = -1;
    g_ext.walk.clear();
    CodeNameIndex_Free(g_ext.names);
}

// Calls `visit` for every function of every package slot that is not empty, in order; with
// `givenOnly`, for those the chunk gave (their id is not below 0).
template <typename F> void ForEachFunction(F visit, bool givenOnly = true)
{
    for (int32_t p = 0; p < g_ext.packageCount; ++p)
    {
        CExtensionPackage* package = g_ext.packages[p];
        if (!package) continue;
        for (int32_t f = 0; f < package->GetFileCount(); ++f)
        {
            CExtensionFile* file = package->GetFile(f);
            for (int32_t i = 0; i < file->GetFunctionCount(); ++i)
                if (!givenOnly || file->GetFunction(i)->id >= 0)
                    visit(*package, *file, *file->GetFunction(i));
        }
    }
}

void MakeTables()
{
    FreeTables();
    ForEachFunction([](CExtensionPackage&, CExtensionFile&, CExtensionFunction& fn)
                    { g_ext.maxId = fn.id > g_ext.maxId ? fn.id : g_ext.maxId; });
    const size_t n = size_t(g_ext.maxId + 1);
    if (n == 0) return;
    g_ext.nativeIds = static_cast<int32_t*>(MM_Alloc(sizeof(int32_t) * n, false));
    g_ext.binding = static_cast<int32_t*>(MM_Alloc(sizeof(int32_t) * n, true));
    g_ext.functions = static_cast<CExtensionFunction**>(MM_Alloc(sizeof(CExtensionFunction*) * n, true));
    for (size_t i = 0; i < n; ++i)
        g_ext.nativeIds[i] = -1;
}

void Bind(CExtensionPackage& package, CExtensionFile& file, CExtensionFunction& fn)
{
    fn.package = &package;
    g_ext.functions[fn.id] = &fn;
    if (file.kind == EXTENSION_FILE_NATIVE)
    {
        bool textArgs[DLL_MAX_ARGS] = {};
        for (int32_t i = 0; i < fn.argCount && i < DLL_MAX_ARGS; ++i)
            textArgs[i] = fn.GetArgKind(i) == EXTENSION_KIND_STRING;
        const int32_t convention = fn.callType == EXTENSION_CALL_CDECL ? DLL_CDECL : DLL_STDCALL;
        // A library or export that cannot be found leaves -1: calls then do nothing.
        g_ext.nativeIds[fn.id] = DLL_Define(file.fileName.Get(), fn.externalName.Get(), convention,
                                            fn.argCount, textArgs, fn.resultKind == EXTENSION_KIND_STRING);
        g_ext.binding[fn.id] = BIND_NATIVE;
    }
    else if (file.kind == EXTENSION_FILE_OTHER)
    {
        g_ext.binding[fn.id] = BIND_NOTHING;
    }
    // A script-source file carries no text here: its functions stay native with no id.
}

bool CallBound(int32_t id, int32_t argc, const Value* args, Value& result)
{
    if (id < 0 || id > g_ext.maxId) return false;
    switch (g_ext.binding[id])
    {
    case BIND_NATIVE:
        DLL_Call(g_ext.nativeIds[id], argc, args, result);
        return true;
    case BIND_NOTHING:
        return true;
    default:
        return false;
    }
}

// One initialisation or finalisation walk.
bool RunFunctions(bool init)
{
    Value result = Value_MakeReal(0);
    for (int32_t p = 0; p < g_ext.packageCount; ++p)
    {
        CExtensionPackage* package = g_ext.packages[p];
        if (!package) continue;
        for (int32_t f = 0; f < package->GetFileCount(); ++f)
        {
            const CExtensionFile* file = package->GetFile(f);
            const char* name = (init ? file->initName : file->finalName).Get();
            if (!name) continue;
            CInstance scratch(0.0f, 0.0f, 0, 0, false);
            Value_Release(result);
            const int32_t script = Script_Find(name);
            bool ok = true;
            if (script >= 0)
            {
                if (!Script_Perform(script, &scratch, &scratch, 0, result, nullptr))
                {
                    Error_Show(ErrorLast ? ErrorLast : name, true);
                    ok = false;
                }
            }
            else if (const CExtensionFunction* fn = package->FindFunctionByName(name))
            {
                Extension_Call(fn->id, 0, nullptr, result);
            }
            else
            {
                char text[512];
                std::snprintf(text, sizeof text,
                              init ? "Could not locate initialization function %s"
                                   : "Could not locate finalization function %s",
                              name);
                Error_Show(text, true);
                ok = false;
            }
            if (!ok)
            {
                Value_Release(result);
                return false;
            }
        }
    }
    Value_Release(result);
    return true;
}
} // namespace

// --- Loading -------------------------------------------------------------------------------------
void Extension_Clear()
{
    for (int32_t i = 0; i < g_ext.packageCount; ++i)
        delete g_ext.packages[i];
    MemoryManager_Free(g_ext.packages);
    FreeTables();
    g_ext = {};
}

bool Extension_Load(uint8_t* body, uint32_t length, uint8_t* base)
{
    Extension_Clear();
    uint32_t count = 0;
    if (!Form_ReadOffsetTable(body, length, count))
    {
        g_ext.broken = true;
        return false;
    }
    g_ext.packageCount = int32_t(count);
    if (count > 0)
        g_ext.packages = static_cast<CExtensionPackage**>(MM_Alloc(sizeof(CExtensionPackage*) * count, true));
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t at = Form_U32(body + 4 + 4 * i);
        if (at == 0) continue;
        g_ext.packages[i] = new CExtensionPackage();
        if (!ReadPackage(*g_ext.packages[i], RecordReader{base, at}))
        {
            DebugConsole->Output("Game data: extension package %u is broken\n", i);
            g_ext.broken = true;
            return false;
        }
    }
    return true;
}

bool Extension_Prepare()
{
    if (g_ext.broken) return false;
    for (int32_t p = 0; p < g_ext.packageCount; ++p)
    {
        CExtensionPackage*& package = g_ext.packages[p];
        const char* folder = package ? package->folder.Get() : nullptr;
        if (folder && std::strcmp(folder, kIgnoredFolder) == 0)
        {
            delete package;
            package = nullptr;
        }
    }
    MakeTables();
    ForEachFunction(Bind);
    return true;
}

// --- Lookups and calls ---------------------------------------------------------------------------
int32_t Extension_FindFunction(const char* name)
{
    if (g_ext.walk.empty())
        ForEachFunction(
            [](CExtensionPackage&, CExtensionFile&, CExtensionFunction& fn)
            {
                CodeNameIndex_AddName(g_ext.names, fn.name.Get(), static_cast<int32_t>(g_ext.walk.size()));
                g_ext.walk.push_back(&fn);
            },
            false);
    const int32_t found = CodeNameIndex_FindName(g_ext.names, name,
                                                 [](int32_t i) { return g_ext.walk[size_t(i)]->name.Get(); });
    return found >= 0 ? g_ext.walk[size_t(found)]->id : -1;
}

char* Extension_FunctionName(int32_t id)
{
    for (int32_t p = 0; p < g_ext.packageCount; ++p)
        if (g_ext.packages[p])
            if (const CExtensionFunction* fn = g_ext.packages[p]->FindFunctionById(id))
                if (fn->name.Get()) return String_Duplicate(fn->name.Get());
    return nullptr;
}

int32_t Extension_GetFunctionArgCount(int32_t id)
{
    for (int32_t p = 0; p < g_ext.packageCount; ++p)
        if (g_ext.packages[p])
            if (const CExtensionFunction* fn = g_ext.packages[p]->FindFunctionById(id))
                return fn->GetArgCount();
    return -100;
}

bool Extension_Call(int32_t id, int32_t argc, const Value* args, Value& result)
{
    return CallBound(id, argc, args, result);
}

bool Extension_CallFromCode(int32_t id, CInstance*, CInstance*, int32_t argc, const Value* args,
                            Value& result)
{
    return CallBound(id, argc, args, result);
}

bool Extension_RunInitFunctions()
{
    return RunFunctions(true);
}

bool Extension_RunFinalFunctions()
{
    return RunFunctions(false);
}
