// The byte-code interpreter. The value stack is a heap block that grows toward lower addresses;
// items are raw (8-byte doubles and int64s, 4-byte ints and booleans, pointer-sized texts, 16-byte
// Values) and read with memcpy since they need not be aligned. Script calls keep their frames in
// a side table (positions saved as distances from the stack top), and with-environments keep
// their instance sets there too, so no raw address ever sits among the stack items. Nested runs
// and open calls are bounded so that the machine stack never overflows.
#include "Code/VM_Exec.h"

#include "Base/Convert.h"
#include "Code/Code_Compiler.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Main.h"
#include "Code/Code_Pump.h"
#include "Code/Code_Text.h"
#include "Code/Code_Variable.h"
#include "Code/Code_With.h"
#include "Code/VM_Debug.h"
#include "Code/VM_Decode.h"
#include "Code/VM_Listing.h"
#include "Debug/Debug_Profiler.h"
#include "Debug/Debug_Remote.h"
#include "Extension/Extension_Main.h"
#include "Object/Object_Main.h"
#include "Option/Option_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"
#include "Run/Run_Instance.h"
#include "Runner/Runner_Form.h"
#include "Script/Script_Main.h"
#include "Variable/Variable_BuiltIn.h"
#include "Variable/Variable_Global.h"
#include "Variable/Variable_Main.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

bool VMTrace = false;
int64_t VMStepBudget = 0;
int32_t VMArgumentCount = 0;

namespace
{
constexpr int32_t kStackBlock = 16384;
constexpr int32_t kStackReserve = 1024;
constexpr int32_t kSlot = 8;

// --- Locals ----------------------------------------------------------------------------------
// A frame's locals: one Value per local its code names (see VMSideForm::localIds), taken from the
// locals stack when the frame opens and given back when it closes, and a list for a local that a
// reference names at run time only (a selector on the value stack), made when first needed. A slot
// whose local has not been made yet holds kLocalAbsent.
constexpr uint32_t kLocalAbsent = 0x00FFFFFFu; // a kind word no Value has

// Plain data (a call frame's copy is not cleared first); a context's starts empty.
struct Locals
{
    Value* slots;
    const VMSideForm* form;
    CVariableList* extra;
    // A watch's frame: the interrupted frame, which holds every local the watch's code does not name.
    struct Locals* outer;
    int32_t count;
    int32_t block; // the stack block the slots were taken from
};

// The locals stack: blocks of Values that never move (a frame's slots stay put while deeper frames
// come and go), taken from and given back in call order.
struct LocalBlock
{
    Value* items;
    int32_t size;
};
struct LocalStack
{
    std::vector<LocalBlock> blocks;
    int32_t block = 0; // the block in use
    int32_t used = 0;  // Values of it taken
    std::vector<std::unique_ptr<CVariableList>> spareLists;

    ~LocalStack() { Free(); }
    void Free()
    {
        for (LocalBlock& b : blocks)
            MemoryManager_Free(b.items);
        blocks.clear();
        block = used = 0;
        spareLists.clear();
    }
};
LocalStack g_locals;
constexpr int32_t kLocalBlock = 4096;

// Releases what a Value owns (a text or an array reference); other kinds are left as they are,
// so only use it on Values about to be overwritten or dropped. A reference to an array that others
// still hold and that this Value does not own (an argument, a script's copy of one) is only
// counted down, in line: a call that passes arrays drops several such references.
inline void ReleaseOwned(Value& v)
{
    if (v.kind == VALUE_ARRAY && v.arr != nullptr && v.arr->refCount > 1 && !Value_IsArrayOwner(v))
    {
        --v.arr->refCount;
        Value_SetUndefined(v);
        v.spare = 0;
        return;
    }
    if (v.Kind() == VALUE_STRING)
    {
        SharedText_Release(v.str);
        Value_SetUndefined(v);
        v.spare = 0;
    }
    else if (v.Kind() == VALUE_ARRAY) Value_Release(v);
}

// The slots of a frame that runs form's code, none of its locals made.
inline Locals TakeLocals(const VMSideForm* form)
{
    Locals l{nullptr, form, nullptr, nullptr, static_cast<int32_t>(form->localIds.size()), 0};
    if (l.count == 0) return l;
    LocalStack& s = g_locals;
    if (s.blocks.empty() || s.used + l.count > s.blocks[static_cast<size_t>(s.block)].size)
    {
        // The blocks past the one in use are free: the next one serves, made big enough.
        const size_t next = s.blocks.empty() ? 0 : static_cast<size_t>(s.block) + 1;
        if (next == s.blocks.size()) s.blocks.push_back(LocalBlock{nullptr, 0});
        LocalBlock& b = s.blocks[next];
        if (b.size < l.count)
        {
            MemoryManager_Free(b.items);
            b.size = std::max(kLocalBlock, l.count);
            b.items = static_cast<Value*>(MM_Alloc(sizeof(Value) * static_cast<size_t>(b.size), false));
        }
        s.block = static_cast<int32_t>(next);
        s.used = 0;
    }
    l.block = s.block;
    l.slots = s.blocks[static_cast<size_t>(s.block)].items + s.used;
    s.used += l.count;
    for (int32_t k = 0; k < l.count; ++k)
    {
        l.slots[k].i64 = 0;
        l.slots[k].spare = 0;
        l.slots[k].kind = kLocalAbsent;
    }
    return l;
}

// Releases a closing frame's locals and gives its slots back.
inline void GiveBackLocals(Locals& l)
{
    for (int32_t k = 0; k < l.count; ++k)
        ReleaseOwned(l.slots[k]);
    if (l.extra)
    {
        l.extra->Clear();
        g_locals.spareLists.emplace_back(l.extra);
        l.extra = nullptr;
    }
    if (l.count == 0) return;
    g_locals.block = l.block;
    g_locals.used = static_cast<int32_t>(l.slots - g_locals.blocks[static_cast<size_t>(l.block)].items);
}

// What a reference's record says of its local (see VMRecord::slot): its slot in the frame's code,
// -1 where that code gives the id none, or kSlotUnknown where no record says (looked up by id).
constexpr int32_t kSlotUnknown = -2;

inline int32_t SlotOf(const Locals& l, int32_t id, int32_t slot = kSlotUnknown)
{
    if (slot == kSlotUnknown) slot = l.form ? l.form->LocalSlotOf(id) : -1;
    return slot < l.count ? slot : -1;
}

Value* FindLocal(const Locals& l, int32_t id, int32_t slot = kSlotUnknown);

// A made local that has no slot in the frame: the interrupted frame's (a watch), or its node.
Value* FindUnslottedLocal(const Locals& l, int32_t id)
{
    if (l.outer) return FindLocal(*l.outer, id);
    VariableNode* n = l.extra ? l.extra->Find(id) : nullptr;
    return n ? &n->value : nullptr;
}

// A made local's Value (its slot, or its node), or null.
inline Value* FindLocal(const Locals& l, int32_t id, int32_t slot)
{
    const int32_t k = SlotOf(l, id, slot);
    if (k >= 0) return l.slots[k].kind == kLocalAbsent ? nullptr : &l.slots[k];
    return FindUnslottedLocal(l, id);
}

// A local's Value, made (Real 0) when it was not.
Value* MakeLocal(Locals& l, int32_t id, int32_t slot = kSlotUnknown)
{
    const int32_t k = SlotOf(l, id, slot);
    if (k >= 0)
    {
        if (l.slots[k].kind == kLocalAbsent) Value_SetReal(l.slots[k], 0.0);
        return &l.slots[k];
    }
    if (l.outer) return MakeLocal(*l.outer, id);
    if (l.extra == nullptr)
    {
        if (g_locals.spareLists.empty()) l.extra = new CVariableList();
        else
        {
            l.extra = g_locals.spareLists.back().release();
            g_locals.spareLists.pop_back();
        }
    }
    return &l.extra->FindOrAdd(id)->value;
}

// Reads a local (or one element) as a variable list does: a local not made reads Real 0, or under
// the unset-variable option 12345678.9 and false.
bool GetLocal(const Locals& l, int32_t id, int32_t slot, int32_t index, Value& out)
{
    ArrayIndexError.set = false;
    NoInstanceFlag = false;
    if (Value* v = FindLocal(l, id, slot)) return Value_GetElement(out, *v, index);
    Value_SetReal(out, Options.unsetVariableErrors ? VARIABLE_UNSET_VALUE : 0.0);
    return !Options.unsetVariableErrors;
}

// An array that only `in` holds (a script's returned array, a built-in's new one) moves in whole
// and the local owns it at once: the general store would copy it, drop in's reference and leave
// the local to adopt it at its first read, so both end the same, without the element reads that
// come before that first adoption going the general way.
void SetLocal(Locals& l, int32_t id, int32_t slot, int32_t index, Value& in)
{
    ArrayIndexError.set = false;
    Value* to = MakeLocal(l, id, slot);
    if (index == ARRAY_INDEX_NONE && in.Kind() == VALUE_ARRAY && in.arr && in.arr->refCount == 1 && to != &in)
    {
        Value_Release(*to);
        *to = in;
        Value_SetUndefined(in);
        Value_AdoptArray(*to);
        return;
    }
    Value_SetElement(*to, in, index);
}

// A watch runs in the interrupted frame's locals: those its code names move into its own slots
// for the run (the frame's keep Real 0 meanwhile) and back after it, the others it reaches there.
void BorrowLocals(Locals& watch, Locals& frame)
{
    watch.outer = &frame;
    for (int32_t k = 0; k < watch.count; ++k)
        if (Value* v = FindLocal(frame, watch.form->localIds[static_cast<size_t>(k)]))
        {
            watch.slots[k] = *v;
            Value_SetReal(*v, 0.0);
            v->spare = 0;
        }
}

void ReturnBorrowedLocals(Locals& watch)
{
    for (int32_t k = 0; k < watch.count; ++k)
    {
        if (watch.slots[k].kind == kLocalAbsent) continue;
        *MakeLocal(*watch.outer, watch.form->localIds[static_cast<size_t>(k)]) = watch.slots[k];
        watch.slots[k].kind = kLocalAbsent;
    }
    watch.outer = nullptr;
}

// A list of a frame's made locals for the debugger's read-outs and error reports. Its nodes share
// the frame's Values (bytes copied, nothing owned), so it is emptied without releasing them; it
// stands until it is shown again.
class LocalsView
{
  public:
    LocalsView() = default;
    LocalsView(const LocalsView&) = delete;
    LocalsView& operator=(const LocalsView&) = delete;
    ~LocalsView() { Forget(); }

    CVariableList* Show(const Locals& l)
    {
        Forget();
        for (int32_t k = 0; k < l.count; ++k)
            if (l.slots[k].kind != kLocalAbsent)
                m_list.FindOrAdd(l.form->localIds[static_cast<size_t>(k)])->value = l.slots[k];
        if (l.extra) l.extra->ForEachInBucketOrder([this](const VariableNode* n) { m_list.FindOrAdd(n->id)->value = n->value; });
        return &m_list;
    }

  private:
    void Forget()
    {
        m_list.ForEachInBucketOrder([](VariableNode* n) { Value_SetReal(n->value, 0.0); });
        m_list.Clear();
    }
    CVariableList m_list;
};

struct WithRecord
{
    std::vector<CInstance*> order; // the instances in run order
    size_t next;
    CInstance* savedSelf;
    CInstance* savedOther;
    int32_t bodyPc; // where popenv jumps back to
};

// What a return needs of the caller. Its self and other are not kept: a call does not change them,
// and only a with does, whose record keeps them (see CallerWith).
//
// A call leaves its arguments where it pushed them, below the caller's items, and the callee's
// stack starts under them: the callee's records read them there (Context::args). Only when code
// other than the records is about to run (a general routine, the debugger, the pump) do they move
// into the script argument slots that everything else reads (EnterFrameArguments), the caller's
// slots saved in the frame as before; most calls never get there.
struct Frame
{
    // Every field is set by the call that opens the frame (the saved slots and their counts once the
    // arguments move there): no zero-filling of the saved arguments.
    Frame() {}
    Value* callerArgs;         // the caller's Context::args at the call
    const VMCodeView* view;    // the caller's code
    const VMRecord* returnAt;  // the caller's record after the call, while the code generation is
    uint32_t generation;       // still this one (else found again from returnPc)
    int32_t returnPc;
    int32_t argumentCount;
    int32_t argEndDistance; // the arguments ended here (distance from the stack top)
    int32_t withBase;
    int32_t savedCount;     // the caller's argument slots saved (once the arguments moved into the
                            // slots): its slots in use and those the call's arguments overwrite
    int32_t argumentsInUse; // the caller's ScriptArgumentsInUse
    bool profiled;          // the callee's code mark is open (closed when the frame closes)
    Locals locals;
    Value savedArguments[SCRIPT_ARGUMENT_SLOTS];
};

struct Context
{
    uint8_t* base = nullptr;
    int32_t stackSize = 0;
    uint8_t* sp = nullptr;
    uint8_t* initialSp = nullptr; // distance kept for growth
    Locals locals{};
    // The running script's arguments while they stand on the value stack (argument k at args[k],
    // ScriptArgumentCount of them); null when the argument slots hold them (the run's own code, or
    // a call whose arguments moved there, see Frame).
    Value* args = nullptr;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    int32_t pc = 0;
    int32_t instruction = 0;
    VMCodeView top;                 // the run's own code
    const VMCodeView* view = &top;  // the code running now
    std::vector<Frame> frames;
    std::vector<WithRecord> withs;
    bool stop = false;
    Context* previous = nullptr;

    int32_t Top() const { return static_cast<int32_t>(sp - base); }
    int32_t DistanceFromTop(const uint8_t* p) const { return static_cast<int32_t>(base + stackSize - p); }
    VMBuffer* CodeBuffer() const { return view->codeBuffer; }
};
// Bumped whenever a code buffer goes or a side form is decoded again: what call records and
// frames keep of side forms is believed only while it stands.
uint32_t g_codeGeneration = 1;

Context* g_current = nullptr;
int32_t g_runDepth = 0;
int32_t g_lastLeftover = 0;

// What ended runs leave for the next run at their depth: the value stack's first block (a stack
// grown past it goes back to the heap) and the room of the call and with lists (the withs'
// instance lists are kept by Code_With). The runner runs
// an event's code once for each instance each step, in runs nested a few deep (an event inside a
// with, a create event inside a step); a run that took and gave back 16 KiB of heap each time
// cost the allocator as much as a short event's code.
struct RunSpare
{
    uint8_t* stack = nullptr;
    std::vector<Frame> frames;
    std::vector<WithRecord> withs;
};
constexpr int32_t kSpareRuns = 8;
// A deep recursion's call and with lists are not kept past this many entries.
constexpr size_t kSpareFrames = 64;
RunSpare g_runSpares[kSpareRuns];

// Gives the run at the current depth what the last run there left.
void TakeRunSpare(Context& c)
{
    uint8_t* stack = nullptr;
    if (g_runDepth < kSpareRuns)
    {
        RunSpare& s = g_runSpares[g_runDepth];
        stack = s.stack;
        s.stack = nullptr;
        c.frames.swap(s.frames);
        c.withs.swap(s.withs);
    }
    c.base = stack ? stack : static_cast<uint8_t*>(MM_Alloc(kStackBlock, false));
    c.stackSize = kStackBlock;
}

// Keeps what an ended run (its frames and withs closed) can leave for the next at its depth.
void GiveBackRunSpare(Context& c)
{
    RunSpare* s = g_runDepth < kSpareRuns ? &g_runSpares[g_runDepth] : nullptr;
    if (s && c.stackSize == kStackBlock && s->stack == nullptr) s->stack = c.base;
    else MemoryManager_Free(c.base);
    c.base = nullptr;
    if (!s) return;
    c.frames.clear();
    c.withs.clear();
    if (c.frames.capacity() <= kSpareFrames) s->frames.swap(c.frames);
    if (c.withs.capacity() <= kSpareFrames) s->withs.swap(c.withs);
}

void FreeRunSpares()
{
    for (RunSpare& s : g_runSpares)
    {
        MemoryManager_Free(s.stack);
        s = RunSpare{};
    }
}

// The locals shown to the debugger and error reports: the innermost run's, its callers', and an
// error report's.
LocalsView g_currentView;
LocalsView g_errorView;
std::vector<std::unique_ptr<LocalsView>> g_frameViews;

template <typename T> T Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T> void Store(uint8_t* p, const T& v)
{
    std::memcpy(p, &v, sizeof v);
}

// The game data's string `index` made a kept shared text at its first use (null when the entry
// is out of the table or its record out of the container).
__attribute__((noinline)) const char* GameStringAt(uint32_t index)
{
    if (index >= static_cast<uint32_t>(GameLoad.stringCount) || !GameLoad.stringOffsets) return nullptr;
    // A STRG entry points at its record: the length, then the text.
    uint32_t record = Form_U32(GameLoad.stringOffsets + 4 * index);
    uint32_t length = 0;
    if (!Form_ReadU32(record, length) || !Form_InBounds(record + 4, length + 1)) return nullptr;
    return SharedText_Constant(index, reinterpret_cast<const char*>(GameLoad.base + record + 4), length);
}

inline const char* StringAt(const VMStrings& strings, uint32_t index)
{
    if (index >= static_cast<uint32_t>(strings.count)) return nullptr;
    if (const char* text = strings.items[index]) return text;
    return strings.gameData ? GameStringAt(index) : nullptr;
}

// --- Operand resolution ----------------------------------------------------------------------
enum Effective : uint32_t
{
    E_D = VM_DOUBLE,
    E_F = VM_FLOAT,
    E_I = VM_INT,
    E_L = VM_LONG,
    E_B = VM_BOOL,
    E_S = VM_STRING,
    E_U = VM_IMMEDIATE, // the undefined marker of comparisons
    E_BAD = 14,
};

struct Operand
{
    uint32_t raw;
    uint32_t eff;
    double d;
    int64_t l;
    int32_t i;
    char* s;
    Value* v;
};

Operand Read(uint8_t* p, uint32_t type, bool forSet, bool forConv, const char* handler)
{
    Operand o{type, E_BAD, 0.0, 0, 0, nullptr, nullptr};
    switch (type)
    {
    case VM_DOUBLE: o.eff = E_D; o.d = Load<double>(p); break;
    case VM_FLOAT: o.eff = E_F; o.d = Load<float>(p); break;
    case VM_INT: o.eff = E_I; o.i = Load<int32_t>(p); break;
    case VM_LONG: o.eff = E_L; o.l = Load<int64_t>(p); break;
    case VM_BOOL: o.eff = E_B; o.i = Load<int32_t>(p); break;
    case VM_STRING: o.eff = E_S; o.s = Load<char*>(p); break;
    case VM_VARIABLE:
    {
        auto* v = reinterpret_cast<Value*>(p);
        o.v = v;
        uint32_t kind = v->kind & VALUE_KIND_MASK;
        switch (kind)
        {
        case VALUE_REAL: o.eff = E_D; o.d = Load<double>(p); break;
        case VALUE_STRING: o.eff = E_S; o.s = Load<char*>(p); break;
        case VALUE_INT64: o.eff = E_L; o.l = Load<int64_t>(p); break;
        case VALUE_INT32: o.eff = E_I; o.i = Load<int32_t>(p); break;
        case VALUE_ARRAY: VM_Error("illegal array use"); break;
        case VALUE_UNDEFINED:
            if (forSet) o.eff = E_U;
            else if (forConv)
            {
                o.eff = E_B;
                o.i = 0;
            }
            else VM_Error("undefined value");
            break;
        case VALUE_PTR:
            if (forSet)
            {
                o.eff = E_I;
                o.i = Load<int32_t>(p);
            }
            else VM_Error("illegal pointer use");
            break;
        default: VM_Error("%s", handler && std::strcmp(handler, "DoMul") == 0 ? "Variable is malformed" : "Malformed variable"); break;
        }
        break;
    }
    default: break;
    }
    return o;
}

void ReleaseOperand(Operand& o)
{
    if (o.raw == VM_VARIABLE && o.v) Value_Release(*o.v);
    else if (o.raw == VM_STRING) SharedText_Release(o.s);
}

// --- Binary operations -----------------------------------------------------------------------
struct HandlerInfo
{
    uint32_t opcode;
    const char* name;
    const char* error;
};
constexpr HandlerInfo kHandlers[] = {
    {OPC_MUL, "DoMul", "DoMul :: Execution Error"}, {OPC_DIV, "DoDiv", "DoDiv :: Execution Error"},
    {OPC_REM, "DoRem", "DoRem :: Execution Error"}, {OPC_MOD, "DoMod", "DoMod :: Execution Error"},
    {OPC_ADD, "DoAdd", "DoAdd :: Execution Error"}, {OPC_SUB, "DoSub", "DoSub:: Execution Error"},
    {OPC_AND, "DoAnd", "DoAnd :: Execution Error"}, {OPC_OR, "DoOr", "DoOr :: Execution Error"},
    {OPC_XOR, "DoXor", "DoXor :: Execution Error"}, {OPC_SHL, "DoShl", "DoShl :: Execution Error"},
    {OPC_SHR, "DoShr", "DoShr :: Execution Error"},
};

const HandlerInfo& Info(uint32_t opcode)
{
    for (const HandlerInfo& h : kHandlers)
        if (h.opcode == opcode) return h;
    return kHandlers[0];
}

enum ResultForm
{
    FORM_NONE,
    FORM_8,
    FORM_4,
    FORM_TEXT,
    FORM_VALUE,
};

bool IsNum(uint32_t t)
{
    return t == VM_DOUBLE || t == VM_INT || t == VM_LONG;
}

ResultForm FormOf(uint32_t op, uint32_t left, uint32_t right)
{
    bool text = op == OPC_ADD || op == OPC_MUL;
    bool logic = op == OPC_AND || op == OPC_OR || op == OPC_XOR || op == OPC_SHL || op == OPC_SHR;
    if (IsNum(left) && IsNum(right)) return (left == VM_INT && right == VM_INT) ? FORM_4 : FORM_8;
    if (left == VM_STRING && right == VM_STRING && text) return FORM_TEXT;
    if (left == VM_BOOL && right == VM_BOOL && logic) return FORM_4;
    bool lv = left == VM_VARIABLE, rv = right == VM_VARIABLE;
    if ((lv && (IsNum(right) || rv)) || (rv && IsNum(left)))
    {
        if ((op == OPC_SHL || op == OPC_SHR) && ((left == VM_LONG) || (right == VM_LONG))) return FORM_NONE;
        return FORM_VALUE;
    }
    if (((lv && right == VM_STRING) || (rv && left == VM_STRING)) && (text || op == OPC_SUB)) return FORM_VALUE;
    return FORM_NONE;
}

int64_t ShiftLeft64(int64_t a, int64_t n)
{
    if (n < 0 || n > 63) return 0;
    return static_cast<int64_t>(static_cast<uint64_t>(a) << n);
}
int64_t ShiftRight64(int64_t a, int64_t n)
{
    if (n < 0 || n > 63) return a < 0 ? -1 : 0;
    return a >> n;
}

struct Result
{
    enum Kind
    {
        NONE,
        DOUBLE,
        INT,
        LONG,
        TEXT,
    } kind = NONE;
    double d = 0;
    int32_t i = 0;
    int64_t l = 0;
    char* s = nullptr;
};

// A text made by + or * past STRING_LENGTH_MAX stops the run with a script error; the empty text
// stands in for the result so the stack keeps its shape on the way out.
char* BoundedText(char* made)
{
    if (made) return made;
    VM_Error("%s", STRING_TOO_LONG_ERROR);
    return SharedText_Char(0);
}

Result Compute(uint32_t op, const Operand& a, const Operand& b)
{
    Result r;
    uint32_t x = a.eff, y = b.eff;
    auto asD = [](const Operand& o) {
        return o.eff == E_D ? o.d : o.eff == E_L ? static_cast<double>(o.l) : static_cast<double>(o.i);
    };
    auto asL = [](const Operand& o) { return o.eff == E_L ? o.l : static_cast<int64_t>(o.i); };
    const char* name = Info(op).name;
    bool numeric = (x == E_D || x == E_I || x == E_L) && (y == E_D || y == E_I || y == E_L);
    if (numeric && (x == E_D || y == E_D))
    {
        double l = asD(a), rr = asD(b);
        r.kind = Result::DOUBLE;
        switch (op)
        {
        case OPC_ADD: r.d = l + rr; break;
        case OPC_SUB: r.d = l - rr; break;
        case OPC_MUL: r.d = l * rr; break;
        case OPC_DIV:
            if (std::fabs(rr) < 1e-10)
            {
                VM_Error("DoDiv :: Divide by zero");
                r.kind = Result::NONE;
            }
            else r.d = l / rr;
            break;
        case OPC_REM:
        {
            if (x == E_I && y == E_D)
            {
                int32_t q = Real_TruncToInt32OrMin(rr);
                if (q == 0) break;
                r.d = (a.i == INT32_MIN && q == -1) ? static_cast<double>(INT32_MIN) : static_cast<double>(a.i / q);
                break;
            }
            int64_t p = Real_ToInt64Trunc(l), q = Real_ToInt64Trunc(rr);
            if (q == 0) break;
            r.d = static_cast<double>((p == INT64_MIN && q == -1) ? INT64_MIN : p / q);
            break;
        }
        case OPC_MOD:
            if (std::fabs(rr) < 1e-10)
            {
                VM_Error("DoMod :: Divide by zero");
                r.kind = Result::NONE;
            }
            else r.d = std::fmod(l, rr);
            break;
        case OPC_AND: r.d = static_cast<double>(Real_ToInt64Trunc(l) & Real_ToInt64Trunc(rr)); break;
        case OPC_OR: r.d = static_cast<double>(Real_ToInt64Trunc(l) | Real_ToInt64Trunc(rr)); break;
        case OPC_XOR: r.d = static_cast<double>(Real_ToInt64Trunc(l) ^ Real_ToInt64Trunc(rr)); break;
        case OPC_SHL:
            if (x == E_I) r.d = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(a.i) << (Real_ToInt64Trunc(rr) & 31)));
            else r.d = static_cast<double>(ShiftLeft64(Real_ToInt64Trunc(l), Real_ToInt64Trunc(rr)));
            break;
        case OPC_SHR:
            if (x == E_I) r.d = static_cast<double>(a.i >> (Real_ToInt64Trunc(rr) & 31));
            else r.d = static_cast<double>(ShiftRight64(Real_ToInt64Trunc(l), Real_ToInt64Trunc(rr)));
            break;
        default: r.kind = Result::NONE; break;
        }
        if (op == OPC_REM && r.kind == Result::DOUBLE && std::isnan(r.d) == false)
        {
            // a zero divisor left r.d untouched: report it
            int64_t q = (x == E_I && y == E_D) ? Real_TruncToInt32OrMin(rr) : Real_ToInt64Trunc(rr);
            if (q == 0)
            {
                VM_Error("DoRem :: Divide by zero");
                r.kind = Result::NONE;
            }
        }
        return r;
    }
    if (numeric && x == E_I && y == E_I)
    {
        r.kind = Result::INT;
        uint32_t l = static_cast<uint32_t>(a.i), rr = static_cast<uint32_t>(b.i);
        switch (op)
        {
        case OPC_ADD: r.i = static_cast<int32_t>(l + rr); break;
        case OPC_SUB: r.i = static_cast<int32_t>(l - rr); break;
        case OPC_MUL: r.i = static_cast<int32_t>(l * rr); break;
        case OPC_DIV:
        case OPC_REM:
        case OPC_MOD:
            if (b.i == 0)
            {
                VM_Error(op == OPC_DIV ? "DoDiv :: Divide by zero" : op == OPC_REM ? "DoRem :: Divide by zero" : "DoMod :: Divide by zero");
                r.kind = Result::NONE;
            }
            else if (a.i == INT32_MIN && b.i == -1) r.i = op == OPC_MOD ? 0 : INT32_MIN;
            else r.i = op == OPC_MOD ? a.i % b.i : a.i / b.i;
            break;
        case OPC_AND: r.i = a.i & b.i; break;
        case OPC_OR: r.i = a.i | b.i; break;
        case OPC_XOR: r.i = a.i ^ b.i; break;
        case OPC_SHL: r.i = static_cast<int32_t>(l << (rr & 31)); break;
        case OPC_SHR: r.i = a.i >> (rr & 31); break;
        default: r.kind = Result::NONE; break;
        }
        return r;
    }
    if (numeric)
    {
        r.kind = Result::LONG;
        int64_t l = asL(a), rr = asL(b);
        uint64_t ul = static_cast<uint64_t>(l), ur = static_cast<uint64_t>(rr);
        switch (op)
        {
        case OPC_ADD: r.l = static_cast<int64_t>(ul + ur); break;
        case OPC_SUB: r.l = static_cast<int64_t>(ul - ur); break;
        case OPC_MUL: r.l = static_cast<int64_t>(ul * ur); break;
        case OPC_DIV:
        case OPC_REM:
        case OPC_MOD:
            if (rr == 0)
            {
                VM_Error(op == OPC_DIV ? "DoDiv :: Divide by zero" : op == OPC_REM ? "DoRem :: Divide by zero" : "DoMod :: Divide by zero");
                r.kind = Result::NONE;
            }
            else if (l == INT64_MIN && rr == -1) r.l = op == OPC_MOD ? 0 : INT64_MIN;
            else r.l = op == OPC_MOD ? l % rr : l / rr;
            break;
        case OPC_AND: r.l = l & rr; break;
        case OPC_OR: r.l = l | rr; break;
        case OPC_XOR: r.l = l ^ rr; break;
        case OPC_SHL: r.l = ShiftLeft64(l, rr); break;
        case OPC_SHR: r.l = ShiftRight64(l, rr); break;
        default: r.kind = Result::NONE; break;
        }
        return r;
    }
    if (x == E_S && y == E_S && op == OPC_ADD)
    {
        r.kind = Result::TEXT;
        r.s = BoundedText(SharedText_Join(a.s, b.s));
        return r;
    }
    if ((x == E_D || x == E_I) && y == E_S && op == OPC_MUL)
    {
        r.kind = Result::TEXT;
        int64_t n = x == E_D ? Real_ToInt64Trunc(a.d) : a.i;
        r.s = BoundedText(SharedText_Adopt(String_Repeat(b.s, n)));
        return r;
    }
    if (x == E_B && y == E_B)
    {
        r.kind = Result::INT;
        switch (op)
        {
        case OPC_AND: r.i = (a.i == 1 && b.i == 1) ? 1 : 0; return r;
        case OPC_OR: r.i = (a.i == 1 || b.i == 1) ? 1 : 0; return r;
        case OPC_XOR: r.i = ((a.i != 0) != (b.i != 0)) ? 1 : 0; return r;
        default: break;
        }
    }
    if ((x == E_S || y == E_S) && op != OPC_ADD && op != OPC_MUL && x != E_BAD && y != E_BAD)
    {
        std::string m = std::string(name) + " :: Execution Engine - Cannot operate on string type";
        VM_Error("%s", m.c_str());
        r.kind = Result::NONE;
        return r;
    }
    r.kind = Result::NONE;
    VM_Error("%s", Info(op).error);
    return r;
}

// --- Fast paths ------------------------------------------------------------------------------
// The common cases of arithmetic, comparison and conversion on plain numbers, done without the
// general operand reader; anything else (texts, arrays, longs, errors) takes the general path,
// which gives the same result for these cases.
struct Number
{
    double d;
    int32_t i;
    bool isInt;
};

// A raw double or int item, or a Value holding a Real or an Int32.
__attribute__((always_inline)) inline bool ReadNumber(const uint8_t* p, uint32_t type, Number& n)
{
    switch (type)
    {
    case VM_DOUBLE: n.d = Load<double>(p); n.isInt = false; return true;
    case VM_INT: n.i = Load<int32_t>(p); n.d = n.i; n.isInt = true; return true;
    case VM_VARIABLE:
    {
        const auto* v = reinterpret_cast<const Value*>(p);
        if (v->kind == VALUE_REAL)
        {
            n.d = v->real;
            n.isInt = false;
            return true;
        }
        if (v->kind == VALUE_INT32)
        {
            n.i = v->i32;
            n.d = n.i;
            n.isInt = true;
            return true;
        }
        return false;
    }
    default: return false;
    }
}

// Reads a Value item as two 8-byte halves. Items are written field by field (below), and one
// 16-byte load over several smaller stores waits until they reach the cache; the empty asm keeps
// the compiler from joining the halves into such a load.
__attribute__((always_inline)) inline void LoadValueItem(Value& to, const uint8_t* from)
{
    uint64_t low, high;
    std::memcpy(&low, from, 8);
    std::memcpy(&high, from + 8, 8);
    asm("" : "+r"(low), "+r"(high));
    std::memcpy(&to, &low, 8);
    std::memcpy(reinterpret_cast<uint8_t*>(&to) + 8, &high, 8);
}

// Written as two 8-byte halves, as LoadValueItem reads them: a Value built elsewhere and copied in
// whole, or a half written as two 4-byte fields, makes the next read of the half wait for the
// stores to drain instead of taking the stored bits as they are.
inline void StoreValueHalves(uint8_t* at, uint64_t low, uint32_t kind)
{
    const uint64_t high = static_cast<uint64_t>(kind) << 32; // spare 0, then the kind word
    std::memcpy(at, &low, 8);
    std::memcpy(at + 8, &high, 8);
}

inline void StoreRealValue(uint8_t* at, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    StoreValueHalves(at, bits, VALUE_REAL);
}

// fmod, with whole positive numbers (exact in a double) taken through the much cheaper integer
// remainder, which gives the same value for them; numbers below 2^32 through the 32-bit division,
// which takes a fraction of the 64-bit one's time.
inline double ModOfReals(double l, double r)
{
    constexpr double kExact = 9007199254740992.0; // 2^53
    constexpr double kWord = 4294967296.0;        // 2^32
    if (l >= 1.0 && r >= 1.0 && l < kExact && r < kExact)
    {
        auto a = static_cast<int64_t>(l), b = static_cast<int64_t>(r);
        if (static_cast<double>(a) != l || static_cast<double>(b) != r) return std::fmod(l, r);
        if (l < kWord && r < kWord) return static_cast<double>(static_cast<uint32_t>(a) % static_cast<uint32_t>(b));
        return static_cast<double>(a % b);
    }
    return std::fmod(l, r);
}

// The real result of +, -, *, / and mod for both loops; false for a zero divisor (the general
// routine reports it) and for any other operation.
inline bool RealArithmetic(uint32_t op, double l, double r, double& out)
{
    switch (op)
    {
    case OPC_ADD: out = l + r; return true;
    case OPC_SUB: out = l - r; return true;
    case OPC_MUL: out = l * r; return true;
    case OPC_DIV:
        if (std::fabs(r) < 1e-10) return false;
        out = l / r;
        return true;
    case OPC_MOD:
        if (std::fabs(r) < 1e-10) return false;
        out = ModOfReals(l, r);
        return true;
    default: return false;
    }
}

// p div q (q not 0) as the general routine computes it; numbers below 2^32 through the 32-bit
// division, as ModOfReals.
inline double WholeQuotient(int64_t p, int64_t q)
{
    constexpr int64_t kWord = int64_t{1} << 32;
    if (p >= 0 && q > 0 && p < kWord && q < kWord)
        return static_cast<double>(static_cast<uint32_t>(p) / static_cast<uint32_t>(q));
    return static_cast<double>((p == INT64_MIN && q == -1) ? INT64_MIN : p / q);
}

// div of a Real by a number as the general routine computes it: both cut to whole 64-bit
// numbers; false for a zero divisor (the general routine reports it).
inline bool RealWholeDivision(double l, double r, double& out)
{
    const int64_t p = Real_ToInt64Trunc(l), q = Real_ToInt64Trunc(r);
    if (q == 0) return false;
    out = WholeQuotient(p, q);
    return true;
}

// Add, subtract, multiply, divide, mod and div of two numbers (at least one a Real); false when
// the general path must decide (an int pair, another operator, a zero divisor, div of an int,
// which cuts its divisor to 32 bits).
__attribute__((always_inline)) inline bool FastBinary(uint32_t op, uint32_t t1, uint32_t t2, uint8_t*& sp)
{
    Number right, left;
    if (!ReadNumber(sp, t1, right)) return false;
    int32_t s1 = VM_StackItemSize(t1);
    if (!ReadNumber(sp + s1, t2, left)) return false;
    if (left.isInt && right.isInt) return false;
    double r;
    if (op == OPC_REM)
    {
        if (left.isInt || !RealWholeDivision(left.d, right.d, r)) return false;
    }
    else if (!RealArithmetic(op, left.d, right.d, r)) return false;
    uint8_t* end = sp + s1 + VM_StackItemSize(t2);
    if (t1 == VM_VARIABLE || t2 == VM_VARIABLE)
    {
        end -= sizeof(Value);
        StoreRealValue(end, r);
    }
    else
    {
        end -= 8;
        Store<double>(end, r);
    }
    sp = end;
    return true;
}

// Two texts held in Values joined by +, as the general path joins them; false for anything else
// and for a text past the length limit (the general path reports it).
inline bool FastJoin(uint8_t*& sp)
{
    auto* right = reinterpret_cast<Value*>(sp);
    auto* left = reinterpret_cast<Value*>(sp + sizeof(Value));
    if (left->kind != VALUE_STRING || right->kind != VALUE_STRING) return false;
    char* joined = SharedText_Join(left->str, right->str);
    if (!joined) return false;
    SharedText_Release(left->str);
    SharedText_Release(right->str);
    Value_TakeShared(*left, joined);
    sp += sizeof(Value);
    return true;
}

// The run loop tries this before DoBinary: int add/subtract/multiply (wrapping, as the general
// path does), FastBinary, and the join of two texts.
__attribute__((always_inline)) inline bool TryFastBinary(uint32_t word, uint8_t*& sp)
{
    uint32_t op = word >> 24;
    uint32_t t1 = (word >> 16) & 15, t2 = (word >> 20) & 15;
    if (op == OPC_ADD && t1 == VM_VARIABLE && t2 == VM_VARIABLE && reinterpret_cast<const Value*>(sp)->kind == VALUE_STRING)
        return FastJoin(sp);
    if (t1 == VM_INT && t2 == VM_INT && (op == OPC_ADD || op == OPC_SUB || op == OPC_MUL))
    {
        uint32_t r = Load<uint32_t>(sp), l = Load<uint32_t>(sp + kSlot);
        uint32_t out = op == OPC_ADD ? l + r : op == OPC_SUB ? l - r : l * r;
        sp += kSlot;
        Store<int32_t>(sp, static_cast<int32_t>(out));
        return true;
    }
    return FastBinary(op, t1, t2, sp);
}

uint8_t* DoBinary(uint32_t word, uint8_t* sp)
{
    uint32_t op = word >> 24;
    uint32_t t1 = (word >> 16) & 15, t2 = (word >> 20) & 15;
    int32_t s1 = VM_StackItemSize(t1), s2 = VM_StackItemSize(t2);
    uint8_t* rightAt = sp;
    uint8_t* leftAt = sp + s1;
    const char* name = Info(op).name;
    Operand right = Read(rightAt, t1, false, false, name);
    Operand left = Read(leftAt, t2, false, false, name);
    ResultForm form = FormOf(op, t2, t1);
    Result r;
    if (form == FORM_NONE)
    {
        VM_Error("%s", Info(op).error);
    }
    else
        r = Compute(op, left, right);
    // Operands owned by the stack are released; text operands only by add and mul.
    ReleaseOperand(right);
    ReleaseOperand(left);
    uint8_t* end = leftAt + s2;
    if (form == FORM_NONE)
    {
        // The run stops here; the item the verifier expects stands in for the result, so the
        // stack keeps the shape its release on the way out relies on.
        const uint32_t t = VM_FailedBinaryType(t1, t2);
        if (t == VM_VARIABLE)
        {
            end -= sizeof(Value);
            const Value zero = Value_MakeReal(0.0);
            std::memcpy(end, &zero, sizeof zero);
            return end;
        }
        end -= kSlot;
        if (t == VM_STRING) Store<char*>(end, nullptr);
        else Store<int64_t>(end, 0);
        return end;
    }
    switch (form)
    {
    case FORM_4:
        end -= kSlot;
        Store<int32_t>(end, r.kind == Result::INT ? r.i : 0);
        return end;
    case FORM_8:
        end -= 8;
        if (r.kind == Result::LONG) Store<int64_t>(end, r.l);
        else Store<double>(end, r.kind == Result::DOUBLE ? r.d : 0.0);
        return end;
    case FORM_TEXT:
        end -= kSlot;
        Store<char*>(end, r.kind == Result::TEXT ? r.s : SharedText_Char(0));
        return end;
    default:
    {
        end -= sizeof(Value);
        Value v;
        switch (r.kind)
        {
        case Result::DOUBLE: Value_SetReal(v, r.d); break;
        case Result::INT: Value_SetInt32(v, r.i); break;
        case Result::LONG: Value_SetInt64(v, r.l); break;
        case Result::TEXT: Value_TakeShared(v, r.s); break;
        default: Value_SetReal(v, 0.0); break;
        }
        std::memcpy(end, &v, sizeof v);
        return end;
    }
    }
}

uint8_t* DoUnary(uint32_t word, uint8_t* sp)
{
    uint32_t op = word >> 24;
    uint32_t t = (word >> 16) & 15;
    bool neg = op == OPC_NEG;
    const char* stringError = neg ? "DoNeg :: Execution Engine - Cannot operate on string type"
                                  : "DoNot :: Execution Engine - Cannot operate on string type";
    switch (t)
    {
    case VM_DOUBLE:
    {
        double d = Load<double>(sp);
        Store<double>(sp, neg ? -d : static_cast<double>(~Real_ToInt64Trunc(d)));
        break;
    }
    case VM_FLOAT:
    {
        float f = Load<float>(sp);
        Store<float>(sp, neg ? -f : static_cast<float>(~Real_ToInt64Trunc(f)));
        break;
    }
    case VM_INT:
    {
        uint32_t i = Load<uint32_t>(sp);
        Store<uint32_t>(sp, neg ? 0u - i : ~i);
        break;
    }
    case VM_LONG:
    {
        uint64_t l = Load<uint64_t>(sp);
        Store<uint64_t>(sp, neg ? 0u - l : ~l);
        break;
    }
    case VM_BOOL:
    {
        int32_t b = Load<int32_t>(sp);
        Store<int32_t>(sp, neg ? static_cast<int32_t>(0u - static_cast<uint32_t>(b)) : (b == 0 ? 1 : 0));
        break;
    }
    case VM_STRING: VM_Error("%s", stringError); break;
    case VM_VARIABLE:
    {
        auto* v = reinterpret_cast<Value*>(sp);
        switch (v->Kind())
        {
        case VALUE_REAL: v->real = neg ? -v->real : static_cast<double>(~Real_ToInt64Trunc(v->real)); break;
        case VALUE_INT64: v->i64 = static_cast<int64_t>(neg ? 0u - static_cast<uint64_t>(v->i64) : ~static_cast<uint64_t>(v->i64)); break;
        case VALUE_INT32: v->i32 = static_cast<int32_t>(neg ? 0u - static_cast<uint32_t>(v->i32) : ~static_cast<uint32_t>(v->i32)); break;
        case VALUE_STRING: VM_Error("%s", stringError); break;
        case VALUE_ARRAY: VM_Error("illegal array use"); break;
        case VALUE_UNDEFINED: VM_Error(neg ? "undefined value" : "Malformed variable"); break;
        case VALUE_PTR: VM_Error(neg ? "illegal pointer use" : "Malformed variable"); break;
        default: VM_Error("Malformed variable"); break;
        }
        break;
    }
    default: break;
    }
    return sp;
}

// Negation or bitwise not of a raw number or a Value holding a Real, which cannot fail, done in
// line: the general routine would first move a running script's arguments into their slots, which
// costs a script such as one returning (-argument1, argument0) a good part of its call.
inline bool UnaryOfNumber(uint32_t word, uint8_t* sp)
{
    const uint32_t t = (word >> 16) & 15;
    if (t == VM_VARIABLE ? (Load<uint32_t>(sp + 12) & VALUE_KIND_MASK) != VALUE_REAL : t != VM_DOUBLE && t != VM_INT)
        return false;
    DoUnary(word, sp);
    return true;
}

// A shared text equal to a constant's bytes (null reads as the empty text on either side),
// compared without measuring the constant: its length must end where the text's does.
bool SameText(const char* text, const char* constant)
{
    const size_t n = SharedText_Bytes(text);
    if (!constant) return n == 0;
    return (n == 0 || std::strncmp(text, constant, n) == 0) && constant[n] == '\0';
}

// A switch value's text against a case's constant. A pool of shared texts gives the constant's
// length without measuring it, and a text assigned from the same constant is the very same text.
inline bool CaseMatches(const char* text, const char* constant, bool shared)
{
    if (!shared) return SameText(text, constant);
    if (text == constant) return true;
    const size_t n = SharedText_Bytes(text);
    if (n != SharedText_Bytes(constant)) return false;
    // Cases mostly differ in their first byte: no call for those.
    return n == 0 || (text[0] == constant[0] && std::memcmp(text, constant, n) == 0);
}

int CompareTexts(const char* a, const char* b)
{
    bool an = a == nullptr, bn = b == nullptr;
    if (an && bn) return 0;
    if (an) return (b[0] == 0) ? 0 : 1;
    if (bn) return (a[0] == 0) ? 0 : -1;
    if (a == b) return 0;
    int c = std::strcmp(a, b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

uint8_t* DoSet(uint32_t word, uint8_t* sp)
{
    uint32_t op = word >> 24;
    uint32_t t1 = (word >> 16) & 15, t2 = (word >> 20) & 15;
    int32_t s1 = VM_StackItemSize(t1), s2 = VM_StackItemSize(t2);
    Number rn, ln;
    if (ReadNumber(sp, t1, rn) && ReadNumber(sp + s1, t2, ln))
    {
        // Two ints compare by their wrapped difference, anything with a Real by the plain one.
        double diff = (ln.isInt && rn.isInt)
                          ? static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(ln.i) - static_cast<uint32_t>(rn.i)))
                          : ln.d - rn.d;
        double eps = ValueEpsilon;
        int32_t result;
        switch (op)
        {
        case OPC_SLT: result = diff < -eps; break;
        case OPC_SLE: result = diff <= eps; break;
        case OPC_SEQ: result = diff >= -eps && diff <= eps; break;
        case OPC_SNE: result = diff < -eps || diff > eps; break;
        case OPC_SGE: result = diff >= -eps; break;
        default: result = diff > eps; break;
        }
        uint8_t* end = sp + s1 + s2 - kSlot;
        Store<int32_t>(end, result);
        return end;
    }
    Operand right = Read(sp, t1, true, false, "DoSet");
    Operand left = Read(sp + s1, t2, true, false, "DoSet");
    uint32_t x = left.eff, y = right.eff;
    double eps = ValueEpsilon;
    bool haveDiff = true;
    double diff = 0;
    int32_t result = 0;
    bool numL = x == E_D || x == E_I || x == E_L || x == E_F, numR = y == E_D || y == E_I || y == E_L || y == E_F;
    auto asD = [](const Operand& o) {
        return (o.eff == E_D || o.eff == E_F) ? o.d : o.eff == E_L ? static_cast<double>(o.l) : static_cast<double>(o.i);
    };
    if (x == E_S && y == E_S)
    {
        // Both are shared texts: equality by length and bytes, order by strcmp.
        const bool equality = op == OPC_SEQ || op == OPC_SNE;
        int c = equality ? (SharedText_Equal(left.s, right.s) ? 0 : 1) : CompareTexts(left.s, right.s);
        haveDiff = false;
        switch (op)
        {
        case OPC_SLT: result = c < 0; break;
        case OPC_SLE: result = c <= 0; break;
        case OPC_SEQ: result = c == 0; break;
        case OPC_SNE: result = c != 0; break;
        case OPC_SGE: result = c >= 0; break;
        default: result = c > 0; break;
        }
    }
    else if (x == E_U || y == E_U)
    {
        haveDiff = x == E_U && y == E_U;
        if (!haveDiff) result = op == OPC_SNE ? 1 : 0;
    }
    else if ((x == E_I || x == E_B) && (y == E_I || y == E_B))
        diff = static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(left.i) - static_cast<uint32_t>(right.i)));
    else if ((x == E_D && y == E_B) || (x == E_B && y == E_D))
        diff = std::trunc(asD(left) - asD(right));
    else if ((x == E_L || x == E_I) && (y == E_L || y == E_I))
        diff = static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(x == E_L ? left.l : left.i) -
                                                        static_cast<uint64_t>(y == E_L ? right.l : right.i)));
    else if (numL && numR) diff = asD(left) - asD(right);
    else if (x == E_B && y == E_S) diff = left.i - (right.s ? 1 : 0);
    else if (x == E_S && y == E_B) diff = (left.s ? 1 : 0) - right.i;
    else
    {
        haveDiff = false;
        result = 0;
        VM_Error("DoSet :: Invalid comparison type");
    }
    if (haveDiff)
    {
        switch (op)
        {
        case OPC_SLT: result = diff < -eps; break;
        case OPC_SLE: result = diff <= eps; break;
        case OPC_SEQ: result = diff >= -eps && diff <= eps; break;
        case OPC_SNE: result = diff < -eps || diff > eps; break;
        case OPC_SGE: result = diff >= -eps; break;
        default: result = diff > eps; break;
        }
    }
    ReleaseOperand(right);
    ReleaseOperand(left);
    uint8_t* end = sp + s1 + s2 - kSlot;
    Store<int32_t>(end, result);
    return end;
}

char* NumberText(const char* format, ...) __attribute__((format(printf, 1, 2)));
char* NumberText(const char* format, ...)
{
    char buf[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return SharedText_New(buf, std::strlen(buf));
}

uint8_t* DoConv(uint32_t word, uint8_t* sp)
{
    uint32_t from = (word >> 16) & 15, to = (word >> 20) & 15;
    int32_t sFrom = VM_StackItemSize(from), sTo = VM_StackItemSize(to);
    Number n;
    if (from != to && (to == VM_INT || to == VM_DOUBLE || to == VM_VARIABLE) &&
        ReadNumber(sp, from, n))
    {
        uint8_t* at = sp + sFrom - sTo;
        if (to == VM_INT) Store<int32_t>(at, n.isInt ? n.i : Real_TruncToInt32OrMin(n.d));
        else if (to == VM_DOUBLE) Store<double>(at, n.d);
        else StoreRealValue(at, n.d);
        return at;
    }
    Operand o = Read(sp, from, false, true, "DoConv");
    uint8_t* end = sp + sFrom;
    if (to > 6)
    {
        ReleaseOperand(o);
        return end;
    }
    uint32_t src = o.eff;
    if (from == VM_VARIABLE && o.eff == E_BAD)
    {
        ReleaseOperand(o);
        Value zero = Value_MakeReal(0);
        uint8_t* at = end - sTo;
        if (to == VM_VARIABLE) std::memcpy(at, &zero, sizeof zero);
        else std::memset(at, 0, static_cast<size_t>(sTo));
        return at;
    }
    double d = 0;
    int64_t l = 0;
    bool error = false;
    char* text = nullptr;
    switch (src)
    {
    case E_D:
    case E_F:
        d = o.d;
        l = Real_ToInt64Trunc(d);
        if (to == VM_STRING || to == VM_VARIABLE) text = NumberText("%g", d);
        break;
    case E_I:
        d = o.i;
        l = o.i;
        if (to == VM_STRING) text = NumberText("%d", o.i);
        break;
    case E_L:
        d = static_cast<double>(o.l);
        l = o.l;
        if (to == VM_STRING) text = NumberText("%" PRId64, o.l);
        break;
    case E_B:
        d = o.i != 0 ? 1.0 : 0.0;
        l = o.i != 0 ? 1 : 0;
        if (to == VM_STRING) text = o.i != 0 ? SharedText_New("true", 4) : SharedText_New("false", 5);
        break;
    case E_S:
    {
        const char* s = o.s ? o.s : "";
        d = std::atof(s);
        l = std::atoi(s);
        break;
    }
    default: error = true; break;
    }
    // The cells the table leaves empty: a type to itself (except Values) and text to text.
    bool same = (src == to && to != VM_VARIABLE && from != VM_VARIABLE) || (src == E_S && to == VM_STRING) ||
                (from == to && to != VM_VARIABLE);
    if (src == E_F && to == VM_FLOAT) same = true;
    if (same) error = true;
    uint8_t* at = end - sTo;
    if (error)
    {
        SharedText_Release(text);
        VM_Error("DoConv :: Execution Error");
        ReleaseOperand(o);
        if (to == VM_VARIABLE)
        {
            Value zero = Value_MakeReal(0);
            std::memcpy(at, &zero, sizeof zero);
        }
        else std::memset(at, 0, static_cast<size_t>(sTo));
        return at;
    }
    char* keepText = nullptr;
    if (src == E_S && to == VM_VARIABLE) keepText = o.s ? SharedText_Retain(o.s) : SharedText_Char(0);
    int32_t b = 0;
    if (src == E_D || src == E_F) b = d > 0.5;
    else if (src == E_S) b = o.s && std::strcmp(o.s, "true") == 0;
    else b = l > 0;
    if (src == E_B) b = o.i != 0;
    ReleaseOperand(o);
    switch (to)
    {
    case VM_DOUBLE: Store<double>(at, d); break;
    case VM_FLOAT: Store<float>(at, static_cast<float>(d)); break;
    case VM_INT:
        Store<int32_t>(at, (src == E_D || src == E_F) ? static_cast<int32_t>(static_cast<uint64_t>(l))
                                                      : static_cast<int32_t>(static_cast<uint64_t>(l)));
        if (src == E_D || src == E_F) Store<int32_t>(at, Real_TruncToInt32OrMin(d));
        break;
    case VM_LONG: Store<int64_t>(at, l); break;
    case VM_BOOL: Store<int32_t>(at, b); break;
    case VM_STRING: Store<char*>(at, text); text = nullptr; break;
    default:
    {
        Value v;
        if (keepText) Value_TakeShared(v, keepText), keepText = nullptr;
        else Value_SetReal(v, d);
        std::memcpy(at, &v, sizeof v);
        break;
    }
    }
    SharedText_Release(text);
    SharedText_Release(keepText);
    return at;
}

// A double that makes no index (see ArrayIndex_FromReal).
inline bool UnfitIndex(double d)
{
    int32_t index;
    return !ArrayIndex_FromReal(d, index);
}

// Reports the number on top where the index conversion r makes of it would not fit 32 bits (and
// so become the no-index marker, naming the whole variable), naming it as the code gave it; the
// run stops. The conversion is made all the same, so that the stack is as the code expects there.
void RefuseUnfitIndex(const VMRecord& r, const uint8_t* sp)
{
    const uint32_t from = (r.word >> 16) & 15;
    double given;
    switch (from)
    {
    case VM_DOUBLE: given = Load<double>(sp); break;
    case VM_FLOAT: given = Load<float>(sp); break;
    case VM_LONG: given = static_cast<double>(Load<int64_t>(sp)); break;
    case VM_VARIABLE:
    {
        const auto* v = reinterpret_cast<const Value*>(sp);
        if (v->Kind() == VALUE_REAL) given = v->real;
        else if (v->Kind() == VALUE_INT64) given = static_cast<double>(v->i64);
        else if (v->Kind() == VALUE_INT32) given = v->i32;
        else return;
        break;
    }
    default: return;
    }
    if (!UnfitIndex(given)) return;
    char text[128];
    if (r.indexRole == VM_INDEX_ONE) ArrayIndex_Bounds1Text(text, sizeof text, given);
    else if (r.indexRole == VM_INDEX_ROW) ArrayIndex_BoundsText(text, sizeof text, given, 0);
    else ArrayIndex_BoundsText(text, sizeof text, Load<int32_t>(sp + VM_StackItemSize(from)) / ARRAY_ROW_STRIDE, given);
    VM_Error("%s", text);
}
} // namespace

int32_t VM_OperandSize(uint32_t type)
{
    switch (type)
    {
    case VM_DOUBLE:
    case VM_LONG: return 8;
    case VM_FLOAT:
    case VM_INT:
    case VM_BOOL:
    case VM_VARIABLE:
    case VM_STRING:
    case VM_DEBUG_STRING: return 4;
    default: return 0;
    }
}

uint32_t VM_FailedBinaryType(uint32_t t1, uint32_t t2)
{
    if (t1 == VM_VARIABLE || t2 == VM_VARIABLE) return VM_VARIABLE;
    if (t1 == VM_DOUBLE || t2 == VM_DOUBLE) return VM_DOUBLE;
    return VM_StackItemSize(t1) > VM_StackItemSize(t2) ? t1 : t2;
}

int32_t VM_StackItemSize(uint32_t type)
{
    switch (type)
    {
    case VM_DOUBLE:
    case VM_LONG: return 8;
    case VM_VARIABLE: return 16;
    // Every item takes a whole 8-byte slot, so that Values on the stack stay aligned.
    case VM_FLOAT:
    case VM_INT:
    case VM_BOOL:
    case VM_STRING:
    case VM_DEBUG_STRING: return kSlot;
    default: return 0;
    }
}


namespace
{
// --- Variables -------------------------------------------------------------------------------
struct Ref
{
    int32_t selector;
    int32_t id;
    int32_t index;
    int32_t slot = kSlotUnknown; // where the local lies when the selector names one
};

// The reference of a push.v, pop.v or pop.i record (slot its record's).
uint8_t* DecodeRef(uint32_t word, uint32_t ref, int32_t slot, uint8_t* sp, Ref& out, bool valueFirst,
                   int32_t valueSize)
{
    // pop.i has the value on top; push.v and pop.v have index and instance on top.
    uint8_t* p = sp + (valueFirst ? valueSize : 0);
    out.slot = slot;
    out.id = static_cast<int32_t>(ref & VM_REF_ID_MASK);
    out.index = ARRAY_INDEX_NONE;
    if (!(ref & VM_REF_NO_INDEX))
    {
        out.index = Load<int32_t>(p);
        p += kSlot;
    }
    if (ref & VM_REF_IMMEDIATE) out.selector = static_cast<int16_t>(word & 0xFFFF);
    else
    {
        out.selector = Load<int32_t>(p);
        p += kSlot;
    }
    // A selector from the stack can be any number: the instance-id form wraps as the word does (a
    // selector past the ids names no instance).
    if (ref & VM_REF_INSTANCE_ID) out.selector = static_cast<int32_t>(static_cast<uint32_t>(out.selector) + 100000u);
    return p;
}

// A 2-D index outside the bounds at its row's check (the row on top) or its column's (the column on
// top, over the row's product by the stride; the row has passed its check).
void ReportIndexBounds(bool atRow, const uint8_t* sp)
{
    const int32_t top = Load<int32_t>(sp);
    char text[128];
    if (atRow) ArrayIndex_BoundsText(text, sizeof text, top, 0);
    else ArrayIndex_BoundsText(text, sizeof text, Load<int32_t>(sp + kSlot) / ARRAY_ROW_STRIDE, top);
    VM_Error("%s", text);
}

void ReportIndexError(const char* what, const Ref& r)
{
    VM_Error("%s :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)", what,
             ArrayIndexError.first, ArrayIndexError.second, ArrayIndexError.rowCount, ArrayIndexError.rowLength,
             r.selector, Code_Variable_GetName(r.id), r.id, r.index);
}

// The list a plain list variable of this reference lives in (globals, self's list), or null where
// the general path decides (built-ins, other instances, the with-local form) and for locals.
inline CVariableList* ListOf(Context& c, const Ref& r)
{
    switch (r.selector)
    {
    case SELECTOR_GLOBAL: return GlobalVariables;
    case SELECTOR_DEFAULT:
        if (r.id < VARIABLE_ID_FIRST_LIST) return nullptr; // a built-in
        if (Variable_IsGlobalDeclared(r.id)) return GlobalVariables;
        [[fallthrough]];
    case SELECTOR_SELF: return (r.id >= VARIABLE_ID_FIRST_LIST && c.self) ? c.self->variables : nullptr;
    case SELECTOR_OTHER: return (r.id >= VARIABLE_ID_FIRST_LIST && c.other) ? c.other->variables : nullptr;
    default: return nullptr;
    }
}

// The Value of an existing plain variable (see ListOf), a local of the frame included.
inline Value* VariableSlot(Context& c, const Ref& r)
{
    if (r.selector == SELECTOR_LOCAL) return FindLocal(c.locals, r.id, r.slot);
    CVariableList* list = ListOf(c, r);
    VariableNode* node = list ? list->Find(r.id) : nullptr;
    return node ? &node->value : nullptr;
}

// A record's variable looked up the general way (see ListOf), and the record's cache made to
// hold where it was found: its owner's list (self == list) or the global list (self null).
Value* ResolveVariable(Context& c, VMVariableCache& k, const Ref& r)
{
    CVariableList* list = ListOf(c, r);
    VariableNode* node = list ? list->Find(r.id) : nullptr;
    if (node == nullptr) return nullptr;
    const CVariableList* owned = list == GlobalVariables ? nullptr : list;
    k = VMVariableCache{owned, list, node, list->Serial(), VariableDeclarationEpoch, r.selector, nullptr, 0};
    return &node->value;
}

// A record that reads its owner's list, for an owner other than the one it last read: the same
// id in the new owner's list, one probe. Kept out of line so that the hit stays small.
__attribute__((noinline)) Value* OwnerVariable(VMVariableCache& k, CVariableList* list, int32_t id)
{
    VariableNode* node = list ? list->Find(id) : nullptr;
    if (node == nullptr) return nullptr;
    k.self = list;
    k.list = list;
    k.node = node;
    k.serial = list->Serial();
    return &node->value;
}

// As VariableSlot, for a record's reference, through the record's cache (a local is found in its
// frame, at the record's slot). Which list a reference reads (self's or other's own, or the
// global list) follows from its selector and the global declarations alone, so that part of the
// cache outlives a change of self: `with` over many instances changes self at every instance, and
// there a variable of the instance costs one compare where the instances' lists were made alike
// (see CVariableList::AtPlaceOf), one probe of its list where not, and a global none. A node is
// believed while its list and that list's serial are the ones it was found with. A variable not
// made yet is looked up each time until it is.
__attribute__((always_inline)) inline Value* CachedVariable(Context& c, const VMRecord* ip, const Ref& r)
{
    if (r.selector == SELECTOR_LOCAL) return FindLocal(c.locals, r.id, ip->slot);
    VMVariableCache& k = ip->cache;
    if (k.node && k.selector == r.selector && k.declarations == VariableDeclarationEpoch)
    {
        // The declarations unchanged, the global list is the one found then; an owner's list is
        // read only when it is the current owner's, so a list freed with its instance is never.
        if (k.self == nullptr)
        {
            if (k.list->Serial() == k.serial) return &k.node->value;
        }
        else
        {
            const CInstance* owner = r.selector == SELECTOR_OTHER ? c.other : c.self;
            CVariableList* list = owner ? owner->variables : nullptr;
            if (list == k.list && list->Serial() == k.serial) return &k.node->value;
            // Another owner (`with` over an object's instances): where the variable stands at the
            // place it had in the list last found, one compare finds it.
            if (VariableNode* node = list ? list->AtPlaceOf(k.list, k.node, r.id) : nullptr) return &node->value;
            return OwnerVariable(k, list, r.id);
        }
    }
    return ResolveVariable(c, k, r);
}

// The list variable of an instance that a selector from the stack names by its id (found as the
// general routine finds it: the instance of that id, not destroyed), through the record's cache
// (see VMVariableCache); null for any other selector, a built-in and a variable not there yet.
inline Value* StackSelectedVariable(const VMRecord* ip, int32_t selector)
{
    if (selector < 100000 || ip->id < VARIABLE_ID_FIRST_LIST) return nullptr;
    VMVariableCache& k = ip->cache;
    if (k.instance == nullptr || k.selector != selector || k.instances != InstanceHashEpoch)
    {
        k.instance = Instance_FindById(selector);
        k.selector = selector;
        k.instances = InstanceHashEpoch;
        k.node = nullptr;
    }
    CInstance* i = k.instance;
    if (i == nullptr || i->marked || i->variables == nullptr) return nullptr;
    const CVariableList* list = i->variables;
    if (k.node == nullptr || k.list != list || k.serial != list->Serial())
    {
        k.node = list->Find(ip->id);
        k.list = list;
        k.serial = list->Serial();
    }
    return k.node ? &k.node->value : nullptr;
}

// The selector a push.v or pop.v of a whole variable takes from the top of the stack, with what
// its instance-id form adds (wrapping as the general routine does).
inline int32_t StackSelectorAt(const uint8_t* sp, const VMRecord* ip)
{
    return static_cast<int32_t>(static_cast<uint32_t>(Load<int32_t>(sp)) + static_cast<uint32_t>(ip->constant.i));
}

// The row of an index in 0 .. ARRAY_INDEX_END - 1, by a multiply and a shift: the compiler keeps a
// real division by the stride in the blocks it lays out as cold, and the element records run
// those on every element. The multiplier is 2^46 / stride rounded up, over by 14336 / 2^46: times
// any index below 2^31 that error stays below 1 / stride, so the quotient is exact.
inline int32_t RowOfIndex(int32_t index)
{
    constexpr uint64_t kMultiplier = ((uint64_t{1} << 46) + ARRAY_ROW_STRIDE - 1) / ARRAY_ROW_STRIDE;
    static_assert(kMultiplier * ARRAY_ROW_STRIDE - (uint64_t{1} << 46) < (uint64_t{1} << 46) / (uint64_t{1} << 31));
    return static_cast<int32_t>((static_cast<uint64_t>(static_cast<uint32_t>(index)) * kMultiplier) >> 46);
}

// The element of an array at an index below ARRAY_INDEX_END, inside the array's rows and their
// lengths; else null. Row and column are whole and below the stride by their making, so only the
// array's own extent is checked.
inline Value* ItemAtIndex(ValueArray* a, int32_t index)
{
    const int32_t row = RowOfIndex(index), column = index - row * ARRAY_ROW_STRIDE;
    if (row >= a->rowCount || column >= a->rows[row].length) return nullptr;
    return &a->rows[row].items[column];
}

// The element at an index of an array the variable owns, inside its bounds; else null (also for
// the no-index marker and an index past ARRAY_INDEX_END, which no element answers).
inline Value* ElementInBounds(Value& v, int32_t index)
{
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(ARRAY_INDEX_END) || !Value_IsArrayOwner(v))
        return nullptr;
    return ItemAtIndex(v.arr, index);
}

// The existing Value a variable and index name: the variable, or an element inside the bounds of
// an array the variable owns (so that reading or storing needs no adoption, copy or growth).
inline Value* SlotOf(Value* variable, int32_t index)
{
    if (variable == nullptr) return nullptr;
    return index == ARRAY_INDEX_NONE ? variable : ElementInBounds(*variable, index);
}

// The existing Value a reference names (see SlotOf).
inline Value* ExistingSlot(Context& c, const Ref& r)
{
    return SlotOf(VariableSlot(c, r), r.index);
}

// As ExistingSlot, for a record's reference, through its cache.
inline Value* RecordSlot(Context& c, const VMRecord* ip, const Ref& r)
{
    return SlotOf(CachedVariable(c, ip, r), r.index);
}

// The element a record's store names: as ElementInBounds, and where the variable owns an array and
// the index lies past the end of a row or past the last row, the array grows to hold it as the
// general store grows it (the element made reads Real 0 until it is written; an index that names
// no element grows nothing and gives null).
inline Value* StoreSlotOf(Value* variable, int32_t index)
{
    if (variable == nullptr) return nullptr;
    if (Value* slot = ElementInBounds(*variable, index)) return slot;
    return Value_IsArrayOwner(*variable) ? Array_ElementForWrite(*variable, index) : nullptr;
}

inline Value* RecordStoreSlot(Context& c, const VMRecord* ip, const Ref& r)
{
    return StoreSlotOf(CachedVariable(c, ip, r), r.index);
}

// The selector and index of an element, pushed as push.e and the index's records push them.
inline void PushIndexPair(uint8_t*& sp, int32_t selector, int32_t index)
{
    sp -= 2 * kSlot;
    Store<int32_t>(sp + kSlot, selector);
    Store<int32_t>(sp, index);
}

// A made local by the slot its record names (see VMSideForm::localIds), or null.
inline Value* MadeLocal(Value* locals, int32_t slot)
{
    Value* v = locals + slot;
    return v->kind == kLocalAbsent ? nullptr : v;
}


// The built-in ids of argument0..argument15 when they sit in a row (as registered), else -1;
// looked up again whenever the table's size changes.
int32_t g_argumentBase = -1;
int32_t g_argumentBaseFor = -1;

int32_t FindArgumentBase()
{
    g_argumentBaseFor = BuiltinVariableCount;
    g_argumentBase = -1;
    for (int32_t id = 0; id + SCRIPT_ARGUMENT_SLOTS <= BuiltinVariableCount; ++id)
    {
        const char* name = BuiltinVariables[id].name;
        if (name == nullptr || std::strcmp(name, "argument0") != 0) continue;
        for (int32_t k = 1; k < SCRIPT_ARGUMENT_SLOTS; ++k)
        {
            char want[24];
            std::snprintf(want, sizeof want, "argument%d", static_cast<int>(k));
            const char* other = BuiltinVariables[id + k].name;
            if (other == nullptr || std::strcmp(other, want) != 0) return g_argumentBase;
        }
        g_argumentBase = id;
        break;
    }
    return g_argumentBase;
}

inline int32_t ArgumentBase()
{
    return g_argumentBaseFor == BuiltinVariableCount ? g_argumentBase : FindArgumentBase();
}

// What an argument past those a call passed reads while the call's arguments are on the stack: the
// slots past them hold Real 0 once the arguments are moved there.
const Value g_argumentZero = Value_MakeReal(0.0);

// Argument k of the running script (see Context::args).
inline const Value* RunningArgument(const Context& c, int32_t k)
{
    if (c.args == nullptr) return &ScriptArguments[k];
    return k < ScriptArgumentCount ? c.args + k : &g_argumentZero;
}

// Argument k as a record that names it by number reads it: null without self, where the built-in
// decides (as ArgumentSlot).
inline const Value* ArgumentRead(const Context& c, int32_t k)
{
    return c.self ? RunningArgument(c, k) : nullptr;
}

// The script argument that argument0..argument15 read (for self or the default selector, as the
// built-in does); null for any other built-in reference.
inline const Value* ArgumentSlot(Context& c, const Ref& r)
{
    if (r.index != ARRAY_INDEX_NONE || c.self == nullptr || (r.selector != SELECTOR_DEFAULT && r.selector != SELECTOR_SELF))
        return nullptr;
    const int32_t k = r.id - ArgumentBase();
    if (g_argumentBase < 0 || k < 0 || k >= SCRIPT_ARGUMENT_SLOTS) return nullptr;
    return RunningArgument(c, k);
}

// --- Built-in instance variables ------------------------------------------------------------------
// The records read and store an instance's built-ins (x, speed, alarm[n] ...) as their getters and
// setters do, straight from the CInstance where the built-in is a plain field and through its
// getter or setter where it does more (see BuiltinInstanceField); the general routine takes the
// rest, and every value those do not take, so that its reports stand as they are.

// The instance whose built-in a selector names, as the general routine finds it: self for the
// default selector (a built-in is never declared global) and self, other, or the instance of an
// id while it is not destroyed; null for any other selector, and for none there.
inline CInstance* BuiltinOwner(const Context& c, int32_t selector)
{
    if (selector == SELECTOR_DEFAULT || selector == SELECTOR_SELF) return c.self;
    if (selector == SELECTOR_OTHER) return c.other;
    if (selector < 100000) return nullptr;
    CInstance* i = Instance_FindById(selector);
    return i && !i->marked ? i : nullptr;
}

// A built-in of the instance as its getter reads it (an element's index given to the getter as
// the general routine gives it); false where the general routine reads it: no instance, or a
// built-in that reads no number the records take.
inline bool ReadBuiltin(CInstance* who, int32_t id, int32_t index, double& out)
{
    if (who == nullptr || static_cast<uint32_t>(id) >= static_cast<uint32_t>(BuiltinVariableCount)) return false;
    const BuiltinVariableEntry& e = BuiltinVariables[id];
    switch (e.field.read)
    {
    case BUILTIN_READ_FLOAT: out = who->*e.field.member.real; return true;
    case BUILTIN_READ_INT: out = who->*e.field.member.whole; return true;
    case BUILTIN_READ_FLAG: out = (who->*e.field.member.flag) ? 1.0 : 0.0; return true;
    case BUILTIN_READ_GETTER:
    {
        Value v = Value_MakeUndefined();
        const bool real = e.getter(who, index, v) && v.Kind() == VALUE_REAL;
        out = v.real;
        if (!real) Value_Release(v);
        return real;
    }
    default: return false;
    }
}

// A number stored into a built-in of the instance as its setter stores it (a float field and x and
// y straight, the rest through the setter); false, nothing changed, where the general routine
// stores it: no instance, a built-in read only or whose store may fail.
inline bool StoreBuiltin(CInstance* who, int32_t id, int32_t index, double d)
{
    if (who == nullptr || static_cast<uint32_t>(id) >= static_cast<uint32_t>(BuiltinVariableCount)) return false;
    const BuiltinVariableEntry& e = BuiltinVariables[id];
    switch (e.field.store)
    {
    case BUILTIN_STORE_FLOAT: who->*e.field.member.real = static_cast<float>(d); return true;
    case BUILTIN_STORE_X: who->SetPosition(static_cast<float>(d), who->y); return true;
    case BUILTIN_STORE_Y: who->SetPosition(who->x, static_cast<float>(d)); return true;
    case BUILTIN_STORE_SETTER: return e.setter(who, index, Value_MakeReal(d));
    default: return false;
    }
}

// The number a store takes from an item as the general store converts it for a built-in's setter
// (which reads any number as a Real): a double, an int, a Real, Int32 or Int64 Value; false for
// anything else (a text, an array, undefined ...), which the general routine stores.
inline bool ItemNumber(const uint8_t* at, uint32_t type, double& d)
{
    if (type == VM_DOUBLE) d = Load<double>(at);
    else if (type == VM_INT) d = Load<int32_t>(at);
    else if (type != VM_VARIABLE) return false;
    else
    {
        Value v;
        LoadValueItem(v, at);
        switch (v.Kind())
        {
        case VALUE_REAL: d = v.real; break;
        case VALUE_INT32: d = v.i32; break;
        case VALUE_INT64: d = static_cast<double>(v.i64); break;
        default: return false;
        }
    }
    return true;
}

// A number item stored into a built-in (see StoreBuiltin).
inline bool StoreBuiltinItem(CInstance* who, int32_t id, int32_t index, const uint8_t* at, uint32_t type)
{
    double d;
    return ItemNumber(at, type, d) && StoreBuiltin(who, id, index, d);
}

// What a record reads of a built-in it names: an instance's built-in read into this Value,
// argument0..15 where the call left them (see ArgumentSlot); null where the general routine reads
// it. Out of line, so that the records' reads of list variables stay small. The Value stays a Real:
// only its number changes.
Value g_builtinRead = Value_MakeReal(0.0);
__attribute__((noinline)) const Value* BuiltinReadSlot(Context& c, const Ref& r)
{
    double d;
    if (!ReadBuiltin(BuiltinOwner(c, r.selector), r.id, r.index, d)) return ArgumentSlot(c, r);
    g_builtinRead.real = d;
    return &g_builtinRead;
}

// The slot a plain read names: a list variable's (see ExistingSlot), or a script argument.
inline const Value* ReadSlot(Context& c, const Ref& r)
{
    return r.id < VARIABLE_ID_FIRST_LIST ? ArgumentSlot(c, r) : ExistingSlot(c, r);
}

// As ReadSlot, for a record's reference, through its cache; a built-in of an instance as
// BuiltinReadSlot reads it.
__attribute__((always_inline)) inline const Value* RecordReadSlot(Context& c, const VMRecord* ip, const Ref& r)
{
    return r.id < VARIABLE_ID_FIRST_LIST ? BuiltinReadSlot(c, r) : RecordSlot(c, ip, r);
}

// The element a read names in any array the variable holds, inside its bounds (null as
// ElementInBounds): a read needs no ownership, so an array another variable owns (a script's
// copy of its argument) is read where it is. An array nobody owns is adopted first, as the
// general read adopts it.
inline const Value* ReadableElementOf(Value* variable, int32_t index)
{
    if (variable == nullptr || variable->kind != VALUE_ARRAY || variable->arr == nullptr ||
        static_cast<uint32_t>(index) >= static_cast<uint32_t>(ARRAY_INDEX_END))
        return nullptr;
    Value_AdoptArray(*variable);
    return ItemAtIndex(variable->arr, index);
}

// The existing element an element record reads (see ReadableElementOf): a local's straight from
// its slot; an instance's built-in as BuiltinReadSlot reads it, at an index that names an element
// (the general routine refuses the others).
__attribute__((always_inline)) inline const Value* ElementReadSlot(Context& c, const VMRecord* ip, const Ref& r,
                                                                   Value* locals)
{
    if (r.selector == SELECTOR_LOCAL && ip->slot >= 0) return ReadableElementOf(MadeLocal(locals, ip->slot), r.index);
    if (r.id < VARIABLE_ID_FIRST_LIST) return ArrayIndex_NamesElement(r.index) ? BuiltinReadSlot(c, r) : nullptr;
    return ReadableElementOf(CachedVariable(c, ip, r), r.index);
}

// As ElementReadSlot and ElementStoreSlot for an element record that names its variable itself
// (selector and id in the record, the index made): the reference is made only where a variable
// other than a local is looked up, so that a local's element costs no Ref in memory.
__attribute__((always_inline)) inline const Value* RecordElementRead(Context& c, const VMRecord* ip, int32_t index,
                                                                     Value* locals)
{
    if (ip->selector == SELECTOR_LOCAL && ip->slot >= 0) return ReadableElementOf(MadeLocal(locals, ip->slot), index);
    if (ip->id < VARIABLE_ID_FIRST_LIST) return nullptr;
    return ReadableElementOf(CachedVariable(c, ip, Ref{ip->selector, ip->id, index, ip->slot}), index);
}

// The element a store names in a local (see StoreSlotOf). A local not made yet or holding no
// array first becomes a new array of its own, as the general store makes it (a script that
// builds an array to return starts so on every call); an index that names no element leaves that
// to the general store, which reports it.
inline Value* LocalStoreSlot(Value* local, int32_t index)
{
    if (local->Kind() == VALUE_ARRAY) return StoreSlotOf(local, index);
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(ARRAY_INDEX_END)) return nullptr;
    if (local->kind == kLocalAbsent) Value_SetReal(*local, 0.0);
    return Array_ElementForWrite(*local, index);
}

// The Value an element record stores into (see RecordStoreSlot): a local's straight from its slot.
// Kept in line: a call here costs the element loops a good part of their time.
__attribute__((always_inline)) inline Value* ElementStoreSlot(Context& c, const VMRecord* ip, const Ref& r,
                                                              Value* locals)
{
    return r.selector == SELECTOR_LOCAL && ip->slot >= 0 ? LocalStoreSlot(locals + ip->slot, r.index)
                                                         : RecordStoreSlot(c, ip, r);
}

// See RecordElementRead.
__attribute__((always_inline)) inline Value* RecordElementStore(Context& c, const VMRecord* ip, int32_t index,
                                                                Value* locals)
{
    if (ip->selector == SELECTOR_LOCAL && ip->slot >= 0) return LocalStoreSlot(locals + ip->slot, index);
    return RecordStoreSlot(c, ip, Ref{ip->selector, ip->id, index, ip->slot});
}

// A Real or Int32 read straight from its slot.
inline bool FastRead(Context& c, const Ref& r, Value& out)
{
    const Value* from = ReadSlot(c, r);
    if (from == nullptr) return false;
    if (from->kind == VALUE_REAL) Value_SetReal(out, from->real);
    else if (from->kind == VALUE_INT32) Value_SetInt32(out, from->i32);
    else return false;
    out.spare = 0;
    return true;
}

// A number or text moved into an existing slot that holds no array; v is left Undefined.
inline bool FastWrite(Context& c, const Ref& r, Value& v)
{
    if (v.kind != VALUE_REAL && v.kind != VALUE_INT32 && v.kind != VALUE_INT64 && v.kind != VALUE_STRING) return false;
    Value* to = ExistingSlot(c, r);
    if (to == nullptr || to->Kind() == VALUE_ARRAY) return false;
    if (to->Kind() == VALUE_STRING) SharedText_Release(to->str); // the whole slot is written next
    to->i64 = v.i64;
    to->spare = 0;
    to->kind = v.kind;
    Value_SetUndefined(v);
    return true;
}

void ReadVariable(Context& c, const Ref& r, Value& out)
{
    NoInstanceFlag = false;
    ArrayIndexError.set = false;
    if (FastRead(c, r, out)) return;
    bool ok;
    switch (r.selector)
    {
    case VM_SELECTOR_LOCAL_OR_SELF:
        ok = GetLocal(c.locals, r.id, r.slot, r.index, out);
        if (!ok && c.self) ok = Variable_Get(c.self, r.id, r.index, out);
        break;
    case SELECTOR_LOCAL: ok = GetLocal(c.locals, r.id, r.slot, r.index, out); break;
    case SELECTOR_DEFAULT:
        ok = Variable_IsGlobalDeclared(r.id) ? Variable_GetGlobal(r.id, r.index, out)
                                             : (c.self && Variable_Get(c.self, r.id, r.index, out));
        break;
    case SELECTOR_GLOBAL: ok = Variable_GetGlobal(r.id, r.index, out); break;
    case SELECTOR_NOONE:
        NoInstanceFlag = true;
        ok = false;
        break;
    case SELECTOR_OTHER: ok = c.other && Variable_Get(c.other, r.id, r.index, out); break;
    case SELECTOR_SELF: ok = c.self && Variable_Get(c.self, r.id, r.index, out); break;
    default: ok = Variable_GetBySelector(r.selector, r.id, r.index, out); break;
    }
    if (ok) return;
    if (ArrayIndexError.set) ReportIndexError("Push", r);
    else if (NoInstanceFlag)
        VM_Error("Unable to find any instance for object index '%d' name '%s'", r.selector, Object_GetName(r.selector));
    else
        VM_Error("Push :: Execution Error - Variable Get %d.%s(%d, %d)",
                 r.selector == SELECTOR_SELF && c.self ? c.self->id : r.selector, Code_Variable_GetName(r.id), r.id,
                 r.index);
    Value_Release(out);
    Value_SetReal(out, 0.0);
}

void WriteVariable(Context& c, const Ref& r, Value& v)
{
    ArrayIndexError.set = false;
    if (FastWrite(c, r, v)) return;
    bool ok = true;
    switch (r.selector)
    {
    case VM_SELECTOR_LOCAL_OR_SELF:
        if (FindLocal(c.locals, r.id, r.slot)) SetLocal(c.locals, r.id, r.slot, r.index, v);
        else if (c.self) ok = Variable_Set(c.self, r.id, r.index, v);
        break;
    case SELECTOR_LOCAL: SetLocal(c.locals, r.id, r.slot, r.index, v); break;
    case SELECTOR_DEFAULT:
        if (Variable_IsGlobalDeclared(r.id)) Variable_SetGlobal(r.id, r.index, v);
        else ok = c.self && Variable_Set(c.self, r.id, r.index, v);
        break;
    case SELECTOR_GLOBAL: Variable_SetGlobal(r.id, r.index, v); break;
    case SELECTOR_OTHER: ok = c.other && Variable_Set(c.other, r.id, r.index, v); break;
    case SELECTOR_SELF: ok = c.self && Variable_Set(c.self, r.id, r.index, v); break;
    default:
        if (r.selector >= 0) ok = Variable_SetBySelector(r.selector, r.id, r.index, v);
        else
        {
            VM_Error("Pop :: Execution Error - Variable references invalid object (%d).%s", r.selector,
                     Code_Variable_GetName(r.id));
            return;
        }
        break;
    }
    if (ArrayIndexError.set) ReportIndexError("Pop", r);
    else if (!ok)
        VM_Error("Pop :: Execution Error - Variable set failed %s - read only variable?", Code_Variable_GetName(r.id));
}

// An element's index that names no element (see ArrayIndex_NamesElement) is reported (the run
// stops); true then. A reference without an index names the whole variable.
bool RefuseIndex(uint32_t ref, const Ref& r)
{
    if ((ref & VM_REF_NO_INDEX) || ArrayIndex_NamesElement(r.index)) return false;
    char text[128];
    ArrayIndex_Bounds1Text(text, sizeof text, r.index);
    VM_Error("%s", text);
    return true;
}

uint8_t* Push(Context& c, uint32_t word, uint8_t* sp, const uint8_t* operand, int32_t slot)
{
    uint32_t t = (word >> 16) & 15;
    switch (t)
    {
    case VM_DOUBLE:
    case VM_LONG:
        sp -= 8;
        std::memcpy(sp, operand, 8);
        return sp;
    case VM_FLOAT:
    case VM_INT:
    case VM_BOOL:
        sp -= kSlot;
        std::memcpy(sp, operand, 4);
        return sp;
    case VM_IMMEDIATE:
        sp -= kSlot;
        Store<int32_t>(sp, static_cast<int16_t>(word & 0xFFFF));
        return sp;
    case VM_STRING:
    case VM_DEBUG_STRING:
    {
        const uint32_t index = Load<uint32_t>(operand);
        const char* text = StringAt(c.view->strings, index);
        sp -= kSlot;
        // Generated code's own strings are shared texts and the game data's are made shared once:
        // either push costs no copy. Other pools (a watch's) are copied.
        if (!text) Store<char*>(sp, nullptr);
        else if (c.view->strings.shared) Store<char*>(sp, SharedText_Retain(const_cast<char*>(text)));
        else Store<char*>(sp, SharedText_New(text, std::strlen(text)));
        return sp;
    }
    case VM_VARIABLE:
    {
        Ref r;
        uint8_t* p = DecodeRef(word, Load<uint32_t>(operand), slot, sp, r, false, 0);
        p -= sizeof(Value);
        // Read straight into the slot (see StoreRealValue).
        auto* v = reinterpret_cast<Value*>(p);
        Value_SetReal(*v, 0.0);
        v->spare = 0;
        if (!RefuseIndex(Load<uint32_t>(operand), r)) ReadVariable(c, r, *v);
        return p;
    }
    default: return sp;
    }
}

uint8_t* Pop(Context& c, uint32_t word, uint8_t* sp, const uint8_t* operand, int32_t slot)
{
    uint32_t t1 = (word >> 16) & 15, t2 = (word >> 20) & 15;
    if (t1 == VM_IMMEDIATE) return sp;
    if (t1 != VM_VARIABLE && t1 != VM_INT)
    {
        VM_Error("Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    int32_t valueSize = VM_StackItemSize(t2);
    Ref r;
    uint8_t* valueAt;
    uint8_t* end;
    if (t1 == VM_INT)
    {
        valueAt = sp;
        end = DecodeRef(word, Load<uint32_t>(operand), slot, sp, r, true, valueSize);
    }
    else
    {
        valueAt = DecodeRef(word, Load<uint32_t>(operand), slot, sp, r, false, 0);
        end = valueAt + valueSize;
    }
    Value local = Value_MakeUndefined();
    // A Value item is stored from its slot, which is given up here anyway.
    Value& v = t2 == VM_VARIABLE ? *reinterpret_cast<Value*>(valueAt) : local;
    switch (t2)
    {
    case VM_VARIABLE: break;
    case VM_DOUBLE: Value_SetReal(v, Load<double>(valueAt)); break;
    case VM_INT: Value_SetReal(v, Load<int32_t>(valueAt)); break;
    case VM_LONG: Value_SetReal(v, static_cast<double>(Load<int64_t>(valueAt))); break;
    case VM_BOOL: Value_SetReal(v, Load<int32_t>(valueAt) != 0 ? 1.0 : 0.0); break;
    case VM_STRING:
        v.i64 = 0;
        v.str = Load<char*>(valueAt);
        v.spare = 0;
        v.kind = VALUE_STRING;
        break;
    default:
        VM_Error("Pop :: Execution Engine");
        return end;
    }
    if (!RefuseIndex(Load<uint32_t>(operand), r)) WriteVariable(c, r, v);
    Value_Release(v);
    return end;
}

uint8_t* Dup(uint32_t word, uint8_t* sp)
{
    uint32_t t = (word >> 16) & 15;
    int32_t n = static_cast<int32_t>(word & 0xFFFF) + 1;
    int32_t size = VM_StackItemSize(t);
    if (t > 6 || size == 0) return sp;
    if (t == VM_VARIABLE || t == VM_STRING)
    {
        uint8_t* top = sp;
        for (int32_t k = 0; k < n; ++k)
        {
            sp -= size;
            // Copied straight into its slot: a copy made aside and moved as one block waits for
            // the copy's narrower stores on every dup (a switch dups its value for each case).
            if (t == VM_VARIABLE) Value_Copy(*reinterpret_cast<Value*>(sp), *reinterpret_cast<Value*>(top));
            else
            {
                Store<char*>(sp, SharedText_Retain(Load<char*>(top)));
            }
        }
        return sp;
    }
    int32_t block = n * size;
    std::memmove(sp - block, sp, static_cast<size_t>(block));
    return sp - block;
}

uint8_t* Popz(uint32_t word, uint8_t* sp)
{
    uint32_t t = (word >> 16) & 15;
    if (t == VM_VARIABLE) Value_Release(*reinterpret_cast<Value*>(sp));
    else if (t == VM_STRING) SharedText_Release(Load<char*>(sp));
    return sp + (t <= 6 ? VM_StackItemSize(t) : 0);
}

// --- Environments ----------------------------------------------------------------------------
bool Active(const CInstance* i)
{
    return i && !i->marked && !i->deactivated;
}

// The instances a with has collected so far, for its duplicate check: an open-addressing set of
// pointers, its table kept from with to with (emptied for each, sized to twice what may come).
class InstanceSet
{
  public:
    void Reset(size_t expected)
    {
        size_t capacity = 16;
        while (capacity < 2 * expected) capacity *= 2;
        m_slots.assign(capacity, nullptr);
        m_shift = 64 - std::countr_zero(capacity);
    }
    // False when the instance is in the set already.
    bool Insert(const CInstance* i)
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t k = (reinterpret_cast<uintptr_t>(i) * 0x9E3779B97F4A7C15ull) >> m_shift;; k = (k + 1) & mask)
        {
            if (m_slots[k] == i) return false;
            if (m_slots[k] == nullptr)
            {
                m_slots[k] = i;
                return true;
            }
        }
    }

  private:
    std::vector<const CInstance*> m_slots;
    int m_shift = 60;
};
InstanceSet g_withSeen;

void CollectObject(int32_t index, std::vector<CInstance*>& out)
{
    CObject* object = Object_GetByIndex(index);
    if (object == nullptr) return;
    g_withSeen.Reset(static_cast<size_t>(object->instancesWithDescendants.count) +
                     static_cast<size_t>(PendingObjectChanges.count) + static_cast<size_t>(PendingActivationChanges.count));
    auto add = [&out](CInstance* i) {
        if (Active(i) && g_withSeen.Insert(i)) out.push_back(i);
    };
    for (InstanceNode* n = object->instancesWithDescendants.head; n; n = n->next)
        add(n->instance);
    for (int32_t k = 0; k < PendingObjectChanges.count; ++k)
        if (PendingObjectChanges.items[k]->object_index == index) add(PendingObjectChanges.items[k]);
    for (int32_t k = 0; k < PendingActivationChanges.count; ++k)
        if (PendingActivationChanges.items[k]->object_index == index) add(PendingActivationChanges.items[k]);
}

int32_t BranchOffset(uint32_t word)
{
    return static_cast<int32_t>(word << 8) >> 8;
}

uint8_t* PushEnv(Context& c, uint32_t word, uint8_t* sp)
{
    int32_t selector = Load<int32_t>(sp);
    sp += kSlot;
    WithRecord rec{{}, 0, c.self, c.other, c.pc};
    std::vector<CInstance*> found = With_TakeList();
    switch (selector)
    {
    case SELECTOR_SELF:
    case SELECTOR_DEFAULT: found.push_back(c.self); break;
    case SELECTOR_OTHER:
        found.push_back(c.other);
        break;
    case SELECTOR_GLOBAL: VM_Error("Cannot use global in with statement"); break;
    case SELECTOR_LOCAL: VM_Error("Cannot use local in with statement"); break;
    case SELECTOR_ALL:
        for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
            if (Active(i)) found.push_back(i);
        break;
    default:
        if (selector >= 100000)
        {
            CInstance* i = Instance_FindById(selector);
            if (Active(i)) found.push_back(i);
        }
        else if (selector >= 0) CollectObject(selector, found);
        break;
    }
    if (found.size() > 2)
        for (size_t a = 0, b = found.size() - 1; a < b; ++a, --b)
            std::swap(found[a], found[b]);
    rec.order = std::move(found);
    c.withs.push_back(std::move(rec));
    WithRecord& w = c.withs.back();
    if (w.order.empty() || w.order[0] == nullptr)
    {
        c.pc = c.instruction + 4 * BranchOffset(word);
        w.order.clear();
        return sp;
    }
    c.other = w.savedSelf; // other is the instance that ran the with, whatever it names
    c.self = w.order[0];
    w.next = 1;
    return sp;
}

void LeaveWith(Context& c)
{
    if (c.withs.empty()) return;
    c.self = c.withs.back().savedSelf;
    c.other = c.withs.back().savedOther;
    With_GiveBackList(c.withs.back().order);
    c.withs.pop_back();
}

void PopEnv(Context& c, uint32_t word)
{
    if ((word & 0xFFFFFF) == 0xF00000)
    {
        LeaveWith(c);
        return;
    }
    if (c.withs.empty()) return;
    WithRecord& w = c.withs.back();
    if (w.next < w.order.size())
    {
        c.self = w.order[w.next++];
        c.pc = c.instruction + 4 * BranchOffset(word);
        return;
    }
    LeaveWith(c);
}

// --- Calls -----------------------------------------------------------------------------------

void ReleaseValues(uint8_t* sp, int32_t n)
{
    for (int32_t k = 0; k < n; ++k)
        ReleaseOwned(*reinterpret_cast<Value*>(sp + 16 * k));
}

const VMRecord* ReturnFromFrame(Context& c, const uint8_t* returned, int32_t returnedSize, uint32_t returnedType);

// Copies n Values (see LoadValueItem); a loop, not a copy of variable length, which becomes a
// string move that is slow to start for a few bytes.
inline void CopyValues(Value* to, const Value* from, int32_t n)
{
    for (int32_t k = 0; k < n; ++k)
        LoadValueItem(to[k], reinterpret_cast<const uint8_t*>(from + k));
}

// A script call's arguments take the first n slots; the rest read as Real 0. Only the slots
// the caller has in use, or that the arguments overwrite, are saved and cleared: the slots past
// ScriptArgumentsInUse already hold Real 0.
__attribute__((always_inline)) inline void EnterArguments(Frame& f, const Value* args, int32_t n)
{
    const int32_t used = ScriptArgumentsInUse;
    f.argumentsInUse = used;
    f.savedCount = std::max(n, used);
    CopyValues(f.savedArguments, ScriptArguments, f.savedCount);
    CopyValues(ScriptArguments, args, n);
    for (int32_t k = n; k < used; ++k)
        Value_SetReal(ScriptArguments[k], 0.0);
    ScriptArgumentsInUse = n;
}

// Where the running script's call pushed its arguments: they ended here.
inline uint8_t* ArgumentsEnd(const Context& c, const Frame& f)
{
    return c.base + c.stackSize - f.argEndDistance;
}

// The running script's arguments move from the stack into the slots (see Frame); the stack's
// copies keep Real 0, so that the release of the frame's items at its return finds nothing there.
void EnterFrameArguments(Context& c)
{
    Frame& f = c.frames.back();
    const auto n = static_cast<int32_t>((ArgumentsEnd(c, f) - reinterpret_cast<uint8_t*>(c.args)) / sizeof(Value));
    EnterArguments(f, c.args, n);
    for (int32_t k = 0; k < n; ++k)
        Value_SetReal(c.args[k], 0.0);
    c.args = nullptr;
}

// Before code other than the records runs: the running script's arguments are where it reads them.
__attribute__((always_inline)) inline void ArgumentsToSlots(Context& c)
{
    if (__builtin_expect(c.args != nullptr, 0)) EnterFrameArguments(c);
}

// The callee's slots are released (it may have stored texts or arrays in any it had in use) and
// the caller's come back; those the caller had not in use hold Real 0 again.
__attribute__((always_inline)) inline void LeaveArguments(const Frame& f)
{
    const int32_t used = std::min(ScriptArgumentsInUse, SCRIPT_ARGUMENT_SLOTS);
    for (int32_t k = 0; k < used; ++k)
        ReleaseOwned(ScriptArguments[k]);
    CopyValues(ScriptArguments, f.savedArguments, f.savedCount);
    for (int32_t k = f.savedCount; k < used; ++k)
        Value_SetReal(ScriptArguments[k], 0.0);
    ScriptArgumentsInUse = f.argumentsInUse;
}

// The side form of a code buffer, made on its first run (and again should its bytes change, which
// moves its records: the code generation says so).
const void* const* g_labels = nullptr; // the record loop's handlers, in VMRecordKind order
VMSideForm* SideFormOf(VMBuffer* code)
{
    VMSideForm* side = code->m_side;
    if (side && side->data == code->m_data && side->size == code->m_size) return side;
    if (side == nullptr) code->m_side = side = new VMSideForm();
    else if (++g_codeGeneration == 0) g_codeGeneration = 1;
    VM_DecodeSideForm(code->m_data, code->m_size, g_labels, ArgumentBase(), *side);
    return side;
}

// The script a call record names, with byte code to run: kept on the record with its side form
// (see VMRecord); false where the general routine decides.
// The side form of a script's byte code, its view filled as a called script's (see VMCodeView).
VMSideForm* CalleeSideForm(const CCode* code)
{
    VMSideForm* side = SideFormOf(code->m_code);
    VMCodeView& view = side->view;
    view.codeBuffer = code->m_code;
    view.debug = code->m_debug;
    view.source = code->m_text ? code->m_text : "";
    view.name = code->m_name ? code->m_name : "";
    view.strings = VM_CodeStrings(code);
    view.profileId = code->m_index;
    return side;
}

bool FindCallee(const VMRecord* ip)
{
    CScript* script = Script_Get(ip->id);
    CCode* code = script ? script->GetCode() : nullptr;
    if (code == nullptr || code->m_entry || code->m_code == nullptr || code->m_code->m_size <= 0) return false;
    ip->calleeSide = CalleeSideForm(code);
    ip->calleeGeneration = g_codeGeneration;
    return true;
}

// Opens the frame of a call to the script whose side form (view filled) is side, the arguments on
// top of the stack at sp: the caller's state kept (returnAt is its record after the call), the
// callee's code and fresh locals, its arguments read where they are (see Frame); the callee's
// stack starts under them.
__attribute__((always_inline)) inline void EnterScript(Context& c, VMSideForm* side, uint8_t* sp, int32_t n,
                                                       const VMRecord* returnAt)
{
    c.frames.emplace_back();
    Frame& f = c.frames.back();
    f.callerArgs = c.args;
    f.view = c.view;
    f.returnAt = returnAt;
    f.generation = g_codeGeneration;
    f.returnPc = c.pc;
    f.argumentCount = ScriptArgumentCount;
    f.argEndDistance = c.DistanceFromTop(sp + sizeof(Value) * static_cast<size_t>(n));
    f.withBase = c.withs.empty() ? 0 : static_cast<int32_t>(c.withs.size());
    f.locals = c.locals;
    c.locals = TakeLocals(side);
    c.view = &side->view;
    c.pc = 0;
    c.sp = sp;
    c.args = reinterpret_cast<Value*>(sp);
    ScriptArgumentCount = n;
    // The callee's time is its own row, as a script run by the tree or compiled code gets.
    f.profiled = ProfileThisFrame != 0;
    if (__builtin_expect(f.profiled, 0)) Profiler.Enter(PROFILE_CODE, side->view.profileId);
}

// Closes the mark EnterScript opened for a frame (only one it opened: a frame that stops being
// profiled in between leaves the profiler's stack alone).
__attribute__((always_inline)) inline void LeaveScriptMark(const Frame& f)
{
    if (__builtin_expect(f.profiled, 0)) Profiler.Leave();
}

// A call's result Value before its handler runs: Real 0, written as two 8-byte halves (see
// StoreCallResult).
__attribute__((always_inline)) inline void ClearCallResult(Value& result)
{
    StoreValueHalves(reinterpret_cast<uint8_t*>(&result), 0, VALUE_REAL);
}

// A handler's result moved into its slot as two 8-byte halves. Handlers write it field by field
// (the kind as 4 bytes): read whole, it would wait for those stores to drain, so its halves are
// read as the fields they were written as and joined here.
__attribute__((always_inline)) inline void StoreCallResult(uint8_t* at, const Value& result)
{
    uint64_t low;
    std::memcpy(&low, &result, 8);
    // (The empty asm keeps the compiler from reading the two fields as one 8-byte half.)
    uint32_t kind = result.kind;
    asm("" : "+r"(low), "+r"(kind));
    uint64_t high = static_cast<uint64_t>(kind) << 32 | result.spare;
    asm("" : "+r"(high));
    std::memcpy(at, &low, 8);
    std::memcpy(at + 8, &high, 8);
}

// The result of a call that took n arguments at sp: they are released and the result takes
// their place (the top slot's, for a call with none). Plain Reals, nearly every argument, own
// nothing: their kinds are looked at together first.
__attribute__((always_inline)) inline uint8_t* PutCallResult(uint8_t* sp, int32_t n, const Value& result)
{
    uint32_t kinds = VALUE_REAL;
    for (int32_t k = 0; k < n; ++k)
        kinds |= reinterpret_cast<Value*>(sp + 16 * k)->kind;
    // The slots end below the stack once the result is in place: only what they own is released.
    for (int32_t k = 0; __builtin_expect(kinds != VALUE_REAL, 0) && k < n; ++k)
    {
        Value& v = *reinterpret_cast<Value*>(sp + 16 * k);
        if (v.kind == VALUE_REAL) continue;
        if (v.Kind() == VALUE_STRING) SharedText_Release(v.str);
        else ReleaseOwned(v);
    }
    uint8_t* at = sp + 16 * n - 16;
    StoreCallResult(at, result);
    return at;
}

// Whether a built-in may be handed the call's arguments where they lie on the stack: numbers and
// texts there are already Values of the call's own (the slots are dropped after the call), so
// the handler may change or release them as its own copies. An array is copied instead (a handler
// never holds an array's ownership), and so is any other kind, as Value_Copy leaves it.
inline bool ArgumentsServeInPlace(Value* args, int32_t n)
{
    for (int32_t k = 0; k < n; ++k)
    {
        if (args[k].kind == VALUE_REAL) args[k].spare = 0; // as Value_Copy leaves it
        else if (args[k].Kind() != VALUE_STRING) return false;
    }
    return true;
}

// Whether the n arguments at args are all plain Reals (kind word 0: no flag, nothing owned), as
// nearly every call passes them; they are then handed over as Value_Copy leaves a Real.
__attribute__((always_inline)) inline bool ArgumentsAreReals(Value* args, int32_t n)
{
    uint32_t kinds = VALUE_REAL;
    for (int32_t k = 0; k < n; ++k)
        kinds |= args[k].kind;
    if (kinds != VALUE_REAL) return false;
    for (int32_t k = 0; k < n; ++k)
        args[k].spare = 0;
    return true;
}

// The kind words of the locals that the first N records (a call's pushes, see VMLLocalsCall) push,
// or'd: VALUE_REAL when all are plain Reals, no bit but VALUE_STRING's when all are numbers or texts.
template <int32_t N> __attribute__((always_inline)) inline uint32_t LocalArgumentKinds(Value* locals, const VMRecord* pushes)
{
    uint32_t kinds = VALUE_REAL;
    for (int32_t k = 0; k < N; ++k)
        kinds |= locals[pushes[k].id].kind;
    return kinds;
}

// Those locals into the N argument slots at sp as their pushes would leave them (the first push is
// the last argument's): a Real as it is, a text with one more reference (REALS: all are Reals).
template <int32_t N, bool REALS>
__attribute__((always_inline)) inline void PushLocalArguments(Value* locals, const VMRecord* pushes, uint8_t* sp)
{
    for (int32_t k = 0; k < N; ++k)
    {
        const Value& v = locals[pushes[k].id];
        uint8_t* at = sp + 16 * (N - 1 - k);
        if (REALS || v.kind == VALUE_REAL) StoreRealValue(at, v.real);
        else StoreValueHalves(at, reinterpret_cast<uintptr_t>(SharedText_Retain(v.str)), VALUE_STRING);
    }
}

// The built-in with this id, or null when there is none (the table may have been reset since the
// call was decoded).
inline BuiltinFunctionEntry* BuiltinEntry(int32_t id)
{
    return id < BuiltinFunctionCount && BuiltinFunctions[id].handler ? &BuiltinFunctions[id] : nullptr;
}

// Runs a built-in's handler on n arguments of its own, counted as the tree counts it.
__attribute__((always_inline)) inline void RunBuiltin(Context& c, BuiltinFunctionEntry* entry, int32_t id, int32_t n,
                                                      Value* args, Value& result)
{
    ++entry->callCount;
    Builtin_Run(entry, id, result, c.self, c.other, n, args);
    // A quit signal leaves the script here: the record's look after the call sees the stop.
    if (__builtin_expect(CodePump_QuitHere(), 0)) c.stop = true;
}

// The call record's run of a built-in's handler (unprofiled: a profiled frame's calls take the
// general routine), counted as the tree counts it. The entry stays the running built-in after the
// handler, not put back: a run puts back the one it started under when it ends (see Execute).
__attribute__((always_inline)) inline void RunCalledBuiltin(Context& c, BuiltinFunctionEntry* entry, int32_t n,
                                                            Value* args, Value& result)
{
    ++entry->callCount;
    CurrentBuiltin = entry;
    entry->handler(result, c.self, c.other, n, args);
    // A quit signal leaves the script here, as after the general routine's call.
    if (__builtin_expect(CodePump_QuitHere(), 0)) c.stop = true;
}

// A built-in called with the n arguments at sp: answers where its result now is.
uint8_t* CallBuiltin(Context& c, int32_t id, int32_t n, uint8_t* sp)
{
    auto* args = reinterpret_cast<Value*>(sp);
    Value result = Value_MakeReal(0.0);
    BuiltinFunctionEntry* entry = BuiltinEntry(id);
    if (!entry)
    {
        VM_Error("DoCall :: Execution Engine type error");
        return PutCallResult(sp, n, result);
    }
    if (VMTrace) OutputConsole->Output("func call = %s\n", entry->name);
    if (ArgumentsServeInPlace(args, n))
        RunBuiltin(c, entry, id, n, args, result);
    else
    {
        Value copies[SCRIPT_ARGUMENT_SLOTS];
        for (int32_t k = 0; k < n; ++k)
            Value_Copy(copies[k], args[k]);
        RunBuiltin(c, entry, id, n, copies, result);
        for (int32_t k = 0; k < n; ++k)
            Value_Release(copies[k]);
    }
    return PutCallResult(sp, n, result);
}

uint8_t* Call(Context& c, uint32_t word, uint8_t* sp, const uint8_t* operand, const VMRecord* returnAt)
{
    if (((word >> 16) & 15) != VM_INT)
    {
        VM_Error("DoCall :: Execution Engine type error");
        return sp;
    }
    int32_t n = static_cast<int32_t>(word & 0xFFFF);
    if (n > SCRIPT_ARGUMENT_SLOTS) n = SCRIPT_ARGUMENT_SLOTS;
    int32_t id = Load<int32_t>(operand);
    auto* args = reinterpret_cast<Value*>(sp);
    if (id >= 0 && id < FUNCTION_ID_SCRIPT_BASE) return CallBuiltin(c, id, n, sp);
    if (id >= FUNCTION_ID_EXTENSION_BASE)
    {
        Value result = Value_MakeReal(0.0);
        Extension_Call(id - FUNCTION_ID_EXTENSION_BASE, n, args, result);
        return PutCallResult(sp, n, result);
    }
    if (id == FUNCTION_ID_SCRIPT_EXECUTE && n > 0)
    {
        int32_t index = Real_TruncToInt32OrMin(Value_AsReal(args[0]));
        Value_Release(args[0]);
        sp += 16;
        args = reinterpret_cast<Value*>(sp);
        --n;
        id = FUNCTION_ID_SCRIPT_BASE + index;
    }
    CScript* script = Script_Get(id - FUNCTION_ID_SCRIPT_BASE);
    if (script == nullptr) VM_Error("call to non-existent script\n");
    CCode* code = script ? script->GetCode() : nullptr;
    if (code == nullptr || code->m_entry || code->m_code == nullptr || code->m_code->m_size <= 0)
    {
        // A script bound to a compiled function (or without code) gives 0 to byte code.
        Value result = Value_MakeReal(0.0);
        if (n == 0)
        {
            sp -= 16;
            std::memcpy(sp, &result, sizeof result);
            return sp;
        }
        return PutCallResult(sp, n, result);
    }
    if (static_cast<int32_t>(c.frames.size()) >= VM_CALL_DEPTH_MAX)
    {
        // Past the call-depth limit the run stops with a box naming the running code.
        Code_StackOverflow(c.view->name);
        c.stop = true;
        Value result = Value_MakeReal(0.0);
        return PutCallResult(sp, n, result); // the arguments are consumed as by a call that returned
    }
    if (VMTrace) OutputConsole->Output("script call = %s\n", script->GetName() ? script->GetName() : "");
    EnterScript(c, CalleeSideForm(code), sp, n, returnAt);
    return c.sp;
}

// Restores the caller from the innermost frame; the returned item (or Real 0) replaces the
// call's arguments. What the callee left on the stack is released (only Values can be there).
// Answers the caller's record to go on at, or null when it must be found again from c.pc.
// The with that keeps the self and other of a frame's caller at the call: the callee's first, if
// it has one open. Without one the callee runs in the caller's self and other.
inline const WithRecord* CallerWith(const Context& c, const Frame& f)
{
    if (c.withs.empty()) return nullptr; // (most calls: no size to work out)
    return f.withBase < static_cast<int32_t>(c.withs.size()) ? &c.withs[static_cast<size_t>(f.withBase)] : nullptr;
}

// The withs a returning callee left open (code from the game data may return from inside one) go
// with it: self and other come back as they were at the call.
__attribute__((always_inline)) inline void LeaveCalleeWiths(Context& c, const Frame& f)
{
    const WithRecord* w = CallerWith(c, f);
    if (__builtin_expect(w == nullptr, 1)) return;
    c.self = w->savedSelf;
    c.other = w->savedOther;
    c.withs.resize(static_cast<size_t>(f.withBase));
}

// The argument slots as the caller had them: the callee's are given back if its arguments moved
// there (see Frame).
__attribute__((always_inline)) inline void LeaveFrameArguments(Context& c, const Frame& f)
{
    ScriptArgumentCount = f.argumentCount;
    if (c.args == nullptr) LeaveArguments(f);
    c.args = f.callerArgs;
}

// Closes the innermost frame: what the callee left from `from` up to where its arguments ended is
// released (only Values can be there; its arguments too, where they stayed), the caller's state
// comes back and result takes the place of the arguments. Answers the caller's record to go on at,
// or null when it must be found again from c.pc.
__attribute__((always_inline)) inline const VMRecord* LeaveScript(Context& c, const Value& result, uint8_t* from)
{
    Frame& f = c.frames.back();
    uint8_t* argEnd = ArgumentsEnd(c, f);
    if (from < argEnd) ReleaseValues(from, static_cast<int32_t>((argEnd - from) / 16));
    LeaveCalleeWiths(c, f);
    GiveBackLocals(c.locals);
    c.locals = f.locals;
    c.pc = f.returnPc;
    c.view = f.view;
    LeaveFrameArguments(c, f);
    const VMRecord* resume = f.generation == g_codeGeneration ? f.returnAt : nullptr;
    LeaveScriptMark(f);
    c.frames.pop_back();
    c.sp = argEnd - 16;
    std::memcpy(c.sp, &result, sizeof result);
    return resume;
}

const VMRecord* ReturnFromFrame(Context& c, const uint8_t* returned, int32_t returnedSize, uint32_t returnedType)
{
    Value result = Value_MakeReal(0.0);
    if (returned)
    {
        if (returnedType == VM_VARIABLE) LoadValueItem(result, returned);
        else
        {
            Operand o = Read(const_cast<uint8_t*>(returned), returnedType, false, true, "DoRet");
            if (o.eff == E_S) Value_TakeShared(result, o.s);
            else if (o.eff == E_D) Value_SetReal(result, o.d);
            else if (o.eff == E_L) Value_SetReal(result, static_cast<double>(o.l));
            else Value_SetReal(result, o.i);
        }
        returned += returnedSize;
    }
    return LeaveScript(c, result, returned ? const_cast<uint8_t*>(returned) : c.sp);
}

// A run that stopped early leaves items on its value stack, which carry no tags: the verifier's
// type stacks say what lies where. The innermost code stands at c.pc with the stack its type stack
// there describes; each caller stands at its return position, where the call's result is not yet
// pushed, its items beginning where the call's arguments ended. When a type stack cannot be had,
// the rest is left alone (a leak, never a wrong release).
void ReleaseStoppedStack(Context& c)
{
    uint8_t* p = c.sp;
    const VMBuffer* code = c.CodeBuffer();
    int32_t pc = c.pc;
    bool callerPortion = false;
    std::vector<uint8_t> types;
    for (size_t k = c.frames.size();; --k)
    {
        if (code == nullptr || !VM_TypeStackAt(code->m_data, code->m_size, std::min(pc, code->m_size), types)) return;
        if (callerPortion)
        {
            if (types.empty()) return;
            types.pop_back();
        }
        for (size_t i = types.size(); i > 0; --i)
        {
            const uint32_t t = types[i - 1];
            const int32_t itemSize = VM_StackItemSize(t);
            if (itemSize <= 0 || p + itemSize > c.initialSp) return;
            if (t == VM_STRING) SharedText_Release(Load<char*>(p));
            else if (t == VM_VARIABLE) Value_Release(*reinterpret_cast<Value*>(p));
            p += itemSize;
        }
        if (k == 0) break;
        const Frame& f = c.frames[k - 1];
        p = c.base + c.stackSize - f.argEndDistance;
        code = f.view->codeBuffer;
        pc = f.returnPc;
        callerPortion = true;
    }
    c.sp = c.initialSp;
}

// Ends the run early (an error or a stack overflow): what its value stack holds is released and
// every open call gives its state back (arguments still on the stack are released: the release
// of the items above goes by the type stacks, which do not count them).
void Unwind(Context& c)
{
    ReleaseStoppedStack(c);
    while (!c.frames.empty())
    {
        Frame& f = c.frames.back();
        if (c.args)
        {
            uint8_t* from = reinterpret_cast<uint8_t*>(c.args);
            ReleaseValues(from, static_cast<int32_t>((ArgumentsEnd(c, f) - from) / 16));
        }
        LeaveCalleeWiths(c, f);
        GiveBackLocals(c.locals);
        c.locals = f.locals;
        c.view = f.view;
        LeaveFrameArguments(c, f);
        LeaveScriptMark(f);
        c.frames.pop_back();
    }
    while (!c.withs.empty())
        LeaveWith(c);
}

void Grow(Context& c)
{
    int32_t newSize = c.stackSize + kStackBlock;
    auto* block = static_cast<uint8_t*>(MM_Alloc(static_cast<size_t>(newSize), false));
    std::memcpy(block + kStackBlock, c.base, static_cast<size_t>(c.stackSize));
    int32_t spDistance = c.DistanceFromTop(c.sp);
    int32_t initialDistance = c.DistanceFromTop(c.initialSp);
    // Arguments on the stack move with it (their items keep their distance from the top).
    auto moved = [&](Value*& args) {
        if (args) args = reinterpret_cast<Value*>(block + kStackBlock + (reinterpret_cast<uint8_t*>(args) - c.base));
    };
    moved(c.args);
    for (Frame& f : c.frames)
        moved(f.callerArgs);
    MemoryManager_Free(c.base);
    c.base = block;
    c.stackSize = newSize;
    c.sp = c.base + c.stackSize - spDistance;
    c.initialSp = c.base + c.stackSize - initialDistance;
}

// --- Debugger support ------------------------------------------------------------------------
struct Breakpoint
{
    const VMBuffer* code;
    int32_t offset;
};
Breakpoint g_breakpoints[VM_BREAKPOINT_MAX];
int32_t g_breakpointCount = 0;
std::unordered_map<const VMBuffer*, uint32_t> g_codeIds;
std::unordered_map<uint32_t, const VMBuffer*> g_codeById;
uint32_t g_nextCodeId = 1;
uint32_t g_debugInstructions = 0;

// Call depth across nested runs: each run counts one plus its open script calls.
int32_t DepthOf(const Context* c)
{
    int32_t depth = 0;
    for (; c; c = c->previous)
        depth += 1 + static_cast<int32_t>(c->frames.size());
    return depth;
}

int32_t LineAt(const Context& c, int32_t position)
{
    const VMCodeView& v = *c.view;
    if (v.debug == nullptr || v.source == nullptr || *v.source == 0) return -1;
    return Source_GetLine(DebugInfo_FindEntry(v.debug, position), v.source, nullptr);
}

// Before each instruction while a debugger is connected: keeps the link served during long runs,
// and stops for a step, a pause request or a breakpoint. The instruction then runs as usual.
void DebugHook(Context& c)
{
    if (++g_debugInstructions > 20000)
    {
        g_debugInstructions = 0;
        if (Timing_Time() - VMDebugLastService > 500000) Debug_Update();
    }
    bool stop = VMStep.breakNow;
    if (!stop && VMStep.mode >= 0)
    {
        int32_t line = LineAt(c, c.pc);
        if (line >= 0 && !(line == VMStep.originLine && c.CodeBuffer() == VMStep.originCode))
        {
            int32_t depth = DepthOf(&c);
            if (VMStep.mode == VM_STEP_INTO) stop = true;
            else if (VMStep.mode == VM_STEP_OUT) stop = depth <= VMStep.originDepth && c.CodeBuffer() != VMStep.originCode;
            else stop = depth <= VMStep.originDepth;
        }
    }
    for (int32_t i = 0; i < g_breakpointCount && !stop; ++i)
        stop = g_breakpoints[i].code == c.CodeBuffer() && g_breakpoints[i].offset == c.pc;
    if (!stop) return;
    VMStep.mode = VM_STEP_NONE;
    VMStep.breakNow = false;
    Debug_PauseLoop();
}

bool IsInstructionStart(const VMBuffer* code, int32_t offset)
{
    for (int32_t at = 0; at + 4 <= code->m_size;)
    {
        if (at == offset) return true;
        if (at > offset) return false;
        uint32_t word = Load<uint32_t>(code->m_data + at);
        int32_t operand = (word >> 24) & 0x40 ? VM_OperandSize((word >> 16) & 15) : 0;
        if (operand < 0) return false;
        at += 4 + operand;
    }
    return false;
}

// --- The record loop ---------------------------------------------------------------------------
constexpr int32_t ItemSize(uint32_t type)
{
    return type == VM_VARIABLE ? 16 : 8;
}

// Arithmetic on two numbers whose item types the record names; false where the general routine
// must decide (two whole numbers other than raw ints, a zero divisor, anything not a number).
template <uint32_t OP, uint32_t T1, uint32_t T2> __attribute__((always_inline)) inline bool FastArith(uint8_t*& sp)
{
    Number right, left;
    if (!ReadNumber(sp, T1, right) || !ReadNumber(sp + ItemSize(T1), T2, left)) return false;
    if (left.isInt && right.isInt)
    {
        if (T1 != VM_INT || T2 != VM_INT || (OP != OPC_ADD && OP != OPC_SUB && OP != OPC_MUL)) return false;
        uint32_t l = static_cast<uint32_t>(left.i), r = static_cast<uint32_t>(right.i);
        uint32_t out = OP == OPC_ADD ? l + r : OP == OPC_SUB ? l - r : l * r;
        sp += kSlot;
        Store<int32_t>(sp, static_cast<int32_t>(out));
        return true;
    }
    double r;
    if (!RealArithmetic(OP, left.d, right.d, r)) return false;
    uint8_t* end = sp + ItemSize(T1) + ItemSize(T2);
    if (T1 == VM_VARIABLE || T2 == VM_VARIABLE) StoreRealValue(end - sizeof(Value), r), end -= sizeof(Value);
    else Store<double>(end - 8, r), end -= 8;
    sp = end;
    return true;
}

// A constant operation's real result (the decoder leaves out zero divisors, and div's divisors
// that cut to zero).
template <uint32_t OP> __attribute__((always_inline)) inline double ConstantOp(double l, double k)
{
    switch (OP)
    {
    case OPC_ADD: return l + k;
    case OPC_SUB: return l - k;
    case OPC_MUL: return l * k;
    case OPC_DIV: return l / k;
    case OPC_REM: return WholeQuotient(Real_ToInt64Trunc(l), Real_ToInt64Trunc(k));
    default: return ModOfReals(l, k);
    }
}

// The left number (on top) with the record's constant as the right operand, in place: the
// constant was never pushed. The decoder leaves out zero divisors.
template <uint32_t OP, uint32_t TL> __attribute__((always_inline)) inline bool FastArithConstant(uint8_t* sp, const VMRecord* ip)
{
    Number left;
    if (!ReadNumber(sp, TL, left)) return false;
    // div of an int cuts its divisor to 32 bits: the general routine's.
    if (OP == OPC_REM && left.isInt) return false;
    if (left.isInt && ip->constantIsInt)
    {
        // Two whole numbers: only a raw int with add, subtract or multiply (wrapping, as the
        // general routine does).
        if (TL != VM_INT || (OP != OPC_ADD && OP != OPC_SUB && OP != OPC_MUL)) return false;
        const uint32_t l = static_cast<uint32_t>(left.i), kk = static_cast<uint32_t>(static_cast<int32_t>(ip->constant.d));
        Store<int32_t>(sp, static_cast<int32_t>(OP == OPC_ADD ? l + kk : OP == OPC_SUB ? l - kk : l * kk));
        return true;
    }
    const double r = ConstantOp<OP>(left.d, ip->constant.d);
    if (TL == VM_VARIABLE) StoreRealValue(sp, r);
    else Store<double>(sp, r);
    return true;
}

// The real result of an operation on two Value items, as FastArith makes it; false where that
// gives up or makes an int.
template <uint32_t OP> __attribute__((always_inline)) inline bool ValueArith(const uint8_t* sp, double& out)
{
    Number right, left;
    if (!ReadNumber(sp, VM_VARIABLE, right) || !ReadNumber(sp + sizeof(Value), VM_VARIABLE, left)) return false;
    if (left.isInt && right.isInt) return false;
    return RealArithmetic(OP, left.d, right.d, out);
}

// The real result of the record's constant operation on a Value item, as FastArithConstant makes
// it; false where that gives up or makes an int.
template <uint32_t OP> __attribute__((always_inline)) inline bool ValueArithConstant(const uint8_t* sp, const VMRecord* ip, double& out)
{
    Number left;
    if (!ReadNumber(sp, VM_VARIABLE, left) || (left.isInt && (ip->constantIsInt || OP == OPC_REM))) return false;
    out = ConstantOp<OP>(left.d, ip->constant.d);
    return true;
}

// A real result written straight into a variable that holds no array, as StoreItem stores a Real
// item (the result never makes the trip through the value stack); false, with nothing changed,
// for an array or no variable.
__attribute__((always_inline)) inline bool StoreReal(Value* to, double r)
{
    if (to == nullptr || to->Kind() == VALUE_ARRAY) return false;
    if (to->Kind() == VALUE_STRING) SharedText_Release(to->str); // the whole slot is written next
    to->real = r;
    to->spare = 0;
    to->kind = VALUE_REAL;
    return true;
}

template <uint32_t OP> __attribute__((always_inline)) inline int32_t CompareDifference(double diff)
{
    const double eps = ValueEpsilon;
    switch (OP)
    {
    case OPC_SLT: return diff < -eps;
    case OPC_SLE: return diff <= eps;
    case OPC_SEQ: return diff >= -eps && diff <= eps;
    case OPC_SNE: return diff < -eps || diff > eps;
    case OPC_SGE: return diff >= -eps;
    default: return diff > eps;
    }
}

// A comparison of two numbers as DoSet makes it; -1 where the general routine must decide.
template <uint32_t OP, uint32_t T1, uint32_t T2> __attribute__((always_inline)) inline int32_t FastCompare(const uint8_t* sp)
{
    Number rn, ln;
    if (!ReadNumber(sp, T1, rn) || !ReadNumber(sp + ItemSize(T1), T2, ln)) return -1;
    double diff = (ln.isInt && rn.isInt)
                      ? static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(ln.i) - static_cast<uint32_t>(rn.i)))
                      : ln.d - rn.d;
    return CompareDifference<OP>(diff);
}

template <uint32_t OP, uint32_t TL> __attribute__((always_inline)) inline int32_t FastCompareConstant(const uint8_t* sp, const VMRecord* ip)
{
    Number ln;
    if (!ReadNumber(sp, TL, ln)) return -1;
    const double k = ip->constant.d;
    double diff = (ln.isInt && ip->constantIsInt)
                      ? static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(ln.i) -
                                                                 static_cast<uint32_t>(static_cast<int32_t>(k))))
                      : ln.d - k;
    return CompareDifference<OP>(diff);
}

// A number, or text, item moved into an existing slot that holds no array (as FastWrite does);
// false, with nothing changed, for anything else.
__attribute__((always_inline)) inline bool StoreItem(Value* to, uint8_t* at, uint32_t type)
{
    if (to == nullptr || to->Kind() == VALUE_ARRAY) return false;
    Value v;
    switch (type)
    {
    case VM_VARIABLE:
        LoadValueItem(v, at);
        if (v.kind != VALUE_REAL && v.kind != VALUE_INT32 && v.kind != VALUE_INT64 && v.kind != VALUE_STRING) return false;
        break;
    case VM_DOUBLE: v.real = Load<double>(at); v.kind = VALUE_REAL; break;
    case VM_STRING: // the item's reference moves into the slot
        v.str = Load<char*>(at);
        v.kind = VALUE_STRING;
        break;
    default: v.real = Load<int32_t>(at); v.kind = VALUE_REAL; break;
    }
    if (to->Kind() == VALUE_STRING) SharedText_Release(to->str); // the whole slot is written next
    to->i64 = v.i64;
    to->spare = 0;
    to->kind = v.kind;
    return true;
}

// Reads a Real or Int32 slot into a fresh Value item below sp; false for anything else.
__attribute__((always_inline)) inline bool PushNumber(const Value* from, uint8_t*& sp)
{
    if (from == nullptr) return false;
    if (from->kind == VALUE_REAL)
    {
        sp -= sizeof(Value);
        StoreRealValue(sp, from->real);
        return true;
    }
    if (from->kind == VALUE_INT32)
    {
        sp -= sizeof(Value);
        StoreValueHalves(sp, static_cast<uint32_t>(from->i32), VALUE_INT32);
        return true;
    }
    return false;
}

// Reads a text slot into a fresh Value item below sp, holding one more reference to the text (as
// Value_Copy makes it); false for anything else.
__attribute__((always_inline)) inline bool PushText(const Value* from, uint8_t*& sp)
{
    if (from == nullptr || from->Kind() != VALUE_STRING) return false;
    sp -= sizeof(Value);
    StoreValueHalves(sp, reinterpret_cast<uintptr_t>(SharedText_Retain(from->str)), from->kind);
    return true;
}

// An element pushed as the general read pushes it: a number as PushNumber does, anything else (a
// text, a nested array) as a copy holding a reference of its own.
__attribute__((always_inline)) inline bool PushElement(const Value* from, uint8_t*& sp)
{
    if (from == nullptr) return false;
    if (PushNumber(from, sp) || PushText(from, sp)) return true;
    sp -= sizeof(Value);
    Value_Copy(*reinterpret_cast<Value*>(sp), *from);
    return true;
}

// A whole variable pushed as the general read pushes it: a number as PushNumber does; a text or an
// array as a copy holding a reference of its own, an array nobody owns adopted by the variable
// first. Anything else (a local not made, Undefined) goes the general way.
__attribute__((always_inline)) inline bool PushWhole(Value* from, uint8_t*& sp)
{
    if (from == nullptr) return false;
    if (PushNumber(from, sp) || PushText(from, sp)) return true;
    if (from->kind != VALUE_ARRAY) return false;
    Value_AdoptArray(*from);
    sp -= sizeof(Value);
    // Value_Copy of an array, in line: one more reference, no ownership.
    if (from->arr) ++from->arr->refCount;
    StoreValueHalves(sp, reinterpret_cast<uint64_t>(from->arr), VALUE_ARRAY);
    return true;
}

// `return local` of a local holding an array, its push about to be taken by the return (the record
// after it): the frame's closing would release the local just after the push copied it, so the
// array moves onto the stack instead, its reference and the end of the local's ownership as the
// copy and that release leave them, without the two steps on the array's count. The local is left
// not made: its frame reads it no more (only the checked run, which takes the general push, could
// stop in between). Only for a script call's frame, which the return closes.
__attribute__((always_inline)) inline bool PushReturnedArray(Value* from, uint8_t*& sp)
{
    if (from->kind != VALUE_ARRAY || from->arr == nullptr) return false;
    if (Value_IsArrayOwner(*from)) from->arr->ownerToken = 0;
    sp -= sizeof(Value);
    StoreValueHalves(sp, reinterpret_cast<uint64_t>(from->arr), VALUE_ARRAY);
    from->i64 = 0;
    from->spare = 0;
    from->kind = kLocalAbsent;
    return true;
}

// An array item stored into a whole local as the general store leaves it, where StoreItem does
// not take it: the local holds the array without the item's ownership, and owns it at once when
// nothing else holds it (see SetLocal).
__attribute__((always_inline)) inline bool StoreWholeArray(Value* to, uint8_t* at, uint32_t type)
{
    if (StoreItem(to, at, type)) return true;
    if (type != VM_VARIABLE) return false;
    Value v;
    LoadValueItem(v, at);
    if (v.kind != VALUE_ARRAY || v.arr == nullptr) return false;
    if (Value_IsArrayOwner(v)) v.arr->ownerToken = 0;
    v.spare = 0;
    if (to->kind != kLocalAbsent) Value_Release(*to);
    *to = v;
    if (v.arr->refCount == 1) Value_AdoptArray(*to);
    return true;
}

// A Value item stored into an element as the general store leaves it, where StoreItem does not
// take it (an array, or an element that holds one): moved in over the element's old Value, the
// element never owning the array (the item's ownership, if it had one, ends with the item).
__attribute__((always_inline)) inline bool StoreElementItem(Value* to, uint8_t* at, uint32_t type)
{
    if (StoreItem(to, at, type)) return true;
    if (to == nullptr || type != VM_VARIABLE) return false;
    Value v;
    LoadValueItem(v, at);
    if (Value_IsArrayOwner(v)) v.arr->ownerToken = 0;
    v.spare = 0;
    Value_Release(*to);
    *to = v;
    return true;
}

// A Real or Int32 slot as the index conv.v.i makes of it (a Real truncated toward zero); false for
// a number that makes no index (see ArrayIndex_FromReal), which the conversion's record refuses,
// for anything else, or no slot.
__attribute__((always_inline)) inline bool TruncatedIndexOf(const Value* v, int32_t& out)
{
    if (v == nullptr) return false;
    if (v->kind == VALUE_REAL) return ArrayIndex_FromReal(v->real, out);
    if (v->kind != VALUE_INT32 || v->i32 == ARRAY_INDEX_NONE) return false;
    out = v->i32;
    return true;
}

// A raw item converted as DoConv converts it, written where the source ended; the new stack pointer.
template <uint32_t FROM, uint32_t TO> __attribute__((always_inline)) inline uint8_t* ConvertItem(uint8_t* sp)
{
    const int32_t i = FROM == VM_DOUBLE ? 0 : Load<int32_t>(sp);
    const double d = FROM == VM_DOUBLE ? Load<double>(sp) : FROM == VM_BOOL ? (i != 0 ? 1.0 : 0.0) : i;
    uint8_t* at = sp + ItemSize(FROM) - ItemSize(TO);
    switch (TO)
    {
    case VM_BOOL: Store<int32_t>(at, FROM == VM_DOUBLE ? d > 0.5 : FROM == VM_INT ? i > 0 : i != 0); break;
    case VM_INT: Store<int32_t>(at, FROM == VM_DOUBLE ? Real_TruncToInt32OrMin(d) : FROM == VM_BOOL ? (i != 0) : i); break;
    case VM_DOUBLE: Store<double>(at, d); break;
    default: StoreRealValue(at, d); break;
    }
    return at;
}

// A local by the slot its record names (see VMSideForm::localIds); its kind says whether it is made.
inline Value* LocalSlot(Value* locals, int32_t slot)
{
    return locals + slot;
}

// The bound a counted loop's test reads where it is, the bound's push being the record at `at`
// (PUSH: its kind): another local, a plain list variable (through the push's cache: the decoder
// leaves the built-ins to their own records) or an argument by its number; null where the push's
// own record decides.
template <uint16_t PUSH>
__attribute__((always_inline)) inline const Value* BoundAt(Context& c, Value* locals, const VMRecord* at)
{
    static_assert(PUSH == VK_PUSH_LOCAL || PUSH == VK_PUSH_VAR || PUSH == VK_PUSH_ARG);
    if constexpr (PUSH == VK_PUSH_LOCAL) return LocalSlot(locals, at->id);
    else if constexpr (PUSH == VK_PUSH_VAR) return CachedVariable(c, at, Ref{at->selector, at->id, ARRAY_INDEX_NONE});
    else return ArgumentRead(c, at->id);
}

// The bound a counted loop's record reads each round (see BoundAt): a local's from the place the
// loop's record keeps (see VMRecord::selector), the others through their push's record in the test.
template <uint16_t PUSH>
__attribute__((always_inline)) inline const Value* LoopBound(Context& c, Value* locals, const VMRecord* ip,
                                                             const Value* counter, const VMRecord* push)
{
    if constexpr (PUSH == VK_PUSH_LOCAL)
        return reinterpret_cast<const Value*>(reinterpret_cast<const uint8_t*>(counter) + ip->selector);
    else return BoundAt<PUSH>(c, locals, push);
}

// A counter and its bound both Reals (Real is kind 0: one test for the two).
template <uint16_t PUSH> __attribute__((always_inline)) inline bool BothReal(const Value* counter, const Value* bound)
{
    if constexpr (PUSH != VK_PUSH_LOCAL)
        if (bound == nullptr) return false;
    static_assert(VALUE_REAL == 0);
    return (counter->kind | bound->kind) == VALUE_REAL;
}

// The row and column of a 2-D index read from two locals as conv.v.i makes them, inside the
// bounds; false for anything else, which the records the index spans decide (and report).
__attribute__((always_inline)) inline bool IndexPair(const Value* row, const Value* column, int32_t& i, int32_t& j)
{
    return TruncatedIndexOf(row, i) && TruncatedIndexOf(column, j) && ArrayIndex_InRange(i) && ArrayIndex_InRange(j);
}

// The index an INDEX2 record makes from its two locals (the row's and the column's joined pushes);
// false as IndexPair.
__attribute__((always_inline)) inline bool Index2Of(const VMRecord* ip, Value* locals, int32_t& index)
{
    constexpr int32_t kRow = VM_AT(INDEX2_LOCAL, VMLIndex2Local, ROW), kColumn = VM_AT(INDEX2_LOCAL, VMLIndex2Local, COLUMN);
    static_assert(kRow == VM_AT(INDEX2_PUSH, VMLIndex2<VM_USE_PUSH>, ROW) && kColumn == VM_AT(INDEX2_POP, VMLIndex2<VM_USE_POP>, COLUMN));
    int32_t i, j;
    return IndexPair(LocalSlot(locals, ip[kRow].id), LocalSlot(locals, ip[kColumn].id), i, j) && ArrayIndex_Make2(i, j, index);
}

// The element an INDEX2 record joined to its push or pop names: the record's variable and
// selector, the index made from the two locals as the records it spans make it.
__attribute__((always_inline)) inline bool Index2(const VMRecord* ip, Value* locals, Ref& r)
{
    int32_t index;
    if (!Index2Of(ip, locals, index)) return false;
    r = Ref{ip->selector, ip->id, index};
    return true;
}

// The index a local's sum makes (see VM_Decode.cpp's IndexSum; flags as VMIndexSum) from its
// records at `at`: the local plus or minus the other local or the constant the right operand's
// record holds, both Reals, as the operation's and the conversion's records make it; false for
// anything else, which those records decide (and report).
__attribute__((always_inline)) inline bool SumIndexOf(const VMRecord* at, uint32_t flags, Value* locals, int32_t& index)
{
    const Value* left = LocalSlot(locals, at[VMLSum::LEFT].id);
    if (left->kind != VALUE_REAL) return false;
    double right = at[VMLSum::RIGHT].constant.d;
    if (!(flags & VM_INDEX_SUM_CONSTANT))
    {
        const Value* v = LocalSlot(locals, at[VMLSum::RIGHT].id);
        if (v->kind != VALUE_REAL) return false;
        right = v->real;
    }
    return ArrayIndex_FromReal((flags & VM_INDEX_SUM_SUBTRACT) ? left->real - right : left->real + right, index);
}

// The index a 1-D element record makes: its local's (INDEX1) or that local's sum (INDEX1X).
__attribute__((always_inline)) inline bool Index1Of(const VMRecord* ip, bool sum, Value* locals, int32_t& index)
{
    constexpr int32_t kIndex = VM_AT(INDEX1_PUSH, VMLINDEX1Push, INDEX), kSum = VM_AT(INDEX1X_PUSH, VMLINDEX1XPush, SUM);
    return sum ? SumIndexOf(ip + kSum, ip->indexSum, locals, index) : TruncatedIndexOf(LocalSlot(locals, ip[kIndex].id), index);
}

// The element of an element record (INDEX1, INDEX1X, INDEX2X) at index i read or stored straight
// (pop: a store; kept: the dup's form, the selector and index kept below the element read), use
// being the element's push or pop record: the record after it runs next. Where the element is not
// a number inside the bounds, the selector and index are pushed as the records push them (twice,
// for the dup's) and the use's record goes on from there.
__attribute__((always_inline)) inline const VMRecord* Index1Element(Context& c, const VMRecord* ip, const VMRecord* use,
                                                                    Value* locals, int32_t i, bool pop, bool kept,
                                                                    uint8_t*& sp)
{
    if (pop)
    {
        const uint32_t t = (use->word >> 20) & 15;
        if (StoreElementItem(RecordElementStore(c, ip, i, locals), sp, t))
        {
            sp += ItemSize(t);
            return use + 1;
        }
    }
    else
    {
        const Value* from = RecordElementRead(c, ip, i, locals);
        if (kept) PushIndexPair(sp, ip->constant.i, i);
        if (PushElement(from, sp)) return use + 1;
    }
    PushIndexPair(sp, ip->constant.i, i);
    return use;
}

// --- 2-D elements named by locals and sums ----------------------------------------------------------
// One part of an INDEX2X record's index (see VM_Decode.cpp's FuseGridIndex) as its records make
// it: at is the local's push joined to its conversion, or the first record of a sum; false for
// anything but a number that makes an index, which those records decide (and report).
__attribute__((always_inline)) inline bool GridPartOf(const VMRecord* at, uint32_t flags, Value* locals, int32_t& out)
{
    if (!(flags & VM_INDEX_SUM_MADE)) return TruncatedIndexOf(LocalSlot(locals, at[VMLSourceInt::SOURCE].id), out);
    return SumIndexOf(at, flags, locals, out);
}

// The index an INDEX2X record makes: the row's part, the column's after the row's and the stride's
// records; false, as IndexPair, where the records must decide.
__attribute__((always_inline)) inline bool GridIndexOf(const VMRecord* ip, Value* locals, int32_t& index)
{
    using Grid = VMLINDEX2XPush; // the offsets of the index are those of every INDEX2X kind
    const uint32_t row = ip->indexSum & 15u, column = ip->indexSum >> VM_INDEX_SUM_COLUMN_SHIFT;
    int32_t i, j;
    return GridPartOf(ip + Grid::ROW, row, locals, i) &&
           GridPartOf(ip + Grid::ColumnAt(row & VM_INDEX_SUM_MADE), column, locals, j) && ArrayIndex_Make2(i, j, index);
}

// An element record's number read as the right operand of an operation on two Values, the left
// one on top (as FastArith takes them from two Value items): the real result; false where FastArith
// gives up (not two numbers, two whole numbers, a zero divisor).
template <uint32_t OP> __attribute__((always_inline)) inline bool ElementArith(const Value* element, const uint8_t* sp, double& out)
{
    if (element == nullptr) return false;
    Number left;
    if (!ReadNumber(sp, VM_VARIABLE, left)) return false;
    if (element->kind == VALUE_REAL) return RealArithmetic(OP, left.d, element->real, out);
    if (element->kind != VALUE_INT32 || left.isInt) return false;
    return RealArithmetic(OP, left.d, element->i32, out);
}

// --- Appends in place --------------------------------------------------------------------------
// What an append's push leaves instead of a copy of the text: a pointer Value to this, which no
// other code makes and whose release does nothing.
const char g_appendMarker = 0;

inline bool IsAppendMarker(const Value& v)
{
    return v.kind == VALUE_PTR && v.ptr == &g_appendMarker;
}

// The variable an append's records name (the slot, if it exists).
inline Value* AppendSlot(Context& c, const VMRecord* ip)
{
    if (ip->selector == SELECTOR_LOCAL) return LocalSlot(c.locals.slots, ip->id);
    return RecordSlot(c, ip, Ref{ip->selector, ip->id, ARRAY_INDEX_NONE});
}

// Joins text to the end of the variable's own text: held only by the variable, its block grows
// in place to at least twice its size when full, so that a run of appends copies each character a
// bounded number of times; a text others hold too is copied first. False, with the text
// untouched, when the result would pass STRING_LENGTH_MAX.
bool AppendText(Value& v, const char* text)
{
    const size_t add = SharedText_Bytes(text);
    const size_t length = SharedText_Bytes(v.str);
    if (add > STRING_LENGTH_MAX || length > STRING_LENGTH_MAX - add) return false;
    if (add == 0 && v.str) return true;
    v.str = SharedText_Unique(v.str, length + add);
    if (add) std::memcpy(v.str + length, text, add);
    SharedText_SetLength(v.str, length + add);
    v.spare = 0;
    return true;
}

// A general routine is about to take an append's marker (the debugger or the budget came in
// between, or the values were not texts): the variable's text is read into its place.
void MaterialiseAppend(Context& c, const VMRecord* ip, uint8_t* sp)
{
    auto* left = reinterpret_cast<Value*>(sp + ItemSize((ip->word >> 16) & 15));
    if (!IsAppendMarker(*left)) return;
    Value_SetReal(*left, 0.0);
    // A local's record names its slot, the read its id.
    const int32_t id = ip->selector == SELECTOR_LOCAL ? c.locals.form->localIds[static_cast<size_t>(ip->id)] : ip->id;
    ReadVariable(c, Ref{ip->selector, id, ARRAY_INDEX_NONE}, *left);
}

// Runs the code's side form from c.pc (see VM_Decode.h). pc and sp live in locals; the context is
// brought up to date before anything that reads it (general routines, calls, the pump, errors).
// While a debugger is connected or a step budget is set, each record goes through the check (the
// budget, the debugger's hook) and runs its plain handler, instruction by instruction.
void RunRecords(Context& c)
{
    // The handlers in VMRecordKind order, made from the same rows as the enum (VM_Kinds.h).
#define VM_ROW(NAME, ...) &&H_##NAME,
    static const void* const kLabels[] = {VM_RECORD_KINDS()};
#undef VM_ROW
    static_assert(sizeof kLabels / sizeof kLabels[0] == VK_COUNT, "a handler per kind");

    g_labels = kLabels;
    if (c.CodeBuffer() == nullptr) return; // only the handler table was wanted
    VMBuffer* sideBuffer = c.CodeBuffer();
    const VMSideForm* side = SideFormOf(sideBuffer);
    const VMRecord* ip = side->At(c.pc);
    uint8_t* sp = c.sp;
    const uint8_t* floor = c.base + kStackReserve;
    Value* locals = c.locals.slots;
    bool checked = false;

// Every record ends here: to the next handler, or through the check while one is wanted.
#define VM_NEXT()                                  \
    do                                             \
    {                                              \
        if (__builtin_expect(checked, 0)) goto H_CHECK; \
        goto *ip->handler;                         \
    } while (0)
#define VM_RECHECK() (checked = VMDebugActive || VMStepBudget > 0 || c.stop)
// Before a general routine: the context brought up to date (the arguments in their slots), with
// room on the stack.
#define VM_PLAIN_BEGIN()                                   \
    do                                                     \
    {                                                      \
        ArgumentsToSlots(c);                               \
        c.sp = sp;                                         \
        c.instruction = ip->offset;                        \
        c.pc = ip->next;                                   \
        if (sp < floor)                                    \
        {                                                  \
            Grow(c);                                       \
            sp = c.sp;                                     \
            floor = c.base + kStackReserve;                \
        }                                                  \
    } while (0)
// After a general routine that stays in line.
#define VM_PLAIN_END()                \
    do                                \
    {                                 \
        ++ip;                         \
        if (c.stop) goto H_STOP;      \
        VM_RECHECK();                 \
        VM_NEXT();                    \
    } while (0)
// After a routine that may have moved c.pc, or changed the running code (calls, returns, withs).
#define VM_RESYNC()                                            \
    do                                                         \
    {                                                          \
        sp = c.sp;                                             \
        if (c.CodeBuffer() != sideBuffer)                      \
        {                                                      \
            sideBuffer = c.CodeBuffer();                       \
            side = SideFormOf(sideBuffer);                     \
        }                                                      \
        ip = side->At(c.pc);                                   \
        locals = c.locals.slots;                               \
        floor = c.base + kStackReserve;                        \
        if (c.stop) goto H_STOP;                               \
        VM_RECHECK();                                          \
        VM_NEXT();                                             \
    } while (0)
#define VM_COUNT_BRANCH()                                        \
    do                                                           \
    {                                                            \
        if (__builtin_expect((CodePump.count + 1) % CODE_PUMP_EVERY == 0, 0)) \
        {                                                        \
            ArgumentsToSlots(c);                                 \
            c.sp = sp;                                           \
            c.instruction = ip->offset;                          \
            if (CodePump_Count()) c.stop = true;                 \
            VM_RECHECK();                                        \
        }                                                        \
        else ++CodePump.count;                                   \
    } while (0)

    if (c.stop) goto H_STOP;
    VM_RECHECK();
    VM_NEXT();

H_CHECK:
    // The budget, the debugger's hook, then the instruction's general routine (which makes room
    // on the stack); a run the budget stopped ends after that instruction.
    if (c.stop) goto H_STOP;
    ArgumentsToSlots(c);
    if (ip->plainKind == VK_END) goto H_END;
    if (VMStepBudget > 0 && --VMStepBudget == 0) c.stop = true;
    c.pc = c.instruction = ip->offset;
    if (VMDebugActive)
    {
        c.sp = sp;
        DebugHook(c);
        if (c.stop) goto H_STOP;
    }
    VM_RECHECK();
    // A 2-D index's checks stand on the instruction that takes the row or the column.
    if ((ip->kind == VK_INDEX_ROW || ip->kind == VK_INDEX_COLUMN) && !ArrayIndex_InRange(Load<int32_t>(sp)))
        goto H_INDEX_BOUNDS;
    goto *ip->plain;

H_STOP:
    // The run stops: the context says where, for the release of what the stack holds.
    c.sp = sp;
    c.pc = ip->offset;
    goto H_OUT;
H_END:
    // Past the last instruction: a script call returns (Real 0); the run itself is done.
    if (c.stop) goto H_STOP;
    if (!c.frames.empty())
    {
        c.sp = sp;
        ReturnFromFrame(c, nullptr, 0, 0);
        VM_RESYNC();
    }
H_DONE:
    c.sp = sp;
    c.pc = ip->offset;
    goto H_OUT;

    // The handlers, by family (each file says what its records are; a record reaches its handler
    // through kLabels, by its kind, and the rows of VM_Kinds.h name the file of each). A handler
    // leaves by the macros above or for its record's plain handler; a jump to a label of another
    // file is named at the head of the file it leaves ("Jumps out:").
#include "Code/VM_Records_Plain.inc"
#include "Code/VM_Records_Calls.inc"
#include "Code/VM_Records_Stack.inc"
#include "Code/VM_Records_Variables.inc"
#include "Code/VM_Records_Arrays.inc"
#include "Code/VM_Records_Arith.inc"
#include "Code/VM_Records_Compare.inc"
#include "Code/VM_Records_Flow.inc"
#include "Code/VM_Records_Loops.inc"
#include "Code/VM_Records_Dispatch.inc"
#include "Code/VM_Records_Joined.inc"
#include "Code/VM_Records_Builtins.inc"

H_OUT:
    return;
#undef VM_NEXT
#undef VM_RECHECK
#undef VM_PLAIN_BEGIN
#undef VM_PLAIN_END
#undef VM_RESYNC
#undef VM_COUNT_BRANCH
}
void Run(Context& c, Value* result)
{
    int32_t savedCount = ScriptArgumentCount;
    RunRecords(c);
    if (c.stop) Unwind(c);
    ScriptArgumentCount = savedCount;
    if (c.sp < c.initialSp)
    {
        if (result && !c.stop)
        {
            Value_Release(*result);
            std::memcpy(result, c.sp, sizeof(Value));
            c.sp += sizeof(Value);
        }
    }
}
} // namespace

VMStrings VM_CodeStrings(const CCode* code)
{
    if (code->m_generated && code->m_strings) return VMStrings{code->m_strings, code->m_stringCount, true}; // Code_Generate's
    const auto count = static_cast<uint32_t>(GameLoad.stringOffsets ? GameLoad.stringCount : 0);
    return VMStrings{SharedText_ConstantTable(count), static_cast<int32_t>(count), true, true};
}

void VM_Init()
{
    CodePump_Reset();
    VM_ClearBreakpoints();
    VMStep = VMStepState{};
}

void VM_Shutdown()
{
    FreeRunSpares();
    g_locals.Free();
    g_frameViews.clear();
}

namespace
{
// One run in fresh locals, or with borrowed ones (a watch in the interrupted run's frame, see
// BorrowLocals).
void Execute(const char* name, CInstance* self, CInstance* other, VMBuffer* code, Value* result, VMBuffer* debug,
             const char* text, const VMStrings& strings, Locals* borrowedLocals)
{
    if (VMTrace) OutputConsole->Output("script = %s\n", name ? name : "");
    if (code == nullptr || code->m_size <= 0) return;
    if (g_runDepth >= VM_RUN_DEPTH_MAX)
    {
        Code_StackOverflow(name);
        return;
    }
    Context c;
    TakeRunSpare(c);
    c.sp = c.base + kStackBlock - 16;
    c.initialSp = c.sp;
    c.self = self;
    c.other = other;
    c.top.codeBuffer = code;
    c.top.name = name ? name : "";
    c.top.debug = debug;
    c.top.source = text ? text : "";
    c.top.strings = strings;
    c.previous = g_current;
    g_current = &c;
    ++g_runDepth;
    // The call records leave the built-in they called as the running one: the handler (if any)
    // that started this run is named again after it.
    BuiltinFunctionEntry* const caller = CurrentBuiltin;
    // Code outside the interpreter fills argument slots without keeping the mark (a compiled
    // script's call, say): a run starts assuming every slot in use, and leaves the mark there.
    ScriptArgumentsInUse = SCRIPT_ARGUMENT_SLOTS;
    if (g_labels == nullptr)
    {
        Context labelsOnly;
        RunRecords(labelsOnly);
    }
    if (VMCodeDump) VM_ListRecords(*SideFormOf(code), DebugConsole);
    c.locals = TakeLocals(SideFormOf(code));
    if (borrowedLocals) BorrowLocals(c.locals, *borrowedLocals);
    Run(c, result);
    // Whatever the code left (only Values, as generated or verified) is released.
    int32_t left = static_cast<int32_t>(c.initialSp - c.sp);
    g_lastLeftover = left;
    if (left > 0 && !c.stop) ReleaseValues(c.sp, left / 16);
    if (borrowedLocals) ReturnBorrowedLocals(c.locals);
    GiveBackLocals(c.locals);
    --g_runDepth;
    g_current = c.previous;
    CurrentBuiltin = caller;
    GiveBackRunSpare(c);
}
} // namespace

void VM_Execute(const char* name, CInstance* self, CInstance* other, VMBuffer* code, Value* result, VMBuffer* debug,
                const char* text, const VMStrings& strings)
{
    Execute(name, self, other, code, result, debug, text, strings, nullptr);
}

void VM_Error(const char* format, ...)
{
    char text[1024] = "";
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Context* c = g_current;
    // The run stops here: a game that goes on after errors must not continue from a broken state.
    if (c) c->stop = true;
    if (DebugEvaluating)
    {
        CodeErrorPending = true;
        return;
    }
    Error_VMReport(text);
}

int32_t VM_LastRunLeftover()
{
    return g_lastLeftover;
}

const char* VM_CurrentName()
{
    return g_current ? g_current->view->name : "";
}

int32_t VM_CurrentPosition()
{
    return g_current ? g_current->instruction : -1;
}

bool VM_GetErrorContext(VMErrorContext& out)
{
    Context* c = g_current;
    if (c == nullptr) return false;
    out.name = c->view->name;
    out.position = c->instruction;
    out.debug = c->view->debug;
    out.source = c->view->source;
    out.frames.clear();
    // Each caller stands at its call: the instruction before the return position.
    for (size_t k = c->frames.size(); k > 0; --k)
    {
        const Frame& f = c->frames[k - 1];
        out.frames.push_back(VMErrorFrame{f.view->name, f.returnPc - 1, f.view->debug, f.view->source});
    }
    out.locals = g_errorView.Show(c->locals);
    out.self = c->self;
    return true;
}

// --- Debugger support ------------------------------------------------------------------------
bool VMDebugActive = false;
VMStepState VMStep;
int64_t VMDebugLastService = 0;

uint64_t VM_CodeAddress(const VMBuffer* code, int32_t offset)
{
    if (code == nullptr) return 0;
    auto [at, added] = g_codeIds.emplace(code, g_nextCodeId);
    if (added) g_codeById.emplace(g_nextCodeId++, code);
    return (static_cast<uint64_t>(at->second) << 32) | static_cast<uint32_t>(offset);
}

const VMBuffer* VM_CodeFromAddress(uint64_t address, int32_t* offset)
{
    auto at = g_codeById.find(static_cast<uint32_t>(address >> 32));
    if (at == g_codeById.end()) return nullptr;
    uint32_t low = static_cast<uint32_t>(address);
    if (low > 0x7FFFFFFFu) return nullptr;
    *offset = static_cast<int32_t>(low);
    return at->second;
}

void VM_ForgetCode(const VMBuffer* code)
{
    // Only a buffer that ran can be named by call records and frames.
    if (code->m_side && ++g_codeGeneration == 0) g_codeGeneration = 1;
    delete code->m_side;
    const_cast<VMBuffer*>(code)->m_side = nullptr;
    for (int32_t i = g_breakpointCount; i > 0; --i)
        if (g_breakpoints[i - 1].code == code) g_breakpoints[i - 1] = g_breakpoints[--g_breakpointCount];
    if (VMStep.originCode == code) VMStep.originCode = nullptr;
    auto at = g_codeIds.find(code);
    if (at == g_codeIds.end()) return;
    g_codeById.erase(at->second);
    g_codeIds.erase(at);
}

bool VM_AddBreakpoint(uint64_t address)
{
    int32_t offset = 0;
    const VMBuffer* code = VM_CodeFromAddress(address, &offset);
    if (code == nullptr || g_breakpointCount >= VM_BREAKPOINT_MAX || !IsInstructionStart(code, offset)) return false;
    for (int32_t i = 0; i < g_breakpointCount; ++i)
        if (g_breakpoints[i].code == code && g_breakpoints[i].offset == offset) return false;
    g_breakpoints[g_breakpointCount++] = Breakpoint{code, offset};
    return true;
}

void VM_RemoveBreakpoint(uint64_t address)
{
    int32_t offset = 0;
    const VMBuffer* code = VM_CodeFromAddress(address, &offset);
    for (int32_t i = 0; code && i < g_breakpointCount; ++i)
        if (g_breakpoints[i].code == code && g_breakpoints[i].offset == offset)
        {
            g_breakpoints[i] = g_breakpoints[--g_breakpointCount];
            return;
        }
}

void VM_ClearBreakpoints()
{
    g_breakpointCount = 0;
}

int32_t VM_BreakpointCount()
{
    return g_breakpointCount;
}

void VM_SetStepOrigin()
{
    Context* c = g_current;
    VMStep.originLine = c ? LineAt(*c, c->instruction) : -1;
    VMStep.originCode = c ? c->CodeBuffer() : nullptr;
    VMStep.originDepth = c ? DepthOf(c) : 0;
}

namespace
{
// The arguments of the code at a call depth of a run (0 its own code, k the callee of frame k - 1):
// on the stack where they stayed there (see Frame); else in the slots, or saved in the frame of
// the first deeper call whose arguments moved there since.
const Value* ArgumentsAtDepth(const Context& c, size_t depth)
{
    const size_t n = c.frames.size();
    auto onStack = [&](size_t k) { return k == n ? c.args : c.frames[k].callerArgs; };
    if (const Value* args = onStack(depth)) return args;
    for (size_t k = depth + 1; k <= n; ++k)
        if (onStack(k) == nullptr) return c.frames[k - 1].savedArguments;
    return ScriptArguments;
}
} // namespace

bool VM_DebugCurrent(VMDebugFrame& out)
{
    Context* c = g_current;
    if (c == nullptr) return false;
    out = VMDebugFrame{c->CodeBuffer(), c->instruction, c->self, c->other, ScriptArgumentCount,
                       ArgumentsAtDepth(*c, c->frames.size()), g_currentView.Show(c->locals)};
    return true;
}

std::vector<VMDebugFrame> VM_DebugCallFrames()
{
    std::vector<VMDebugFrame> frames;
    Context* c = g_current;
    const size_t n = c ? c->frames.size() : 0;
    while (g_frameViews.size() < n)
        g_frameViews.push_back(std::make_unique<LocalsView>());
    CInstance* self = c ? c->self : nullptr;
    CInstance* other = c ? c->other : nullptr;
    for (size_t k = n; k > 0; --k)
    {
        const Frame& f = c->frames[k - 1];
        int32_t count = f.argumentCount < 0 ? 0 : std::min(f.argumentCount, SCRIPT_ARGUMENT_SLOTS);
        if (const WithRecord* w = CallerWith(*c, f))
        {
            self = w->savedSelf;
            other = w->savedOther;
        }
        frames.push_back(VMDebugFrame{f.view->codeBuffer, f.returnPc, self, other, count, ArgumentsAtDepth(*c, k - 1),
                                      g_frameViews[k - 1]->Show(f.locals)});
    }
    return frames;
}

bool VM_EvaluateWatch(uint8_t* code, int32_t size, char** strings, int32_t stringCount, Value& result)
{
    char message[256];
    if (code == nullptr || size <= 0 || !VM_Verify(code, size, stringCount, message, sizeof message)) return false;
    constexpr int64_t kWatchSteps = 1000000;
    const bool savedEvaluating = DebugEvaluating, savedDialogs = ErrorDialogsEnabled, savedPending = CodeErrorPending;
    const bool savedActive = VMDebugActive;
    const int64_t savedBudget = VMStepBudget;
    DebugEvaluating = true;
    ErrorDialogsEnabled = false;
    CodeErrorPending = false;
    VMDebugActive = false; // a watch never stops at a breakpoint
    VMStepBudget = kWatchSteps;
    Context* at = g_current;
    std::unique_ptr<CInstance> scratch;
    CInstance* self = at ? at->self : nullptr;
    CInstance* other = at ? at->other : nullptr;
    if (self == nullptr)
    {
        scratch = std::make_unique<CInstance>(0.0f, 0.0f, 0, 0, false);
        self = other = scratch.get();
    }
    VMBuffer buffer(code, size, false);
    Value_Release(result);
    result = Value_MakeUndefined();
    Execute("watch", self, other, &buffer, &result, nullptr, "", VMStrings{strings, stringCount},
            at ? &at->locals : nullptr);
    const bool ok = !CodeErrorPending && VMStepBudget != 0;
    DebugEvaluating = savedEvaluating;
    ErrorDialogsEnabled = savedDialogs;
    CodeErrorPending = savedPending;
    VMDebugActive = savedActive;
    VMStepBudget = savedBudget;
    if (!ok) Value_Release(result);
    return ok;
}
