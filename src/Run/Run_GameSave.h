// Run_GameSave: saved games. The stream (header of the run-wide state, global variables, every
// live room, virtual keys) is written at once by game_save / game_save_buffer; game_load and
// game_load_buffer queue a stream that the next step applies before anything else. Applying reads
// and checks the whole stream (version, counts against the bytes left, object, sprite and room
// indexes, value kinds, variable names, the pending room change) before the game changes: a
// damaged or foreign stream leaves the game as it was and prints one console line (what the
// readers printed about it is dropped). Main thread only.
#pragma once
#include "Buffer/IBuffer.h"

#include <cstdint>

constexpr int32_t GAMESAVE_VERSION = 851;
// The longest stream a save writes: the largest block a buffer holds (the stream is made in one
// from its alignment phase on, and game_load reads a file into one), a little under 2 GiB. Past it
// the save is refused as for an array that holds itself. Arrays that hold one sub-array at several
// places are written at each, so their stream grows with their places: a value whose stream would
// pass the bound is refused before any of it is written, for as long as it takes to measure its
// arrays once each.
constexpr int32_t GAMESAVE_STREAM_MAX = static_cast<int32_t>(BUFFER_SIZE_MAX - BUFFER_ALIGNMENT_MAX);

// Writes the stream at the buffer's position, all of it or nothing: the buffer's bytes, size and
// position stay as they were when it answers false. False when the id names no buffer; when a
// room uses physics, which cannot be saved (reported with abort); when a variable holds an array
// that holds itself, or the stream would be longer than GAMESAVE_STREAM_MAX (reported as errors,
// the game going on); and when the stream does not fit the buffer (a console warning): a fixed
// buffer too short from its position, a wrap buffer shorter than the stream, a fast buffer.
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
// Test hook: the stream bound in bytes (0 or less puts GAMESAVE_STREAM_MAX back).
void GameSave_SetStreamMaxForTest(int32_t bytes);
