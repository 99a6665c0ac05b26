// Code objects and Code_Execute. In a compiled build every code object made by index calls its
// script-table entry; without one it runs the byte code of the CODE chunk through the interpreter
// (not built yet: such code runs nothing), and code compiled from text runs in the tree
// interpreter (not built yet: reported as not compiled).
#include "Code/Code_Main.h"

#include "Code/Code_Error.h"
#include "Code/Code_Object.h"
#include "Platform/MemoryManager.h"
#include "Runner/Runner_Form.h"

#include <cstring>

CCode* CodeList = nullptr;
int32_t CodeListCount = 0;
bool CodeUseTreeMode = false;

namespace
{
CCode** g_table = nullptr;
int32_t g_tableCount = 0;
int32_t g_tableCapacity = 0;

} // namespace

const char* Code_GetSourceText(const CCode* code) { return code && code->m_source ? code->m_source : ""; }

bool Code_IsStatement(const CCode* code) { return code == nullptr || code->m_kind == CODE_STATEMENTS; }

VMBuffer::~VMBuffer()
{
    if (m_owns && m_data) MemoryManager_Free(m_data);
}

CCode::CCode(const char* source, int expression)
{
    m_kind = expression == 1 ? CODE_EXPRESSION : CODE_STATEMENTS;
    m_fromText = true;
    m_source = source ? source : "";
    m_text = m_source;
}

CCode::CCode(int32_t index, int expression)
{
    m_index = index;
    const CompiledGameDescriptor* d = GameDescriptor;
    if (d && d->scriptTable && d->scriptCount > 0)
    {
        // A compiled build: an index outside the table binds to nothing and runs nothing.
        if (index >= 0 && index < d->scriptCount)
        {
            m_entry = &d->scriptTable[index];
            if (m_entry->name) m_name = String_Duplicate(m_entry->name);
        }
    }
    else if (index >= 0 && index < GameLoad.codeCount && GameLoad.byteCodePresent && GameLoad.codeOffsets)
    {
        // The entry: u32 name offset, u32 byte-code length, then the byte code.
        uint32_t entry = Form_U32(GameLoad.codeOffsets + 4 * index);
        uint32_t length = 0;
        if (Form_InBounds(entry, 8) && Form_ReadU32(entry + 4, length) && Form_InBounds(entry + 8, length))
        {
            m_code = new VMBuffer(GameLoad.base + entry + 8, static_cast<int32_t>(length), false);
            bool ok = true;
            const char* name = Form_String(Form_U32(GameLoad.base + entry), &ok);
            if (name) m_name = String_Duplicate(name);
        }
    }
    m_source = "";
    m_text = m_source;
    m_compiled = true;
    m_kind = expression == 1 ? CODE_EXPRESSION : CODE_STATEMENTS;
    if (index >= 0)
    {
        m_next = CodeList;
        CodeList = this;
        ++CodeListCount;
        m_listed = true;
    }
}

CCode::~CCode()
{
    if (m_listed)
    {
        for (CCode** link = &CodeList; *link; link = &(*link)->m_next)
            if (*link == this)
            {
                *link = m_next;
                --CodeListCount;
                break;
            }
    }
    // No syntax trees exist without the compiler; the constant is released either way.
    Value_Release(m_constant);
    delete m_code;
    delete m_debug;
    if (m_name) MemoryManager_Free(m_name);
}

int32_t Code_Add(int32_t index, int expression)
{
    if (g_tableCount >= g_tableCapacity)
    {
        int64_t capacity = (static_cast<int64_t>(g_tableCapacity) * 3 + 1) / 2;
        if (capacity <= g_tableCapacity) capacity = GameLoad.codeCount > g_tableCapacity ? GameLoad.codeCount : g_tableCapacity + 1;
        if (capacity > 0x3FFFFFFF) return -1;
        g_table = static_cast<CCode**>(MM_Realloc(g_table, sizeof(CCode*) * static_cast<size_t>(capacity)));
        g_tableCapacity = static_cast<int32_t>(capacity);
    }
    CCode* code = nullptr;
    if ((GameDescriptor && GameDescriptor->scriptTable) || GameLoad.byteCodePresent)
    {
        if (index != -1) code = new CCode(index, expression);
    }
    else
    {
        bool ok = true;
        const char* text = index > 0 ? Form_String(static_cast<uint32_t>(index), &ok) : nullptr;
        code = new CCode(text, expression);
    }
    g_table[g_tableCount] = code;
    return g_tableCount++;
}

CCode* Code_GetByIndex(int32_t number)
{
    if (number < 0 || number >= g_tableCount) return nullptr;
    return g_table[number];
}

int32_t Code_TableCount() { return g_tableCount; }

void Code_ClearTable()
{
    for (int32_t i = 0; i < g_tableCount; ++i) delete g_table[i];
    if (g_table) MemoryManager_Free(g_table);
    g_table = nullptr;
    g_tableCount = 0;
    g_tableCapacity = 0;
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, Value& result)
{
    CodeErrorPending = false;
    if (code == nullptr) return true;
    if (!CodeUseTreeMode)
    {
        if (code->m_kind == CODE_STATEMENTS || code->m_kind == CODE_EXPRESSION)
        {
            if (code->m_entry)
            {
                if (code->m_entry->event) code->m_entry->event(self, other);
                else if (code->m_entry->script)
                {
                    // A script entry bound as code runs with no arguments; its result is dropped.
                    Value scratch = Value_MakeUndefined();
                    code->m_entry->script(self, other, scratch, 0, nullptr);
                    Value_Release(scratch);
                }
                return true;
            }
            // Byte code needs the interpreter, which this build does not have: nothing runs.
            return true;
        }
        if (code->m_kind == CODE_CONSTANT)
        {
            Value_Release(result);
            Value_Copy(result, code->m_constant);
        }
        return true;
    }

    if (!code->m_compiled)
    {
        Code_CompileError(code, 0, "Internal Error: Executing non-compiled code->");
        return false;
    }
    if (code->m_kind == CODE_CONSTANT)
    {
        Value_Release(result);
        Value_Copy(result, code->m_constant);
        return true;
    }
    if (self == nullptr || other == nullptr)
    {
        Code_CompileError(code, 0, "Internal Error: Executing code for nil instance.");
        return false;
    }
    // Code made by index has an empty tree: nothing runs.
    Value_Release(result);
    return true;
}

bool Code_ExecuteReport(CInstance* self, CInstance* other, CCode* code, Value& result)
{
    if (Code_Execute(self, other, code, result)) return true;
    Error_ReportRuntime(CodeErrorText ? CodeErrorText : "", false);
    CodeErrorPending = false;
    return false;
}

bool Code_ExecuteOrError(CInstance* self, CInstance* other, CCode* code, Value& result)
{
    if (Code_Execute(self, other, code, result)) return true;
    Value_Release(result);
    Value_SetString(result, "ERROR");
    return false;
}
