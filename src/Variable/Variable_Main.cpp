// Variable_Main: variable lists, access by id and by selector, globals, saving and the debug print.
#include "Variable/Variable_Main.h"
#include "Variable/Variable_Global.h"

#include "Base/Convert.h"
#include "Buffer/Buffer_Items.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_ValueText.h"
#include "Code/Code_Variable.h"
#include "Object/Object_Main.h"
#include "Option/Option_Main.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Instance.h"
#include "Variable/Variable_BuiltIn.h"
#include "Variable/Variable_Startup.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

bool NoInstanceFlag = false;
CVariableList* GlobalVariables = nullptr;
uint32_t VariableDeclarationEpoch = 0;

namespace
{
// Nodes of cleared lists wait here for reuse; they never go back to the heap.
VariableNode* g_pool = nullptr;

uint8_t* g_declared = nullptr; // one byte per named id: declared by globalvar
int32_t g_declaredSize = 0;

void ResizeDeclarations(int32_t size)
{
    ++VariableDeclarationEpoch;
    if (size <= 0)
    {
        if (g_declared) MemoryManager_Free(g_declared);
        g_declared = nullptr;
        g_declaredSize = 0;
        return;
    }
    g_declared = static_cast<uint8_t*>(MM_Realloc(g_declared, static_cast<size_t>(size)));
    if (size > g_declaredSize)
        memset(g_declared + g_declaredSize, 0, static_cast<size_t>(size - g_declaredSize));
    g_declaredSize = size;
}

bool Usable(const CInstance* instance)
{
    return !instance->marked && !instance->deactivated;
}

// Visits the instances a selector chooses, in order, until the visitor answers false.
// Reads also look through the pending activations. Answers whether any was visited.
template <typename F> bool ForEachChosen(int32_t selector, bool forRead, F visit)
{
    bool any = false;
    if (selector == -3)
    {
        for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
            if (Usable(i))
            {
                any = true;
                if (!visit(i)) return true;
            }
        return any;
    }
    if (selector >= 100000)
    {
        CInstance* i = Instance_FindById(selector);
        if (i == nullptr || i->marked) return false;
        visit(i);
        return true;
    }
    if (selector < 0) return false;
    if (CObject* object = Object_GetByIndex(selector))
        for (InstanceNode* n = object->instancesWithDescendants.head; n; n = n->next)
            if (Usable(n->instance))
            {
                any = true;
                if (!visit(n->instance)) return true;
            }
    for (int32_t k = 0; k < PendingObjectChanges.count; ++k)
    {
        CInstance* i = PendingObjectChanges.items[k];
        if (Usable(i) && i->object_index == selector)
        {
            any = true;
            if (!visit(i)) return true;
        }
    }
    if (forRead)
        for (int32_t k = 0; k < PendingActivationChanges.count; ++k)
        {
            CInstance* i = PendingActivationChanges.items[k];
            if (Usable(i) && i->object_index == selector)
            {
                any = true;
                if (!visit(i)) return true;
            }
        }
    return any;
}
} // namespace

VariableNode* VariableNode_Alloc(int32_t id)
{
    VariableNode* node = g_pool;
    if (node)
        g_pool = node->listNext;
    else
        node = static_cast<VariableNode*>(MM_Alloc(sizeof(VariableNode), true));
    node->bucketNext = nullptr;
    node->listNext = nullptr;
    Value_SetReal(node->value, 0.0);
    node->id = id;
    return node;
}

// --- CVariableList ---------------------------------------------------------------------------
uint64_t CVariableList::NextSerial()
{
    static uint64_t next = 0;
    return ++next;
}

CVariableList::CVariableList()
{
    for (VariableNode& n : m_nodes)
        n.id = -1;
}

CVariableList::~CVariableList()
{
    Clear();
}

VariableNode* CVariableList::NewNode(int32_t id)
{
    if (m_nodesUsed == kInlineNodes) return VariableNode_Alloc(id);
    VariableNode* node = &m_nodes[m_nodesUsed++];
    node->bucketNext = nullptr;
    node->listNext = nullptr;
    Value_SetReal(node->value, 0.0);
    node->id = id;
    return node;
}

bool CVariableList::Contains(int32_t id) const
{
    return Find(id) != nullptr;
}

void CVariableList::Link(VariableNode* node)
{
    VariableNode*& head = m_buckets[static_cast<uint32_t>(node->id) & m_mask];
    node->bucketNext = head;
    head = node;
    node->listNext = m_first;
    m_first = node;
    ++m_count;
    if (static_cast<uint32_t>(m_count) > m_mask + 1) Grow();
}

void CVariableList::Grow()
{
    const uint32_t buckets = (m_mask + 1) * 2;
    auto** table = static_cast<VariableNode**>(MM_Alloc(sizeof(VariableNode*) * buckets, true));
    if (m_buckets != m_inline) MemoryManager_Free(m_buckets);
    m_buckets = table;
    m_mask = buckets - 1;
    // Chains of the grown table are searched only; their order does not matter.
    for (VariableNode* n = m_first; n; n = n->listNext)
    {
        VariableNode*& head = m_buckets[static_cast<uint32_t>(n->id) & m_mask];
        n->bucketNext = head;
        head = n;
    }
}

VariableNode** CVariableList::BucketOrder() const
{
    // A counting sort by id mod 64 over the all-variables list, which runs newest first as each
    // chain of a 64-bucket table does.
    int32_t start[kInlineBuckets + 1] = {};
    for (VariableNode* n = m_first; n; n = n->listNext) ++start[(n->id & (kInlineBuckets - 1)) + 1];
    for (int32_t b = 0; b < kInlineBuckets; ++b) start[b + 1] += start[b];
    auto** order = static_cast<VariableNode**>(MM_Alloc(sizeof(VariableNode*) * static_cast<size_t>(m_count), false));
    for (VariableNode* n = m_first; n; n = n->listNext) order[start[n->id & (kInlineBuckets - 1)]++] = n;
    return order;
}

bool CVariableList::Get(int32_t id, int32_t index, Value& out)
{
    ArrayIndexError.set = false;
    NoInstanceFlag = false;
    if (VariableNode* node = Find(id)) return Value_GetElement(out, node->value, index);
    if (Options.unsetVariableErrors)
    {
        Value_SetReal(out, VARIABLE_UNSET_VALUE);
        return false;
    }
    Value_SetReal(out, 0.0);
    return true;
}

VariableNode* CVariableList::FindOrAdd(int32_t id)
{
    VariableNode* node = Find(id);
    if (node == nullptr)
    {
        node = NewNode(id);
        Link(node);
    }
    return node;
}

void CVariableList::Set(int32_t id, int32_t index, Value& in)
{
    ArrayIndexError.set = false;
    Value_SetElement(FindOrAdd(id)->value, in, index);
}

void CVariableList::Clear()
{
    // Script calls clear their (mostly empty) local lists twice per call: skip the bucket wipe.
    if (m_first == nullptr) return;
    for (VariableNode* n = m_first; n;)
    {
        VariableNode* next = n->listNext;
        Value_Release(n->value);
        n->bucketNext = nullptr;
        if (reinterpret_cast<uintptr_t>(n) - reinterpret_cast<uintptr_t>(m_nodes) < sizeof m_nodes) n->id = -1;
        else
        {
            n->listNext = g_pool;
            g_pool = n;
        }
        n = next;
    }
    m_nodesUsed = 0;
    if (m_buckets != m_inline) MemoryManager_Free(m_buckets);
    m_buckets = m_inline;
    m_mask = kInlineBuckets - 1;
    memset(m_inline, 0, sizeof m_inline);
    m_first = nullptr;
    m_count = 0;
    m_serial = NextSerial();
}

void CVariableList::Copy(const CVariableList& source)
{
    if (&source == this) return;
    Clear();
    source.ForEachInBucketOrder(
        [this](const VariableNode* from)
        {
            VariableNode* node = NewNode(from->id);
            Value_DeepCopy(node->value, from->value);
            Link(node);
        });
}

SerialiseResult CVariableList::Save(IBuffer* buffer) const
{
    Value v;
    Value_SetReal(v, m_count);
    buffer->Write(BUFFER_S32, v);
    SerialiseResult result = SERIALISE_OK;
    ForEachInBucketOrder(
        [buffer, &result](const VariableNode* n)
        {
            if (result != SERIALISE_OK) return;
            buffer->WriteString(Code_Variable_GetName(n->id));
            result = Value_Serialise(n->value, buffer);
        });
    return result;
}

namespace
{
// What the writer writes for a name: a name of the variable table, or the null marker.
bool IsSavedName(const char* name)
{
    if (!name) return true;
    if (!std::isalpha(static_cast<unsigned char>(*name)) && *name != '_') return false;
    for (const char* c = name; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_') return false;
    return true;
}
} // namespace

bool CVariableList::Load(IBuffer* buffer)
{
    Clear();
    Value v = Value_MakeUndefined();
    if (!buffer->Read(BUFFER_S32, v)) return false;
    int32_t count = Real_TruncToInt32OrMin(Value_AsReal(v));
    Value_Release(v);
    if (count < 0) return false;
    bool ok = true;
    for (int32_t i = 0; ok && i < count; ++i)
    {
        char* name = nullptr;
        // A name that the stream does not hold whole, or that no variable could have, is damage.
        if (!Item_GetS(buffer, &name) || !IsSavedName(name))
        {
            MemoryManager_Free(name);
            return false;
        }
        // The writer wrote Code_Variable_GetName of the id: a global named like a built-in
        // variable (global.score) has the built-in's id.
        int32_t id = Code_Variable_Find(name);
        if (id < 0)
        {
            OutputConsole->Output("WARNING: Load game failed to find variable \"%s\"\n", name ? name : "");
            Value scratch = Value_MakeUndefined();
            ok = Value_Deserialise(scratch, buffer);
            Value_Release(scratch);
        }
        else
        {
            // A stream that names a variable twice keeps one node with the later value.
            VariableNode* node = FindOrAdd(id);
            Value_Release(node->value);
            ok = Value_Deserialise(node->value, buffer);
        }
        if (name) MemoryManager_Free(name);
    }
    return ok;
}

void CVariableList::Dump(tagIConsole* console) const
{
    CValueDump dump(console);
    Dump(dump);
}

void CVariableList::Dump(CValueDump& dump) const
{
    ForEachInBucketOrder(
        [&dump](const VariableNode* n)
        {
            if (dump.Cut()) return;
            char id[24];
            std::snprintf(id, sizeof id, "(%d) = ", n->id);
            const char* name = Code_Variable_GetName(n->id);
            dump.Write(name ? name : "(null)");
            dump.Write(id);
            dump.Print(n->value);
            dump.EndLine();
        });
}

// --- Access by id ----------------------------------------------------------------------------
bool Variable_Get(CInstance* instance, int32_t id, int32_t index, Value& out)
{
    if (id < VARIABLE_ID_FIRST_LIST)
    {
        // Ids outside the table never come from the name lookups; they read nothing.
        if (id < 0 || id >= BuiltinVariableCount || BuiltinVariables[id].getter == nullptr) return false;
        return BuiltinVariables[id].getter(instance, index, out);
    }
    if (instance == nullptr || instance->variables == nullptr)
    {
        // No list: every variable is absent.
        CVariableList empty;
        return empty.Get(id, index, out);
    }
    return instance->variables->Get(id, index, out);
}

bool Variable_Set(CInstance* instance, int32_t id, int32_t index, Value& in)
{
    if (id < VARIABLE_ID_FIRST_LIST)
    {
        if (id < 0 || id >= BuiltinVariableCount) return false;
        const BuiltinVariableEntry& e = BuiltinVariables[id];
        if (!e.canSet || e.setter == nullptr) return false;
        return e.setter(instance, index, in);
    }
    // An instance without a list (the compiled game keeps slots) stores nothing: say so.
    if (instance == nullptr || instance->variables == nullptr) return false;
    instance->variables->Set(id, index, in);
    return true;
}

bool Variable_GetGlobal(int32_t id, int32_t index, Value& out)
{
    if (GlobalVariables == nullptr) Variable_InitGlobals();
    return GlobalVariables->Get(id, index, out);
}

void Variable_SetGlobal(int32_t id, int32_t index, Value& in)
{
    if (GlobalVariables == nullptr) Variable_InitGlobals();
    GlobalVariables->Set(id, index, in);
}

VariableNode* Variable_DeclareGlobal(int32_t id)
{
    int32_t p = id - VARIABLE_ID_FIRST_NAMED;
    if (p < 0) return nullptr;
    if (GlobalVariables == nullptr) Variable_InitGlobals();
    int32_t size = g_declaredSize;
    while (p >= size)
        size += 1000;
    if (size != g_declaredSize) ResizeDeclarations(size);
    if (g_declared[p] != 1) ++VariableDeclarationEpoch;
    g_declared[p] = 1;
    return GlobalVariables->FindOrAdd(id);
}

bool Variable_IsGlobalDeclared(int32_t id)
{
    int32_t p = id - VARIABLE_ID_FIRST_NAMED;
    return p >= 0 && p < g_declaredSize && g_declared[p] == 1;
}

int32_t Variable_GlobalDeclarationCount()
{
    return g_declaredSize;
}

// --- Selectors -------------------------------------------------------------------------------
bool Variable_GetBySelector(int32_t selector, int32_t id, int32_t index, Value& out)
{
    NoInstanceFlag = false;
    CInstance* first = nullptr;
    ForEachChosen(selector, true,
                  [&](CInstance* i)
                  {
                      first = i;
                      return false;
                  });
    if (first == nullptr)
    {
        NoInstanceFlag = true;
        return false;
    }
    return Variable_Get(first, id, index, out);
}

bool Variable_SetBySelector(int32_t selector, int32_t id, int32_t index, Value& in)
{
    if (selector < 0 && selector != -3) return false;
    bool result = false;
    bool any = ForEachChosen(selector, false,
                             [&](CInstance* i)
                             {
                                 result = Variable_Set(i, id, index, in);
                                 return true;
                             });
    if (!any)
    {
        Script_RuntimeError("Unable to find any instance for object index '%d'", selector);
        return false;
    }
    return result;
}

bool Variable_GetSlotBySelector(int32_t selector, int32_t slot, int32_t index, Value& out)
{
    CInstance* first = nullptr;
    ForEachChosen(selector, true,
                  [&](CInstance* i)
                  {
                      first = i;
                      return false;
                  });
    if (first == nullptr) return false;
    if (slot >= 0 && slot < first->slotCount) Value_GetElement(out, first->slots[slot], index);
    return true;
}

bool Variable_SetSlotBySelector(int32_t selector, int32_t slot, int32_t index, Value& in)
{
    if (selector < 0 && selector != -3) return false;
    ForEachChosen(selector, false,
                  [&](CInstance* i)
                  {
                      if (slot >= 0 && slot < i->slotCount) Value_SetElement(i->slots[slot], in, index);
                      return true;
                  });
    return true;
}

// --- Globals as a whole ----------------------------------------------------------------------
void Variable_InitGlobals()
{
    delete GlobalVariables;
    GlobalVariables = new CVariableList();
    ResizeDeclarations(10000);
    memset(g_declared, 0, static_cast<size_t>(g_declaredSize));
    ++VariableDeclarationEpoch;
}

SerialiseResult Variable_SaveGlobals(IBuffer* buffer)
{
    if (GlobalVariables == nullptr) Variable_InitGlobals();
    const SerialiseResult result = GlobalVariables->Save(buffer);
    if (result != SERIALISE_OK) return result;
    Value v;
    Value_SetReal(v, g_declaredSize);
    buffer->Write(BUFFER_S32, v);
    for (int32_t i = 0; i < g_declaredSize; ++i)
    {
        Value_SetReal(v, g_declared[i] ? 1.0 : 0.0);
        buffer->Write(BUFFER_S32, v);
    }
    return SERIALISE_OK;
}

bool Variable_ReadGlobals(IBuffer* buffer, SavedGlobals* out)
{
    *out = SavedGlobals{};
    out->list = new CVariableList();
    bool ok = out->list->Load(buffer);
    Value v = Value_MakeUndefined();
    int32_t n = 0;
    ok = ok && buffer->Read(BUFFER_S32, v);
    if (ok) n = Real_TruncToInt32OrMin(Value_AsReal(v));
    Value_Release(v);
    ok = ok && n >= 0;
    // The flags grow as they arrive: a forged count costs no more than the items behind it.
    int32_t capacity = 0;
    for (int32_t i = 0; ok && i < n; ++i)
    {
        Value item = Value_MakeUndefined();
        ok = buffer->Read(BUFFER_S32, item);
        if (ok && i == capacity)
        {
            capacity = capacity == 0 ? (n < 256 ? n : 256) : (capacity > n / 2 ? n : capacity * 2);
            out->declared = static_cast<uint8_t*>(MM_Realloc(out->declared, static_cast<size_t>(capacity)));
        }
        if (ok) out->declared[i] = Value_AsReal(item) != 0.0 ? 1 : 0;
        out->declaredCount = ok ? i + 1 : out->declaredCount;
        Value_Release(item);
    }
    if (!ok) SavedGlobals_Free(out);
    return ok;
}

void Variable_ApplyGlobals(SavedGlobals* saved)
{
    if (GlobalVariables == nullptr) Variable_InitGlobals();
    // The global list is copied into, not replaced: code holds on to it.
    if (saved->list) GlobalVariables->Copy(*saved->list);
    ResizeDeclarations(saved->declaredCount);
    if (saved->declaredCount > 0) memcpy(g_declared, saved->declared, static_cast<size_t>(saved->declaredCount));
    ++VariableDeclarationEpoch;
    SavedGlobals_Free(saved);
}

void SavedGlobals_Free(SavedGlobals* saved)
{
    delete saved->list;
    if (saved->declared) MemoryManager_Free(saved->declared);
    *saved = SavedGlobals{};
}

bool Variable_LoadGlobals(IBuffer* buffer)
{
    SavedGlobals saved;
    if (!Variable_ReadGlobals(buffer, &saved)) return false;
    Variable_ApplyGlobals(&saved);
    return true;
}

void Variable_Free()
{
    Variable_BuiltIn_Free();
    // The pass's captions and working directory go with the table that reads them.
    RunCaptions_Free();
    WorkingDirectory_Free();
    delete GlobalVariables;
    GlobalVariables = nullptr;
    ResizeDeclarations(0);
}

// --- Debug print -----------------------------------------------------------------------------
namespace
{
// The fatal report prints what it can show, not all there is: past this many arrays inside one
// another a deeper array is a mark, as is one the print is already inside (an array that holds
// itself), so the report ends whatever the game's data looks like.
constexpr size_t kDebugPrintMaxDepth = 32;
constexpr int32_t kDebugPrintMaxItems = 30; // rows of an array, elements of a row
constexpr const char* kDebugPrintMark = "...";
constexpr const char* kDebugPrintCut = " ... ";
constexpr const char* kDebugPrintWritten = "<shown above>";
// Below the console's 4 KiB line, so its log and the debugger get each piece whole.
constexpr size_t kDumpPiece = 2048;
} // namespace

void CValueDump::Print(const Value& value)
{
    // From a stack of frames, not the machine stack: the report may be printing because that stack
    // ran out.
    static constexpr ValueTextForm kForm{"},  ", " ,", kDebugPrintMark, kDebugPrintCut,
                                         kDebugPrintWritten, kDebugPrintMaxDepth, kDebugPrintMaxItems};
    if (m_cut) return;
    // The value's text stays here until its walk ends: a walk a quit signal stops leaves no text
    // of the value, only the cut's mark (a value cut where the signal came is never shown as if
    // whole). The budget bounds what is held.
    const size_t start = m_pending.size();
    m_holding = true;
    const ValueTextEnd end = Value_WriteText(
        value, kForm, [this](const char* mark) { return Put(mark, std::strlen(mark)); },
        [this](const Value& v) { return PutScalar(v); }, &m_written);
    m_holding = false;
    if (end == ValueTextEnd::Quit)
    {
        m_pending.resize(start);
        CutHere();
    }
    if (m_pending.size() >= kDumpPiece) End();
}

void CValueDump::Write(const char* text)
{
    Put(text, std::strlen(text));
}

void CValueDump::EndLine()
{
    if (!m_cut && Put("\n", 1)) return;
    if (m_cutLineEnded) return;
    m_cutLineEnded = true;
    m_pending += '\n';
}

void CValueDump::End()
{
    for (size_t at = 0; at < m_pending.size(); at += kDumpPiece)
    {
        const size_t n = std::min(kDumpPiece, m_pending.size() - at);
        m_console->Output("%.*s", static_cast<int>(n), m_pending.data() + at);
    }
    m_pending.clear();
}

bool CValueDump::Put(const char* text, size_t n)
{
    if (m_cut) return false;
    if (n > m_left)
    {
        // As much as the budget holds, ending on a character's first byte.
        size_t fits = m_left;
        while (fits > 0 && (static_cast<unsigned char>(text[fits]) & 0xC0) == 0x80) --fits;
        m_pending.append(text, fits);
        CutHere();
        return false;
    }
    m_pending.append(text, n);
    m_left -= n;
    if (!m_holding && m_pending.size() >= kDumpPiece) End();
    return true;
}

bool CValueDump::PutScalar(const Value& value)
{
    // "%f" of the largest reals has over 300 digits.
    char text[400];
    switch (value.Kind())
    {
    case VALUE_REAL:
    {
        const double d = value.real;
        if (d == std::floor(d) && d >= -2147483648.0 && d <= 2147483647.0)
            std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(d));
        else
            std::snprintf(text, sizeof text, "%f", d);
        break;
    }
    case VALUE_STRING:
    {
        const char* s = value.str ? value.str : "";
        return Put("\"", 1) && Put(s, std::strlen(s)) && Put("\"", 1);
    }
    case VALUE_INT64: std::snprintf(text, sizeof text, "%" PRId64, value.i64); break;
    case VALUE_INT32: std::snprintf(text, sizeof text, "%d", value.i32); break;
    case VALUE_UNDEFINED: std::snprintf(text, sizeof text, "undefined"); break;
    case VALUE_PTR: std::snprintf(text, sizeof text, "%p", value.ptr); break;
    default: return true;
    }
    return Put(text, std::strlen(text));
}

void CValueDump::CutHere()
{
    m_pending += kDebugPrintCut;
    m_cut = true;
    m_left = 0;
}

void Value_DebugPrint(tagIConsole* console, const Value& value)
{
    CValueDump dump(console);
    dump.Print(value);
}
