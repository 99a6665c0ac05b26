// The buffer id table: scripts and other subsystems (sockets, asynchronous results, audio,
// physics, the debugger) name buffers by integer ids that index this table. A free id is the
// lowest empty entry; when none is empty the table doubles (32 entries the first time). Entries of
// deleted buffers become null and their ids are handed out again, lowest first.
// Main thread only. The table owns its buffers until they are deleted.
#pragma once
#include <cstdint>

class IBuffer;

// The buffer with that id, or null (also for ids outside the table).
IBuffer* Buffer_Get(int32_t id);
// A new zero-filled buffer: kind 3 makes a Buffer_Fast, kinds 0, 1, 2 and 4 a Buffer_Standard.
// A kind outside 0..4 reports through Script_RuntimeError and answers -1 without taking an id.
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// A fixed buffer of alignment 1 over outside memory (network packets, debugger requests); the
// memory is freed with the buffer only when `owns` is set.
int32_t Buffer_CreateWrapper(void* memory, int32_t size, bool owns);
// Deletes the buffer whatever its use count and empties the entry; nothing for an empty id.
void Buffer_Delete(int32_t id);
// Deletes every buffer and empties the table (end of the process, tests).
void Buffer_FreeAll();
// A number that differs for every buffer the table ever held: ids are reused, so a holder that
// keeps an id across steps compares serials to see that it still names the same buffer. 0 for an
// empty id.
uint32_t Buffer_Serial(int32_t id);
// The number of entries (one more than the highest id that may hold a buffer).
int32_t Buffer_TableSize();
