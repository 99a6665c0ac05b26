// Script_Main and Script_Class: the script table and script calls.
#include "Script/Script_Main.h"
#include "Script/Script_Startup.h"

#include "Code/Code_Error.h"
#include "Code/Code_Main.h"
#include "Code/Code_NameTable.h"
#include "Run/Run_Instance.h"
#include "Platform/MemoryManager.h"
#include "Runner/Runner_Form.h"

#include <cstdio>
#include <cstring>

Value ScriptArguments[SCRIPT_ARGUMENT_SLOTS];
int32_t ScriptArgumentCount = 0;

namespace
{
CScript** g_scripts = nullptr;
CNameTable g_names; // the slots' names, for Script_Find
int32_t g_count = 0;
// Library initialisation code texts (none in a game's data; filled by Library_AddInitCode).
char** g_library = nullptr;
int32_t g_libraryCount = 0;

void ResizeTable(int32_t count)
{
    g_scripts = static_cast<CScript**>(MM_Realloc(g_scripts, sizeof(CScript*) * (count > 0 ? count : 1)));
    for (int32_t i = g_count; i < count; ++i)
        g_scripts[i] = nullptr;
    g_names.SetLength(count);
    g_count = count;
}
} // namespace

CScript::CScript(const char* name) : m_name(name) {}

CScript::~CScript()
{
    delete m_code;
}

bool CScript::Load(const uint8_t* record, uint8_t*)
{
    if (!Form_PointerInBounds(record, 8)) return false;
    bool ok = true;
    const char* name = Form_String(Form_U32(record), &ok);
    if (!ok) return false;
    m_name = name;
    delete m_code;
    m_code = nullptr;
    m_textStream = nullptr;
    m_codeIndex = static_cast<int32_t>(Form_U32(record + 4));
    return true;
}

bool CScript::Prepare()
{
    // A code index the compiled game has no entry for leaves the script unbound; calling it then
    // runs nothing (the table of this build always covers every index).
    const CompiledGameDescriptor* d = GameDescriptor;
    m_entry = nullptr;
    if (Game_UsesCompiledScripts() && m_codeIndex >= 0 && m_codeIndex < d->scriptCount)
        m_entry = &d->scriptTable[m_codeIndex];
    // With byte code the script runs its CODE entry, as events do.
    else if (GameLoad.byteCodePresent && m_codeIndex >= 0 && m_codeIndex < GameLoad.codeCount)
    {
        delete m_code;
        m_code = new CCode(m_codeIndex, 0);
    }
    // In a game whose code is source text the code index is the offset of the script's text,
    // compiled here.
    else if ((GameLoad.headerFlags & GAME_HEADER_SOURCE_TEXT) && !GameLoad.byteCodePresent && m_codeIndex > 0)
    {
        bool ok = true;
        const char* source = Form_String(static_cast<uint32_t>(m_codeIndex), &ok);
        if (!ok) return false;
        delete m_code;
        m_code = nullptr;
        if (source && *source)
        {
            m_code = new CCode(source, 0);
            if (!m_code->Compile(m_name))
            {
                char* report = String_Concat("COMPILATION ERROR in Script\n", CodeErrorText ? CodeErrorText : "");
                Error_Show(report, false);
                MemoryManager_Free(report);
                return false;
            }
        }
    }
    return true;
}

void Script_Clear()
{
    for (int32_t i = 0; i < g_count; ++i)
        delete g_scripts[i];
    if (g_scripts) MemoryManager_Free(g_scripts);
    g_scripts = nullptr;
    g_count = 0;
    g_names.Free();
}

bool Script_Load(uint8_t* body, uint32_t length, uint8_t* base)
{
    uint32_t count = 0;
    if (!Form_ReadOffsetTable(body, length, count)) return false;
    // Drop what a previous chunk left in slots beyond the new count (their names go with the
    // resize).
    for (int32_t i = static_cast<int32_t>(count); i < g_count; ++i)
    {
        delete g_scripts[i];
        g_scripts[i] = nullptr;
    }
    ResizeTable(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t offset = Form_U32(body + 4 + 4 * i);
        if (offset == 0) continue;
        if (!Form_InBounds(offset, 8)) return false;
        auto* script = new CScript(nullptr);
        if (!script->Load(base + offset, base))
        {
            delete script;
            return false;
        }
        delete g_scripts[i];
        g_scripts[i] = script;
        g_names.Set(static_cast<int32_t>(i), script->GetName());
    }
    return true;
}

bool Script_Prepare()
{
    for (int32_t i = 0; i < g_count; ++i)
        if (g_scripts[i] && !g_scripts[i]->Prepare()) return false;
    return true;
}

bool Script_Exists(int32_t index)
{
    return index >= 0 && index < g_count && g_scripts[index] != nullptr;
}

CScript* Script_Get(int32_t index)
{
    return Script_Exists(index) ? g_scripts[index] : nullptr;
}

const char* Script_GetName(int32_t index)
{
    const char* name = Script_Exists(index) ? g_names.Get(index) : nullptr;
    return name ? name : "<undefined>";
}

int32_t Script_Find(const char* name)
{
    return g_names.Find(name, Script_Exists);
}

int32_t Script_Count()
{
    return g_count;
}

bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int32_t argc, Value& result,
                    const Value* args)
{
    CScript* script = Script_Get(index);
    if (script == nullptr) return false;
    if (argc < 0) argc = 0;
    if (argc > SCRIPT_ARGUMENT_SLOTS) argc = SCRIPT_ARGUMENT_SLOTS;

    // Nested calls see their own arguments; the caller's come back afterwards, bit for bit.
    Value saved[SCRIPT_ARGUMENT_SLOTS];
    memcpy(saved, ScriptArguments, sizeof saved);
    int32_t savedCount = ScriptArgumentCount;
    for (int32_t i = 0; i < SCRIPT_ARGUMENT_SLOTS; ++i)
    {
        if (i < argc)
            Value_Copy(ScriptArguments[i], args[i]);
        else
            Value_SetReal(ScriptArguments[i], 0.0);
    }
    // A compiled script reads argument_count; without it every argument[i] would be out of range.
    ScriptArgumentCount = argc;

    Value* pointers[SCRIPT_ARGUMENT_SLOTS];
    for (int32_t i = 0; i < SCRIPT_ARGUMENT_SLOTS; ++i)
        pointers[i] = &ScriptArguments[i];
    const ScriptTableEntry* entry = script->GetEntry();
    if (entry && entry->script)
        entry->script(self, other, result, argc, pointers);
    else if (entry && entry->event)
        entry->event(self, other);
    else if (script->GetCode())
        Code_ExecuteReport(self, other, script->GetCode(), result);

    // The script may have replaced its slots: release whatever they hold now.
    for (int32_t i = 0; i < SCRIPT_ARGUMENT_SLOTS; ++i)
        Value_Release(ScriptArguments[i]);
    memcpy(ScriptArguments, saved, sizeof saved);
    ScriptArgumentCount = savedCount;
    return true;
}

void Script_Shutdown()
{
    Script_Clear();
}

bool Library_RunInitCode()
{
    if (g_libraryCount == 0) return false;
    for (int32_t i = 0; i < g_libraryCount; ++i)
    {
        if (!g_library[i] || !*g_library[i]) continue;
        CCode code(g_library[i], 0);
        char name[32];
        snprintf(name, sizeof name, "Library.%d", i);
        if (code.Compile(name))
        {
            auto* scratch = new CInstance(0.0f, 0.0f, 0, 0, false);
            Value result = Value_MakeUndefined();
            Code_ExecuteReport(scratch, scratch, &code, result);
            Value_Release(result);
            delete scratch;
        }
        else
        {
            char* text =
                String_Concat("COMPILATION ERROR in library initialization code\n", CodeErrorText ? CodeErrorText : "");
            Error_Show(text, true);
            MemoryManager_Free(text);
        }
    }
    return true;
}

void Library_AddInitCode(const char* text)
{
    g_library = static_cast<char**>(MM_Realloc(g_library, sizeof(char*) * static_cast<size_t>(g_libraryCount + 1)));
    g_library[g_libraryCount++] = String_Duplicate(text ? text : "");
}

void Library_FreeInitCode()
{
    for (int32_t i = 0; i < g_libraryCount; ++i)
        MemoryManager_Free(g_library[i]);
    if (g_library) MemoryManager_Free(g_library);
    g_library = nullptr;
    g_libraryCount = 0;
}

void Code_FreeArguments()
{
    for (Value& v : ScriptArguments)
        Value_Release(v);
    ScriptArgumentCount = 0;
}
