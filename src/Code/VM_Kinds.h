// The record kinds of the decoded side form (see VM_Decode.h), declared once: one row a kind, from
// which the kind enum (VMRecordKind), the run loop's label table (RunRecords' kLabels), the
// listing's names (VM_KindName) and the decoder's check (VM_CheckSideForm) are all made.
//
// A row: VM_ROW(NAME, FAMILY, LAYOUT, OP, T1, T2, FROM, PAYS)
//   NAME    the kind is VK_<NAME>; its handler is the label H_<NAME> of RunRecords
//   FAMILY  the VM_Records_<Family>.inc file its handler lives in (VMFamily)
//   LAYOUT  the records it stands for (see the layouts below): its span, the plain kind (instruction
//           class) of the record at each offset, the records whose fields its handler reads, and
//           the names of those offsets (Layout::CONSTANT, Layout::SPAN ...) its handler steps by
//   OP, T1, T2  the opcode and the word's types (T1 on top) of its operation's record, where the
//           layout has one (VM_STEP_OP): 0 and VM_TYPE_ANY where the row does not fix them
//   FROM    the kinds (a parenthesised list) the run's first record may have when a pass claims
//           it for this kind: the plain kind for a kind an instruction gets alone, itself for a
//           plain kind. The check holds each record to it, so that a pass that claims a record
//           another pass already made something else (POPK_LOCAL's constant, say) is refused
//   PAYS    what the handler takes in its own path (anything else runs the plain handler)
//
// How to add a record kind:
//   1. Add its row below, in the family its handler goes to; reuse a layout where one fits, or add
//      one (a struct with named offsets and a step per record, VM_LAYOUT at its end).
//   2. Write its handler, the label H_<NAME>, in src/Code/VM_Records_<Family>.inc. Step and read by
//      the layout's names (ip += Layout::SPAN, ip[Layout::CONSTANT]); VM_AT and VM_SPAN check at
//      compile time that the kind's row has that layout.
//   3. Make the decoder pass that gives the kind (src/Code/VM_Decode.cpp), through Claim() so that
//      the record's span is the row's where the layout fixes it and the kind it had is kept for
//      the check, name the kinds it starts from in the row's FROM, and name the pass in that
//      file's list of passes.
//   4. Nothing else: the enum, the label table and the names follow the row (a missing handler
//      label does not compile). In debug, sanitizer and fuzz builds every decoded record is
//      checked against its row (VM_CheckSideForm, VM_DecodeCheck.cpp): its span, the plain kind
//      at each offset, the kinds its handler reads, its operation, the kind it was claimed from,
//      and that no record lies in two runs that do not nest. Add a program that makes the kind to tests/Code/VM_Records_test.cpp.
// Depends on: VM_Exec (opcodes and types). Main thread only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "Code/VM_Exec.h"

// --- The operations and operand forms the generated rows range over -----------------------------
// The type pairs that specialised arithmetic and comparisons handle: the right operand (on top,
// the word's first type) and the left one.
#define VM_PAIRS(X, OPN, OP)                                                                                        \
    X(OPN, OP, VV, VM_VARIABLE, VM_VARIABLE)                                                                       \
    X(OPN, OP, IV, VM_INT, VM_VARIABLE) X(OPN, OP, VI, VM_VARIABLE, VM_INT) X(OPN, OP, DV, VM_DOUBLE, VM_VARIABLE) \
        X(OPN, OP, VD, VM_VARIABLE, VM_DOUBLE) X(OPN, OP, DD, VM_DOUBLE, VM_DOUBLE) X(OPN, OP, II, VM_INT, VM_INT)  \
            X(OPN, OP, DI, VM_DOUBLE, VM_INT) X(OPN, OP, ID, VM_INT, VM_DOUBLE)
#define VM_ARITH_OPS(X, P) P(X, ADD, OPC_ADD) P(X, SUB, OPC_SUB) P(X, MUL, OPC_MUL) P(X, DIV, OPC_DIV) P(X, MOD, OPC_MOD)
// The operations the forms with a constant operand take: the arithmetic, and div, whose divisor is
// a constant in most of its uses (a cell of a grid, x div 32; a digit, n div 10).
#define VM_CONSTANT_OPS(X, P) VM_ARITH_OPS(X, P) P(X, REM, OPC_REM)
#define VM_COMPARE_OPS(X, P) \
    P(X, SLT, OPC_SLT) P(X, SLE, OPC_SLE) P(X, SEQ, OPC_SEQ) P(X, SNE, OPC_SNE) P(X, SGE, OPC_SGE) P(X, SGT, OPC_SGT)
// The left operand types of the forms whose right operand is a constant of the record.
#define VM_LEFTS(X, OPN, OP) X(OPN, OP, V, VM_VARIABLE) X(OPN, OP, D, VM_DOUBLE) X(OPN, OP, I, VM_INT)
// Where a variable push joined to the record after it reads: a local, another plain variable, or
// argument0..15 by number (read from the frame where the call left it, see VM_Exec's Frame).
#define VM_SOURCES(X, OPN, OP) X(OPN, OP, LOCAL) X(OPN, OP, VAR)
#define VM_ARG_SOURCE(X, OPN, OP) X(OPN, OP, ARG)
#define VM_ALL_SOURCES(X, OPN, OP) VM_SOURCES(X, OPN, OP) VM_ARG_SOURCE(X, OPN, OP)
// Where a counted loop's bound other than a constant is read each round: another local, a plain
// variable or an argument; the two that the test of two locals does not already take.
#define VM_BOUND_SOURCES(X, OPN, OP) X(OPN, OP, VAR) X(OPN, OP, ARG)
#define VM_ONLY_OP(X, OPN, OP) X(OPN, OP)
// The argument counts of the built-in calls that have a record of their own (CALL_BUILTIN<n>),
// which checks and hands over each argument without a loop; more take CALL_BUILTIN. A call whose
// arguments are all locals pushed just before it is one record with the pushes (CALL_LOCALS<n>).
#define VM_CALL_ARGUMENT_COUNTS(X) X(1) X(2) X(3) X(4)
#define VM_CALL_COUNTS(X) X(0) VM_CALL_ARGUMENT_COUNTS(X)
// Conversions between raw items whose types the word names (a Value source takes CONV_VI, CONV_VB
// or the general routine): name, source, target.
#define VM_CONVERSIONS(X)                                                                                        \
    X(IB, VM_INT, VM_BOOL) X(DB, VM_DOUBLE, VM_BOOL) X(BI, VM_BOOL, VM_INT) X(DI, VM_DOUBLE, VM_INT)              \
        X(ID, VM_INT, VM_DOUBLE) X(IV, VM_INT, VM_VARIABLE) X(DV, VM_DOUBLE, VM_VARIABLE) X(BV, VM_BOOL, VM_VARIABLE)
// The element pushes joined to the operation on two Values that takes the element as its right
// operand (see VM_Decode.cpp's JoinElementArithmetic).
#define VM_ELEMENT_ARITH_FORMS(X, OPN, OP) X(OPN, OP, INDEX1) X(OPN, OP, INDEX1X) X(OPN, OP, INDEX2X)

// A type no row fixes.
constexpr uint8_t VM_TYPE_ANY = 0xFF;

// The file a kind's handler lives in (src/Code/VM_Records_<Family>.inc).
enum VMFamily : uint8_t
{
    VMF_PLAIN,
    VMF_STACK,
    VMF_VARIABLES,
    VMF_CALLS,
    VMF_ARRAYS,
    VMF_ARITH,
    VMF_COMPARE,
    VMF_FLOW,
    VMF_LOOPS,
    VMF_DISPATCH,
    VMF_JOINED,
    VMF_BUILTINS,
};

// --- The rows ---------------------------------------------------------------------------------------
// The kinds of a number constant's push, which the passes that join a constant to the records after
// it start from; and those a 2-D element of sums is claimed from (the push.e selector, or the
// element of two locals the same run already made).
#define VM_FROM_CONSTANT (VK_PUSH_E, VK_PUSH_4, VK_PUSH_8)
#define VM_FROM_GRID (VK_PUSH_E, VK_INDEX2_LOCAL, VK_INDEX2_PUSH, VK_INDEX2_POP)
// The generated rows of a family: one row per operation and operand form.
#define VM_ROW_PLAIN(N) VM_ROW(N, PLAIN, VMLOne<VK_##N>, 0, VM_TYPE_ANY, VM_TYPE_ANY, (VK_##N), \
                               "anything: the general routine")
#define VM_ROW_CONVERSION(N, FROM, TO)                                      \
    VM_ROW(CONV_##N, STACK, VMLOne<VK_CONV>, OPC_CONV, FROM, TO, (VK_CONV), \
           "the raw item: converted in place")
#define VM_ROW_ARITH(OPN, OP, PN, T1, T2)                                         \
    VM_ROW(ARITH_##OPN##_##PN, ARITH, VMLOne<VK_BINARY>, OP, T1, T2, (VK_BINARY), \
           "two numbers (two ints: add, sub, mul of raw ints)")
#define VM_ROW_COMPARE(OPN, OP, PN, T1, T2)                                                         \
    VM_ROW(CMP_##OPN##_##PN, COMPARE, VMLOne<VK_SET>, OP, T1, T2, (VK_SET), "two numbers")          \
    VM_ROW(CMPBT_##OPN##_##PN, COMPARE, VMLCompareBranch<VK_BT>, OP, T1, T2, (VK_CMP_##OPN##_##PN), \
           "two numbers, the branch taken on true")                                                 \
    VM_ROW(CMPBF_##OPN##_##PN, COMPARE, VMLCompareBranch<VK_BF>, OP, T1, T2, (VK_CMP_##OPN##_##PN), \
           "two numbers, the branch taken on false")
#define VM_ROW_ARITHK(OPN, OP, LN, TL)                                                       \
    VM_ROW(ARITHK_##OPN##_##LN, ARITH, VMLConstantOp, OP, VM_TYPE_ANY, TL, VM_FROM_CONSTANT, \
           "a number operated on by the constant")
#define VM_ROW_COMPAREK(OPN, OP, LN, TL)                                                                   \
    VM_ROW(CMPKBT_##OPN##_##LN, COMPARE, VMLConstantCompare<VK_BT>, OP, VM_TYPE_ANY, TL, VM_FROM_CONSTANT, \
           "a number and the constant")                                                                    \
    VM_ROW(CMPKBF_##OPN##_##LN, COMPARE, VMLConstantCompare<VK_BF>, OP, VM_TYPE_ANY, TL, VM_FROM_CONSTANT, \
           "a number and the constant")
#define VM_ROW_SOURCEK(OPN, OP, SRC)                                                                         \
    VM_ROW(ARITHK_##OPN##_##SRC, JOINED, VMLSourceConstantOp, OP, VM_TYPE_ANY, VM_VARIABLE, (VK_PUSH_##SRC), \
           "a Real variable operated on by the constant straight from its slot; else a number pushed")
#define VM_ROW_SOURCECMPK(OPN, OP, SRC)                                                                                  \
    VM_ROW(CMPKBT_##OPN##_##SRC, JOINED, VMLSourceConstantCompare<VK_BT>, OP, VM_TYPE_ANY, VM_VARIABLE, (VK_PUSH_##SRC), \
           "a number variable compared with the constant")                                                               \
    VM_ROW(CMPKBF_##OPN##_##SRC, JOINED, VMLSourceConstantCompare<VK_BF>, OP, VM_TYPE_ANY, VM_VARIABLE, (VK_PUSH_##SRC), \
           "a number variable compared with the constant")
#define VM_ROW_SOURCERIGHT(OPN, OP, SRC)                                                             \
    VM_ROW(ARITHR_##OPN##_##SRC, JOINED, VMLSourceOp, OP, VM_VARIABLE, VM_VARIABLE, (VK_PUSH_##SRC), \
           "a number variable pushed as the right operand of two number Values")
#define VM_ROW_ARITHKP(OPN, OP)                                                                         \
    VM_ROW(ARITHKP_##OPN, ARITH, VMLConstantOpPop, OP, VM_TYPE_ANY, VM_VARIABLE, (VK_ARITHK_##OPN##_V), \
           "a Real result into a local that holds no array")
#define VM_ROW_ARITHP(OPN, OP)                                                                 \
    VM_ROW(ARITHP_##OPN, ARITH, VMLOpPop, OP, VM_VARIABLE, VM_VARIABLE, (VK_ARITH_##OPN##_VV), \
           "a Real result into a local that holds no array")
#define VM_ROW_CALL_BUILTIN(N)                                                                \
    VM_ROW(CALL_BUILTIN##N, CALLS, VMLOne<VK_CALL>, OPC_CALL, VM_INT, VM_TYPE_ANY, (VK_CALL), \
           "a built-in of the table with " #N " number or text arguments, no trace")
#define VM_ROW_CALL_LOCALS(N)                                                                       \
    VM_ROW(CALL_LOCALS##N, CALLS, VMLLocalsCall<N>, OPC_CALL, VM_INT, VM_TYPE_ANY, (VK_PUSH_LOCAL), \
           "Real or text locals straight from their slots into a built-in's arguments, as CALL_BUILTIN" #N)
#define VM_ROW_LOOP(OPN, OP)                                                         \
    VM_ROW(LOOP_##OPN, LOOPS, VMLLoop, OP, VM_TYPE_ANY, VM_VARIABLE, (VK_INC_LOCAL), \
           "a Real local stepped and tested against the constant")
#define VM_ROW_BOUND_LOOP(OPN, OP, SRC)                                                                         \
    VM_ROW(LOOP_##OPN##_##SRC, LOOPS, VMLLoopStep<VMLBound##SRC>, OP, VM_TYPE_ANY, VM_VARIABLE, (VK_INC_LOCAL), \
           "a Real local stepped and tested against a Real bound, read each round")
#define VM_ROW_BOUND_CMP(OPN, OP, SRC)                                                                  \
    VM_ROW(CMPLBF_##OPN##_##SRC, COMPARE, VMLBound##SRC, OP, VM_VARIABLE, VM_VARIABLE, (VK_PUSH_LOCAL), \
           "a Real local and a Real variable or argument")
#define VM_ROW_LOCALS_CMP(OPN, OP)                                                                        \
    VM_ROW(CMPLBT_##OPN, COMPARE, VMLLocalsCompare<VK_BT>, OP, VM_VARIABLE, VM_VARIABLE, (VK_PUSH_LOCAL), \
           "two Real locals")                                                                             \
    VM_ROW(CMPLBF_##OPN, COMPARE, VMLLocalsCompare<VK_BF>, OP, VM_VARIABLE, VM_VARIABLE, (VK_PUSH_LOCAL), \
           "two Real locals")
#define VM_ROW_LOCALS_TEST(OPN, OP)                                                             \
    VM_ROW(CMPLP_##OPN, DISPATCH, VMLLocalsTest, OP, VM_VARIABLE, VM_VARIABLE, (VK_PUSH_LOCAL), \
           "two Real locals, the boolean pushed")
#define VM_ROW_ELEMENT_ARITH(OPN, OP, FORM)                                                                             \
    VM_ROW(FORM##_ARITH_##OPN, ARRAYS, VMLElementOp<VML##FORM##Push>, OP, VM_VARIABLE, VM_VARIABLE, (VK_##FORM##_PUSH), \
           "a number element inside the bounds as the right operand of a number Value")

// Every kind, in enum order. The plain kinds come first, one per instruction class (PlainKind in
// VM_Decode.cpp); END is the record after the last instruction.
#define VM_RECORD_KINDS()                                                                                           \
    VM_ROW_PLAIN(PUSH) VM_ROW_PLAIN(POP) VM_ROW_PLAIN(DUP) VM_ROW_PLAIN(CONV) VM_ROW_PLAIN(UNARY) VM_ROW_PLAIN(SET) \
    VM_ROW_PLAIN(B) VM_ROW_PLAIN(BT) VM_ROW_PLAIN(BF) VM_ROW_PLAIN(CALL) VM_ROW_PLAIN(PUSHENV) VM_ROW_PLAIN(POPENV) \
    VM_ROW_PLAIN(RET) VM_ROW_PLAIN(EXIT) VM_ROW_PLAIN(BREAK) VM_ROW_PLAIN(POPZ) VM_ROW_PLAIN(BINARY)                \
    VM_ROW(END, PLAIN, VMLOne<VK_END>, 0, VM_TYPE_ANY, VM_TYPE_ANY, (VK_END), "past the last instruction")          \
    /* Stack: constants, dup, drop, conversions. */                                                                 \
    VM_ROW(PUSH_E, STACK, VMLOne<VK_PUSH>, OPC_PUSH, VM_IMMEDIATE, VM_TYPE_ANY, (VK_PUSH, VK_ARITHK_ADD_I),         \
           "room on the stack")                                                                                     \
    VM_ROW(PUSH_4, STACK, VMLOne<VK_PUSH>, OPC_PUSH, VM_TYPE_ANY, VM_TYPE_ANY, (VK_PUSH, VK_ARITHK_ADD_I),          \
           "room on the stack")                                                                                     \
    VM_ROW(PUSH_8, STACK, VMLOne<VK_PUSH>, OPC_PUSH, VM_TYPE_ANY, VM_TYPE_ANY, (VK_PUSH),                           \
           "room on the stack")                                                                                     \
    VM_ROW(PUSH_TEXT, STACK, VMLOne<VK_PUSH>, OPC_PUSH, VM_STRING, VM_TYPE_ANY, (VK_PUSH),                          \
           "a pool of shared texts")                                                                                \
    VM_ROW(PUSH_REAL_V, STACK, VMLConstantValue, OPC_CONV, VM_TYPE_ANY, VM_VARIABLE, VM_FROM_CONSTANT,              \
           "room on the stack")                                                                                     \
    VM_ROW(POPZ_V, STACK, VMLOne<VK_POPZ>, OPC_POPZ, VM_VARIABLE, VM_TYPE_ANY, (VK_POPZ), "any Value")              \
    VM_ROW(DUP_RAW, STACK, VMLOne<VK_DUP>, OPC_DUP, VM_TYPE_ANY, VM_TYPE_ANY, (VK_DUP),                             \
           "raw items, room on the stack")                                                                          \
    VM_ROW(CONV_VI, STACK, VMLOne<VK_CONV>, OPC_CONV, VM_VARIABLE, VM_INT, (VK_CONV),                               \
           "a Real or Int32 Value")                                                                                 \
    VM_ROW(CONV_VB, STACK, VMLOne<VK_CONV>, OPC_CONV, VM_VARIABLE, VM_BOOL, (VK_CONV),                              \
           "a Real or Int32 Value")                                                                                 \
    VM_CONVERSIONS(VM_ROW_CONVERSION)                                                                               \
    /* Variables: locals, plain variables, inst.var, increments, appends. */                                        \
    VM_ROW(PUSH_LOCAL, VARIABLES, VMLOne<VK_PUSH>, OPC_PUSH, VM_VARIABLE, VM_TYPE_ANY, (VK_PUSH),                   \
           "a made local")                                                                                          \
    VM_ROW(PUSH_VAR, VARIABLES, VMLOne<VK_PUSH>, OPC_PUSH, VM_VARIABLE, VM_TYPE_ANY, (VK_PUSH),                     \
           "a number or text variable")                                                                             \
    VM_ROW(PUSH_STACKVAR, VARIABLES, VMLOne<VK_PUSH>, OPC_PUSH, VM_VARIABLE, VM_TYPE_ANY, (VK_PUSH),                \
           "a number or text variable of the instance the stack names")                                             \
    VM_ROW(POP_STACKVAR, VARIABLES, VMLOne<VK_POP>, OPC_POP, VM_TYPE_ANY, VM_TYPE_ANY, (VK_POP),                    \
           "a number or text into a variable of the instance the stack names")                                      \
    VM_ROW(POP_LOCAL, VARIABLES, VMLOne<VK_POP>, OPC_POP, VM_TYPE_ANY, VM_TYPE_ANY, (VK_POP),                       \
           "a number, text or array")                                                                               \
    VM_ROW(POP_VAR, VARIABLES, VMLOne<VK_POP>, OPC_POP, VM_TYPE_ANY, VM_TYPE_ANY, (VK_POP),                         \
           "a number or text")                                                                                      \
    VM_ROW(INC_LOCAL, VARIABLES, VMLIncrement, 0, VM_TYPE_ANY, VM_TYPE_ANY, (VK_PUSH_LOCAL), "a Real local")        \
    VM_ROW(POPK_LOCAL, VARIABLES, VMLConstantPop, 0, VM_TYPE_ANY, VM_TYPE_ANY, VM_FROM_CONSTANT,                    \
           "a local that holds no array")                                                                           \
    VM_ROW(INC_VAR, VARIABLES, VMLIncrement, 0, VM_TYPE_ANY, VM_TYPE_ANY, (VK_PUSH_VAR), "a Real variable")         \
    VM_ROW(PUSH_ARG, VARIABLES, VMLOne<VK_PUSH>, OPC_PUSH, VM_VARIABLE, VM_TYPE_ANY, (VK_PUSH_VAR),                 \
           "any argument, room on the stack")                                                                       \
    VM_ROW(PUSH_APPEND, VARIABLES, VMLAppendPush, 0, VM_TYPE_ANY, VM_TYPE_ANY, (VK_PUSH_LOCAL, VK_PUSH_VAR),        \
           "a text of a local or list variable (a marker pushed), or a number")                                     \
    VM_ROW(APPEND, VARIABLES, VMLAppend, OPC_ADD, VM_TYPE_ANY, VM_VARIABLE, (VK_ARITH_ADD_VV, VK_BINARY),           \
           "a text joined to the marker's in place, or two numbers")                                                \
    VM_ROW(PUSH_LOCAL_RET, VARIABLES, VMLLocalReturn, OPC_PUSH, VM_VARIABLE, VM_TYPE_ANY, (VK_PUSH_LOCAL),          \
           "a made local; an array it holds moved out of a script call's closing frame")                            \
    /* Calls and returns. */                                                                                        \
    VM_ROW(CALL_SCRIPT, CALLS, VMLOne<VK_CALL>, OPC_CALL, VM_INT, VM_TYPE_ANY, (VK_CALL),                           \
           "a script with byte code, below the depth limit, no trace")                                              \
    VM_ROW(CALL_BUILTIN, CALLS, VMLOne<VK_CALL>, OPC_CALL, VM_INT, VM_TYPE_ANY, (VK_CALL),                          \
           "a built-in of the table with number and text arguments, no trace")                                      \
    VM_CALL_COUNTS(VM_ROW_CALL_BUILTIN)                                                                             \
    VM_CALL_ARGUMENT_COUNTS(VM_ROW_CALL_LOCALS)                                                                     \
    VM_ROW(RET_FAST, CALLS, VMLOne<VK_RET>, OPC_RET, VM_VARIABLE, VM_TYPE_ANY, (VK_RET),                            \
           "a script call's frame")                                                                                 \
    /* Array elements and index checks. */                                                                          \
    VM_ROW(PUSH_ELEMENT, ARRAYS, VMLOne<VK_PUSH>, OPC_PUSH, VM_VARIABLE, VM_TYPE_ANY, (VK_PUSH),                    \
           "an element inside the bounds")                                                                          \
    VM_ROW(POP_ELEMENT, ARRAYS, VMLOne<VK_POP>, OPC_POP, VM_TYPE_ANY, VM_TYPE_ANY, (VK_POP),                        \
           "an element inside the bounds")                                                                          \
    VM_ROW(INDEX_ROW, ARRAYS, VMLConstantOp, OPC_MUL, VM_INT, VM_INT, (VK_ARITHK_MUL_I),                            \
           "a row inside the bounds")                                                                               \
    VM_ROW(INDEX_COLUMN, ARRAYS, VMLOne<VK_BINARY>, OPC_ADD, VM_INT, VM_INT, (VK_ARITH_ADD_II),                     \
           "a column inside the bounds")                                                                            \
    VM_ROW(INDEX_CHECK, ARRAYS, VMLOne<VK_BREAK>, OPC_BREAK, VM_TYPE_ANY, VM_TYPE_ANY, (VK_BREAK),                  \
           "an index inside the bounds")                                                                            \
    VM_ROW(INDEX2_LOCAL, ARRAYS, VMLIndex2Local, 0, VM_TYPE_ANY, VM_TYPE_ANY, (VK_PUSH_E),                          \
           "two number locals that make an index inside the bounds")                                                \
    VM_ROW(INDEX2_PUSH, ARRAYS, VMLIndex2<VM_USE_PUSH>, 0, VM_TYPE_ANY, VM_TYPE_ANY, (VK_INDEX2_LOCAL),             \
           "two number locals that make an index inside the bounds; a number element")                              \
    VM_ROW(INDEX2_POP, ARRAYS, VMLIndex2<VM_USE_POP>, 0, VM_TYPE_ANY, VM_TYPE_ANY, (VK_INDEX2_LOCAL),               \
           "two number locals that make an index inside the bounds; a number or text into the element")             \
    VM_ROW(INDEX1_PUSH, ARRAYS, VMLINDEX1Push, 0, VM_TYPE_ANY, VM_TYPE_ANY, (VK_PUSH_E),                            \
           "a number local that makes an index; the element inside the bounds")                                     \
    VM_ROW(INDEX1_POP, ARRAYS, VMLINDEX1Pop, 0, VM_TYPE_ANY, VM_TYPE_ANY, (VK_PUSH_E),                              \
           "a number local that makes an index; the element inside the bounds")                                     \
    VM_ROW(INDEX1_DUP, ARRAYS, VMLINDEX1Dup, 0, VM_TYPE_ANY, VM_TYPE_ANY, (VK_PUSH_E),                              \
           "a number local that makes an index; the element inside the bounds")                                     \
    VM_ROW(INDEX1X_PUSH, ARRAYS, VMLINDEX1XPush, 0, VM_TYPE_ANY, VM_TYPE_ANY, (VK_PUSH_E),                          \
           "Real locals (or a local and the constant) whose sum makes an index; the element inside the bounds")     \
    VM_ROW(INDEX1X_POP, ARRAYS, VMLINDEX1XPop, 0, VM_TYPE_ANY, VM_TYPE_ANY, (VK_PUSH_E),                            \
           "Real locals (or a local and the constant) whose sum makes an index; the element inside the bounds")     \
    VM_ROW(INDEX1X_DUP, ARRAYS, VMLINDEX1XDup, 0, VM_TYPE_ANY, VM_TYPE_ANY, (VK_PUSH_E),                            \
           "Real locals (or a local and the constant) whose sum makes an index; the element inside the bounds")     \
    VM_ROW(INDEX2X_PUSH, ARRAYS, VMLINDEX2XPush, 0, VM_TYPE_ANY, VM_TYPE_ANY, VM_FROM_GRID,                         \
           "a row and a column of number locals or their sums inside the bounds; the element")                      \
    VM_ROW(INDEX2X_POP, ARRAYS, VMLINDEX2XPop, 0, VM_TYPE_ANY, VM_TYPE_ANY, VM_FROM_GRID,                           \
           "a row and a column of number locals or their sums inside the bounds; the element")                      \
    VM_ROW(INDEX2X_DUP, ARRAYS, VMLINDEX2XDup, 0, VM_TYPE_ANY, VM_TYPE_ANY, VM_FROM_GRID,                           \
           "a row and a column of number locals or their sums inside the bounds; the element")                      \
    VM_ARITH_OPS(VM_ROW_ELEMENT_ARITH, VM_ELEMENT_ARITH_FORMS)                                                      \
    /* Arithmetic. */                                                                                               \
    VM_ARITH_OPS(VM_ROW_ARITH, VM_PAIRS)                                                                            \
    VM_CONSTANT_OPS(VM_ROW_ARITHK, VM_LEFTS)                                                                        \
    VM_CONSTANT_OPS(VM_ROW_ARITHKP, VM_ONLY_OP)                                                                     \
    VM_ARITH_OPS(VM_ROW_ARITHP, VM_ONLY_OP)                                                                         \
    VM_ROW(AND_BB, ARITH, VMLOne<VK_BINARY>, OPC_AND, VM_BOOL, VM_BOOL, (VK_BINARY), "two booleans")                \
    VM_ROW(OR_BB, ARITH, VMLOne<VK_BINARY>, OPC_OR, VM_BOOL, VM_BOOL, (VK_BINARY), "two booleans")                  \
    VM_ROW(XOR_BB, ARITH, VMLOne<VK_BINARY>, OPC_XOR, VM_BOOL, VM_BOOL, (VK_BINARY), "two booleans")                \
    /* Comparisons. */                                                                                              \
    VM_COMPARE_OPS(VM_ROW_COMPARE, VM_PAIRS)                                                                        \
    VM_COMPARE_OPS(VM_ROW_COMPAREK, VM_LEFTS)                                                                       \
    VM_COMPARE_OPS(VM_ROW_LOCALS_CMP, VM_ONLY_OP)                                                                   \
    VM_COMPARE_OPS(VM_ROW_BOUND_CMP, VM_BOUND_SOURCES)                                                              \
    /* Branches and switches. */                                                                                    \
    VM_ROW(B_FAST, FLOW, VMLOne<VK_B>, OPC_B, VM_TYPE_ANY, VM_TYPE_ANY, (VK_B), "always")                           \
    VM_ROW(BT_FAST, FLOW, VMLOne<VK_BT>, OPC_BT, VM_TYPE_ANY, VM_TYPE_ANY, (VK_BT), "always")                       \
    VM_ROW(BF_FAST, FLOW, VMLOne<VK_BF>, OPC_BF, VM_TYPE_ANY, VM_TYPE_ANY, (VK_BF), "always")                       \
    VM_ROW(CASE_NUM, FLOW, VMLCase, OPC_SEQ, VM_TYPE_ANY, VM_VARIABLE, (VK_DUP), "a Real switch value")             \
    VM_ROW(CASE_TEXT, FLOW, VMLCase, OPC_SEQ, VM_STRING, VM_VARIABLE, (VK_DUP), "a text switch value")              \
    VM_ROW(CASE_JUMP, FLOW, VMLCaseRun, OPC_SEQ, VM_TYPE_ANY, VM_VARIABLE, (VK_CASE_NUM),                           \
           "a Real switch value, while the epsilon is at most a quarter")                                           \
    /* Loops. */                                                                                                    \
    VM_COMPARE_OPS(VM_ROW_LOOP, VM_ONLY_OP)                                                                         \
    VM_COMPARE_OPS(VM_ROW_BOUND_LOOP, VM_ALL_SOURCES)                                                               \
    VM_ROW(REPEAT_STEP, LOOPS, VMLRepeatStep, OPC_SUB, VM_INT, VM_INT, (VK_ARITHK_SUB_I), "always")                 \
    /* Runs a dispatch loop written in the language makes at every step. */                                         \
    VM_ROW(INDEX1_LOAD, DISPATCH, VMLElementLoad<VMLINDEX1Push>, 0, VM_TYPE_ANY, VM_TYPE_ANY, (VK_INDEX1_PUSH),     \
           "a Real element inside the bounds into a local that holds a Real")                                       \
    VM_ROW(INDEX1X_LOAD, DISPATCH, VMLElementLoad<VMLINDEX1XPush>, 0, VM_TYPE_ANY, VM_TYPE_ANY, (VK_INDEX1X_PUSH),  \
           "a Real element inside the bounds into a local that holds a Real")                                       \
    VM_ROW(LOCAL_BT, DISPATCH, VMLLocalTruth<VK_BT>, 0, VM_TYPE_ANY, VM_TYPE_ANY, (VK_PUSH_LOCAL),                  \
           "a number local")                                                                                        \
    VM_ROW(LOCAL_BF, DISPATCH, VMLLocalTruth<VK_BF>, 0, VM_TYPE_ANY, VM_TYPE_ANY, (VK_PUSH_LOCAL),                  \
           "a number local")                                                                                        \
    VM_ROW(LOCAL_CASE_JUMP, DISPATCH, VMLLocalCaseRun, 0, VM_TYPE_ANY, VM_TYPE_ANY, (VK_PUSH_LOCAL),                \
           "a made local")                                                                                          \
    VM_ROW(AND_BT, DISPATCH, VMLLogicBranch<VK_BT>, OPC_AND, VM_BOOL, VM_BOOL, (VK_AND_BB), "two booleans")         \
    VM_ROW(AND_BF, DISPATCH, VMLLogicBranch<VK_BF>, OPC_AND, VM_BOOL, VM_BOOL, (VK_AND_BB), "two booleans")         \
    VM_ROW(OR_BT, DISPATCH, VMLLogicBranch<VK_BT>, OPC_OR, VM_BOOL, VM_BOOL, (VK_OR_BB), "two booleans")            \
    VM_ROW(OR_BF, DISPATCH, VMLLogicBranch<VK_BF>, OPC_OR, VM_BOOL, VM_BOOL, (VK_OR_BB), "two booleans")            \
    VM_COMPARE_OPS(VM_ROW_LOCALS_TEST, VM_ONLY_OP)                                                                  \
    /* Variable pushes joined to the record after them. */                                                          \
    VM_ROW(PUSH_LOCAL_INT, JOINED, VMLSourceInt, OPC_CONV, VM_VARIABLE, VM_INT, (VK_PUSH_LOCAL),                    \
           "a number local")                                                                                        \
    VM_ROW(PUSH_VAR_INT, JOINED, VMLSourceInt, OPC_CONV, VM_VARIABLE, VM_INT, (VK_PUSH_VAR),                        \
           "a number variable")                                                                                     \
    VM_ROW(PUSH_ARG_INT, JOINED, VMLSourceInt, OPC_CONV, VM_VARIABLE, VM_INT, (VK_PUSH_ARG),                        \
           "a number argument")                                                                                     \
    VM_CONSTANT_OPS(VM_ROW_SOURCEK, VM_ALL_SOURCES)                                                                 \
    VM_COMPARE_OPS(VM_ROW_SOURCECMPK, VM_ALL_SOURCES)                                                               \
    VM_ARITH_OPS(VM_ROW_SOURCERIGHT, VM_ALL_SOURCES)                                                                \
    /* Instance built-ins (x, speed, alarm[n] ...) of self, other or an instance by id, stored and stepped, and     \
       read by the selector on the stack (read by the selector in the word, they take PUSH_VAR and its joins). */   \
    VM_ROW(POP_BUILTIN, BUILTINS, VMLOne<VK_POP>, OPC_POP, VM_TYPE_ANY, VM_TYPE_ANY, (VK_POP), "a number")          \
    VM_ROW(INC_BUILTIN, BUILTINS, VMLIncrement, 0, VM_TYPE_ANY, VM_TYPE_ANY, (VK_PUSH_VAR), "a number")             \
    VM_ROW(PUSH_STACKBUILTIN, BUILTINS, VMLOne<VK_PUSH>, OPC_PUSH, VM_VARIABLE, VM_TYPE_ANY, (VK_PUSH),             \
           "self, other or an id")                                                                                  \
    VM_ROW(POP_STACKBUILTIN, BUILTINS, VMLOne<VK_POP>, OPC_POP, VM_TYPE_ANY, VM_TYPE_ANY, (VK_POP),                 \
           "a number, the selector self, other or an id")                                                           \
    VM_ROW(POP_BUILTIN_ELEMENT, BUILTINS, VMLOne<VK_POP>, OPC_POP, VM_TYPE_ANY, VM_TYPE_ANY, (VK_POP),              \
           "a number, the selector self, other or an id, an index that names an element")

#define VM_ROW(NAME, ...) VK_##NAME,
enum VMRecordKind : uint16_t
{
    VM_RECORD_KINDS() VK_COUNT
};
// Each row's kind is its place in the table: the label table, made from the same rows, is in
// kind order (and has VK_COUNT entries: see RunRecords).
inline constexpr uint16_t kVMKindOrder[] = {VM_RECORD_KINDS()};
#undef VM_ROW
consteval bool VM_KindsInOrder()
{
    for (uint16_t k = 0; k < VK_COUNT; ++k)
        if (kVMKindOrder[k] != k) return false;
    return sizeof kVMKindOrder / sizeof kVMKindOrder[0] == VK_COUNT;
}
static_assert(VM_KindsInOrder(), "the rows in kind order");

// --- Layouts ------------------------------------------------------------------------------------------
// A layout says what a record of its kinds stands for: one step per record it covers, in order
// from the record itself (offset 0). Its SPAN is the number of records (0: the pass sets it, and
// the check works it out from the record, see the steps' flags); its named offsets are what the
// handlers step and read by.
struct VMLayout;
enum VMStepFlags : uint8_t
{
    VM_STEP_OP = 1,            // the row's operation and types are this record's word's
    VM_STEP_SAME_VARIABLE = 2, // names the variable the record at offset 0 names (operand and selector)
    VM_STEP_SUM = 4,           // starts a local's sum as the record's VMIndexSum flags say (the
                               // local's push, the other local's or the constant's, the operation)
    VM_STEP_PART = 8,          // a 2-D index part, the row (the first such step) or the column, as
                               // the record's flags say: a local joined to conv.v.i, or a sum and
                               // conv.v.i
    VM_STEP_RUN = 16,          // a run the layout takes whole (the step's kind): the next step
                               // follows its span
    VM_STEP_AS = 32,           // the records from here are as the step's layout says, the record
                               // itself standing for that layout's first
    VM_STEP_REPEAT = 64,       // (first step only) the steps repeat to the end of the span, a run of
                               // cases; the step's kind is that of each repetition after the first
};
struct VMLayoutStep
{
    uint16_t plain;                   // the plain kind of the record at this offset
    uint16_t kind = VK_COUNT;         // the kind it has (a handler reads its fields); VK_COUNT: any
    const VMLayout* layout = nullptr; // or the layout its kind has, with the row's operation
    uint8_t flags = 0;
};
struct VMLayout
{
    const char* name;
    int32_t span; // 0: made by the pass (see the flags)
    const VMLayoutStep* steps;
    int32_t stepCount;
    // The layout of the record the record's target names, whose variable and operation are the
    // record's (a loop's test, an append's add), or null.
    const VMLayout* target = nullptr;
};

// The records a layout's steps stand for, where they fix it (0 where a pass makes it).
constexpr int32_t VM_StepRecords(const VMLayoutStep* steps, size_t count)
{
    int32_t records = 0;
    for (size_t k = 0; k < count; ++k)
    {
        if (steps[k].flags & (VM_STEP_SUM | VM_STEP_PART | VM_STEP_RUN | VM_STEP_REPEAT)) return 0;
        const int32_t span = (steps[k].flags & VM_STEP_AS) ? steps[k].layout->span : 1;
        if (span == 0) return 0;
        records += span;
    }
    return records;
}

// Every step and SPAN listed: a layout whose span is fixed has a step per record (a sum's records
// counted by the named offsets after it).
#define VM_LAYOUT(NAME, ...)                                                                                  \
    static constexpr VMLayout layout{NAME, SPAN, std::data(steps), static_cast<int32_t>(std::size(steps)),   \
                                     ##__VA_ARGS__};                                                         \
    static_assert(SPAN == 0 || VM_StepRecords(std::data(steps), std::size(steps)) == 0 ||                     \
                      SPAN == VM_StepRecords(std::data(steps), std::size(steps)),                             \
                  "a step per record")

// One instruction alone, of the plain kind P.
template <uint16_t P> struct VMLOne
{
    enum : int32_t { SPAN = 1 };
    static constexpr VMLayoutStep steps[] = {{P, VK_COUNT, nullptr, VM_STEP_OP}};
    VM_LAYOUT("one instruction");
};
// A comparison and the branch on it, taken when true (B = VK_BT) or false.
template <uint16_t B> struct VMLCompareBranch
{
    enum : int32_t { COMPARE, BRANCH, SPAN };
    static constexpr VMLayoutStep steps[] = {{VK_SET, VK_COUNT, nullptr, VM_STEP_OP}, {B}};
    VM_LAYOUT("compare, branch");
};
// A number constant and the operation that takes it as the right operand.
struct VMLConstantOp
{
    enum : int32_t { CONSTANT, OPERATION, SPAN };
    static constexpr VMLayoutStep steps[] = {{VK_PUSH}, {VK_BINARY, VK_COUNT, nullptr, VM_STEP_OP}};
    VM_LAYOUT("constant, operation");
};
// A number constant compared (as the right operand) and the branch on the result.
template <uint16_t B> struct VMLConstantCompare
{
    enum : int32_t { CONSTANT, COMPARE, BRANCH, SPAN };
    static constexpr VMLayoutStep steps[] = {{VK_PUSH}, {VK_SET, VK_COUNT, nullptr, VM_STEP_OP}, {B}};
    VM_LAYOUT("constant, compare, branch");
};
// A number constant made a Value.
struct VMLConstantValue
{
    enum : int32_t { CONSTANT, CONVERSION, SPAN };
    static constexpr VMLayoutStep steps[] = {{VK_PUSH}, {VK_CONV, VK_COUNT, nullptr, VM_STEP_OP}};
    VM_LAYOUT("constant, conv");
};
// A variable's push joined to a constant operation (the constant's record, which the handler
// reads, is that operation's).
struct VMLSourceConstantOp
{
    enum : int32_t { SOURCE, CONSTANT, OPERATION, SPAN };
    static constexpr VMLayoutStep steps[] = {
        {VK_PUSH}, {VK_PUSH, VK_COUNT, &VMLConstantOp::layout}, {VK_BINARY, VK_COUNT, nullptr, VM_STEP_OP}};
    VM_LAYOUT("variable, constant, operation");
};
// A variable's push joined to its comparison with a constant and the branch (the constant's
// record, which the handler reads, is that comparison's).
template <uint16_t B> struct VMLSourceConstantCompare
{
    enum : int32_t { SOURCE, CONSTANT, COMPARE, BRANCH, SPAN };
    static constexpr VMLayoutStep steps[] = {{VK_PUSH},
                                       {VK_PUSH, VK_COUNT, &VMLConstantCompare<B>::layout},
                                       {VK_SET, VK_COUNT, nullptr, VM_STEP_OP},
                                       {B}};
    VM_LAYOUT("variable, constant, compare, branch");
};
// A variable's push joined to the operation on two Values it is the right operand of.
struct VMLSourceOp
{
    enum : int32_t { SOURCE, OPERATION, SPAN };
    static constexpr VMLayoutStep steps[] = {{VK_PUSH}, {VK_BINARY, VK_COUNT, nullptr, VM_STEP_OP}};
    VM_LAYOUT("variable, operation");
};
// A variable's push joined to conv.v.i.
struct VMLSourceInt
{
    enum : int32_t { SOURCE, CONVERSION, SPAN };
    static constexpr VMLayoutStep steps[] = {{VK_PUSH}, {VK_CONV, VK_CONV_VI, nullptr, VM_STEP_OP}};
    VM_LAYOUT("variable, conv.v.i");
};
// A constant operation on a Value with the pop of its result into a local.
struct VMLConstantOpPop
{
    enum : int32_t { CONSTANT, OPERATION, STORE, SPAN };
    static constexpr VMLayoutStep steps[] = {
        {VK_PUSH}, {VK_BINARY, VK_COUNT, nullptr, VM_STEP_OP}, {VK_POP, VK_POP_LOCAL}};
    VM_LAYOUT("constant, operation, pop into a local");
};
// A local's push and the ret.v that returns it from a script call.
struct VMLLocalReturn
{
    enum : int32_t { SOURCE, RETURN, SPAN };
    static constexpr VMLayoutStep steps[] = {{VK_PUSH, VK_COUNT, nullptr, VM_STEP_OP}, {VK_RET, VK_RET_FAST}};
    VM_LAYOUT("local, ret.v");
};
// A number constant's push and the pop of it into a local.
struct VMLConstantPop
{
    enum : int32_t { CONSTANT, STORE, SPAN };
    static constexpr VMLayoutStep steps[] = {{VK_PUSH}, {VK_POP, VK_POP_LOCAL}};
    VM_LAYOUT("constant, pop into a local");
};
// An operation on two Values with the pop of its result into a local.
struct VMLOpPop
{
    enum : int32_t { OPERATION, STORE, SPAN };
    static constexpr VMLayoutStep steps[] = {{VK_BINARY, VK_COUNT, nullptr, VM_STEP_OP}, {VK_POP, VK_POP_LOCAL}};
    VM_LAYOUT("operation, pop into a local");
};
// x += k: the push of x, the constant, add or sub, the pop into x.
struct VMLIncrement
{
    enum : int32_t { SOURCE, CONSTANT, OPERATION, STORE, SPAN };
    static constexpr VMLayoutStep steps[] = {{VK_PUSH}, {VK_PUSH}, {VK_BINARY}, {VK_POP, VK_COUNT, nullptr, VM_STEP_SAME_VARIABLE}};
    VM_LAYOUT("variable, constant, add, pop into the variable");
};
// A loop's step: a local's increment and the branch back to the loop's test of that local (the
// target, TEST's layout): against a constant, the local's push joined to the compare and the branch
// out; against a bound another local, a variable or an argument holds, the two pushes, the compare
// and the branch as one record.
template <typename TEST> struct VMLLoopStep
{
    enum : int32_t { SOURCE, CONSTANT, OPERATION, STORE, BACK, SPAN };
    static constexpr VMLayoutStep steps[] = {{VK_PUSH},
                                       {VK_PUSH},
                                       {VK_BINARY},
                                       {VK_POP, VK_COUNT, nullptr, VM_STEP_SAME_VARIABLE},
                                       {VK_B, VK_B_FAST}};
    VM_LAYOUT("local's increment, branch back", &TEST::layout);
};
using VMLLoop = VMLLoopStep<VMLSourceConstantCompare<VK_BF>>;
// A repeat's count on top less a constant, dup.i, conv.i.b and the branch back.
struct VMLRepeatStep
{
    enum : int32_t { CONSTANT, OPERATION, COPY, TRUTH, BRANCH, SPAN };
    static constexpr VMLayoutStep steps[] = {
        {VK_PUSH}, {VK_BINARY, VK_COUNT, nullptr, VM_STEP_OP}, {VK_DUP, VK_DUP_RAW}, {VK_CONV, VK_CONV_IB}, {VK_BT}};
    VM_LAYOUT("constant, sub, dup, conv, branch");
};
// Two locals pushed, compared, and the branch on the result.
template <uint16_t B> struct VMLLocalsCompare
{
    enum : int32_t { LEFT, RIGHT, COMPARE, BRANCH, SPAN };
    static constexpr VMLayoutStep steps[] = {
        {VK_PUSH}, {VK_PUSH, VK_PUSH_LOCAL}, {VK_SET, VK_COUNT, nullptr, VM_STEP_OP}, {B}};
    VM_LAYOUT("local, local, compare, branch");
};
// A local and a plain variable (SOURCE: PUSH_VAR) or an argument (PUSH_ARG) pushed, compared, and
// the branch out on false: a counted loop's test against such a bound.
template <uint16_t SOURCE> struct VMLLocalSourceCompare
{
    enum : int32_t { LEFT, RIGHT, COMPARE, BRANCH, SPAN };
    static constexpr VMLayoutStep steps[] = {
        {VK_PUSH}, {VK_PUSH, SOURCE}, {VK_SET, VK_COUNT, nullptr, VM_STEP_OP}, {VK_BF}};
    VM_LAYOUT("local, variable or argument, compare, branch");
};
// The tests of a counted loop by where its bound is read.
using VMLBoundLOCAL = VMLLocalsCompare<VK_BF>;
using VMLBoundVAR = VMLLocalSourceCompare<VK_PUSH_VAR>;
using VMLBoundARG = VMLLocalSourceCompare<VK_PUSH_ARG>;
// Two locals pushed and compared into a boolean.
struct VMLLocalsTest
{
    enum : int32_t { LEFT, RIGHT, COMPARE, SPAN };
    static constexpr VMLayoutStep steps[] = {{VK_PUSH}, {VK_PUSH, VK_PUSH_LOCAL}, {VK_SET, VK_COUNT, nullptr, VM_STEP_OP}};
    VM_LAYOUT("local, local, compare");
};
// A built-in's call whose N arguments are locals pushed just before it, the last argument's first
// (see VM_Decode.cpp's FuseLocalCalls).
template <size_t N> constexpr std::array<VMLayoutStep, N + 1> VM_LocalsCallSteps()
{
    static_assert(VK_CALL_BUILTIN0 + 4 == VK_CALL_BUILTIN4, "the calls by count in a row");
    std::array<VMLayoutStep, N + 1> s{};
    for (size_t k = 0; k < N; ++k)
        s[k] = {VK_PUSH, VK_PUSH_LOCAL};
    s[N] = {VK_CALL, static_cast<uint16_t>(VK_CALL_BUILTIN0 + N), nullptr, VM_STEP_OP};
    return s;
}
template <size_t N> struct VMLLocalsCall
{
    enum : int32_t { CALL = N, SPAN };
    static constexpr auto steps = VM_LocalsCallSteps<N>();
    VM_LAYOUT("locals, built-in call");
};
// A local's push, conv.v.b and the branch on it.
template <uint16_t B> struct VMLLocalTruth
{
    enum : int32_t { SOURCE, TRUTH, BRANCH, SPAN };
    static constexpr VMLayoutStep steps[] = {{VK_PUSH}, {VK_CONV, VK_CONV_VB}, {B, B == VK_BT ? VK_BT_FAST : VK_BF_FAST}};
    VM_LAYOUT("local, conv.v.b, branch");
};
// Two booleans joined by and or or, and the branch on the result.
template <uint16_t B> struct VMLLogicBranch
{
    enum : int32_t { OPERATION, BRANCH, SPAN };
    static constexpr VMLayoutStep steps[] = {{VK_BINARY, VK_COUNT, nullptr, VM_STEP_OP},
                                       {B, B == VK_BT ? VK_BT_FAST : VK_BF_FAST}};
    VM_LAYOUT("and or or, branch");
};
// A switch's case: dup of the value, the constant, seq, bt to the case's code.
struct VMLCase
{
    enum : int32_t { VALUE, CONSTANT, COMPARE, BRANCH, SPAN };
    static constexpr VMLayoutStep steps[] = {{VK_DUP}, {VK_PUSH}, {VK_SET, VK_COUNT, nullptr, VM_STEP_OP}, {VK_BT}};
    VM_LAYOUT("dup, constant, seq, bt");
};
// A run of number cases one after another (the first record's table says where the run goes).
struct VMLCaseRun
{
    enum : int32_t { SPAN = 0 };
    static constexpr VMLayoutStep steps[] = {
        {VK_DUP, VK_CASE_NUM, nullptr, VM_STEP_REPEAT}, {VK_PUSH}, {VK_SET, VK_COUNT, nullptr, VM_STEP_OP}, {VK_BT}};
    VM_LAYOUT("cases");
};
// A switch on a local: its push, then a run of number cases.
struct VMLLocalCaseRun
{
    enum : int32_t { SOURCE, CASES, SPAN = 0 };
    static constexpr VMLayoutStep steps[] = {{VK_PUSH}, {VK_DUP, VK_CASE_JUMP, nullptr, VM_STEP_RUN}};
    VM_LAYOUT("local, cases");
};
// A text appended to in place: the add and the pop back into the text's variable, and the push of
// that text (elsewhere before them) whose target the add is.
struct VMLAppend
{
    enum : int32_t { OPERATION, STORE, SPAN };
    static constexpr VMLayoutStep steps[] = {{VK_BINARY, VK_COUNT, nullptr, VM_STEP_OP}, {VK_POP}};
    VM_LAYOUT("add, pop");
};
struct VMLAppendPush
{
    enum : int32_t { SPAN = 1 };
    static constexpr VMLayoutStep steps[] = {{VK_PUSH, VK_COUNT, nullptr, VM_STEP_OP}};
    VM_LAYOUT("the text's push", &VMLAppend::layout);
};

// An element's use after its selector and index: its push or pop, or dup.i 1 keeping the selector
// and index for a compound store, and the push.
enum VMElementUse : uint8_t
{
    VM_USE_PUSH,
    VM_USE_POP,
    VM_USE_DUP,
};
constexpr int32_t VM_UseSpan(uint8_t use)
{
    return use == VM_USE_DUP ? 2 : 1;
}
// The steps of an index (head) and the use after it.
template <size_t N, size_t H> constexpr std::array<VMLayoutStep, N> VM_WithUse(const VMLayoutStep (&head)[H], uint8_t use)
{
    std::array<VMLayoutStep, N> s{};
    size_t k = 0;
    for (; k < H; ++k)
        s[k] = head[k];
    if (use == VM_USE_DUP) s[k++] = {VK_DUP, VK_DUP_RAW};
    s[k] = use == VM_USE_POP ? VMLayoutStep{VK_POP, VK_POP_ELEMENT} : VMLayoutStep{VK_PUSH, VK_PUSH_ELEMENT};
    return s;
}
// The selector and index of a 2-D element named by two locals: push.e selector, the row's local
// joined to conv.v.i, the stride joined to mul.i.i (checking the row), the column's local joined
// to conv.v.i, add.i.i (checking the column); with the element's push or pop after them.
struct VMLIndex2Local
{
    enum : int32_t { SELECTOR, ROW, ROW_CONVERSION, STRIDE, MULTIPLY, COLUMN, COLUMN_CONVERSION, ADD, SPAN };
    static constexpr VMLayoutStep steps[] = {{VK_PUSH},
                                       {VK_PUSH, VK_PUSH_LOCAL_INT},
                                       {VK_CONV},
                                       {VK_PUSH, VK_INDEX_ROW},
                                       {VK_BINARY},
                                       {VK_PUSH, VK_PUSH_LOCAL_INT},
                                       {VK_CONV},
                                       {VK_BINARY, VK_INDEX_COLUMN}};
    VM_LAYOUT("2-D index of two locals");
};
template <uint8_t USE> struct VMLIndex2
{
    enum : int32_t { ROW = VMLIndex2Local::ROW, COLUMN = VMLIndex2Local::COLUMN, ELEMENT = VMLIndex2Local::SPAN, SPAN };
    static constexpr auto steps = VM_WithUse<SPAN>(VMLIndex2Local::steps, USE);
    VM_LAYOUT("2-D element of two locals");
};
// A 1-D element named by a local: push.e selector, the local joined to conv.v.i, the use.
template <uint8_t USE> struct VMLIndex1
{
    static constexpr VMLayoutStep kIndex[] = {{VK_PUSH}, {VK_PUSH, VK_PUSH_LOCAL_INT}, {VK_CONV}};
    enum : int32_t { SELECTOR, INDEX, CONVERSION, SPAN = 3 + VM_UseSpan(USE), ELEMENT = SPAN - 1 };
    static constexpr auto steps = VM_WithUse<SPAN>(kIndex, USE);
    VM_LAYOUT("1-D element of a local");
};
// A local plus or minus another local or a constant, made an index (see VMIndexSum): the local's
// push (joined to the constant operation, or alone with the other local's joined to the
// operation), the other operand's push, the operation, conv.v.i. Offsets from the sum's first record.
struct VMLSum
{
    enum : int32_t { LEFT, RIGHT, OPERATION, CONVERSION, SPAN };
};
// A 1-D element named by such a sum.
template <uint8_t USE> struct VMLIndex1Sum
{
    static constexpr VMLayoutStep kIndex[] = {
        {VK_PUSH}, {VK_PUSH, VK_COUNT, nullptr, VM_STEP_SUM}, {VK_PUSH}, {VK_BINARY}, {VK_CONV, VK_CONV_VI}};
    enum : int32_t { SELECTOR, SUM, SPAN = 1 + VMLSum::SPAN + VM_UseSpan(USE), ELEMENT = SPAN - 1 };
    static constexpr auto steps = VM_WithUse<SPAN>(kIndex, USE);
    VM_LAYOUT("1-D element of a local's sum");
};
// A 2-D element whose row and column are each a local or a sum (see VM_Decode.cpp's
// FuseGridIndex): push.e selector, the row's part, the stride joined to mul.i.i, the column's part,
// add.i.i, the use. A part is a local joined to conv.v.i (2 records) or a sum and conv.v.i (4): the
// offsets after the row follow from it.
template <uint8_t USE> struct VMLIndex2Sum
{
    static constexpr VMLayoutStep kIndex[] = {{VK_PUSH},
                                        {VK_PUSH, VK_COUNT, nullptr, VM_STEP_PART},
                                        {VK_PUSH, VK_INDEX_ROW},
                                        {VK_BINARY},
                                        {VK_PUSH, VK_COUNT, nullptr, VM_STEP_PART},
                                        {VK_BINARY, VK_INDEX_COLUMN}};
    enum : int32_t { SELECTOR, ROW, SPAN = 0 };
    static constexpr int32_t PartSpan(bool sum) { return sum ? int32_t{VMLSum::SPAN} : int32_t{VMLSourceInt::SPAN}; }
    static constexpr int32_t ColumnAt(bool rowSum) { return ROW + PartSpan(rowSum) + 2; }
    static constexpr auto steps = VM_WithUse<std::size(kIndex) + VM_UseSpan(USE)>(kIndex, USE);
    VM_LAYOUT("2-D element of locals or sums");
};
using VMLINDEX1Push = VMLIndex1<VM_USE_PUSH>;
using VMLINDEX1Pop = VMLIndex1<VM_USE_POP>;
using VMLINDEX1Dup = VMLIndex1<VM_USE_DUP>;
using VMLINDEX1XPush = VMLIndex1Sum<VM_USE_PUSH>;
using VMLINDEX1XPop = VMLIndex1Sum<VM_USE_POP>;
using VMLINDEX1XDup = VMLIndex1Sum<VM_USE_DUP>;
using VMLINDEX2XPush = VMLIndex2Sum<VM_USE_PUSH>;
using VMLINDEX2XPop = VMLIndex2Sum<VM_USE_POP>;
using VMLINDEX2XDup = VMLIndex2Sum<VM_USE_DUP>;
// An element's push (layout E) joined to the operation on two Values that takes it (the operation
// is the last record), or to the pop of the element into a local (the store is).
template <typename E> struct VMLElementOp
{
    enum : int32_t { SPAN = E::SPAN != 0 ? E::SPAN + 1 : 0 };
    static constexpr VMLayoutStep steps[] = {{VK_PUSH, VK_COUNT, &E::layout, VM_STEP_AS}, {VK_BINARY, VK_COUNT, nullptr, VM_STEP_OP}};
    VM_LAYOUT("element, operation");
};
template <typename E> struct VMLElementLoad
{
    enum : int32_t { SPAN = E::SPAN + 1 };
    static constexpr VMLayoutStep steps[] = {{VK_PUSH, VK_COUNT, &E::layout, VM_STEP_AS}, {VK_POP, VK_POP_LOCAL}};
    VM_LAYOUT("element, pop into a local");
};
#undef VM_LAYOUT

// --- The table ------------------------------------------------------------------------------------------
// The kinds a row's FROM names (VK_COUNT past them).
struct VMKindsFrom
{
    uint16_t kinds[4];
};
consteval VMKindsFrom VM_KindsFrom(std::initializer_list<uint16_t> kinds)
{
    VMKindsFrom from{{VK_COUNT, VK_COUNT, VK_COUNT, VK_COUNT}};
    if (kinds.size() == 0 || kinds.size() > std::size(from.kinds)) throw "one to four kinds";
    size_t k = 0;
    for (uint16_t kind : kinds)
        from.kinds[k++] = kind;
    return from;
}
#define VM_KINDS_FROM(...) VM_KindsFrom({__VA_ARGS__})

struct VMKindRow
{
    const char* name;
    VMFamily family;
    const VMLayout* layout;
    uint8_t op;
    uint8_t t1;
    uint8_t t2;
    VMKindsFrom from;
    const char* pays;
};

#define VM_ROW(NAME, FAMILY, LAYOUT, OP, T1, T2, FROM, PAYS)                                                        \
    VMKindRow{#NAME, VMF_##FAMILY, &LAYOUT::layout, static_cast<uint8_t>(OP), static_cast<uint8_t>(T1),          \
              static_cast<uint8_t>(T2), VM_KINDS_FROM FROM, PAYS},
inline constexpr VMKindRow kVMKinds[] = {VM_RECORD_KINDS()};
#undef VM_ROW
static_assert(sizeof kVMKinds / sizeof kVMKinds[0] == VK_COUNT, "a row per kind");

// Whether a pass may claim a record of kind from as kind (kind's row names it).
constexpr bool VM_ClaimableFrom(uint16_t kind, uint16_t from)
{
    if (kind >= VK_COUNT) return false;
    for (uint16_t k : kVMKinds[kind].from.kinds)
        if (k == from && k != VK_COUNT) return true;
    return false;
}

// The span a kind's layout fixes (checked at compile time: a handler stepping by it).
consteval int32_t VM_SpanOf(uint16_t kind)
{
    return kVMKinds[kind].layout->span > 0 ? kVMKinds[kind].layout->span : throw "the kind's span is made by its pass";
}
// An offset named by a layout, for a kind whose row has that layout.
consteval int32_t VM_OffsetOf(uint16_t kind, const VMLayout* layout, int32_t offset)
{
    return kVMKinds[kind].layout == layout ? offset : throw "the kind's row has another layout";
}
#define VM_SPAN(KIND) VM_SpanOf(VK_##KIND)
#define VM_AT(KIND, LAYOUT, PART) VM_OffsetOf(VK_##KIND, &LAYOUT::layout, LAYOUT::PART)

// The kind's name as the table gives it ("?" past the table).
inline const char* VM_KindName(uint32_t kind)
{
    return kind < VK_COUNT ? kVMKinds[kind].name : "?";
}
