// The decoded side form of a byte-code buffer: one fixed-size record per instruction, made the first
// time the buffer runs (generated code is trusted; code from the game data has passed VM_Verify by
// then) and kept beside it until the buffer goes. A record names its handler (a label of the run
// loop), the operand already resolved (constant, variable id and selector, branch target record),
// the type pair of the instruction word, and where the instruction sits in the byte code, so that
// errors, the debugger and the step budget still speak in byte-code offsets.
//
// Specialised records cover the common typed forms (numbers on both sides, plain variables, array
// elements inside their bounds); fused records cover common runs of instructions (a constant and
// the operation using it, a comparison with its branch, the loop increment, a variable push with
// the record after it, the selector and index of a 2-D element named by two locals, with the push
// or pop of that element, a 1-D element whose index is a local, or a local plus or minus another
// local or a constant, with its push or pop, a 2-D element whose row and column are each such an
// index, with its push, pop or compound store, such an element's push with the arithmetic on two
// Values that takes it as its right operand, a local's operation with such an element popped back
// into the local, an operation with the pop of its result into a local). Every specialised or
// fused record keeps the plain handler of its first instruction: when the values met at run time
// are not the ones it handles, it runs that instead, and the records of the instructions it spans
// stay in place as targets for branches and for that fallback (a joined push whose second part
// meets such values goes on at that part's record, the push done). The byte code itself is
// unchanged.
//
// The row and column of a 2-D element's index (row, push 32000, mul.i.i, column, add.i.i, then
// the element's push or pop) are checked where the multiply and the add take them: the records
// of the stride's push (joined to the multiply) and of the add check the int on top first.
//
// A switch's case (dup of the value, push of a constant, seq, bt) is one record comparing the
// value in place with the number or text constant. A run of such number cases whose constants are
// whole and close together starts with a jump record instead: a table, by constant, of where the
// run goes (the first case of that constant in the run, else the record after the run).
//
// The conversions to int that make an element's index (the 1-D index's, the row's or the
// column's) are marked as such: a number too large for 32 bits, which would become the no-index
// marker and name the whole variable, is refused there, the report naming it as the code gave it.
//
// Appending to a text variable (s += t, s = s + t) is a pair of records: the push of s leaves a
// marker instead of a copy of the text when s holds one, and the add that joins t to it grows
// s's own text in place and does the store. The code between them is straight, cannot change s
// and never consumes the marker; a general routine that meets the marker reads s there.
// Depends on: VM_Exec (instruction format). Main thread only.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Code/VM_Exec.h"
#include "Code/VM_Kinds.h"

class CCode;
class CInstance;
class CVariableList;
struct VMSideForm;
struct VariableNode;

// Where a record's plain list variable (self's or other's, a global, or the default selector's
// either) was last found: in its owner's list (self == list) or in the global list (self null).
// Which of the two is believed while the selector and the global declarations are the ones it was
// found with; the node while its list is the current owner's (or the global list) and that list's
// serial is the one found (see VM_Exec's cached lookups).
// A record whose selector comes from the stack keeps the instance an id named instead: believed
// while the selector and the instance hash's epoch are the ones it was found with; its variable's
// node is believed while that instance's list and the list's serial are the ones found.
struct VMVariableCache
{
    const CVariableList* self;
    const CVariableList* list;
    VariableNode* node;
    uint64_t serial;
    uint32_t declarations;
    int32_t selector;
    CInstance* instance;
    uint64_t instances;
};

// A number that stands for an integer (a case-jump table's constant): whole, of magnitude below
// 2^53 (exact as a double), and not -0 (which no integer tells from 0).
inline bool VM_WholeNumber(double d, int64_t& whole)
{
    constexpr double kExact = 9007199254740992.0; // 2^53
    whole = 0;
    if (!(std::fabs(d) < kExact)) return false;
    whole = static_cast<int64_t>(d);
    return static_cast<double>(whole) == d && (whole != 0 || !std::signbit(d));
}

// What a conversion to int makes: an element's index, or (NONE) any other int.
enum VMIndexRole : uint8_t
{
    VM_INDEX_NONE,
    VM_INDEX_ONE,    // a 1-D index
    VM_INDEX_ROW,    // the row of a 2-D index
    VM_INDEX_COLUMN, // its column
};

// How an INDEX1X record makes its 1-D index from a local: plus or minus (SUBTRACT) another local,
// or a constant (CONSTANT).
enum VMIndexSum : uint8_t
{
    VM_INDEX_SUM_SUBTRACT = 1,
    VM_INDEX_SUM_CONSTANT = 2,
    // An INDEX2X record's row (low four bits) or column (high four): a sum at all, else the local
    // alone.
    VM_INDEX_SUM_MADE = 4,
    VM_INDEX_SUM_COLUMN_SHIFT = 4,
};

struct VMRecord
{
    const void* handler;      // the label that runs this record
    const void* plain;        // the label of the general routine of its first instruction
    const VMRecord* target;   // a branch's target (fused: the branch that ends the run; an append's
                              // push: its add)
    const uint8_t* operand;   // the instruction's operand bytes in the byte code
    union
    {
        double d;
        int64_t l;
        int32_t i;
        const VMRecord* const* cases;
    } constant;               // a pushed constant (fused: the constant operand, as a double; a
                              // CASE_JUMP record: its table)
    uint32_t word;            // the instruction word
    int32_t offset;           // byte offset of the instruction
    int32_t next;             // byte offset of the next instruction
    int32_t id;               // variable id of a plain reference (an append's add: the text's); a
                              // local's is its slot in the frame (see VMSideForm::localIds), an
                              // argument's its number; a CASE_JUMP record's lowest constant
    int32_t selector;         // its selector (the instance-id form already added); a CASE_JUMP
                              // record's table length; a LOOP_*_LOCAL record's: where its bound
                              // lies in the frame's locals, in bytes (the slot's Value)
    int32_t span;             // records a fused record stands for (1 otherwise)
    uint16_t kind;
    uint16_t plainKind;
    uint16_t claimedFrom;     // the kind it had when a pass claimed it (its plain kind when none
                              // did): the check holds it to the kind's row
    bool constantIsInt;       // fused: the constant was a whole int pushed as such
    uint8_t indexRole;        // a conversion to int: the index it makes (VMIndexRole)
    uint8_t indexSum;         // an INDEX1X record: how its index is made (VMIndexSum flags); an
                              // INDEX2X record: its row's and its column's
    // A variable's push or pop (an INDEX2 record: its element's): the slot its id has as a local
    // of this code (see VMSideForm::localIds), whatever its selector, or -1 when it has none. A
    // selector that names the local at run time finds it there without a lookup by name.
    int32_t slot;
    // A script call: the callee's side form as last found (its view filled), believed while no
    // code buffer has gone or been decoded again since (the interpreter's code generation is the
    // one kept).
    mutable uint32_t calleeGeneration;
    mutable VMSideForm* calleeSide;
    mutable VMVariableCache cache;
};

// What a run says of the code it stands in: the buffer, its line table, source and name, and the
// strings its push.s names. A called script's is kept in its side form (filled at each call), the
// run's own code's in the run's context; a call frame keeps its caller's as one pointer.
struct VMCodeView
{
    VMBuffer* codeBuffer = nullptr;
    VMBuffer* debug = nullptr;
    const char* source = "";
    const char* name = "";
    VMStrings strings{nullptr, 0};
    int32_t profileId = -1; // a called script's code index: its profiler mark
};

struct VMLocalSlot
{
    int32_t id;
    int32_t slot;
};

struct VMSideForm
{
    const uint8_t* data = nullptr; // the byte code it was made from
    int32_t size = 0;
    std::vector<VMRecord> records; // one per instruction, then the end record
    std::vector<int32_t> recordAt; // per 4-byte word of the code: its record index, or -1
    // The locals the code names (selector local, or the with-local form) by slot: a frame running
    // this code has one Value per slot. An array element whose selector comes from the stack names
    // a local there too (the selector is only known at run time; a slot that is never made costs
    // nothing but its clearing). Slots go in the order of the code's first store into each (then
    // first read), which is the order most runs make them in.
    std::vector<int32_t> localIds;
    std::vector<VMLocalSlot> localsById; // the same, sorted by id
    std::vector<const VMRecord*> caseTargets; // the tables of the CASE_JUMP records, each run's in order
    VMCodeView view;               // the code as a called script (see VMCodeView)

    // A local's slot, or -1 when the code does not name it.
    int32_t LocalSlotOf(int32_t id) const
    {
        auto at = std::lower_bound(localsById.begin(), localsById.end(), id,
                                   [](const VMLocalSlot& s, int32_t want) { return s.id < want; });
        return at != localsById.end() && at->id == id ? at->slot : -1;
    }

    const VMRecord* End() const { return &records.back(); }
    // The record of an instruction start; the end record for an offset at or past the end, or one
    // that is not an instruction start (which verified code never names).
    const VMRecord* At(int32_t offset) const
    {
        if (offset < 0 || offset >= size || (offset & 3) != 0) return End();
        int32_t k = recordAt[static_cast<size_t>(offset / 4)];
        return k < 0 ? End() : &records[static_cast<size_t>(k)];
    }
};

// Decodes code into form; labels holds the handler of every VMRecordKind, in its order;
// argumentBase is the built-in variable id of argument0 (argument1..15 after it), or -1 when they
// are not registered in a row. An operand cut short by the end of the code ends the records there.
void VM_DecodeSideForm(const uint8_t* code, int32_t size, const void* const* labels, int32_t argumentBase,
                       VMSideForm& form);

// Checks every record of a decoded side form against its kind's row (VM_Kinds.h): the kind it was
// claimed from, its span, the plain kind and, where the handler reads it, the kind of each record
// it stands for, its operation's word, its target, and that no record lies in two runs of which
// neither holds the other. False, with a line per finding added to report, when one does not hold. VM_DecodeSideForm
// runs it in debug, sanitizer and fuzz builds (VANTOR_CHECK_RECORDS) and stops the process on a
// finding.
bool VM_CheckSideForm(const VMSideForm& form, std::string& report);
