// Byte-code listing and source lines: a code position's source line from a code object's debug
// table (8-byte entries: code position, source position, ascending), "#line name number" markers,
// and the one-line-per-instruction lister (of the byte code, or of its decoded records). Main
// thread only.
#pragma once
#include <cstdint>

class VMBuffer;
struct VMSideForm;
struct tagIConsole;

// VM_Execute lists the code's records before each run while this is set (off; nothing turns it on).
extern bool VMCodeDump;

// The last entry at or below the position; null for no table or a position before the first.
const int32_t* DebugInfo_FindEntry(const VMBuffer* debug, int32_t position);
// The line of the entry's source position (-1 for no entry); a "#line" marker's name is returned
// in a new managed text when name is not null.
int32_t Source_GetLine(const int32_t* entry, const char* source, char** name);
// The text of that line (up to CR, LF or 255 bytes) in a process-wide buffer.
const char* Source_GetLineText(const int32_t* entry, const char* source);
// Prints one instruction; answers the next instruction's position.
int32_t VM_ListInstruction(const uint8_t* code, int32_t position, tagIConsole* console);
void VM_ListCode(const VMBuffer* code, tagIConsole* console);
// Prints the decoded records: each instruction's line, then its record's kind (the name of its
// row in VM_Kinds.h) and, for a run, the records it stands for.
void VM_ListRecords(const VMSideForm& form, tagIConsole* console);
