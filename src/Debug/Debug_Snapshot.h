// Debug_Snapshot: the remote debugger's game-structure reply (sections VER_, CODE, OBJ_, SCRT,
// FUNC, CCOD, TMLN, each a u32 tag whose letters read from the high byte down). See the .cpp.
// Depends on: the code list, objects, scripts, rooms, time lines, the name tables, the side file.
// Main thread only.
#pragma once

class IBuffer;

// The seven sections, tags included (the caller writes the reply header around them).
void Debug_WriteGameStructure(IBuffer* out);
// One section each, without its tag.
void Debug_WriteCodeSection(IBuffer* out);
void Debug_WriteObjectSection(IBuffer* out);
void Debug_WriteScriptSection(IBuffer* out);
void Debug_WriteNameSection(IBuffer* out);
void Debug_WriteRoomSection(IBuffer* out);
void Debug_WriteTimeLineSection(IBuffer* out);
