// Run_GameSave: saved games. The stream (header of the run-wide state, global variables, every
// live room, virtual keys) is written at once by game_save / game_save_buffer; game_load and
// game_load_buffer queue a stream that the next step applies before anything else. Applying reads
// and checks the whole stream (version, counts against the bytes left, object, sprite and room
// indexes, value kinds, variable names, the pending room change) before the game changes: a
// damaged or foreign stream leaves the game as it was and prints one console line (what the
// readers printed about it is dropped). Main thread only.
#pragma once
#include <cstdint>

class IBuffer;

constexpr int32_t GAMESAVE_VERSION = 851;

// Writes the stream at the buffer's position (false when the id names no buffer, or when a room
// uses physics, which cannot be saved: that is reported with abort and nothing is written; false
// too when a variable holds an array that holds itself: reported as an error, the buffer's
// position and used size left as they were).
bool GameSave_Write(int32_t bufferId);
// Writes the stream into a new file of the save area, replacing an old one atomically; false when
// nothing was written (the old file then stays), as for a stream GameSave_Write refuses.
bool GameSave_WriteFile(const char* fileName);
// Queues a buffer by id for the next step; false (with a console warning) when the id names no
// buffer or a file load is already queued.
bool GameSave_Queue(int32_t bufferId);
// Reads a saved file (save area first, then the program area) and queues it.
void GameSave_LoadFile(const char* fileName);
// Applies the queued stream, if any; true when one was applied whole.
bool GameSave_Apply();

// The file Run_LoadGame loads (room change -300); null for none.
void GameSave_SetPendingFile(const char* fileName);
const char* GameSave_PendingFile();
// Empties the queue (deleting a buffer it owns) and forgets the pending file (end of a pass).
void GameSave_Reset();
