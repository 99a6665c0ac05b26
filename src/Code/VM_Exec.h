// The byte-code interpreter: instruction format, data types, the run loop, script calls with their
// frames, with-environments, and VM_Error. Items on the value stack carry no tags: each
// instruction names the types it expects. Code that the compiler did not generate in this run
// must pass VM_Verify before it runs. Depends on: values, variables, built-in table, scripts,
// Code_Error. Main thread only; runs nest by recursion on the same thread.
#pragma once
#include <cstdint>
#include <vector>

#include "Code/Code_Value.h"

class CCode;
class CInstance;
class CVariableList;
class VMBuffer;

enum VMDataType : uint32_t
{
    VM_DOUBLE = 0,
    VM_FLOAT = 1,
    VM_INT = 2,
    VM_LONG = 3,
    VM_BOOL = 4,
    VM_VARIABLE = 5,
    VM_STRING = 6,
    VM_DEBUG_STRING = 7,
    VM_IMMEDIATE = 15,
};

enum VMOpcode : uint32_t
{
    OPC_CONV = 0x03, OPC_MUL = 0x04, OPC_DIV = 0x05, OPC_REM = 0x06, OPC_MOD = 0x07, OPC_ADD = 0x08,
    OPC_SUB = 0x09, OPC_AND = 0x0A, OPC_OR = 0x0B, OPC_XOR = 0x0C, OPC_NEG = 0x0D, OPC_NOT = 0x0E,
    OPC_SHL = 0x0F, OPC_SHR = 0x10, OPC_SLT = 0x11, OPC_SLE = 0x12, OPC_SEQ = 0x13, OPC_SNE = 0x14,
    OPC_SGE = 0x15, OPC_SGT = 0x16, OPC_POP = 0x41, OPC_DUP = 0x82, OPC_RET = 0x9D, OPC_EXIT = 0x9E,
    OPC_POPZ = 0x9F, OPC_B = 0xB7, OPC_BT = 0xB8, OPC_BF = 0xB9, OPC_PUSHENV = 0xBB, OPC_POPENV = 0xBC,
    OPC_PUSH = 0xC0, OPC_CALL = 0xDA, OPC_BREAK = 0xFF,
};

// Variable reference word bits.
constexpr uint32_t VM_REF_ID_MASK = 0x1FFFFFFFu;
constexpr uint32_t VM_REF_IMMEDIATE = 1u << 29;
constexpr uint32_t VM_REF_INSTANCE_ID = 1u << 30;
constexpr uint32_t VM_REF_NO_INDEX = 1u << 31;
// The selector of a variable that is the frame's local when the frame has made it, else self's (byte
// code from game data; the compiler never makes it).
constexpr int32_t VM_SELECTOR_LOCAL_OR_SELF = -8;
// A local variable no script can name ("$" starts a number): where a return value waits while
// withs, switches and repeats are left.
constexpr const char* VM_RETURN_SLOT_NAME = "$return";

inline uint32_t VM_Word(uint32_t opcode, uint32_t t1, uint32_t t2, uint32_t immediate)
{
    return (opcode << 24) | ((t2 & 15) << 20) | ((t1 & 15) << 16) | (immediate & 0xFFFF);
}

int32_t VM_OperandSize(uint32_t type);
int32_t VM_StackItemSize(uint32_t type);
// The item a binary operation leaves when its operand types have no result form: the run stops
// there, and the item keeps the stack's shape for the release of a stopped run (a Value when
// either operand is one, else a double when either is one, else the larger operand's type).
uint32_t VM_FailedBinaryType(uint32_t t1, uint32_t t2);

// The strings push.s names: a generated code object's own pool, or the game data's STRG table
// as shared texts (SharedText_ConstantTable), each made at its first use and then kept.
struct VMStrings
{
    char** items; // null: no strings
    int32_t count;
    bool shared = false;   // items are shared texts (Code_Text), pushed without a copy
    bool gameData = false; // the game data's table: a null entry is made from the container
};
// The strings of a code object: its own pool when generated in this run, else the game data's.
VMStrings VM_CodeStrings(const CCode* code);

void VM_Init();
void VM_Shutdown();
// Runs a code buffer for (self, other); the Value left on top becomes the result (when asked for).
void VM_Execute(const char* name, CInstance* self, CInstance* other, VMBuffer* code, Value* result,
                VMBuffer* debug, const char* text, const VMStrings& strings);
// The interpreter's error routine: a fatal runtime error report naming the code and position.
void VM_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Checks byte code that this run did not generate: opcodes, types, operands, branch targets, one
// type stack per position that never underflows, paired environments, existing call and variable
// ids, string indexes in range, and only Values left where the code can end. On refusal the
// message names the position and reason.
bool VM_Verify(const uint8_t* code, int32_t size, int32_t stringCount, char* message, int32_t messageSize);
// The types on the value stack when verified code reaches a position (an instruction start, or
// the end); false when the code does not verify or the position is never reached.
bool VM_TypeStackAt(const uint8_t* code, int32_t size, int32_t position, std::vector<uint8_t>& types);
// Verifies every CODE entry of the loaded game data (after the VARI and FUNC fix-ups); false,
// with a debug console line naming the entry and position, when one is refused.
bool VM_VerifyGameCode();

// The run state the error reporter and tests read.
extern bool VMTrace;          // "-trace": prints script and function calls
extern int32_t VMArgumentCount; // argument_count of the running script
// Fuzzing and tests: when above 0, runs stop (cleanly) once this many instructions have run.
extern int64_t VMStepBudget;
// Limits: script calls open at once and nested runs (built-ins, events, scripts running code).
constexpr int32_t VM_CALL_DEPTH_MAX = 4000;
constexpr int32_t VM_RUN_DEPTH_MAX = 48;
// Test hook: bytes on the value stack (0 outside a run) after the last run ended.
int32_t VM_LastRunLeftover();
// The current code's name and instruction position ("" and -1 outside a run).
const char* VM_CurrentName();
int32_t VM_CurrentPosition();
// What an error report names of the running byte code: the code and position, its line table and
// source, the callers (innermost first, each at its call), the locals and self. False outside the
// interpreter.
struct VMErrorFrame
{
    const char* name;
    int32_t position;
    const VMBuffer* debug;
    const char* source;
};
struct VMErrorContext
{
    const char* name;
    int32_t position;
    const VMBuffer* debug;
    const char* source;
    std::vector<VMErrorFrame> frames;
    CVariableList* locals;
    CInstance* self;
};
bool VM_GetErrorContext(VMErrorContext& out);
