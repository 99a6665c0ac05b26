// Building the decoded side form of byte code (see VM_Decode.h): plain records first, then the
// specialised and fused forms chosen from the instruction words and their neighbours.
//
// The passes, in the order VM_DecodeSideForm runs them. A pass claims a record by giving it a new
// kind (Claim: the span becomes its row's, VM_Kinds.h), and only from the kinds named here as what
// it starts from, which the kind's row names too (its FROM: Claim and the check hold a pass to
// it); a record it claims leaves those kinds, so no later pass claims it again, and a fused
// record's handler knows at decode time what each record of its span is (none tells forms apart
// at run time). One pass takes a record back from an earlier one, said where it stands and in the
// rows of the kinds it gives back: MarkIndexChecks (7). Runs nest: a pass leaves alone a run that
// would end past the run holding its first record (see JoinPop). In debug builds every record is
// checked against its row at the end (VM_CheckSideForm).
//   1. Plain kinds, one record per instruction; branch targets resolved.
//   2. SpecialKind: each instruction alone by its word's types (PUSH_*, POP_*, ARITH_*, CMP_*,
//      CONV_*, B_FAST, BT_FAST, DUP_RAW, ...), an instance built-in's pop and inst.x by what its
//      entry says (POP_BUILTIN, POP_STACKBUILTIN, POP_BUILTIN_ELEMENT, PUSH_STACKBUILTIN).
//      AssignLocalSlots gives locals their slots.
//   3. FindArgumentReads: PUSH_VAR of argument0..15 -> PUSH_ARG.
//   4. Compare-and-branch: CMP_* followed by bt or bf -> CMPBT_*, CMPBF_*.
//   5. FuseCase (dup, push constant, seq, bt -> CASE_NUM, CASE_TEXT), then FuseCaseJumps (a run of
//      close whole-number CASE_NUM -> CASE_JUMP on its first). Before Fuse, which would otherwise
//      take each case's constant.
//   6. Fuse, from a number constant's push or a variable's: INC_LOCAL, INC_VAR, INC_BUILTIN (x += k),
//      CMPKBT_*, CMPKBF_* (constant, compare, branch), POPK_LOCAL (the pop into a local), PUSH_REAL_V,
//      ARITHK_*.
//   7. MarkIndexChecks: a 2-D index's stride multiply (ARITHK_MUL_I) -> INDEX_ROW and its add ->
//      INDEX_COLUMN. The one hand-back: a column that is a constant joined by Fuse to that add is
//      given back its own kind when the add needs the check. MarkIndexConversions then marks the
//      conversions that make an index (no kind changes).
//   8. FuseRepeatStep: ARITHK_SUB_I of a repeat's count -> REPEAT_STEP.
//   9. FindAppend: PUSH_LOCAL or PUSH_VAR of a text variable appended to -> PUSH_APPEND, its add
//      -> APPEND (never a built-in's).
//  10. JoinPush, JoinArgumentPush: PUSH_LOCAL, PUSH_VAR, PUSH_ARG joined to the record after them
//      (ARITHK_*_<source>, CMPKBT/CMPKBF_*_<source>, ARITHR_*, PUSH_*_INT).
//  11. FuseIndex, FuseIndex1: push.e selector and the index's pushes -> INDEX2_LOCAL, INDEX2_PUSH,
//      INDEX2_POP, INDEX1_*, INDEX1X_*.
//  12. FuseGridIndex (push.e selector and a 2-D index of sums -> INDEX2X_*), then
//      JoinElementArithmetic (INDEX1_PUSH, INDEX1X_PUSH, INDEX2X_PUSH with the operation that takes
//      the element -> INDEX*_ARITH_*). x - a[i] popped into x is taken here and nowhere else.
//  13. JoinPop: ARITHK_*_V, ARITH_*_VV with the pop of the result into a local -> ARITHKP_*,
//      ARITHP_*, where no joined push or element's run holds the operation.
//  14. FuseLocalsCompare: PUSH_LOCAL, PUSH_LOCAL, CMPBT/CMPBF_*_VV -> CMPLBT_*, CMPLBF_*; PUSH_LOCAL,
//      PUSH_VAR or PUSH_ARG, CMPBF_*_VV -> CMPLBF_*_VAR, CMPLBF_*_ARG.
//  15. FuseLoop: INC_LOCAL with the branch back to its test against a constant or a bound (the
//      joined tests of 6 and 14) -> LOOP_*, LOOP_*_LOCAL, LOOP_*_VAR, LOOP_*_ARG.
//  16. FuseLocalCalls: n PUSH_LOCAL and the CALL_BUILTIN<n> after them (a built-in called on n
//      locals) -> CALL_LOCALS<n>.
//  17. FuseDispatchRuns, on what every pass above left: INDEX1_PUSH, INDEX1X_PUSH with the
//      pop into a local -> INDEX1_LOAD, INDEX1X_LOAD; PUSH_LOCAL with conv.v.b and a branch, with
//      CASE_JUMP, or with a second local's push and CMP_*_VV -> LOCAL_BT, LOCAL_BF,
//      LOCAL_CASE_JUMP, CMPLP_*; AND_BB, OR_BB with a branch -> AND_BT ... OR_BF.
//  18. JoinReturn: PUSH_LOCAL with ret.v after it -> PUSH_LOCAL_RET. A push 16 takes is followed
//      by another push or by the call, never by ret.v, so the two passes never want one record.
//  19. Every record's handler and plain handler from the label table.
#include "Code/VM_Decode.h"

#include "Base/Convert.h"
#include "Code/Code_Compiler.h"
#include "Code/Code_Function.h"
#include "Script/Script_Main.h"
#include "Variable/Variable_BuiltIn.h"
#include "Variable/Variable_Main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <unordered_map>

namespace
{
uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t Type1(uint32_t word)
{
    return (word >> 16) & 15;
}
uint32_t Type2(uint32_t word)
{
    return (word >> 20) & 15;
}

// A pass gives a record its kind here: the record's span becomes the one the kind's row fixes (a
// kind whose span the pass makes has it set by the pass after this), and the kind it had is kept
// for the check. In checked builds a claim from a kind the row does not name stops the process at
// once, naming the pass's two kinds (the check after the passes would name only the result).
void Claim(VMRecord& r, uint16_t kind)
{
#if VANTOR_CHECK_RECORDS
    if (!VM_ClaimableFrom(kind, r.kind))
    {
        std::fprintf(stderr, "VM_DecodeSideForm: record at byte %d, a %s, claimed as %s, whose row does not take it\n",
                     r.offset, VM_KindName(r.kind), VM_KindName(kind));
        std::abort();
    }
#endif
    r.claimedFrom = r.kind;
    r.kind = kind;
    const int32_t span = kVMKinds[kind].layout->span;
    if (span > 0) r.span = span;
}

VMRecordKind PlainKind(uint32_t opcode)
{
    switch (opcode & 31)
    {
    case 0: return VK_PUSH;
    case 1: return VK_POP;
    case 2: return VK_DUP;
    case 3: return VK_CONV;
    case 13:
    case 14: return VK_UNARY;
    case 17: case 18: case 19: case 20: case 21: case 22: return VK_SET;
    case 23: return VK_B;
    case 24: return VK_BT;
    case 25: return VK_BF;
    case 26: return VK_CALL;
    case 27: return VK_PUSHENV;
    case 28: return VK_POPENV;
    case 29: return VK_RET;
    case 30: return VK_EXIT;
    case 31: return opcode == OPC_BREAK ? VK_BREAK : VK_POPZ;
    default: return VK_BINARY;
    }
}

struct PairKind
{
    uint32_t op;
    uint32_t right;
    uint32_t left;
    uint16_t kind;
};
#define VM_ARITH_ROW(OPN, OP, PN, T1, T2) {OP, T1, T2, VK_ARITH_##OPN##_##PN},
#define VM_COMPARE_ROW(OPN, OP, PN, T1, T2) {OP, T1, T2, VK_CMP_##OPN##_##PN},
constexpr PairKind kArith[] = {VM_ARITH_OPS(VM_ARITH_ROW, VM_PAIRS)};
constexpr PairKind kCompare[] = {VM_COMPARE_OPS(VM_COMPARE_ROW, VM_PAIRS)};
#undef VM_ARITH_ROW
#undef VM_COMPARE_ROW

// By the operation and its left operand's type: the kind with a constant right operand (a
// comparison's: the one branching on true, and on false).
struct LeftKind
{
    uint32_t op;
    uint32_t left;
    uint16_t kind;
    uint16_t onFalse;
};
#define VM_ARITHK_ROW(OPN, OP, LN, TL) {OP, TL, VK_ARITHK_##OPN##_##LN, VK_COUNT},
#define VM_COMPAREK_ROW(OPN, OP, LN, TL) {OP, TL, VK_CMPKBT_##OPN##_##LN, VK_CMPKBF_##OPN##_##LN},
constexpr LeftKind kArithK[] = {VM_CONSTANT_OPS(VM_ARITHK_ROW, VM_LEFTS)};
constexpr LeftKind kCompareK[] = {VM_COMPARE_OPS(VM_COMPAREK_ROW, VM_LEFTS)};
#undef VM_ARITHK_ROW
#undef VM_COMPAREK_ROW

int FindPair(const PairKind* table, size_t n, uint32_t word)
{
    for (size_t k = 0; k < n; ++k)
        if (table[k].op == word >> 24 && table[k].right == Type1(word) && table[k].left == Type2(word)) return table[k].kind;
    return -1;
}

const LeftKind* FindLeft(const LeftKind* table, size_t n, uint32_t op, uint32_t left)
{
    for (size_t k = 0; k < n; ++k)
        if (table[k].op == op && table[k].left == left) return &table[k];
    return nullptr;
}

// A comparison of a typed pair and its forms joined to the branch on the result.
struct CompareBranch
{
    uint16_t compare;
    uint16_t onTrue;
    uint16_t onFalse;
};
#define VM_COMPARE_BRANCH_ROW(OPN, OP, PN, T1, T2) {VK_CMP_##OPN##_##PN, VK_CMPBT_##OPN##_##PN, VK_CMPBF_##OPN##_##PN},
constexpr CompareBranch kCompareBranches[] = {VM_COMPARE_OPS(VM_COMPARE_BRANCH_ROW, VM_PAIRS)};
#undef VM_COMPARE_BRANCH_ROW

bool IsPlainReference(uint32_t ref)
{
    return (ref & VM_REF_IMMEDIATE) && (ref & VM_REF_NO_INDEX);
}

// A whole variable (no index) whose selector is on the stack (inst.var): its id, and in the
// constant what the instance-id form adds to the selector.
bool StackSelector(VMRecord& r, uint32_t ref)
{
    if ((ref & VM_REF_IMMEDIATE) || !(ref & VM_REF_NO_INDEX)) return false;
    r.id = static_cast<int32_t>(ref & VM_REF_ID_MASK);
    r.constant.i = (ref & VM_REF_INSTANCE_ID) ? 100000 : 0;
    return true;
}

// A built-in whose entry says how the records read it, or store it (see BuiltinInstanceField).
bool ReadsBuiltin(int32_t id)
{
    return id >= 0 && id < BuiltinVariableCount && BuiltinVariables[id].field.read != BUILTIN_READ_GENERAL;
}
bool StoresBuiltin(int32_t id)
{
    return id >= 0 && id < BuiltinVariableCount && BuiltinVariables[id].field.store != BUILTIN_STORE_GENERAL;
}
int32_t ReferenceId(uint32_t ref)
{
    return static_cast<int32_t>(ref & VM_REF_ID_MASK);
}

// A selector in the word naming the instance whose built-in the records reach: self (or the
// default), other, or an instance by id; the rest the general routine decides.
bool BuiltinSelector(int32_t selector)
{
    return selector == SELECTOR_DEFAULT || selector == SELECTOR_SELF || selector == SELECTOR_OTHER || selector >= 100000;
}

// The operand's variable fields of a push.v or pop.v whose selector is in the word.
void ResolveReference(VMRecord& r)
{
    uint32_t ref = Load32(r.operand);
    r.id = static_cast<int32_t>(ref & VM_REF_ID_MASK);
    r.selector = static_cast<int16_t>(r.word & 0xFFFF);
    if (ref & VM_REF_INSTANCE_ID) r.selector += 100000;
}

struct Conversion
{
    uint32_t from;
    uint32_t to;
    uint16_t kind;
};
#define VM_CONVERSION_ROW(N, FROM, TO) {FROM, TO, VK_CONV_##N},
constexpr Conversion kConversions[] = {VM_CONVERSIONS(VM_CONVERSION_ROW)};
#undef VM_CONVERSION_ROW

// The specialised form of one instruction, or its plain kind.
uint16_t SpecialKind(VMRecord& r)
{
    const uint32_t t1 = Type1(r.word), t2 = Type2(r.word);
    switch (r.plainKind)
    {
    case VK_PUSH:
        switch (t1)
        {
        case VM_IMMEDIATE: r.constant.i = static_cast<int16_t>(r.word & 0xFFFF); return VK_PUSH_E;
        case VM_INT:
        case VM_FLOAT:
        case VM_BOOL: std::memcpy(&r.constant.i, r.operand, 4); return VK_PUSH_4;
        case VM_DOUBLE:
        case VM_LONG: std::memcpy(&r.constant.l, r.operand, 8); return VK_PUSH_8;
        case VM_VARIABLE:
        {
            uint32_t ref = Load32(r.operand);
            if (!(ref & VM_REF_NO_INDEX)) return VK_PUSH_ELEMENT;
            if (StackSelector(r, ref)) return ReadsBuiltin(r.id) ? VK_PUSH_STACKBUILTIN : VK_PUSH_STACKVAR;
            if (!IsPlainReference(ref)) return VK_PUSH;
            ResolveReference(r);
            return r.selector == SELECTOR_LOCAL ? VK_PUSH_LOCAL : VK_PUSH_VAR;
        }
        case VM_STRING:
            r.constant.i = static_cast<int32_t>(Load32(r.operand));
            return VK_PUSH_TEXT;
        default: return VK_PUSH;
        }
    case VK_POP:
    {
        // Only the int and Value forms carry the 4-byte reference (any word is decoded, the
        // unreachable ones too, and an operand of another size may end with the code). A text
        // is stored whole into a plain variable only.
        if (t2 != VM_VARIABLE && t2 != VM_DOUBLE && t2 != VM_INT && t2 != VM_STRING) return VK_POP;
        if (t1 != VM_INT && t1 != VM_VARIABLE) return VK_POP;
        uint32_t ref = Load32(r.operand);
        if (t2 == VM_STRING && (t1 != VM_VARIABLE || !(ref & VM_REF_NO_INDEX))) return VK_POP;
        // A built-in takes the number its setter would (a text the general routine stores).
        const bool builtin = t2 != VM_STRING && StoresBuiltin(ReferenceId(ref));
        if (!(ref & VM_REF_NO_INDEX)) return builtin ? VK_POP_BUILTIN_ELEMENT : VK_POP_ELEMENT;
        if (t1 == VM_INT) return builtin && StackSelector(r, ref) ? VK_POP_STACKBUILTIN : VK_POP;
        if (StackSelector(r, ref)) return builtin ? VK_POP_STACKBUILTIN : VK_POP_STACKVAR;
        if (!IsPlainReference(ref)) return VK_POP;
        ResolveReference(r);
        if (builtin && BuiltinSelector(r.selector)) return VK_POP_BUILTIN;
        return r.selector == SELECTOR_LOCAL ? VK_POP_LOCAL : VK_POP_VAR;
    }
    case VK_CONV:
        if (t1 != VM_VARIABLE)
        {
            for (const Conversion& k : kConversions)
                if (k.from == t1 && k.to == t2) return k.kind;
            return VK_CONV;
        }
        return t2 == VM_INT ? VK_CONV_VI : t2 == VM_BOOL ? VK_CONV_VB : VK_CONV;
    case VK_DUP:
        // Raw items (every one takes a whole slot): copied as a block.
        return t1 == VM_DOUBLE || t1 == VM_FLOAT || t1 == VM_INT || t1 == VM_LONG || t1 == VM_BOOL ? VK_DUP_RAW : VK_DUP;
    case VK_BT: return VK_BT_FAST;
    case VK_BF: return VK_BF_FAST;
    case VK_CALL:
    {
        // A call of a built-in or of a script by its id (not script_execute), with its arguments
        // as Values. Only the int form carries the 4-byte id (see the pop's note below).
        if (t1 != VM_INT || static_cast<int32_t>(r.word & 0xFFFF) > SCRIPT_ARGUMENT_SLOTS) return VK_CALL;
        int32_t id;
        std::memcpy(&id, r.operand, 4);
        if (id >= 0 && id < FUNCTION_ID_SCRIPT_BASE)
        {
#define VM_CALL_KIND(N) VK_CALL_BUILTIN##N,
            static constexpr uint16_t kByCount[] = {VM_CALL_COUNTS(VM_CALL_KIND)};
#undef VM_CALL_KIND
            const auto n = static_cast<size_t>(r.word & 0xFFFF);
            r.id = id;
            return n < std::size(kByCount) ? kByCount[n] : uint16_t{VK_CALL_BUILTIN};
        }
        if (id >= FUNCTION_ID_SCRIPT_BASE && id < FUNCTION_ID_SCRIPT_EXECUTE)
        {
            r.id = id - FUNCTION_ID_SCRIPT_BASE;
            return VK_CALL_SCRIPT;
        }
        return VK_CALL; // a negative id, script_execute or an extension's function
    }
    case VK_RET: return t1 == VM_VARIABLE ? VK_RET_FAST : VK_RET;
    case VK_B: return VK_B_FAST;
    case VK_POPZ: return t1 == VM_VARIABLE ? VK_POPZ_V : VK_POPZ;
    case VK_BREAK: return (r.word & 0xFFFF) == 0xFFFF ? VK_INDEX_CHECK : VK_BREAK;
    case VK_BINARY:
    {
        if (t1 == VM_BOOL && t2 == VM_BOOL)
        {
            const uint32_t op = r.word >> 24;
            if (op == OPC_AND || op == OPC_OR || op == OPC_XOR)
                return op == OPC_AND ? VK_AND_BB : op == OPC_OR ? VK_OR_BB : VK_XOR_BB;
        }
        int k = FindPair(kArith, sizeof kArith / sizeof kArith[0], r.word);
        return static_cast<uint16_t>(k < 0 ? static_cast<int>(VK_BINARY) : k);
    }
    case VK_SET:
    {
        int k = FindPair(kCompare, sizeof kCompare / sizeof kCompare[0], r.word);
        return static_cast<uint16_t>(k < 0 ? static_cast<int>(VK_SET) : k);
    }
    default: return r.plainKind;
    }
}

// A pushed number constant: its type on the stack and its value as a double.
bool NumberConstant(const VMRecord& r, uint32_t& type, double& value)
{
    if (r.kind == VK_PUSH_E || (r.kind == VK_PUSH_4 && Type1(r.word) == VM_INT))
    {
        type = VM_INT;
        value = r.constant.i;
        return true;
    }
    if (r.kind == VK_PUSH_8 && Type1(r.word) == VM_DOUBLE)
    {
        type = VM_DOUBLE;
        value = r.constant.d;
        return true;
    }
    return false;
}

bool IsConditional(const VMRecord& r)
{
    return r.plainKind == VK_BT || r.plainKind == VK_BF;
}

// Fuses the run starting at records[k] where one of the patterns fits; the records of the run
// stay as they are.
void Fuse(std::vector<VMRecord>& records, size_t k)
{
    VMRecord& r = records[k];
    const size_t n = records.size() - 1; // the end record never joins a run
    uint32_t ctype = 0;
    double cvalue = 0;
    // The loop increment: push x, push a constant, add or subtract, pop into the same x.
    if ((r.kind == VK_PUSH_LOCAL || r.kind == VK_PUSH_VAR) && k + 3 < n &&
        NumberConstant(records[k + 1], ctype, cvalue))
    {
        const VMRecord& op = records[k + 2];
        const VMRecord& pop = records[k + 3];
        uint32_t opcode = op.word >> 24;
        if (op.plainKind == VK_BINARY && (opcode == OPC_ADD || opcode == OPC_SUB) && Type1(op.word) == ctype &&
            Type2(op.word) == VM_VARIABLE && pop.plainKind == VK_POP && Type1(pop.word) == VM_VARIABLE &&
            Type2(pop.word) == VM_VARIABLE && Load32(pop.operand) == Load32(r.operand) &&
            (pop.word & 0xFFFF) == (r.word & 0xFFFF))
        {
            Claim(r, r.kind == VK_PUSH_LOCAL ? VK_INC_LOCAL : pop.kind == VK_POP_BUILTIN ? VK_INC_BUILTIN : VK_INC_VAR);
            r.constant.d = opcode == OPC_SUB ? -cvalue : cvalue;
            return;
        }
    }
    if (!NumberConstant(r, ctype, cvalue) || k + 1 >= n) return;
    const VMRecord& next = records[k + 1];
    // A constant popped into a local (a = 3): stored as one.
    if (next.kind == VK_POP_LOCAL && Type2(next.word) == ctype)
    {
        Claim(r, VK_POPK_LOCAL);
        r.constant.d = cvalue;
        return;
    }
    uint32_t opcode = next.word >> 24;
    if (Type1(next.word) != ctype) return;
    // A constant compared, then the branch on the result.
    if (next.plainKind == VK_SET && k + 2 < n && IsConditional(records[k + 2]))
    {
        const LeftKind* kind = FindLeft(kCompareK, sizeof kCompareK / sizeof kCompareK[0], opcode, Type2(next.word));
        if (kind == nullptr) return;
        Claim(r, records[k + 2].plainKind == VK_BF ? kind->onFalse : kind->kind);
        r.target = records[k + 2].target;
        r.constantIsInt = ctype == VM_INT;
        r.constant.d = cvalue;
        return;
    }
    // A constant made a Value (a call's argument, a constant returned): pushed as one.
    if (next.plainKind == VK_CONV && Type2(next.word) == VM_VARIABLE)
    {
        Claim(r, VK_PUSH_REAL_V);
        r.constant.d = cvalue;
        return;
    }
    // A constant operand of arithmetic (never a zero divisor, which the general path reports; div
    // cuts its divisor to a whole number first).
    if (next.plainKind == VK_BINARY)
    {
        if ((opcode == OPC_DIV || opcode == OPC_MOD) && std::fabs(cvalue) < 1e-10) return;
        if (opcode == OPC_REM && Real_ToInt64Trunc(cvalue) == 0) return;
        const LeftKind* kind = FindLeft(kArithK, sizeof kArithK / sizeof kArithK[0], opcode, Type2(next.word));
        if (kind == nullptr) return;
        Claim(r, kind->kind);
        r.constantIsInt = ctype == VM_INT;
        r.constant.d = cvalue;
    }
}

// A switch's case: dup.v of the switch value, push of a number or text constant, seq with the
// value on the left, bt to the case's code, as one record that compares the value in place (no
// copy of it, no constant pushed): CASE_NUM for a number constant (as CMPKBT takes it), CASE_TEXT
// for a text (the push's operand kept to name it).
void FuseCase(std::vector<VMRecord>& records, size_t k)
{
    VMRecord& r = records[k];
    if (r.plainKind != VK_DUP || Type1(r.word) != VM_VARIABLE || (r.word & 0xFFFF) != 0 ||
        k + 3 >= records.size() - 1)
        return;
    const VMRecord& push = records[k + 1];
    const VMRecord& set = records[k + 2];
    if (set.plainKind != VK_SET || (set.word >> 24) != OPC_SEQ || Type2(set.word) != VM_VARIABLE ||
        records[k + 3].plainKind != VK_BT)
        return;
    uint32_t ctype = 0;
    double cvalue = 0;
    if (NumberConstant(push, ctype, cvalue) && Type1(set.word) == ctype)
    {
        Claim(r, VK_CASE_NUM);
        r.constantIsInt = ctype == VM_INT;
        r.constant.d = cvalue;
    }
    else if (push.plainKind == VK_PUSH && Type1(push.word) == VM_STRING && Type1(set.word) == VM_STRING)
    {
        Claim(r, VK_CASE_TEXT);
        r.constant.l = Load32(push.operand);
    }
    else return;
    r.target = records[k + 3].target;
}

// A run of number cases one after another (a case that fails goes on at the next record, so the
// run tests one value in order) whose constants are whole and close together, starting at
// records[k]: its first record becomes a jump through a table, by constant less the lowest, to
// the target of the first case of that constant, or to the record after the run as the chain
// ends. Its table is added to the form's, and k and the table's start to runs; the end of the run
// is returned (k + 1 where there is none). The other cases stay for branches and the fallback.
size_t FindCaseJump(VMSideForm& form, size_t k, std::vector<std::pair<size_t, size_t>>& runs)
{
    constexpr int64_t kMinCases = 4, kMaxSpan = 1024, kMaxConstant = int64_t{1} << 30;
    std::vector<VMRecord>& records = form.records;
    int64_t low = kMaxConstant, high = -kMaxConstant, whole = 0;
    size_t end = k;
    for (; end < records.size() && records[end].kind == VK_CASE_NUM; end += 4)
    {
        if (!VM_WholeNumber(records[end].constant.d, whole) || whole <= -kMaxConstant || whole >= kMaxConstant)
            break;
        low = std::min(low, whole);
        high = std::max(high, whole);
    }
    const auto count = static_cast<int64_t>(end - k) / 4;
    if (count < kMinCases || high - low + 1 > std::min(kMaxSpan, 4 * count)) return k + 1;
    const size_t first = form.caseTargets.size();
    const auto length = static_cast<size_t>(high - low + 1);
    form.caseTargets.resize(first + length, &records[end]);
    std::vector<bool> taken(length, false);
    for (size_t at = k; at < end; at += 4)
    {
        VM_WholeNumber(records[at].constant.d, whole);
        const auto slot = static_cast<size_t>(whole - low);
        if (taken[slot]) continue; // a later case of the same constant is never reached
        taken[slot] = true;
        form.caseTargets[first + slot] = records[at].target;
    }
    VMRecord& r = records[k];
    Claim(r, VK_CASE_JUMP);
    r.target = &records[end];
    r.id = static_cast<int32_t>(low);
    r.selector = static_cast<int32_t>(length);
    r.span = static_cast<int32_t>(end - k);
    runs.emplace_back(k, first);
    return end;
}

void FuseCaseJumps(VMSideForm& form)
{
    form.caseTargets.clear();
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t k = 0; k < form.records.size();)
        k = FindCaseJump(form, k, runs);
    // The tables no longer move.
    for (const auto& [k, first] : runs)
        form.records[k].constant.cases = &form.caseTargets[first];
}

// The step of a repeat loop: the count on top less a constant (their joined record), dup.i, conv.i.b
// and bt back, as one record (the records it spans stay for branches and the fallback).
void FuseRepeatStep(std::vector<VMRecord>& records, size_t k)
{
    VMRecord& r = records[k];
    if (r.kind != VK_ARITHK_SUB_I || !r.constantIsInt || k + 4 >= records.size() - 1) return;
    const VMRecord& dup = records[k + 2];
    if (dup.kind != VK_DUP_RAW || Type1(dup.word) != VM_INT || (dup.word & 0xFFFF) != 0 ||
        records[k + 3].kind != VK_CONV_IB || records[k + 4].plainKind != VK_BT)
        return;
    Claim(r, VK_REPEAT_STEP);
    r.target = records[k + 4].target;
}

// Items an instruction takes from the stack and leaves there, for the kinds an append may span;
// false for the others.
bool StackEffect(const VMRecord& r, int& taken, int& left)
{
    left = 1;
    switch (r.plainKind)
    {
    case VK_PUSH:
        taken = 0;
        if (Type1(r.word) == VM_VARIABLE)
        {
            uint32_t ref = Load32(r.operand);
            taken = ((ref & VM_REF_NO_INDEX) ? 0 : 1) + ((ref & VM_REF_IMMEDIATE) ? 0 : 1);
        }
        return true;
    case VK_CONV:
    case VK_UNARY: taken = 1; return true;
    case VK_SET:
    case VK_BINARY: taken = 2; return true;
    case VK_CALL:
        taken = static_cast<int>(r.word & 0xFFFF);
        return taken <= 16;
    default: return false;
    }
}

// A push.v or pop.v of an element, whose index is the item on top.
bool TakesIndex(const VMRecord& r)
{
    if ((r.plainKind != VK_PUSH && r.plainKind != VK_POP) || Type1(r.word) != VM_VARIABLE) return false;
    return !(Load32(r.operand) & VM_REF_NO_INDEX);
}

bool IsIntAdd(const VMRecord& r)
{
    return r.plainKind == VK_BINARY && r.word >> 24 == OPC_ADD && Type1(r.word) == VM_INT && Type2(r.word) == VM_INT;
}

// The checks of a 2-D element's index (see VM_Decode.h) where records[k] is the stride's push
// joined to mul.i.i: the column is the straight code after the multiply that leaves one more item,
// then add.i.i, then the element's push or pop. Nothing may branch into the run. A constant column
// is checked here: one inside the bounds needs no check, the add of one outside it is not joined.
void MarkIndexChecks(std::vector<VMRecord>& records, const std::vector<bool>& isTarget, size_t k)
{
    VMRecord& r = records[k];
    if (r.kind != VK_ARITHK_MUL_I || !r.constantIsInt || r.constant.d != ARRAY_ROW_STRIDE) return;
    int depth = 1; // items from the product up
    for (size_t m = k + 2; m + 1 < records.size(); ++m)
    {
        int taken = 0, left = 0;
        if (isTarget[m] || !StackEffect(records[m], taken, left)) return;
        if (taken < depth)
        {
            depth += left - taken;
            continue;
        }
        if (depth != 2 || !IsIntAdd(records[m]) || !TakesIndex(records[m + 1]) || isTarget[m + 1]) return;
        Claim(r, VK_INDEX_ROW);
        VMRecord& column = records[m - 1];
        if (column.kind == VK_ARITHK_ADD_I && column.span == 2)
        {
            if (ArrayIndex_InRange(static_cast<int64_t>(column.constant.d))) return;
            Claim(column, SpecialKind(column));
        }
        Claim(records[m], VK_INDEX_COLUMN);
        return;
    }
}

// The conversions to int that make an element's index (see VMIndexRole): the one just before the
// element's push or pop, or before the dup.i that keeps index and selector for a[i] += x; the
// row's before the stride's push and the column's before the add, where MarkIndexChecks found
// them.
void MarkIndexConversions(std::vector<VMRecord>& records)
{
    for (size_t k = 0; k + 2 < records.size(); ++k)
    {
        VMRecord& r = records[k];
        if (r.plainKind != VK_CONV || Type2(r.word) != VM_INT) continue;
        const VMRecord& next = records[k + 1];
        const bool keeps = next.plainKind == VK_DUP && Type1(next.word) == VM_INT && (next.word & 0xFFFF) == 1;
        if (TakesIndex(next) || (keeps && TakesIndex(records[k + 2]))) r.indexRole = VM_INDEX_ONE;
        else if (next.kind == VK_INDEX_ROW) r.indexRole = VM_INDEX_ROW;
        else if (next.kind == VK_INDEX_COLUMN) r.indexRole = VM_INDEX_COLUMN;
    }
}

// An append to the text variable that records[p] pushes: straight code that leaves one more item
// (calls only for a local, which no call can reach), then add, then the pop into the same
// variable. Nothing may branch into the run.
void FindAppend(std::vector<VMRecord>& records, const std::vector<bool>& isTarget, size_t p)
{
    VMRecord& push = records[p];
    // A built-in's text never takes the marker: x += vx of a built-in goes to the joined pushes.
    if (push.kind != VK_PUSH_LOCAL && (push.kind != VK_PUSH_VAR || push.id < VARIABLE_ID_FIRST_LIST)) return;
    const bool local = push.kind == VK_PUSH_LOCAL;
    int depth = 1; // items from the pushed text up
    for (size_t k = p + 1; k + 2 < records.size(); ++k)
    {
        VMRecord& r = records[k];
        int taken = 0, left = 0;
        if (isTarget[k] || !StackEffect(r, taken, left) || (r.plainKind == VK_CALL && !local)) return;
        if (taken < depth)
        {
            depth += left - taken;
            continue;
        }
        // The text is taken here: only by the add of the pattern.
        const VMRecord& pop = records[k + 1];
        if (taken != 2 || depth != 2 || r.word >> 24 != OPC_ADD || Type2(r.word) != VM_VARIABLE ||
            (Type1(r.word) != VM_STRING && Type1(r.word) != VM_VARIABLE) || isTarget[k + 1] ||
            pop.plainKind != VK_POP || Type1(pop.word) != VM_VARIABLE || Type2(pop.word) != VM_VARIABLE ||
            Load32(pop.operand) != Load32(push.operand) || (pop.word & 0xFFFF) != (push.word & 0xFFFF))
            return;
        Claim(push, VK_PUSH_APPEND);
        push.target = &r;
        Claim(r, VK_APPEND);
        r.id = push.id;
        r.selector = push.selector;
        return;
    }
}

// A variable push joined to the record after it (see VM_Decode.h), where that record is one of
// the forms the joined handlers run: a constant operation or compare-and-branch on a Value, an
// operation on two Values, a conversion of a Value to an int.
#define VM_JOIN_ROW(OPN, OP, SRC) {VK_ARITHK_##OPN##_V, VK_ARITHK_##OPN##_##SRC},
#define VM_JOIN_CMP_ROW(OPN, OP, SRC) \
    {VK_CMPKBT_##OPN##_V, VK_CMPKBT_##OPN##_##SRC}, {VK_CMPKBF_##OPN##_V, VK_CMPKBF_##OPN##_##SRC},
#define VM_JOIN_RIGHT_ROW(OPN, OP, SRC) {VK_ARITH_##OPN##_VV, VK_ARITHR_##OPN##_##SRC},
struct JoinKind
{
    uint16_t next;
    uint16_t joined;
};
#define VM_LOCAL_ONLY(X, OPN, OP) X(OPN, OP, LOCAL)
#define VM_VAR_ONLY(X, OPN, OP) X(OPN, OP, VAR)
constexpr JoinKind kJoinLocal[] = {VM_CONSTANT_OPS(VM_JOIN_ROW, VM_LOCAL_ONLY) VM_COMPARE_OPS(VM_JOIN_CMP_ROW, VM_LOCAL_ONLY)
                                       VM_ARITH_OPS(VM_JOIN_RIGHT_ROW, VM_LOCAL_ONLY){VK_CONV_VI, VK_PUSH_LOCAL_INT}};
constexpr JoinKind kJoinVar[] = {VM_CONSTANT_OPS(VM_JOIN_ROW, VM_VAR_ONLY) VM_COMPARE_OPS(VM_JOIN_CMP_ROW, VM_VAR_ONLY)
                                     VM_ARITH_OPS(VM_JOIN_RIGHT_ROW, VM_VAR_ONLY){VK_CONV_VI, VK_PUSH_VAR_INT}};
#undef VM_JOIN_ROW
#undef VM_JOIN_CMP_ROW
#undef VM_JOIN_RIGHT_ROW
#undef VM_LOCAL_ONLY
#undef VM_VAR_ONLY

void JoinPush(VMRecord& push, const VMRecord& next)
{
    if (push.kind != VK_PUSH_LOCAL && push.kind != VK_PUSH_VAR) return;
    const bool local = push.kind == VK_PUSH_LOCAL;
    for (const JoinKind& j : local ? std::span<const JoinKind>(kJoinLocal) : std::span<const JoinKind>(kJoinVar))
        if (j.next == next.kind)
        {
            Claim(push, j.joined);
            return;
        }
}

// --- Script calls ---------------------------------------------------------------------------------
// A plain push of argument0..argument15 for self or the default selector (as the built-in reads
// them): read by the argument's number.
void FindArgumentReads(std::vector<VMRecord>& records, int32_t argumentBase)
{
    if (argumentBase < 0) return;
    for (VMRecord& r : records)
    {
        const int32_t k = r.id - argumentBase;
        if (r.kind != VK_PUSH_VAR || k < 0 || k >= SCRIPT_ARGUMENT_SLOTS ||
            (r.selector != SELECTOR_DEFAULT && r.selector != SELECTOR_SELF))
            continue;
        Claim(r, VK_PUSH_ARG);
        r.id = k;
    }
}

// An argument's push joined to the record after it, as JoinPush joins a variable's.
#define VM_ARG_JOIN_ROW(OPN, OP, SRC) {VK_ARITHK_##OPN##_V, VK_ARITHK_##OPN##_##SRC},
#define VM_ARG_JOIN_CMP_ROW(OPN, OP, SRC) \
    {VK_CMPKBT_##OPN##_V, VK_CMPKBT_##OPN##_##SRC}, {VK_CMPKBF_##OPN##_V, VK_CMPKBF_##OPN##_##SRC},
#define VM_ARG_JOIN_RIGHT_ROW(OPN, OP, SRC) {VK_ARITH_##OPN##_VV, VK_ARITHR_##OPN##_##SRC},
constexpr JoinKind kJoinArgument[] = {
    VM_CONSTANT_OPS(VM_ARG_JOIN_ROW, VM_ARG_SOURCE) VM_COMPARE_OPS(VM_ARG_JOIN_CMP_ROW, VM_ARG_SOURCE)
        VM_ARITH_OPS(VM_ARG_JOIN_RIGHT_ROW, VM_ARG_SOURCE){VK_CONV_VI, VK_PUSH_ARG_INT}};
#undef VM_ARG_JOIN_ROW
#undef VM_ARG_JOIN_CMP_ROW
#undef VM_ARG_JOIN_RIGHT_ROW

void JoinArgumentPush(VMRecord& push, const VMRecord& next)
{
    if (push.kind != VK_PUSH_ARG) return;
    for (const JoinKind& j : kJoinArgument)
        if (j.next == next.kind)
        {
            Claim(push, j.joined);
            return;
        }
}

// The selector and index of a 2-D element named by two locals, a[i, j]: push.e selector, push.v i,
// conv.v.i, push.e stride, mul.i.i, push.v j, conv.v.i, add.i.i (their joined and fused records,
// the multiply and the add those that check the row and column).
void FuseIndex(std::vector<VMRecord>& records, size_t k)
{
    if (k + 8 >= records.size()) return;
    VMRecord& r = records[k];
    if (r.kind != VK_PUSH_E || records[k + 1].kind != VK_PUSH_LOCAL_INT || records[k + 3].kind != VK_INDEX_ROW ||
        records[k + 5].kind != VK_PUSH_LOCAL_INT || records[k + 7].kind != VK_INDEX_COLUMN)
        return;
    Claim(r, VK_INDEX2_LOCAL);
    // The push or pop of the element whose selector and index these are (index and selector on
    // top): joined, with its variable id and selector kept here.
    const VMRecord& use = records[k + 8];
    const bool pop = use.kind == VK_POP_ELEMENT && Type1(use.word) == VM_VARIABLE;
    if (use.kind != VK_PUSH_ELEMENT && !pop) return;
    const uint32_t ref = Load32(use.operand);
    if ((ref & VM_REF_IMMEDIATE) || (ref & VM_REF_NO_INDEX)) return;
    Claim(r, pop ? VK_INDEX2_POP : VK_INDEX2_PUSH);
    r.id = static_cast<int32_t>(ref & VM_REF_ID_MASK);
    r.selector = r.constant.i + ((ref & VM_REF_INSTANCE_ID) ? 100000 : 0);
    r.slot = use.slot;
}

// The index of a 1-D element as a local plus or minus another local or a constant, a[i - lo],
// a[sp + 1], from records[k + 1] on: the local's push joined to the constant operation (see
// JoinPush), or the local's push and the other local's joined to the operation; conv.v.i next.
// False for any other run; flags says how the sum is made (VMIndexSum).
bool IndexSum(const std::vector<VMRecord>& records, size_t k, uint8_t& flags)
{
    const VMRecord& left = records[k + 1];
    const VMRecord& right = records[k + 2];
    if (records[k + 4].kind != VK_CONV_VI) return false;
    if ((left.kind == VK_ARITHK_ADD_LOCAL || left.kind == VK_ARITHK_SUB_LOCAL) && left.span == 3)
    {
        flags = VM_INDEX_SUM_CONSTANT | (left.kind == VK_ARITHK_SUB_LOCAL ? VM_INDEX_SUM_SUBTRACT : 0);
        return true;
    }
    if (left.kind != VK_PUSH_LOCAL || right.span != 2 || (right.kind != VK_ARITHR_ADD_LOCAL && right.kind != VK_ARITHR_SUB_LOCAL))
        return false;
    flags = right.kind == VK_ARITHR_SUB_LOCAL ? VM_INDEX_SUM_SUBTRACT : 0;
    return true;
}

// A 1-D element named by a local, a[i]: push.e selector and push.v i joined to its conv.v.i, then the
// push or pop of the element (index and selector on top), or dup.i 1 keeping index and selector
// for the store and the element's push (a[i] += x): one record with the element's variable,
// selector and slot. Named by a local plus or minus another local or a constant (see IndexSum),
// the same as an INDEX1X record. The records it spans stay for branches into them and for the
// fallback.
void FuseIndex1(std::vector<VMRecord>& records, size_t k)
{
    VMRecord& r = records[k];
    if (r.kind != VK_PUSH_E || k + 4 >= records.size()) return;
    uint8_t flags = 0;
    const bool sum = IndexSum(records, k, flags);
    if (!sum && records[k + 1].kind != VK_PUSH_LOCAL_INT) return;
    const size_t dupAt = k + (sum ? 5 : 3);
    if (dupAt + 1 >= records.size()) return;
    const VMRecord& dup = records[dupAt];
    const bool kept = dup.kind == VK_DUP_RAW && Type1(dup.word) == VM_INT && (dup.word & 0xFFFF) == 1;
    const size_t at = dupAt + (kept ? 1 : 0);
    const VMRecord& use = records[at];
    const bool pop = !kept && use.kind == VK_POP_ELEMENT && Type1(use.word) == VM_VARIABLE;
    if (at + 1 >= records.size() || (use.kind != VK_PUSH_ELEMENT && !pop)) return;
    const uint32_t ref = Load32(use.operand);
    if ((ref & VM_REF_IMMEDIATE) || (ref & VM_REF_NO_INDEX)) return;
    if (sum) Claim(r, kept ? VK_INDEX1X_DUP : pop ? VK_INDEX1X_POP : VK_INDEX1X_PUSH);
    else Claim(r, kept ? VK_INDEX1_DUP : pop ? VK_INDEX1_POP : VK_INDEX1_PUSH);
    r.indexSum = flags;
    r.id = static_cast<int32_t>(ref & VM_REF_ID_MASK);
    r.selector = r.constant.i + ((ref & VM_REF_INSTANCE_ID) ? 100000 : 0);
    r.slot = use.slot;
}

// One part (row or column) of a 2-D index from records[at] on: a local's push joined to its
// conv.v.i, or a sum as IndexSum finds it. The records it spans, 0 for any other run; flags as
// VMIndexSum, VM_INDEX_SUM_MADE for a sum.
size_t IndexPart(const std::vector<VMRecord>& records, size_t at, uint8_t& flags)
{
    flags = 0;
    if (at + 4 >= records.size()) return 0;
    if (records[at].kind == VK_PUSH_LOCAL_INT) return 2;
    if (!IndexSum(records, at - 1, flags)) return 0;
    flags |= VM_INDEX_SUM_MADE;
    return 4;
}

// A 2-D element whose row and column are each a local or a sum (see IndexPart), a[x - 1, y]: push.e
// selector, the row's part, the stride's push joined to mul.i.i (that checks the row), the
// column's part, add.i.i (that checks the column), then the element's push or pop, or the dup.i 1
// of a compound store and the push. One record with the element's variable, selector and slot, as
// FuseIndex1 makes them; it stands in for FuseIndex's records of two locals too. The records it
// spans stay for branches into them and for the fallback.
void FuseGridIndex(std::vector<VMRecord>& records, size_t k)
{
    VMRecord& r = records[k];
    if (r.kind != VK_PUSH_E && r.kind != VK_INDEX2_LOCAL && r.kind != VK_INDEX2_PUSH && r.kind != VK_INDEX2_POP) return;
    uint8_t row = 0, column = 0;
    const size_t stride = k + 1 + IndexPart(records, k + 1, row);
    if (stride == k + 1 || stride + 2 >= records.size() || records[stride].kind != VK_INDEX_ROW) return;
    const size_t add = stride + 2 + IndexPart(records, stride + 2, column);
    if (add == stride + 2 || add + 2 >= records.size() || records[add].kind != VK_INDEX_COLUMN) return;
    const VMRecord& dup = records[add + 1];
    const bool kept = dup.kind == VK_DUP_RAW && Type1(dup.word) == VM_INT && (dup.word & 0xFFFF) == 1;
    const size_t at = add + 1 + (kept ? 1 : 0);
    if (at + 1 >= records.size()) return;
    const VMRecord& use = records[at];
    const bool pop = !kept && use.kind == VK_POP_ELEMENT && Type1(use.word) == VM_VARIABLE;
    if (use.kind != VK_PUSH_ELEMENT && !pop) return;
    const uint32_t ref = Load32(use.operand);
    if ((ref & VM_REF_IMMEDIATE) || (ref & VM_REF_NO_INDEX)) return;
    Claim(r, kept ? VK_INDEX2X_DUP : pop ? VK_INDEX2X_POP : VK_INDEX2X_PUSH);
    r.indexSum = static_cast<uint8_t>(row | column << VM_INDEX_SUM_COLUMN_SHIFT);
    r.id = static_cast<int32_t>(ref & VM_REF_ID_MASK);
    r.selector = r.constant.i + ((ref & VM_REF_INSTANCE_ID) ? 100000 : 0);
    r.slot = use.slot;
    r.span = static_cast<int32_t>(at - k + 1);
}

// An element's push followed by the operation on two Values that takes it as the right operand,
// x - a[i], s + g[x, y - 1]: joined (see VM_ELEMENT_ARITH_FORMS); the operation's record stays for
// the fallback and for branches.
#define VM_ELEMENT_ARITH_ROW(OPN, OP)                                                                        \
    {VK_ARITH_##OPN##_VV, {VK_INDEX1_ARITH_##OPN, VK_INDEX1X_ARITH_##OPN, VK_INDEX2X_ARITH_##OPN}},
struct ElementArithJoin
{
    uint16_t operation;
    uint16_t joined[3]; // by the push's form: INDEX1, INDEX1X, INDEX2X
};
constexpr ElementArithJoin kElementArithJoins[] = {VM_ARITH_OPS(VM_ELEMENT_ARITH_ROW, VM_ONLY_OP)};
#undef VM_ELEMENT_ARITH_ROW

void JoinElementArithmetic(std::vector<VMRecord>& records, size_t k)
{
    VMRecord& r = records[k];
    const int form = r.kind == VK_INDEX1_PUSH ? 0 : r.kind == VK_INDEX1X_PUSH ? 1 : r.kind == VK_INDEX2X_PUSH ? 2 : -1;
    if (form < 0 || k + static_cast<size_t>(r.span) + 1 >= records.size()) return;
    const VMRecord& operation = records[k + static_cast<size_t>(r.span)];
    for (const ElementArithJoin& j : kElementArithJoins)
        if (j.operation == operation.kind)
        {
            const int32_t element = r.span;
            Claim(r, j.joined[form]);
            r.span = element + 1;
            return;
        }
}

// An operation on Values (a constant one, or one of two Values) whose result is popped into a
// local: the pop is done by the same record (its own record stays for branches and the fallback).
struct PopJoin
{
    uint16_t kind;
    uint16_t joined;
    uint16_t popAt; // records from the operation's to the pop's
};
#define VM_POPJOIN_K_ROW(OPN, OP) {VK_ARITHK_##OPN##_V, VK_ARITHKP_##OPN, 2},
#define VM_POPJOIN_ROW(OPN, OP) {VK_ARITH_##OPN##_VV, VK_ARITHP_##OPN, 1},
constexpr PopJoin kPopJoins[] = {VM_CONSTANT_OPS(VM_POPJOIN_K_ROW, VM_ONLY_OP) VM_ARITH_OPS(VM_POPJOIN_ROW, VM_ONLY_OP)};
#undef VM_POPJOIN_K_ROW
#undef VM_POPJOIN_ROW

// Where the innermost run that started before each record and covers it ends (past its last
// record; the end record's index where none does). Runs nest (see VM_CheckSideForm), so the runs
// open at a record form a stack.
std::vector<size_t> InnermostRunEnds(const std::vector<VMRecord>& records)
{
    std::vector<size_t> ends(records.size(), records.size() - 1);
    std::vector<size_t> open;
    for (size_t k = 0; k < records.size(); ++k)
    {
        while (!open.empty() && open.back() <= k)
            open.pop_back();
        if (!open.empty()) ends[k] = open.back();
        if (records[k].span > 1) open.push_back(k + static_cast<size_t>(records[k].span));
    }
    return ends;
}

// Only where the pop ends no later than a run that holds the operation (a joined push's: b = a + 1
// of locals is the push of a joined to + 1, whose result the pop's own record stores).
void JoinPop(std::vector<VMRecord>& records, const std::vector<size_t>& runEnds, size_t k)
{
    VMRecord& r = records[k];
    for (const PopJoin& j : kPopJoins)
    {
        if (j.kind != r.kind) continue;
        if (k + j.popAt + 1 >= records.size() || k + j.popAt + 1 > runEnds[k]) return;
        const VMRecord& pop = records[k + j.popAt];
        if (pop.kind != VK_POP_LOCAL || Type2(pop.word) != VM_VARIABLE) return;
        Claim(r, j.joined);
        return;
    }
}

// The loop step: INC_LOCAL, then b back to the loop's test of the same local against a constant
// (push, compare, bf, joined), or against a bound another local, a plain variable or an argument
// holds (the two pushes, compare and bf, joined): the increment's record runs the test too and goes
// to the body or out of the loop. The records it spans stay for branches into them and for the
// fallback.
#define VM_LOOP_ROW(OPN, OP) {VK_CMPKBF_##OPN##_LOCAL, VK_LOOP_##OPN}, {VK_CMPLBF_##OPN, VK_LOOP_##OPN##_LOCAL},
#define VM_BOUND_LOOP_ROW(OPN, OP, SRC) {VK_CMPLBF_##OPN##_##SRC, VK_LOOP_##OPN##_##SRC},
constexpr JoinKind kLoops[] = {VM_COMPARE_OPS(VM_LOOP_ROW, VM_ONLY_OP) VM_COMPARE_OPS(VM_BOUND_LOOP_ROW, VM_BOUND_SOURCES)};
#undef VM_LOOP_ROW
#undef VM_BOUND_LOOP_ROW

void FuseLoop(std::vector<VMRecord>& records, size_t k)
{
    VMRecord& r = records[k];
    if (r.kind != VK_INC_LOCAL || k + 4 >= records.size() - 1 || records[k + 4].kind != VK_B_FAST) return;
    const VMRecord* test = records[k + 4].target;
    for (const JoinKind& j : kLoops)
        if (j.next == test->kind && test->id == r.id)
        {
            Claim(r, j.joined);
            r.target = test;
            // A local bound is read from its place in bytes: its address costs the round no
            // more than the constant's.
            if (kVMKinds[r.kind].layout == &VMLLoopStep<VMLBoundLOCAL>::layout)
                r.selector = (test[VMLBoundLOCAL::RIGHT].id - r.id) * static_cast<int32_t>(sizeof(Value));
            return;
        }
}

// Two locals compared, then the branch on the result: the push of the left local, the push of the
// right one, and their compare-and-branch pair, as one record (the right local's slot in ip[1]).
// A local compared with a plain variable or an argument and the branch out on false (a counted
// loop's test against such a bound) the same, the right operand's push read where it is. The
// records it spans stay for branches into them and for the fallback.
#define VM_LOCALS_CMP_ROW(OPN, OP) {VK_CMPBT_##OPN##_VV, VK_CMPLBT_##OPN}, {VK_CMPBF_##OPN##_VV, VK_CMPLBF_##OPN},
#define VM_VAR_CMP_ROW(OPN, OP) {VK_CMPBF_##OPN##_VV, VK_CMPLBF_##OPN##_VAR},
#define VM_ARG_CMP_ROW(OPN, OP) {VK_CMPBF_##OPN##_VV, VK_CMPLBF_##OPN##_ARG},
constexpr JoinKind kLocalsCompare[] = {VM_COMPARE_OPS(VM_LOCALS_CMP_ROW, VM_ONLY_OP)};
constexpr JoinKind kLocalVarCompare[] = {VM_COMPARE_OPS(VM_VAR_CMP_ROW, VM_ONLY_OP)};
constexpr JoinKind kLocalArgCompare[] = {VM_COMPARE_OPS(VM_ARG_CMP_ROW, VM_ONLY_OP)};
#undef VM_LOCALS_CMP_ROW
#undef VM_VAR_CMP_ROW
#undef VM_ARG_CMP_ROW

void FuseLocalsCompare(std::vector<VMRecord>& records, size_t k)
{
    VMRecord& r = records[k];
    if (r.kind != VK_PUSH_LOCAL || k + 3 >= records.size() - 1) return;
    const uint16_t right = records[k + 1].kind;
    // A built-in variable (argument0..15 aside, see FindArgumentReads) is read by its own record.
    const bool listVariable = right == VK_PUSH_VAR && records[k + 1].id >= VARIABLE_ID_FIRST_LIST;
    std::span<const JoinKind> joins = right == VK_PUSH_LOCAL ? std::span<const JoinKind>(kLocalsCompare)
                                      : listVariable         ? std::span<const JoinKind>(kLocalVarCompare)
                                      : right == VK_PUSH_ARG ? std::span<const JoinKind>(kLocalArgCompare)
                                                             : std::span<const JoinKind>();
    const VMRecord& compare = records[k + 2];
    for (const JoinKind& j : joins)
        if (j.next == compare.kind)
        {
            Claim(r, j.joined);
            r.target = compare.target;
            return;
        }
}

// A built-in called on n locals (1 to 4), each pushed by its own record just before the call: the
// first of those pushes takes the call's run, where the run that holds it holds the whole call. A
// push another pass took for a run of its own is no longer a local's push record. The pushes before
// the last n of a row are not the call's (c + f(i): c's push stays).
void FuseLocalCalls(std::vector<VMRecord>& records, const std::vector<size_t>& runEnds, size_t k)
{
#define VM_LOCALS_CALL_ROW(N) {VK_CALL_BUILTIN##N, VK_CALL_LOCALS##N},
    static constexpr JoinKind kLocalsCalls[] = {VM_CALL_ARGUMENT_COUNTS(VM_LOCALS_CALL_ROW)};
#undef VM_LOCALS_CALL_ROW
    // From the first push of a row.
    if (records[k].kind != VK_PUSH_LOCAL || (k > 0 && records[k - 1].kind == VK_PUSH_LOCAL)) return;
    size_t row = 1;
    while (k + row < records.size() && records[k + row].kind == VK_PUSH_LOCAL)
        ++row;
    if (k + row >= records.size()) return;
    const VMRecord& call = records[k + row];
    for (const JoinKind& j : kLocalsCalls)
    {
        if (j.next != call.kind) continue;
        const size_t n = static_cast<size_t>(call.word & 0xFFFF), first = k + row - n;
        if (n <= row && first + n + 1 <= runEnds[first]) Claim(records[first], j.joined);
        return;
    }
}

// The runs of VM_DISPATCH_KINDS, found on the records every other pass has made, as one record
// each: the record that starts the run takes the new kind and goes on straight to the records
// after it (which stay for branches into them and for the fallback). An element's read joins the
// pop of the Value it pushes into a local; a local's push joins conv.v.b and its branch, a run of
// cases that jumps through a table, or the push of a second local and their comparison; and, or of
// two booleans joins the branch on the result.
#define VM_LOCALS_TEST_ROW(OPN, OP) {VK_CMP_##OPN##_VV, VK_CMPLP_##OPN},
constexpr JoinKind kLocalsTest[] = {VM_COMPARE_OPS(VM_LOCALS_TEST_ROW, VM_ONLY_OP)};
#undef VM_LOCALS_TEST_ROW

void FuseDispatchRuns(std::vector<VMRecord>& records, size_t k)
{
    const size_t last = records.size() - 1; // the end record neither starts nor ends a run
    if (k + 2 >= last) return;
    VMRecord& r = records[k];
    const uint16_t next = records[k + 1].kind, after = records[k + 2].kind;
    const bool branch = after == VK_BT_FAST || after == VK_BF_FAST;
    switch (r.kind)
    {
    case VK_INDEX1_PUSH:
    case VK_INDEX1X_PUSH:
    {
        const size_t popAt = k + static_cast<size_t>(r.span);
        if (popAt >= last) return;
        const VMRecord& pop = records[popAt];
        if (pop.kind == VK_POP_LOCAL && Type2(pop.word) == VM_VARIABLE)
            Claim(r, r.kind == VK_INDEX1X_PUSH ? VK_INDEX1X_LOAD : VK_INDEX1_LOAD);
        return;
    }
    case VK_PUSH_LOCAL:
        if (next == VK_CONV_VB && branch) Claim(r, after == VK_BT_FAST ? VK_LOCAL_BT : VK_LOCAL_BF);
        else if (next == VK_CASE_JUMP)
        {
            Claim(r, VK_LOCAL_CASE_JUMP);
            r.span = 1 + records[k + 1].span;
        }
        else if (next == VK_PUSH_LOCAL)
            for (const JoinKind& j : kLocalsTest)
                if (j.next == after) Claim(r, j.joined);
        return;
    case VK_AND_BB:
    case VK_OR_BB:
        if (next == VK_BT_FAST || next == VK_BF_FAST)
            Claim(r, r.kind == VK_AND_BB ? (next == VK_BT_FAST ? VK_AND_BT : VK_AND_BF)
                                         : (next == VK_BT_FAST ? VK_OR_BT : VK_OR_BF));
        return;
    default: return;
    }
}

// A local's push that ret.v takes (return a; of a script): the record moves an array the local
// holds out of the frame the return closes, which a push anywhere else must copy.
void JoinReturn(VMRecord& push, const VMRecord& next)
{
    if (push.kind == VK_PUSH_LOCAL && next.kind == VK_RET_FAST) Claim(push, VK_PUSH_LOCAL_RET);
}

int32_t BranchOffset(uint32_t word)
{
    return static_cast<int32_t>(word << 8) >> 8;
}

// Whether a push or pop carries a variable reference.
bool HasReference(const VMRecord& r)
{
    const bool store = r.plainKind == VK_POP && (Type1(r.word) == VM_VARIABLE || Type1(r.word) == VM_INT);
    return store || (r.plainKind == VK_PUSH && Type1(r.word) == VM_VARIABLE);
}

// The variable a push or pop names when it may be a local: by an immediate selector (local, or
// local-or-self), or as an array element whose selector comes from the stack; else -1.
int32_t LocalIdOf(const VMRecord& r)
{
    if (!HasReference(r)) return -1;
    const uint32_t ref = Load32(r.operand);
    const int32_t selector = static_cast<int16_t>(r.word & 0xFFFF);
    const bool named = (ref & VM_REF_IMMEDIATE) && !(ref & VM_REF_INSTANCE_ID) &&
                       (selector == SELECTOR_LOCAL || selector == VM_SELECTOR_LOCAL_OR_SELF);
    const bool element = !(ref & VM_REF_IMMEDIATE) && !(ref & VM_REF_NO_INDEX);
    return named || element ? static_cast<int32_t>(ref & VM_REF_ID_MASK) : -1;
}

// Gives every local the code names a slot (stores first, see VMSideForm::localIds), every variable
// record the slot of its id, and the plain local records their slot in place of the id.
void AssignLocalSlots(VMSideForm& form)
{
    form.localIds.clear();
    form.localsById.clear();
    std::unordered_map<int32_t, int32_t> slotOf;
    for (bool stores : {true, false})
        for (const VMRecord& r : form.records)
        {
            const int32_t id = LocalIdOf(r);
            if (id < 0 || (r.plainKind == VK_POP) != stores) continue;
            if (slotOf.emplace(id, static_cast<int32_t>(form.localIds.size())).second) form.localIds.push_back(id);
        }
    for (VMRecord& r : form.records)
    {
        if (!HasReference(r)) continue;
        const auto at = slotOf.find(static_cast<int32_t>(Load32(r.operand) & VM_REF_ID_MASK));
        r.slot = at == slotOf.end() ? -1 : at->second;
        if (r.kind == VK_PUSH_LOCAL || r.kind == VK_POP_LOCAL) r.id = r.slot;
    }
    for (const auto& [id, slot] : slotOf)
        form.localsById.push_back(VMLocalSlot{id, slot});
    std::sort(form.localsById.begin(), form.localsById.end(),
              [](const VMLocalSlot& a, const VMLocalSlot& b) { return a.id < b.id; });
}
} // namespace

void VM_DecodeSideForm(const uint8_t* code, int32_t size, const void* const* labels, int32_t argumentBase,
                       VMSideForm& form)
{
    form.data = code;
    form.size = size;
    form.records.clear();
    form.recordAt.assign(static_cast<size_t>(size / 4 + 1), -1);
    for (int32_t at = 0; at + 4 <= size;)
    {
        VMRecord r{};
        r.word = Load32(code + at);
        r.offset = at;
        r.operand = code + at + 4;
        uint32_t opcode = r.word >> 24;
        int32_t operandSize = (opcode & 0x40) ? VM_OperandSize(Type1(r.word)) : 0;
        if (at + 4 + operandSize > size) break;
        r.next = at + 4 + operandSize;
        r.plainKind = PlainKind(opcode);
        r.span = 1;
        r.slot = -1;
        form.recordAt[static_cast<size_t>(at / 4)] = static_cast<int32_t>(form.records.size());
        form.records.push_back(r);
        at = r.next;
    }
    VMRecord end{};
    end.offset = end.next = size;
    end.plainKind = VK_END;
    end.span = 1;
    end.slot = -1;
    form.records.push_back(end);
    // The records no longer move: branch targets can point at them.
    std::vector<bool> isTarget(form.records.size(), false);
    for (VMRecord& r : form.records)
    {
        r.kind = r.plainKind;
        switch (r.plainKind)
        {
        case VK_B:
        case VK_BT:
        case VK_BF:
        case VK_PUSHENV:
        case VK_POPENV:
            r.target = form.At(r.offset + 4 * BranchOffset(r.word));
            isTarget[static_cast<size_t>(r.target - form.records.data())] = true;
            break;
        default: break;
        }
        if (r.plainKind != VK_END) r.kind = SpecialKind(r);
        r.claimedFrom = r.plainKind;
    }
    AssignLocalSlots(form);
    FindArgumentReads(form.records, argumentBase);
    // Compare-and-branch pairs, then the longer runs (which take precedence where they overlap).
    for (size_t k = 0; k + 2 < form.records.size(); ++k)
    {
        VMRecord& r = form.records[k];
        if (!IsConditional(form.records[k + 1])) continue;
        for (const CompareBranch& b : kCompareBranches)
            if (b.compare == r.kind)
            {
                Claim(r, form.records[k + 1].plainKind == VK_BT ? b.onTrue : b.onFalse);
                r.target = form.records[k + 1].target;
                break;
            }
    }
    // The cases first: Fuse would join each case's constant to its compare and branch.
    for (size_t k = 0; k < form.records.size(); ++k)
        FuseCase(form.records, k);
    FuseCaseJumps(form);
    for (size_t k = 0; k < form.records.size(); ++k)
        Fuse(form.records, k);
    for (size_t k = 0; k < form.records.size(); ++k)
        MarkIndexChecks(form.records, isTarget, k);
    MarkIndexConversions(form.records);
    for (size_t k = 0; k < form.records.size(); ++k)
        FuseRepeatStep(form.records, k);
    for (size_t k = 0; k < form.records.size(); ++k)
        FindAppend(form.records, isTarget, k);
    for (size_t k = 0; k + 1 < form.records.size(); ++k)
        JoinPush(form.records[k], form.records[k + 1]);
    for (size_t k = 0; k + 1 < form.records.size(); ++k)
        JoinArgumentPush(form.records[k], form.records[k + 1]);
    for (size_t k = 0; k < form.records.size(); ++k)
    {
        FuseIndex(form.records, k);
        FuseIndex1(form.records, k);
    }
    for (size_t k = 0; k < form.records.size(); ++k)
    {
        FuseGridIndex(form.records, k);
        JoinElementArithmetic(form.records, k);
    }
    const std::vector<size_t> runEnds = InnermostRunEnds(form.records);
    for (size_t k = 0; k < form.records.size(); ++k)
        JoinPop(form.records, runEnds, k);
    for (size_t k = 0; k < form.records.size(); ++k)
        FuseLocalsCompare(form.records, k);
    for (size_t k = 0; k < form.records.size(); ++k)
        FuseLoop(form.records, k);
    const std::vector<size_t> callRunEnds = InnermostRunEnds(form.records);
    for (size_t k = 0; k < form.records.size(); ++k)
        FuseLocalCalls(form.records, callRunEnds, k);
    for (size_t k = 0; k < form.records.size(); ++k)
        FuseDispatchRuns(form.records, k);
    for (size_t k = 0; k + 1 < form.records.size(); ++k)
        JoinReturn(form.records[k], form.records[k + 1]);
    for (VMRecord& r : form.records)
    {
        r.handler = labels[r.kind];
        r.plain = labels[r.plainKind];
    }
#if VANTOR_CHECK_RECORDS
    // A pass that left a shape its kind's handler does not expect: that handler would read and
    // step over the wrong records.
    std::string report;
    if (!VM_CheckSideForm(form, report))
    {
        std::fprintf(stderr, "VM_DecodeSideForm: records against their rows:\n%s", report.c_str());
        std::abort();
    }
#endif
}
