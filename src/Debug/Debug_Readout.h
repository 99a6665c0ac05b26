// Debug_Readout: the read-outs that fill the remote debugger's replies with the game's state
// (Values, variable lists, the interpreter's frame and call stack, instances, data structures,
// render state) and the debugger's writes into data structures. Every read-out appends to the
// reply buffer at its position, little-endian; a count known only at the end is written as a
// placeholder and patched.
//
// No raw address leaves the game: code travels as its identity (VM_CodeAddress), an array as an
// id of this link that is resolved only while a variable still holds that array, a Ptr payload
// as 0. Depends on: IBuffer, the interpreter's debugger support (VM_Debug), variables, instances,
// the ds_* tables, the draw state. Main thread only.
#pragma once
#include <cstdint>

#include "Code/Code_Value.h"

class CInstance;
class CVariableList;
class IBuffer;

// --- Reply words -----------------------------------------------------------------------------------
void DebugOut_U8(IBuffer* out, uint8_t v);
void DebugOut_U32(IBuffer* out, uint32_t v);
void DebugOut_S32(IBuffer* out, int32_t v);
void DebugOut_U64(IBuffer* out, uint64_t v);
void DebugOut_F32(IBuffer* out, float v);
void DebugOut_F64(IBuffer* out, double v);
// A u32 placeholder; answers its position for DebugOut_Patch.
int32_t DebugOut_Placeholder(IBuffer* out);
void DebugOut_Patch(IBuffer* out, int32_t at, uint32_t v);
// u32 length, the bytes, zero bytes to a multiple of 4.
void Debug_WriteBytes(IBuffer* out, const uint8_t* data, uint32_t length);

// --- Values and arrays -------------------------------------------------------------------------------
void Debug_WriteValue(IBuffer* out, const Value& value);
// The array an id names, while some variable (global, instance, local, argument, or an array
// one of them holds) still holds it; null otherwise.
ValueArray* Debug_FindArray(uint64_t id);
// Forgets every array id (the link went away).
void Debug_ForgetArrays();

// --- State read-outs ------------------------------------------------------------------------------
void Debug_WriteVariables(IBuffer* out, const CVariableList* list, bool full);
void Debug_WriteInstanceIds(IBuffer* out, bool full);
void Debug_WriteDsCounts(IBuffer* out);
void Debug_WriteRenderState(IBuffer* out, bool full);
void Debug_WriteCallStack(IBuffer* out, bool full);
void Debug_WriteInstance(IBuffer* out, CInstance* instance);
void Debug_WriteGlobals(IBuffer* out, int32_t flags);
void Debug_WriteFrame(IBuffer* out, int32_t flags);
void Debug_WriteSurfaceList(IBuffer* out, bool full);

// --- Data structures ---------------------------------------------------------------------------------
// Read-outs of at most 50 entries from a start (see the range rule in the .cpp).
constexpr int32_t DEBUG_RANGE_MAX = 50;
void Debug_WriteList(IBuffer* out, int32_t id, int32_t start);
void Debug_WriteMap(IBuffer* out, int32_t id, int32_t start);
void Debug_WriteStack(IBuffer* out, int32_t id, int32_t start);
void Debug_WriteQueue(IBuffer* out, int32_t id, int32_t start);
void Debug_WritePriority(IBuffer* out, int32_t id, int32_t start);
void Debug_WriteGrid(IBuffer* out, int32_t id, int32_t column);
// Writes from the debugger: the old Value released, a copy of the new one stored. False for a bad
// id or position.
bool Debug_SetListValue(int32_t id, int32_t index, const Value& value);
bool Debug_SetMapValue(int32_t id, int32_t n, const Value& value);
bool Debug_SetStackValue(int32_t id, int32_t fromTop, const Value& value);
bool Debug_SetQueueValue(int32_t id, int32_t fromHead, const Value& value);
bool Debug_SetPriorityValue(int32_t id, int32_t index, const Value& value);
bool Debug_SetGridValue(int32_t id, int32_t x, int32_t y, const Value& value);
