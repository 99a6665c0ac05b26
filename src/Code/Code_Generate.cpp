// The code generator: a checked syntax tree to byte code. A compile-time stack of the data types
// the code leaves on the value stack picks each instruction's types. String constants go to the
// code object's own pool, which push.s indexes. Every way out of a with, switch or repeat
// (break, continue, exit, return) first undoes what its target will not, so the value stack and
// the environments are left as they were found.
// The line table maps code positions to source positions for error reports and the debugger: an
// entry starts each statement, and another starts the code of any later part that lies on another
// line (a condition or header, a case value, an operand), so that code laid out after a body (a
// do loop's until, a for loop's test) never reads as that body's last line.
#include "Code/Code_Compiler.h"
#include "Code/Code_Error.h"
#include "Code/Code_Generate.h"
#include "Code/Code_Main.h"
#include "Code/Code_Object.h"
#include "Code/Code_Text.h"
#include "Code/Code_Variable.h"
#include "Code/VM_Exec.h"
#include "Platform/MemoryManager.h"
#include "Variable/Variable_Main.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
constexpr int32_t kTypeStackMax = 1024;

struct Label
{
    int32_t position = -1;
    std::vector<int32_t> fixups;
    int32_t uses = 0;
};

enum ControlKind
{
    CONTROL_LOOP,
    CONTROL_REPEAT,
    CONTROL_SWITCH,
    CONTROL_WITH,
};

struct Control
{
    ControlKind kind;
    uint32_t type; // the switch value's type
    Label* breakLabel;
    Label* continueLabel; // null for switch
};

class Generator
{
  public:
    explicit Generator(CCode* code) : m_code(code) {}
    std::vector<uint8_t> bytes;
    std::vector<std::string> strings;
    // Each text once: every push of equal text constants names one shared text, so a variable
    // set from one of them and compared with another meets the very same text.
    std::unordered_map<std::string, uint32_t> stringIndex;
    // The line table: (code position, source position) pairs, by code position (see the header).
    std::vector<int32_t> lines;
    bool failed = false;
    // What generation declares, applied by Finish: the globalvar names in order, and the code
    // positions of the references to the return slot (its name joins the variable-name table only
    // then, so a compile that fails before generating adds nothing). Until then a name of the
    // globals counts as declared from its globalvar on.
    std::vector<int32_t> globals;
    std::vector<int32_t> returnSlotRefs;

    void Statement(const CodeTreeNode* n);
    void Value(const CodeTreeNode* n);
    void Convert(uint32_t to);
    // Declares the globalvar names and gives the return slot's references its id.
    void Finish();
    bool GlobalDeclared(int32_t id) const
    {
        size_t n = static_cast<size_t>(id) - VARIABLE_ID_FIRST_NAMED;
        return Variable_IsGlobalDeclared(id) ||
               (id >= VARIABLE_ID_FIRST_NAMED && n < m_globalMarks.size() && m_globalMarks[n]);
    }

  private:
    void Word(uint32_t w)
    {
        size_t at = bytes.size();
        bytes.resize(at + 4);
        std::memcpy(bytes.data() + at, &w, 4);
    }
    void Bytes(const void* p, size_t n)
    {
        size_t at = bytes.size();
        bytes.resize(at + n);
        std::memcpy(bytes.data() + at, p, n);
    }
    int32_t Here() const { return static_cast<int32_t>(bytes.size()); }
    // A line-table entry for the code from here on; an entry at the same code position (a
    // statement that emitted nothing) gives way to it.
    void LineEntry(int32_t position);
    // An entry for the code from here on when position lies on another line than the code before.
    void MarkLine(int32_t position)
    {
        if (position < m_lineStart || position >= m_lineEnd) MarkOtherLine(position);
    }
    void MarkOtherLine(int32_t position);
    void FindLine(int32_t position);
    void Push(uint32_t t, int32_t position)
    {
        if (m_typeCount >= kTypeStackMax)
        {
            if (!failed) Code_CompileError(m_code, position, "Expression is too complex.");
            failed = true;
            return;
        }
        m_types[m_typeCount++] = t;
    }
    uint32_t Pop() { return m_typeCount > 0 ? m_types[--m_typeCount] : VM_IMMEDIATE; }
    uint32_t Top() const { return m_typeCount > 0 ? m_types[m_typeCount - 1] : VM_IMMEDIATE; }

    void Branch(uint32_t opcode, Label& label)
    {
        if (label.position >= 0)
            Word((opcode << 24) | (static_cast<uint32_t>((label.position - Here()) / 4) & 0xFFFFFF));
        else
        {
            label.fixups.push_back(Here());
            Word(opcode << 24);
        }
    }
    void Place(Label& label)
    {
        label.position = Here();
        for (int32_t at : label.fixups)
        {
            uint32_t w;
            std::memcpy(&w, bytes.data() + at, 4);
            w = (w & 0xFF000000u) | (static_cast<uint32_t>((label.position - at) / 4) & 0xFFFFFF);
            std::memcpy(bytes.data() + at, &w, 4);
        }
        label.fixups.clear();
    }

    void PushInt(int32_t v, int32_t position)
    {
        if (v >= -32768 && v <= 32767) Word(VM_Word(OPC_PUSH, VM_IMMEDIATE, 0, static_cast<uint32_t>(v)));
        else
        {
            Word(VM_Word(OPC_PUSH, VM_INT, 0, 0));
            Bytes(&v, 4);
        }
        Push(VM_INT, position);
    }
    void Constant(const CodeTreeNode* n);
    void VariableRead(const CodeTreeNode* n);
    // Emits the instance and index code of a variable (7): true when an index was pushed.
    bool InstanceAndIndex(const CodeTreeNode* n);
    uint32_t Reference(const CodeTreeNode* n, bool indexed, uint32_t& immediate);
    void Store(const CodeTreeNode* target, uint32_t valueType);
    void Assign(const CodeTreeNode* n);
    void Unwind(size_t downTo);
    void Loop(const CodeTreeNode* n);
    void Repeat(const CodeTreeNode* n);
    void With(const CodeTreeNode* n);
    void Switch(const CodeTreeNode* n);
    void Return(const CodeTreeNode* n);

    CCode* m_code;
    std::vector<uint8_t> m_globalMarks; // by variable-name id less 100000: in globals
    uint32_t m_types[kTypeStackMax];
    int32_t m_typeCount = 0;
    std::vector<Control> m_controls;
    std::vector<int32_t> m_lineStarts; // the source's line starts after the first, made on first use
    bool m_lineStartsMade = false;
    // The line of the last entry's source position once looked up (empty until then): the source
    // positions [m_lineStart, m_lineEnd), whose end is m_lineStarts[m_lineIndex] when there is one.
    int32_t m_lineStart = 0, m_lineEnd = 0;
    size_t m_lineIndex = 0;
};

void Generator::LineEntry(int32_t position)
{
    if (position < 0) return;
    if (!lines.empty() && lines[lines.size() - 2] == Here()) lines.resize(lines.size() - 2);
    lines.push_back(Here());
    lines.push_back(position);
    m_lineEnd = m_lineStart;
}

// Out of line: Value recurses once per level of an expression's tree, so its frame bounds how deep
// a tree the generator walks on the machine stack.
[[gnu::noinline]] void Generator::MarkOtherLine(int32_t position)
{
    if (position < 0) return;
    if (!lines.empty())
    {
        if (m_lineEnd == m_lineStart) FindLine(lines.back());
        if (position >= m_lineStart && position < m_lineEnd) return;
    }
    LineEntry(position);
}

// Statements mostly follow each other down the text: the search gallops on from the line found
// last, so that a program's lines cost about one step each.
void Generator::FindLine(int32_t position)
{
    if (!m_lineStartsMade)
    {
        const char* source = Code_GetSourceText(m_code);
        const char* end = source ? source + std::strlen(source) : nullptr;
        for (const char* p = source; p && (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p)
            m_lineStarts.push_back(static_cast<int32_t>(p - source) + 1);
        m_lineStartsMade = true;
    }
    // The index sought is the count of line starts at or before position.
    const std::vector<int32_t>& starts = m_lineStarts;
    size_t low = 0, high = starts.size();
    if (m_lineIndex == 0 || position >= starts[m_lineIndex - 1])
    {
        // Every start before low is at or before position; past the gallop, the one at high is after it.
        low = m_lineIndex;
        size_t step = 1;
        while (low + step <= starts.size() && starts[low + step - 1] <= position)
        {
            low += step;
            step *= 2;
        }
        high = std::min(starts.size(), low + step);
    }
    const auto next = std::upper_bound(starts.begin() + static_cast<ptrdiff_t>(low),
                                       starts.begin() + static_cast<ptrdiff_t>(high), position);
    m_lineIndex = static_cast<size_t>(next - starts.begin());
    m_lineStart = m_lineIndex == 0 ? 0 : starts[m_lineIndex - 1];
    m_lineEnd = m_lineIndex == starts.size() ? INT32_MAX : starts[m_lineIndex];
}

uint32_t OpcodeOf(int32_t op)
{
    switch (op)
    {
    case TK_ASSIGN:
    case OP_EQUAL: return OPC_SEQ;
    case OP_LESS: return OPC_SLT;
    case OP_LESS_EQUAL: return OPC_SLE;
    case OP_NOT_EQUAL: return OPC_SNE;
    case OP_GREATER_EQUAL: return OPC_SGE;
    case OP_GREATER: return OPC_SGT;
    case OP_PLUS: return OPC_ADD;
    case OP_MINUS: return OPC_SUB;
    case OP_TIMES: return OPC_MUL;
    case OP_DIVIDE: return OPC_DIV;
    case OP_DIV: return OPC_REM;
    case OP_MOD: return OPC_MOD;
    case OP_AND:
    case OP_BIT_AND: return OPC_AND;
    case OP_OR:
    case OP_BIT_OR: return OPC_OR;
    case OP_XOR:
    case OP_BIT_XOR: return OPC_XOR;
    case OP_SHIFT_LEFT: return OPC_SHL;
    case OP_SHIFT_RIGHT: return OPC_SHR;
    default: return 0;
    }
}

bool IsComparison(uint32_t opcode)
{
    return opcode >= OPC_SLT && opcode <= OPC_SGT;
}

void Generator::Convert(uint32_t to)
{
    uint32_t from = Pop();
    if (from != to) Word(VM_Word(OPC_CONV, from, to, 0));
    Push(to, 0);
}

void Generator::Constant(const CodeTreeNode* n)
{
    const ::Value& v = n->value;
    if (v.Kind() == VALUE_STRING)
    {
        const auto [at, added] = stringIndex.try_emplace(v.str ? v.str : "", static_cast<uint32_t>(strings.size()));
        if (added) strings.push_back(at->first);
        const uint32_t index = at->second;
        Word(VM_Word(OPC_PUSH, VM_STRING, 0, 0));
        Bytes(&index, 4);
        Push(VM_STRING, n->position);
        return;
    }
    double d = Value_AsReal(v);
    if (std::isfinite(d) && d == std::trunc(d) && d >= -2147483648.0 && d <= 2147483647.0)
    {
        PushInt(static_cast<int32_t>(d), n->position);
        return;
    }
    if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
    {
        int64_t l = static_cast<int64_t>(d);
        Word(VM_Word(OPC_PUSH, VM_LONG, 0, 0));
        Bytes(&l, 8);
        Push(VM_LONG, n->position);
        return;
    }
    Word(VM_Word(OPC_PUSH, VM_DOUBLE, 0, 0));
    Bytes(&d, 8);
    Push(VM_DOUBLE, n->position);
}

bool Generator::InstanceAndIndex(const CodeTreeNode* n)
{
    const CodeTreeNode& instance = n->children[0];
    const bool bare = instance.kind == NODE_CONSTANT && instance.value.Kind() == VALUE_REAL &&
                      instance.value.real == double(SELECTOR_DEFAULT);
    if (bare && GlobalDeclared(n->op))
        PushInt(SELECTOR_GLOBAL, instance.position);
    else
        Value(&instance);
    Convert(VM_INT);
    if (n->childCount < 2) return false;
    Value(&n->children[1]);
    Convert(VM_INT);
    if (n->childCount >= 3)
    {
        PushInt(ARRAY_ROW_STRIDE, n->position);
        Word(VM_Word(OPC_MUL, VM_INT, VM_INT, 0));
        Pop();
        Value(&n->children[2]);
        Convert(VM_INT);
        Word(VM_Word(OPC_ADD, VM_INT, VM_INT, 0));
        Pop();
    }
    return true;
}

// The reference word of a simple variable; selectors that do not fit the immediate are pushed.
// A bare name declared with globalvar by the time this code is generated (in this entry or one
// generated before it) is written as the global itself: byte code made by a tool carries no
// declarations, so the runner that loads it could not tell such a name from an instance variable.
uint32_t Generator::Reference(const CodeTreeNode* n, bool indexed, uint32_t& immediate)
{
    uint32_t ref = static_cast<uint32_t>(n->op) & VM_REF_ID_MASK;
    if (!indexed) ref |= VM_REF_NO_INDEX;
    immediate = 0;
    if (n->kind != NODE_SIMPLE_VARIABLE) return ref;
    int32_t selector = n->selector;
    if (selector == SELECTOR_DEFAULT && GlobalDeclared(n->op)) selector = SELECTOR_GLOBAL;
    if (selector >= 100000 && selector - 100000 <= 32767)
    {
        immediate = static_cast<uint32_t>(selector - 100000);
        return ref | VM_REF_IMMEDIATE | VM_REF_INSTANCE_ID;
    }
    if (selector >= -32768 && selector <= 32767)
    {
        immediate = static_cast<uint32_t>(selector) & 0xFFFF;
        return ref | VM_REF_IMMEDIATE;
    }
    PushInt(selector, n->position);
    Pop();
    return ref;
}

void Generator::VariableRead(const CodeTreeNode* n)
{
    bool indexed = false;
    if (n->kind == NODE_VARIABLE)
    {
        int32_t before = m_typeCount;
        indexed = InstanceAndIndex(n);
        m_typeCount = before;
    }
    uint32_t immediate;
    uint32_t ref = Reference(n, indexed, immediate);
    MarkLine(n->position);
    Word(VM_Word(OPC_PUSH, VM_VARIABLE, 0, immediate));
    Word(ref);
    Push(VM_VARIABLE, n->position);
}

void Generator::Value(const CodeTreeNode* n)
{
    if (failed) return;
    switch (n->kind)
    {
    case NODE_CONSTANT: Constant(n); break;
    case NODE_CALL:
    {
        for (int32_t i = n->childCount - 1; i >= 0; --i)
        {
            Value(&n->children[i]);
            Convert(VM_VARIABLE);
        }
        MarkLine(n->position);
        Word(VM_Word(OPC_CALL, VM_INT, 0, static_cast<uint32_t>(n->childCount)));
        uint32_t id = static_cast<uint32_t>(n->op);
        Bytes(&id, 4);
        for (int32_t i = 0; i < n->childCount; ++i)
            Pop();
        Push(VM_VARIABLE, n->position);
        break;
    }
    case NODE_VARIABLE:
    case NODE_SIMPLE_VARIABLE: VariableRead(n); break;
    case NODE_UNARY:
    {
        Value(&n->children[0]);
        MarkLine(n->position);
        uint32_t t = Top();
        if (n->op == OP_NOT)
        {
            if (t != VM_BOOL && t != VM_STRING) Convert(VM_BOOL);
            Word(VM_Word(OPC_NOT, Top(), 0, 0));
        }
        else if (n->op == OP_MINUS) Word(VM_Word(OPC_NEG, t, 0, 0));
        else if (n->op == OP_BIT_NOT)
        {
            if (t == VM_DOUBLE || t == VM_FLOAT || t == VM_VARIABLE) Convert(VM_INT);
            Word(VM_Word(OPC_NOT, Top(), 0, 0));
        }
        break;
    }
    case NODE_BINARY:
    {
        uint32_t opcode = OpcodeOf(n->op);
        bool logical = n->op == OP_AND || n->op == OP_OR || n->op == OP_XOR;
        bool bitwise = n->op == OP_BIT_AND || n->op == OP_BIT_OR || n->op == OP_BIT_XOR ||
                       n->op == OP_SHIFT_LEFT || n->op == OP_SHIFT_RIGHT;
        bool arithmetic = !logical && !bitwise && !IsComparison(opcode);
        auto fit = [&]() {
            uint32_t t = Top();
            if (logical && t != VM_BOOL) Convert(VM_BOOL);
            else if (bitwise && t != VM_INT) Convert(VM_INT);
            else if (arithmetic && t == VM_BOOL) Convert(VM_INT);
        };
        Value(&n->children[0]);
        fit();
        Value(&n->children[1]);
        fit();
        MarkLine(n->position);
        uint32_t right = Pop(), left = Pop();
        Word(VM_Word(opcode, right, left, 0));
        uint32_t result;
        if (IsComparison(opcode)) result = VM_BOOL;
        else if (left == VM_VARIABLE || right == VM_VARIABLE) result = VM_VARIABLE;
        // A double on either side makes a double, else a long one a long, as the interpreter
        // computes it (an int and a long take the same stack slot, so their sizes cannot tell).
        else if (left == VM_DOUBLE || right == VM_DOUBLE) result = VM_DOUBLE;
        else if (left == VM_LONG || right == VM_LONG) result = VM_LONG;
        else result = VM_StackItemSize(right) > VM_StackItemSize(left) ? right : left;
        Push(result, n->position);
        break;
    }
    default: break;
    }
}

void Generator::Store(const CodeTreeNode* target, uint32_t valueType)
{
    bool indexed = false;
    if (target->kind == NODE_VARIABLE)
    {
        int32_t before = m_typeCount;
        indexed = InstanceAndIndex(target);
        m_typeCount = before;
    }
    uint32_t immediate;
    uint32_t ref = Reference(target, indexed, immediate);
    MarkLine(target->position);
    Word(VM_Word(OPC_POP, VM_VARIABLE, valueType, immediate));
    Word(ref);
}

void Generator::Assign(const CodeTreeNode* n)
{
    const CodeTreeNode* target = &n->children[0];
    if (n->op == TK_ASSIGN)
    {
        Value(&n->children[1]);
        Store(target, Pop());
        return;
    }
    static constexpr int32_t kOps[][2] = {{TK_ADD_ASSIGN, OPC_ADD}, {TK_SUB_ASSIGN, OPC_SUB}, {TK_MUL_ASSIGN, OPC_MUL},
                                          {TK_DIV_ASSIGN, OPC_DIV}, {TK_OR_ASSIGN, OPC_OR},   {TK_AND_ASSIGN, OPC_AND},
                                          {TK_XOR_ASSIGN, OPC_XOR}};
    uint32_t opcode = 0;
    for (const auto& pair : kOps)
        if (pair[0] == n->op) opcode = static_cast<uint32_t>(pair[1]);
    bool bitwise = opcode == OPC_OR || opcode == OPC_AND || opcode == OPC_XOR;
    // An indexed or computed target: instance and index run once, kept for the store by dup.i.
    bool kept = target->kind == NODE_VARIABLE;
    bool indexed = false;
    if (kept)
    {
        int32_t before = m_typeCount;
        indexed = InstanceAndIndex(target);
        m_typeCount = before;
        Word(VM_Word(OPC_DUP, VM_INT, 0, indexed ? 1 : 0));
    }
    uint32_t immediate;
    uint32_t ref = Reference(target, indexed, immediate);
    MarkLine(target->position);
    Word(VM_Word(OPC_PUSH, VM_VARIABLE, 0, immediate));
    Word(ref);
    Push(VM_VARIABLE, n->position);
    Value(&n->children[1]);
    uint32_t t = Top();
    if (!bitwise && t == VM_BOOL) Convert(VM_INT);
    else if (bitwise && t != VM_INT && t != VM_LONG) Convert(VM_INT);
    t = Pop();
    Pop();
    MarkLine(n->position);
    Word(VM_Word(opcode, t, VM_VARIABLE, 0));
    MarkLine(target->position);
    if (kept)
    {
        // pop.i: the value on top, then the index and the instance kept above.
        Word(VM_Word(OPC_POP, VM_INT, VM_VARIABLE, 0));
        Word(ref);
    }
    else
    {
        uint32_t imm2;
        uint32_t ref2 = Reference(target, false, imm2);
        Word(VM_Word(OPC_POP, VM_VARIABLE, VM_VARIABLE, imm2));
        Word(ref2);
    }
}

// Undoes the controls above downTo, innermost first.
void Generator::Unwind(size_t downTo)
{
    for (size_t i = m_controls.size(); i > downTo; --i)
    {
        const Control& c = m_controls[i - 1];
        if (c.kind == CONTROL_SWITCH) Word(VM_Word(OPC_POPZ, c.type, 0, 0));
        else if (c.kind == CONTROL_REPEAT) Word(VM_Word(OPC_POPZ, VM_INT, 0, 0));
        else if (c.kind == CONTROL_WITH) Word(0xBCF00000u);
    }
}

void Generator::Loop(const CodeTreeNode* n)
{
    Label start, repeat, cont, end;
    auto condition = [&](const CodeTreeNode* c) {
        MarkLine(c->position);
        Value(c);
        Convert(VM_BOOL);
        Pop();
    };
    switch (n->kind)
    {
    case KW_WHILE:
        Place(repeat);
        condition(&n->children[0]);
        Branch(OPC_BF, end);
        m_controls.push_back({CONTROL_LOOP, 0, &end, &repeat});
        Statement(&n->children[1]);
        m_controls.pop_back();
        Branch(OPC_B, repeat);
        Place(end);
        break;
    case KW_DO:
        Place(repeat);
        m_controls.push_back({CONTROL_LOOP, 0, &end, &cont});
        Statement(&n->children[0]);
        m_controls.pop_back();
        Place(cont);
        condition(&n->children[1]);
        Branch(OPC_BF, repeat);
        Place(end);
        break;
    default: // for
        Statement(&n->children[0]);
        Place(start);
        condition(&n->children[1]);
        Branch(OPC_BF, end);
        m_controls.push_back({CONTROL_LOOP, 0, &end, &repeat});
        Statement(&n->children[3]);
        m_controls.pop_back();
        Place(repeat);
        Statement(&n->children[2]);
        Branch(OPC_B, start);
        Place(end);
        break;
    }
}

void Generator::Repeat(const CodeTreeNode* n)
{
    Label repeat, cont, end;
    MarkLine(n->children[0].position);
    Value(&n->children[0]);
    Convert(VM_INT);
    Word(VM_Word(OPC_DUP, VM_INT, 0, 0));
    Word(VM_Word(OPC_PUSH, VM_IMMEDIATE, 0, 0));
    Word(VM_Word(OPC_SLE, VM_INT, VM_INT, 0));
    Branch(OPC_BT, end);
    Place(repeat);
    m_controls.push_back({CONTROL_REPEAT, VM_INT, &end, &cont});
    Statement(&n->children[1]);
    m_controls.pop_back();
    Place(cont);
    Word(VM_Word(OPC_PUSH, VM_IMMEDIATE, 0, 1));
    Word(VM_Word(OPC_SUB, VM_INT, VM_INT, 0));
    Word(VM_Word(OPC_DUP, VM_INT, 0, 0));
    Word(VM_Word(OPC_CONV, VM_INT, VM_BOOL, 0));
    Branch(OPC_BT, repeat);
    Place(end);
    Word(VM_Word(OPC_POPZ, VM_INT, 0, 0));
    Pop();
}

void Generator::With(const CodeTreeNode* n)
{
    Label start, popEnv, end, cleanUp;
    MarkLine(n->children[0].position);
    Value(&n->children[0]);
    Convert(VM_INT);
    Pop();
    Branch(OPC_PUSHENV, popEnv);
    Place(start);
    m_controls.push_back({CONTROL_WITH, 0, &end, &popEnv});
    Statement(&n->children[1]);
    m_controls.pop_back();
    Place(popEnv);
    Branch(OPC_POPENV, start);
    if (end.uses > 0)
    {
        Branch(OPC_B, cleanUp);
        Place(end);
        Word(0xBCF00000u);
        Place(cleanUp);
    }
    else
        Place(end);
}

void Generator::Switch(const CodeTreeNode* n)
{
    MarkLine(n->children[0].position);
    Value(&n->children[0]);
    uint32_t t = Top();
    std::vector<Label> labels(static_cast<size_t>(n->childCount));
    Label end;
    for (int32_t i = 1; i < n->childCount; ++i)
    {
        const CodeTreeNode& c = n->children[i];
        if (c.kind == KW_CASE || c.kind == NODE_CONSTANT_CASE)
        {
            MarkLine(c.position);
            Word(VM_Word(OPC_DUP, t, 0, 0));
            Push(t, c.position);
            Value(&c.children[0]);
            uint32_t f = Pop();
            Pop();
            Word(VM_Word(OPC_SEQ, f, t, 0));
            Branch(OPC_BT, labels[static_cast<size_t>(i)]);
        }
        else if (c.kind == KW_DEFAULT)
            Branch(OPC_B, labels[static_cast<size_t>(i)]);
    }
    Branch(OPC_B, end);
    m_controls.push_back({CONTROL_SWITCH, t, &end, nullptr});
    int32_t nextLabel = 1;
    for (int32_t i = 1; i < n->childCount; ++i)
    {
        const CodeTreeNode& c = n->children[i];
        if (c.kind == KW_CASE || c.kind == NODE_CONSTANT_CASE || c.kind == KW_DEFAULT) continue;
        for (; nextLabel < i; ++nextLabel)
            Place(labels[static_cast<size_t>(nextLabel)]);
        Statement(&c);
    }
    m_controls.pop_back();
    for (; nextLabel < n->childCount; ++nextLabel)
        Place(labels[static_cast<size_t>(nextLabel)]);
    Place(end);
    Word(VM_Word(OPC_POPZ, t, 0, 0));
    Pop();
}

void Generator::Return(const CodeTreeNode* n)
{
    MarkLine(n->children[0].position);
    Value(&n->children[0]);
    Convert(VM_VARIABLE);
    Pop();
    if (m_controls.empty())
    {
        Word(VM_Word(OPC_RET, VM_VARIABLE, 0, 0));
        return;
    }
    // The value waits in a local no script can name while the withs, switches and repeats are left.
    // The slot's id joins the two references when generation finishes.
    uint32_t ref = VM_REF_IMMEDIATE | VM_REF_NO_INDEX;
    uint32_t local = static_cast<uint32_t>(SELECTOR_LOCAL) & 0xFFFF;
    Word(VM_Word(OPC_POP, VM_VARIABLE, VM_VARIABLE, local));
    returnSlotRefs.push_back(Here());
    Word(ref);
    Unwind(0);
    Word(VM_Word(OPC_PUSH, VM_VARIABLE, 0, local));
    returnSlotRefs.push_back(Here());
    Word(ref);
    Word(VM_Word(OPC_RET, VM_VARIABLE, 0, 0));
}

void Generator::Statement(const CodeTreeNode* n)
{
    if (failed) return;
    if (n->kind != NODE_BLOCK) LineEntry(n->position);
    switch (n->kind)
    {
    case NODE_CALL:
        Value(n);
        Word(VM_Word(OPC_POPZ, Pop(), 0, 0));
        break;
    case NODE_ASSIGN: Assign(n); break;
    case NODE_BLOCK:
        for (int32_t i = 0; i < n->childCount && !failed; ++i)
            Statement(&n->children[i]);
        break;
    case KW_IF:
    {
        Label otherwise, end;
        MarkLine(n->children[0].position);
        Value(&n->children[0]);
        Convert(VM_BOOL);
        Pop();
        Branch(OPC_BF, otherwise);
        Statement(&n->children[1]);
        if (n->childCount > 2)
        {
            Branch(OPC_B, end);
            Place(otherwise);
            Statement(&n->children[2]);
            Place(end);
        }
        else
            Place(otherwise);
        break;
    }
    case KW_WHILE:
    case KW_DO:
    case KW_FOR: Loop(n); break;
    case KW_REPEAT: Repeat(n); break;
    case KW_WITH: With(n); break;
    case KW_SWITCH: Switch(n); break;
    case KW_RETURN: Return(n); break;
    case KW_EXIT:
        Unwind(0);
        Word(VM_Word(OPC_EXIT, VM_INT, 0, 0));
        break;
    case KW_BREAK:
        for (size_t i = m_controls.size(); i > 0; --i)
        {
            Unwind(i);
            ++m_controls[i - 1].breakLabel->uses;
            Branch(OPC_B, *m_controls[i - 1].breakLabel);
            break;
        }
        break;
    case KW_CONTINUE:
        for (size_t i = m_controls.size(); i > 0; --i)
            if (m_controls[i - 1].continueLabel)
            {
                Unwind(i);
                Branch(OPC_B, *m_controls[i - 1].continueLabel);
                break;
            }
        break;
    case KW_GLOBALVAR:
        for (int32_t i = 0; i < n->childCount; ++i)
        {
            int32_t id = n->children[i].op;
            globals.push_back(id);
            // Declarations refuse built-in names: the id is one of the variable-name table.
            if (id < VARIABLE_ID_FIRST_NAMED) continue;
            size_t at = static_cast<size_t>(id) - VARIABLE_ID_FIRST_NAMED;
            if (at >= m_globalMarks.size()) m_globalMarks.resize(at + 1);
            m_globalMarks[at] = 1;
        }
        break;
    default: break;
    }
}
void Generator::Finish()
{
    for (int32_t id : globals)
        Variable_DeclareGlobal(id);
    globals.clear();
    if (returnSlotRefs.empty()) return;
    uint32_t id = static_cast<uint32_t>(Code_Variable_FindOrAdd(VM_RETURN_SLOT_NAME));
    for (int32_t at : returnSlotRefs)
    {
        uint32_t w;
        std::memcpy(&w, bytes.data() + at, 4);
        w |= id;
        std::memcpy(bytes.data() + at, &w, 4);
    }
    returnSlotRefs.clear();
}

// Ends a generation: the declarations, then the code object's byte code and line table.
bool Hand(CCode* code, Generator& g)
{
    g.Finish();
    if (g.failed) return false;
    Code_SetGenerated(code, g.bytes, g.strings, g.lines);
    return true;
}

// Checks each outermost statement as the parser reads it, generates its code and drops it from
// the tree. The first error of the parse, else of the checks, else of the generation, is the
// compile's: those phases ran one after another over the whole tree, and the error recorded
// last here is always that one (checking stops at a check error, generating at either error),
// so an error is noted and cleared to let the parse go on, and raised again at the end.
class StatementStream : public ICodeStatementSink
{
  public:
    StatementStream(CCode* code, Generator& g) : m_code(code), m_g(g) {}
    void TakeStatement(CodeTreeNode* block) override
    {
        CodeTreeNode* statement = &block->children[block->childCount - 1];
        if (!checkFailed && !Code_CheckStatement(m_code, statement))
        {
            checkFailed = true;
            CodeErrorPending = false;
        }
        if (!checkFailed && !m_g.failed)
        {
            m_g.Statement(statement);
            if (m_g.failed) CodeErrorPending = false;
        }
        CodeTree_Free(statement, false);
        --block->childCount;
    }
    bool checkFailed = false;

  private:
    CCode* m_code;
    Generator& m_g;
};
} // namespace

bool Code_GenerateFor(CCode* code)
{
    Generator g(code);
    const CodeTreeNode* root = code->m_tree;
    if (root == nullptr) return true;
    if (code->m_kind == CODE_EXPRESSION)
    {
        g.Value(root);
        g.Convert(VM_VARIABLE);
    }
    else if (root->kind != NODE_EMPTY)
        g.Statement(root);
    return Hand(code, g);
}

CodeProgramResult Code_CompileProgram(CCode* code, const CodeSymbolList& symbols)
{
    Generator g(code);
    // Programs take about one and a half bytes of code a byte of text: room reserved (and not
    // touched until written) saves copying a large program's code as it grows.
    g.bytes.reserve(std::strlen(Code_GetSourceText(code)) * 2);
    StatementStream stream(code, g);
    Code_CheckBegin();
    bool parsed = Code_Parse(code, symbols, code->m_tree, &stream);
    Code_CheckEnd();
    if (!parsed) return PROGRAM_NOT_COMPILED;
    if (stream.checkFailed)
    {
        CodeErrorPending = true;
        return PROGRAM_NOT_COMPILED;
    }
    if (g.failed) CodeErrorPending = true;
    return Hand(code, g) ? PROGRAM_GENERATED : PROGRAM_NOT_GENERATED;
}

namespace
{
VMBuffer* OwnedCopy(const void* from, size_t size)
{
    auto* data = static_cast<uint8_t*>(MM_Alloc(size, false));
    std::memcpy(data, from, size);
    return new VMBuffer(data, static_cast<int32_t>(size), true);
}
} // namespace

void Code_SetGenerated(CCode* code, const std::vector<uint8_t>& bytes, const std::vector<std::string>& strings,
                       const std::vector<int32_t>& lines)
{
    delete code->m_code;
    code->m_code = nullptr;
    delete code->m_debug;
    code->m_debug = nullptr;
    Code_FreeStrings(code);
    if (!bytes.empty())
    {
        code->m_code = OwnedCopy(bytes.data(), bytes.size());
        // The table has the layout of the side file's, so an error in code compiled as the game
        // runs names its line (and a "#line" marker's name) as byte code from the game data does.
        if (!lines.empty()) code->m_debug = OwnedCopy(lines.data(), lines.size() * sizeof(int32_t));
    }
    if (!strings.empty())
    {
        code->m_strings = static_cast<char**>(MM_Alloc(sizeof(char*) * strings.size(), false));
        for (size_t i = 0; i < strings.size(); ++i)
            code->m_strings[i] = SharedText_New(strings[i].c_str(), std::strlen(strings[i].c_str()));
        code->m_stringCount = static_cast<int32_t>(strings.size());
    }
    code->m_generated = true;
}

void Code_FreeStrings(CCode* code)
{
    for (int32_t i = 0; i < code->m_stringCount; ++i)
        SharedText_Release(code->m_strings[i]);
    if (code->m_strings) MemoryManager_Free(code->m_strings);
    code->m_strings = nullptr;
    code->m_stringCount = 0;
}
