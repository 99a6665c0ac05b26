// Code objects and Code_Execute. In a compiled build every code object made by index calls its
// script-table entry; without one it runs the byte code of the CODE chunk through the interpreter,
// and code compiled from text runs its byte code, or its syntax tree under "-oldexec" (on a stack
// of its own, ending and reporting as the byte code does: see ExecuteTree).
#include "Code/Code_Main.h"

#include "Code/Code_Compiler.h"
#include "Code/Code_Exec.h"
#include "Code/Code_Generate.h"
#include "Code/VM_Debug.h"
#include "Code/VM_Exec.h"
#include "Variable/Variable_Main.h"

#include "Code/Code_Error.h"
#include "Code/Code_Object.h"
#include "Debug/Debug_Profiler.h"
#include "Linux/Platform.h"
#include "Linux/Platform_Stack.h"
#include "Platform/MemoryManager.h"
#include "Runner/Runner_Form.h"
#include "Script/Script_Main.h"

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

const char* Code_GetSourceText(const CCode* code)
{
    return code && code->m_source ? code->m_source : "";
}

bool Code_IsStatement(const CCode* code)
{
    return code == nullptr || code->m_kind == CODE_STATEMENTS;
}

VMBuffer::~VMBuffer()
{
    VM_ForgetCode(this);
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
    if (Game_UsesCompiledScripts())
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
    // Byte code of the game data takes its source and line table from the debug side file (copies:
    // the side file goes before the code objects at shutdown).
    if (m_code)
    {
        if (const char* source = Game_DebugSource(index))
        {
            m_ownedSource = String_Duplicate(source);
            m_source = m_ownedSource;
        }
        int32_t words = 0;
        if (const uint8_t* table = Game_DebugLineTable(index, &words); table && words > 0)
        {
            auto* data = static_cast<uint8_t*>(MM_Alloc(static_cast<size_t>(words) * 4, false));
            std::memcpy(data, table, static_cast<size_t>(words) * 4);
            m_debug = new VMBuffer(data, words * 4, true);
        }
    }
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
    if (m_tree) CodeTree_Free(m_tree, true);
    Code_FreeStrings(this);
    Value_Release(m_constant);
    delete m_code;
    delete m_debug;
    if (m_name) MemoryManager_Free(m_name);
    if (m_ownedSource) MemoryManager_Free(m_ownedSource);
}

bool CCode::Compile(const char* name)
{
    const char* given = name ? name : "";
    size_t n = std::strlen(given) + 1;
    if (!m_name || MemoryManager_GetSize(m_name) < n)
    {
        if (m_name) MemoryManager_Free(m_name);
        m_name = static_cast<char*>(MM_Alloc(n, false));
    }
    for (size_t i = 0; i < n; ++i)
        m_name[i] = (given[i] == ' ' || (given[i] >= '\t' && given[i] <= '\r')) ? '_' : given[i];
    if (m_compiled)
    {
        Code_CompileError(this, 0, "Internal Error: Recompiling compiled code.");
        return false;
    }
    if (m_tree == nullptr)
    {
        m_tree = static_cast<CodeTreeNode*>(MM_Alloc(sizeof(CodeTreeNode), true));
        Value_SetReal(m_tree->value, 0.0);
    }
    CodeTokenList tokens;
    CodeSymbolList symbols;
    // Each form goes as soon as the next phase has what it needs, so that a large text never holds
    // every form at once.
    bool ok = Code_Lex(this, tokens) && Code_Resolve(this, tokens, symbols);
    Code_FreeTokens(tokens);
    if (ok && m_kind == CODE_STATEMENTS && !CodeUseTreeMode)
    {
        // Byte code: the statements are checked and generated as they are parsed.
        CodeProgramResult result = Code_CompileProgram(this, symbols);
        Code_FreeSymbols(symbols);
        m_compiled = result != PROGRAM_NOT_COMPILED;
        return result == PROGRAM_GENERATED;
    }
    ok = ok && (m_kind == CODE_EXPRESSION ? Code_ParseExpression(this, symbols, m_tree)
                                          : Code_Parse(this, symbols, m_tree));
    Code_FreeSymbols(symbols);
    ok = ok && Code_Check(this, m_tree);
    if (!ok) return false;
    if (m_kind == CODE_EXPRESSION && m_tree->kind == NODE_CONSTANT)
    {
        m_kind = CODE_CONSTANT;
        Value_Release(m_constant);
        Value_Copy(m_constant, m_tree->value);
    }
    m_compiled = true;
    if (!CodeUseTreeMode && m_kind != CODE_CONSTANT) return Code_GenerateFor(this);
    return true;
}

int32_t Code_Add(int32_t index, int expression)
{
    if (g_tableCount >= g_tableCapacity)
    {
        int64_t capacity = (static_cast<int64_t>(g_tableCapacity) * 3 + 1) / 2;
        if (capacity <= g_tableCapacity)
            capacity = GameLoad.codeCount > g_tableCapacity ? GameLoad.codeCount : g_tableCapacity + 1;
        if (capacity > 0x3FFFFFFF) return -1;
        g_table = static_cast<CCode**>(MM_Realloc(g_table, sizeof(CCode*) * static_cast<size_t>(capacity)));
        g_tableCapacity = static_cast<int32_t>(capacity);
    }
    CCode* code = nullptr;
    if (Game_UsesCompiledScripts() || GameLoad.byteCodePresent)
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

int32_t Code_TableCount()
{
    return g_tableCount;
}

void Code_ClearTable()
{
    for (int32_t i = 0; i < g_tableCount; ++i)
        delete g_table[i];
    if (g_table) MemoryManager_Free(g_table);
    g_table = nullptr;
    g_tableCount = 0;
    g_tableCapacity = 0;
}

namespace
{
// A level of tree runs nested in each other takes 5 to 10 KB of the stack in the sanitizer build
// (a script calling itself in a statement or from inside a with, a loop and a switch; the build's
// frames are the largest): the tree's stack has 16 KB for each of TREE_RUN_DEPTH_MAX levels. An
// expression or statement that recurses past the reserve's floor (CodeTreeStackFloor), and a run
// that starts there, stop the nest as one nested too deep: the reserve is what a built-in, an
// error report and its dialog may need below the deepest tree frame.
constexpr size_t kTreeLevelBytes = 16 * 1024;
constexpr size_t kTreeStackReserve = 1024 * 1024;
constexpr size_t kTreeStackBytes = TREE_RUN_DEPTH_MAX * kTreeLevelBytes + 2 * kTreeStackReserve;

int32_t g_treeDepth = 0;
const CodeExecContext* g_treeRun = nullptr; // the innermost tree run
// Set when a run of the nest overflows or fails: every run of it then ends (see
// Code_TreeRunStopping). Cleared when the outermost run ends.
bool g_treeStopping = false;
// A run of the nest failed and its error was reported where it happened. Cleared when an
// outermost run is asked for, so that Code_ExecuteReport still sees it after that run and reports
// the failures to start one.
bool g_treeErrorReported = false;

// The first failing run reports its error as the byte code reports its own, while every run it is
// nested in stands at its call: fatal, at the failing node's line, with those runs as its callers.
void ReportTreeError(CodeExecContext& context)
{
    g_treeStopping = true;
    g_treeErrorReported = true;
    if (DebugEvaluating) return; // the debugger's evaluation only fails (CodeErrorPending)
    const char* message = Code_RecordedError(&context.position);
    Error_VMReport(message);
}

// Runs the syntax tree of code compiled from text for (self, other).
bool ExecuteTree(CInstance* self, CInstance* other, CCode* code, Value& result)
{
    if (self == nullptr || other == nullptr)
    {
        Code_CompileError(code, 0, "Internal Error: Executing code for nil instance.");
        return false;
    }
    Value_Release(result);
    if (code->m_tree == nullptr) return true;
    // A built-in running code again for each of several instances starts nothing in a nest that
    // stops.
    if (g_treeStopping) return !g_treeErrorReported;
    const size_t left = PlatformStack_Left();
    if (g_treeDepth > TREE_RUN_DEPTH_MAX || left < kTreeStackReserve)
    {
        Code_StackOverflow(g_treeRun ? g_treeRun->code->m_name : code->m_name);
        g_treeStopping = g_treeDepth > 0; // an outermost run has no nest to stop
        return true;
    }
    if (g_treeDepth == 0)
        CodeTreeStackFloor = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) - left + kTreeStackReserve;
    ++g_treeDepth;
    CodeExecContext context{self, other, nullptr, code, g_treeRun, 0};
    g_treeRun = &context;
    const int32_t r = code->m_kind == CODE_EXPRESSION ? Code_EvalExpression(context, code->m_tree, result)
                                                      : Code_ExecProgram(context, code->m_tree, result);
    if (r == EXEC_ERROR && !g_treeStopping) ReportTreeError(context);
    g_treeRun = context.caller;
    --g_treeDepth;
    Code_GiveBackTreeLocals(context.locals);
    if (g_treeDepth == 0) g_treeStopping = false;
    return !g_treeErrorReported;
}

struct TreeRun
{
    CInstance* self;
    CInstance* other;
    CCode* code;
    Value* result;
    bool ok;
};

void RunTree(void* data)
{
    auto* run = static_cast<TreeRun*>(data);
    run->ok = ExecuteTree(run->self, run->other, run->code, *run->result);
}

// A script entry bound as code runs with no arguments of its own (it sees the current argument
// slots); its result is dropped.
void RunEntry(const ScriptTableEntry* entry, CInstance* self, CInstance* other)
{
    if (entry->event)
    {
        entry->event(self, other);
        return;
    }
    if (!entry->script) return;
    Value* slots[SCRIPT_ARGUMENT_SLOTS];
    for (int i = 0; i < SCRIPT_ARGUMENT_SLOTS; ++i)
        slots[i] = &ScriptArguments[i];
    Value scratch = Value_MakeUndefined();
    entry->script(self, other, scratch, 0, slots);
    Value_Release(scratch);
}
} // namespace

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, Value& result)
{
    CodeErrorPending = false;
    if (code == nullptr) return true;
    ProfileMark mark(PROFILE_CODE, code->m_index);
    if (!CodeUseTreeMode)
    {
        if (code->m_kind == CODE_CONSTANT)
        {
            Value_Release(result);
            Value_Copy(result, code->m_constant);
            return true;
        }
        if (code->m_entry)
        {
            RunEntry(code->m_entry, self, other);
            return true;
        }
        if (code->m_code && code->m_code->m_size > 0)
        {
            VM_Execute(code->m_name ? code->m_name : "", self, other, code->m_code, &result, code->m_debug,
                       code->m_text, VM_CodeStrings(code));
        }
        return true;
    }

    if (g_treeDepth == 0) g_treeErrorReported = false;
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
    // Code made by index has an empty tree: nothing runs. The runs nested in this one (already on
    // the tree's stack) run where they are called; without that stack, where this one is called.
    TreeRun run{self, other, code, &result, false};
    if (!PlatformStack_Run(kTreeStackBytes, RunTree, &run)) RunTree(&run);
    return run.ok;
}

bool Code_ExecuteReport(CInstance* self, CInstance* other, CCode* code, Value& result)
{
    if (Code_Execute(self, other, code, result)) return true;
    // A tree run's error has been reported where it happened; left are the failures to run at all.
    if (!g_treeErrorReported) Error_ReportRuntime(CodeErrorText ? CodeErrorText : "", false);
    CodeErrorPending = false;
    return false;
}

bool Code_TreeRunStopping()
{
    return g_treeStopping;
}

void Code_StopTreeRuns()
{
    g_treeStopping = true;
}

void Code_StackOverflow(const char* name)
{
    if (DebugEvaluating)
    {
        CodeErrorPending = true;
        return;
    }
    Platform_ShowMessageBox("Stack overflow...", name ? name : "", PlatformMessageBox::Error);
}

bool Code_GetTreeErrorContext(CodeTreeErrorContext& out)
{
    if (g_treeRun == nullptr) return false;
    out.places.clear();
    for (const CodeExecContext* run = g_treeRun; run; run = run->caller)
        out.places.push_back(CodeTreePlace{run->code->m_name ? run->code->m_name : "",
                                           Code_GetSourceText(run->code), run->position});
    out.locals = g_treeRun->locals;
    out.self = g_treeRun->self;
    return true;
}
