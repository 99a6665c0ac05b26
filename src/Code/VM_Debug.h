// The interpreter's side of the remote debugger: breakpoints, stepping by source line, the
// current frame and its callers for the read-outs, and watch evaluation.
//
// No raw address crosses the link. A code address is (code identity << 32) | byte offset, where
// the identity is a number this run gives a live code buffer the first time it is named
// (VM_CodeAddress); a destroyed buffer's identity is never reused. Breakpoints are checked (a live
// code buffer, an offset on an instruction) and kept in a side table that the run loop consults;
// the byte code itself is never patched.
//
// Everything here acts only while VMDebugActive is set (the debugger link sets it while a
// debugger is connected). Depends on: VM_Exec, VM_Listing, the debugger link's update and pause
// loop (Debug_Remote). Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "Code/Code_Value.h"

class CInstance;
class CVariableList;
class VMBuffer;

// Set by the debugger link while a debugger is connected; the run loop's hook runs only then.
extern bool VMDebugActive;

// --- Code addresses --------------------------------------------------------------------------
// The address of an offset in a code buffer (assigning the buffer its identity on first use).
uint64_t VM_CodeAddress(const VMBuffer* code, int32_t offset);
// The live buffer of an address's identity and the offset; null when no live buffer has it.
const VMBuffer* VM_CodeFromAddress(uint64_t address, int32_t* offset);
// A code buffer goes away (its identity and breakpoints with it).
void VM_ForgetCode(const VMBuffer* code);

// --- Breakpoints -------------------------------------------------------------------------------
constexpr int32_t VM_BREAKPOINT_MAX = 255;
// False when the address is not an instruction of a live code buffer, is already set, or the
// table (255 entries) is full.
bool VM_AddBreakpoint(uint64_t address);
void VM_RemoveBreakpoint(uint64_t address);
void VM_ClearBreakpoints();
int32_t VM_BreakpointCount();

// --- Stepping ------------------------------------------------------------------------------------
enum VMStepMode : int32_t
{
    VM_STEP_NONE = -1,
    VM_STEP_INTO = 0,
    VM_STEP_OVER = 1,
    VM_STEP_OUT = 2,
};
struct VMStepState
{
    int32_t mode = VM_STEP_NONE;
    int32_t originLine = -1;
    const VMBuffer* originCode = nullptr;
    int32_t originDepth = 0;
    bool breakNow = false;
};
extern VMStepState VMStep;
// Sets the step origin to where the interpreter stands (line, code, depth); without a current run
// the origin is cleared and its line is -1.
void VM_SetStepOrigin();
// Time of the last debugger service (the hook calls Debug_Update when 500 ms have passed).
extern int64_t VMDebugLastService;

// --- Frames for the read-outs --------------------------------------------------------------------
struct VMDebugFrame
{
    const VMBuffer* code;
    int32_t pc;
    CInstance* self;
    CInstance* other;
    int32_t argumentCount;
    const Value* arguments; // argumentCount Values
    CVariableList* locals;
};
// The innermost run: its code, position, self, other and locals; false outside the interpreter.
bool VM_DebugCurrent(VMDebugFrame& out);
// The call frames of the innermost run, innermost first: each holds the caller's code, the
// return position, its self, other, saved arguments and locals.
std::vector<VMDebugFrame> VM_DebugCallFrames();

// --- Watches ---------------------------------------------------------------------------------------
// Runs watch byte code (already fixed up; push.s indexes `strings`) in the interrupted run's
// self, other and locals (a scratch instance and fresh locals without one), with errors kept
// quiet and a step budget. False when the verifier refuses it, it fails or runs out of steps;
// else the Value it left.
bool VM_EvaluateWatch(uint8_t* code, int32_t size, char** strings, int32_t stringCount, Value& result);
