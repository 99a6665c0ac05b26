// Variable_Main: variables by VariableId. Ids below 10000 are built-in variables (getter/setter of
// the built-in table); from 10000 an id names a variable of a CVariableList (instance, local frame
// or the global list), hashed by its low bits into 64 buckets that double as the list grows; a
// list holds the nodes of its first eight variables itself, the rest come from a pool. Also the
// selector forms through which compiled code reaches other instances, the global declaration
// flags, saving and loading of lists, and the debug print of Values. Depends on: values, Code_Variable (names), Run_Instance,
// Object_Main, Code_Error. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "Base/Base_WalkPath.h"
#include "Code/Code_Value.h"
#include "Platform/MemoryManager.h"

class CInstance;
class IBuffer;
struct tagIConsole;

constexpr int32_t VARIABLE_ID_FIRST_LIST = 10000;
// What a read of an absent variable gives under the unset-variable-errors option.
constexpr double VARIABLE_UNSET_VALUE = 12345678.9;

struct VariableNode
{
    VariableNode* bucketNext;
    VariableNode* listNext;
    Value value;
    int32_t id;
};

// Takes a node from the process-wide pool (or the heap): Real 0, the id, both links null.
VariableNode* VariableNode_Alloc(int32_t id);

class CVariableList
{
  public:
    CVariableList();
    virtual ~CVariableList();
    CVariableList(const CVariableList&) = delete;
    CVariableList& operator=(const CVariableList&) = delete;

    // Reads a variable (or one element). Absent: Real 0 and true, or under the unset-variable
    // option 12345678.9 and false; the variable is not created. out is overwritten, not released.
    bool Get(int32_t id, int32_t index, Value& out);
    // in is written too: a whole-array store makes it the array's owner when the array has none.
    void Set(int32_t id, int32_t index, Value& in);
    VariableNode* FindOrAdd(int32_t id);
    bool Contains(int32_t id) const;
    // Inline: the interpreter reaches its variables through here on every access.
    VariableNode* Find(int32_t id) const
    {
        for (VariableNode* n = m_buckets[static_cast<uint32_t>(id) & m_mask]; n; n = n->bucketNext)
            if (n->id == id) return n;
        return nullptr;
    }
    // The node of a variable where lists whose first variables were made in the same order (the
    // instances of one object, say) keep it: at the place `node` had in `list`, a list it was a
    // node of when the two were kept (either may be gone since: only their addresses are used).
    // Null when that place is not one of the first nodes, which every list holds within itself
    // (a node from the pool never lay inside its list, so its place is never among them), or
    // holds another variable in this list.
    VariableNode* AtPlaceOf(const CVariableList* list, const VariableNode* node, int32_t id)
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(node) - reinterpret_cast<uintptr_t>(list) +
                             reinterpret_cast<uintptr_t>(this);
        if (at - reinterpret_cast<uintptr_t>(m_nodes) >= sizeof m_nodes) return nullptr;
        auto* here = reinterpret_cast<VariableNode*>(at);
        return here->id == id ? here : nullptr;
    }
    void Clear();
    void Copy(const CVariableList& source);
    // The count, then each variable's name and value in bucket order; stops at the first value
    // that is not SERIALISE_OK and answers it (see Value_Serialise).
    SerialiseResult Save(IBuffer* buffer) const;
    // False when the stream ends early or holds a broken value (what was read stays).
    bool Load(IBuffer* buffer);
    void Dump(tagIConsole* console) const;
    // Each variable on a line of the report's dump, until the dump is cut.
    void Dump(class CValueDump& dump) const;
    int32_t Count() const { return m_count; }
    // Renewed whenever nodes leave the list (it is cleared, loaded or copied into), and unique to
    // each list made: a node found while the serial stands is still this list's.
    uint64_t Serial() const { return m_serial; }
    // The order of saving, copying and dumping: by id mod 64, and within that from the newest
    // variable to the oldest (the chains of a 64-bucket table). f may change other lists.
    template <typename F> void ForEachInBucketOrder(F f) const
    {
        if (m_buckets == m_inline)
        {
            for (VariableNode* head : m_inline)
                for (VariableNode* n = head; n; n = n->bucketNext)
                    f(n);
            return;
        }
        VariableNode** order = BucketOrder();
        for (int32_t i = 0; i < m_count; ++i) f(order[i]);
        MemoryManager_Free(order);
    }

  private:
    static constexpr int32_t kInlineBuckets = 64;
    static constexpr int32_t kInlineNodes = 8;
    // A node for a new variable: the next of the list's own first nodes, or one from the pool.
    VariableNode* NewNode(int32_t id);
    void Link(VariableNode* node);
    // Doubles the buckets once the list holds more variables than buckets, so a chain stays
    // short however many names a list gets (200,000 globals set by name, say).
    void Grow();
    // The nodes of a grown table in bucket order, in a new block the caller frees.
    VariableNode** BucketOrder() const;
    // Small lists (nearly all: instances, local frames) keep their buckets inline.
    VariableNode* m_inline[kInlineBuckets] = {};
    VariableNode** m_buckets = m_inline;
    uint32_t m_mask = kInlineBuckets - 1;
    VariableNode* m_first = nullptr;
    int32_t m_count = 0;
    // The first variables made live in the list itself, in the order they were made (an unused
    // node's id is -1), so they stand at the same place in every list made alike.
    int32_t m_nodesUsed = 0;
    VariableNode m_nodes[kInlineNodes];
    uint64_t m_serial = NextSerial();
    static uint64_t NextSerial();
};

// Set when a selector read found no instance (cleared by CVariableList::Get and the selector reads).
extern bool NoInstanceFlag;
// The global list (created by Variable_InitGlobals).
extern CVariableList* GlobalVariables;

bool Variable_Get(CInstance* instance, int32_t id, int32_t index, Value& out);
bool Variable_Set(CInstance* instance, int32_t id, int32_t index, Value& in);
bool Variable_GetGlobal(int32_t id, int32_t index, Value& out);
void Variable_SetGlobal(int32_t id, int32_t index, Value& in);
VariableNode* Variable_DeclareGlobal(int32_t id);
bool Variable_IsGlobalDeclared(int32_t id);
// Changes whenever the declarations may have (a new one, a reset, a saved game's applied) or the
// global list was made again: what an id resolved to while it stands still holds.
extern uint32_t VariableDeclarationEpoch;
int32_t Variable_GlobalDeclarationCount();

bool Variable_GetBySelector(int32_t selector, int32_t id, int32_t index, Value& out);
bool Variable_SetBySelector(int32_t selector, int32_t id, int32_t index, Value& in);
bool Variable_GetSlotBySelector(int32_t selector, int32_t slot, int32_t index, Value& out);
bool Variable_SetSlotBySelector(int32_t selector, int32_t slot, int32_t index, Value& in);

void Variable_InitGlobals();
SerialiseResult Variable_SaveGlobals(IBuffer* buffer);
// The globals of a saved game read apart from the game's own, so that a broken stream changes
// nothing: Read fills `out` (false, with nothing kept, when the record is short or broken), Apply
// makes them the game's globals and frees them.
struct SavedGlobals
{
    CVariableList* list = nullptr;
    uint8_t* declared = nullptr;
    int32_t declaredCount = 0;
};
bool Variable_ReadGlobals(IBuffer* buffer, SavedGlobals* out);
void Variable_ApplyGlobals(SavedGlobals* saved);
void SavedGlobals_Free(SavedGlobals* saved);
bool Variable_LoadGlobals(IBuffer* buffer);
void Variable_Free();

// One error report's dump of values (see Value_DebugPrint), from its first variable to its last.
// Every array is written once per report: a later place of the same array is written as
// "<shown above>", so data that holds one array at many places costs its arrays, not its paths.
// The report writes at most VALUE_DUMP_BUDGET bytes in all, the rest cut with " ... ", and a quit
// signal cuts it where it is: it ends soon whatever the game holds. The value a quit signal stops
// shows no text, only the cut's mark. Its text reaches the console in pieces of a few KiB (the
// console formats each call into 4 KiB for its log and the debugger, and opens the log file per
// call), each value's once its walk ended; the last piece on End or destruction.
constexpr size_t VALUE_DUMP_BUDGET = size_t(1) << 20;
class CValueDump
{
  public:
    explicit CValueDump(tagIConsole* console) : m_console(console) {}
    ~CValueDump() { End(); }
    CValueDump(const CValueDump&) = delete;
    CValueDump& operator=(const CValueDump&) = delete;

    void Print(const Value& value);
    // Text of the report's own (a heading, a variable's name) within its budget.
    void Write(const char* text);
    // Ends a line, also the one the cut ended.
    void EndLine();
    // Once cut, the report writes nothing more.
    bool Cut() const { return m_cut; }
    // Hands what is pending to the console.
    void End();

  private:
    bool Put(const char* text, size_t n);
    bool PutScalar(const Value& value);
    void CutHere();

    tagIConsole* m_console;
    CPointerSet m_written;
    std::string m_pending;
    size_t m_left = VALUE_DUMP_BUDGET;
    bool m_cut = false;
    bool m_cutLineEnded = false;
    bool m_holding = false; // a value's walk runs: its text is not handed on yet
};

// The text form of a Value for the error report's variable dump, as a report of its own (see
// CValueDump). An array nested past a bound, or one the print is already inside (an array that
// holds itself), is printed as "...".
void Value_DebugPrint(tagIConsole* console, const Value& value);
