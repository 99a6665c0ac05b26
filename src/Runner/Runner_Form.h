// Runner_Form: the game data container and its loading. Owns the compiled game's descriptor, the
// container in writable memory, the load state (header, byte-code references, debug side file),
// the two chunk walks (the header pass before the window exists and the full pass that hands each
// chunk to its owner's reader), the binding of the compiled game's name records and PrepareGame.
// Depends on: the memory manager, the consoles, the variable-name table (Code_Variable), the
// built-in registry (Code_Function) and the readers of every area that owns a chunk.
//
// Container layout: "FORM", u32 length of the rest, then chunks back to back, each a 4-character
// tag, a u32 body length and the body. Every reference inside is a u32 offset from the "F" of
// "FORM"; 0 means none. A string reference points at NUL-terminated UTF-8 that follows a u32
// length word. Every offset, count and length read from the container is checked against its
// bounds before use (Form_* helpers below); a reader that meets a bad one fails the load.
#pragma once
#include <cstdint>

class CInstance;
struct Value;

// --- What the compiled game hands the runner -------------------------------------------------
// An event, room creation or instance creation function of the compiled game.
using CompiledEventFunction = void (*)(CInstance* self, CInstance* other);
// A script of the compiled game: arguments are an array of pointers to Values; the function sets
// result and returns it.
using CompiledScriptFunction = Value& (*)(CInstance* self, CInstance* other, Value& result, int argc,
                                          Value** args);

// One entry of the compiled script table; code index n binds to entry n. An entry carries an event
// function or a script function (the two calling forms differ, so each has its own typed field).
struct ScriptTableEntry
{
    const char* name;
    CompiledEventFunction event;
    CompiledScriptFunction script;
};

// Name records whose ids the loader fills by name after the chunks are read.
struct VariableNameRecord
{
    const char* name;
    int32_t id;
};
struct FunctionNameRecord
{
    const char* name;
    int32_t id;
};

struct CompiledGameDescriptor
{
    const uint8_t* data; // the linked-in container, or null to read a file
    uint32_t dataLength;
    int32_t globalSlotCount;            // Values in the global slot array
    int32_t instanceSlotCount;          // Values in every instance's slot array
    int32_t scriptCount;                // entries of the script table
    VariableNameRecord** variableNames; // null-terminated
    FunctionNameRecord** functionNames; // null-terminated
    ScriptTableEntry* scriptTable;      // scriptCount entries
};

// Filled by the compiled game (src/Game). Writes the eight fields and nothing else.
void CompiledGame_FillDescriptor(CompiledGameDescriptor* descriptor);
// The filler RunnerLoadGame calls. The engine library cannot name the game's function itself (the
// game library links after it), so the entry installs CompiledGame_FillDescriptor here before the
// load; left null, the descriptor stays empty and the data comes from a file.
extern void (*Runner_FillDescriptor)(CompiledGameDescriptor* descriptor);

// The descriptor of the running game (allocated by RunnerLoadGame, freed by Game_Unload).
extern CompiledGameDescriptor* GameDescriptor;
// The global slot array (descriptor's global slot count Values, Real 0 at allocation).
extern Value* GlobalSlots;

// --- Load state ------------------------------------------------------------------------------
struct GameLoadState
{
    uint8_t* base;   // first byte of the container (writable copy; patched in place)
    uint32_t size;   // container size in bytes
    bool ownsData;   // base was allocated by the loader
    uint8_t* header; // GEN8 body
    uint32_t headerLength;
    int32_t formatVersion;
    int32_t dataFormat; // 800, or 700 for a GEN7/GENL header
    bool debugOff;      // bit 0 of the header's first byte
    bool byteCodePresent;
    int32_t codeCount; // byte-code entries; the script count when the data has none
    uint8_t* codeOffsets;
    int32_t stringCount;
    uint8_t* stringOffsets;
    uint8_t* variBody;
    int32_t variWords;
    uint8_t* tpagBody;
    uint32_t tpagLength;
    int32_t gameId;
    uint8_t gameIdentifier[16];
    uint32_t lastInstanceId;
    uint32_t lastTileId;
    int32_t windowWidth;
    int32_t windowHeight;
    uint32_t headerFlags;
    char* configName;
    char* projectName;
    char* displayName;
    uint64_t storedAt104;
    uint64_t featureMask;
    uint32_t steamAppId;
    uint32_t storedAt124;
    bool steamEnabled;
    // Room order from the header (validated against the ROOM chunk by the full pass).
    int32_t roomOrderCount;
    const uint8_t* roomOrder;
    // Debug side file (".tbdebug").
    uint8_t* debugFile;
    uint32_t debugFileSize;
    uint8_t* debugDBGI;
    uint8_t* debugSCPT;
    uint8_t* debugINST;
    uint32_t debugINSTCount;
};
extern GameLoadState GameLoad;

// --- Bounds-checked access to the container (for every chunk reader) -------------------------
// True when [offset, offset + length) lies inside the container.
bool Form_InBounds(uint32_t offset, uint32_t length);
// True when [p, p + length) lies inside the container.
bool Form_PointerInBounds(const uint8_t* p, uint32_t length);
// Reads a u32 at an offset from the container start; false out of bounds.
bool Form_ReadU32(uint32_t offset, uint32_t& out);
// The text of a string reference, or null for offset 0. *ok becomes false when the offset is
// non-zero but the text is not a NUL-terminated string inside the container.
const char* Form_String(uint32_t offset, bool* ok);
inline uint32_t Form_U32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void Form_PutU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
// Reads a u32 "count, then count u32 offsets" table at body (inside a chunk of length bytes):
// false when the table does not fit the chunk.
bool Form_ReadOffsetTable(const uint8_t* body, uint32_t length, uint32_t& count);

// --- Loading -----------------------------------------------------------------------------------
// Finds and loads the game data (linked-in, or the pass's game file from the program area, else
// the save area), "options.ini" and the debug side file. False when there is no game (nothing
// chosen, or the file is missing, empty or unreadable); the loader shows no box and never exits:
// the start sequence reports and ends the pass.
bool RunnerLoadGame();
// True when the loaded data file carries logic of its own: byte code (a CODE chunk that is not
// empty) or source text (the header flag below). Only a file without either is one made for the
// linked-in compiled logic; the header pass unbinds that logic from any other file.
bool Game_DataCarriesLogic();
// True when code binds to the linked-in compiled script table: a descriptor with scripts and a
// data file without logic of its own.
bool Game_UsesCompiledScripts();
// Header flag of a data file whose code is source text (made by script_pack --source): the
// linked-in compiled game does not apply to it, and its rooms' code fields are text offsets.
constexpr uint32_t GAME_HEADER_SOURCE_TEXT = 0x8000;
// Hands the loader a container held in memory: copies it into writable memory owned by the loader.
// Used by RunnerLoadGame for linked-in data, and by tests and tools.
void Game_SetData(const uint8_t* data, uint32_t size);
// Installs a copy of a descriptor (in place of CompiledGame_FillDescriptor's); RunnerLoadGame then
// keeps it. Used by tests and tools that bind their own script tables.
void Game_SetDescriptor(const CompiledGameDescriptor& descriptor);
// The debug side file (".tbdebug", layout in docs/debug-side-file.md): takes a copy and finds its
// DBGI, SCPT and INST chunks; false (and no side file) when the length word disagrees with the size.
bool Game_SetDebugData(const uint8_t* data, uint32_t size);
// The side file's source text of a code index; null when there is none.
const char* Game_DebugSource(int32_t codeIndex);
// The side file's line table of a code index (pairs of s32 code and source positions) and its
// length in words; null when there is none.
const uint8_t* Game_DebugLineTable(int32_t codeIndex, int32_t* words);
// The side file's name of a room instance's creation code; null when it gives none.
const char* Game_DebugInstanceName(int32_t instanceId);
// The header pass: validates the container and its chunk walk, reads the header (registering every
// built-in function there when registerBuiltins is set, before VARI resolves names) and the
// byte-code reference chunks. False when the container is unusable (bad tag or length word, a
// chunk that overruns, no header, a header too short for its version).
bool Game_ReadHeader(uint8_t* data, uint32_t size, bool registerBuiltins);
// The header pass of the start sequence over the loaded data, with registration.
bool Game_ReadHeader();
// Header values for the window (defaults 1024 x 768 until a header set them) and the save area.
int Game_GetWindowWidth();
int Game_GetWindowHeight();
uint32_t Game_GetHeaderFlags();
// The project name from the header; null before the header is read.
const char* Game_GetProjectName();
// The game file's folder with its closing "/" (working_directory); "" when it has none.
const char* Game_GetWorkingDirectory();
// Logs "LoadGameData()" and answers Game_ProcessChunks on the held container.
bool LoadGameData();
// The full pass: every chunk to its reader, then the name records bound. False for an unknown
// chunk, a chunk a reader refused, an unresolved byte-code name or a bad room order.
bool Game_ProcessChunks(uint8_t* data, uint32_t size);
bool PrepareGame();
void Game_Unload();

// Chunk readers of this module.
bool GEN8_Load(uint8_t* body, uint32_t length);
bool CODE_Scan(uint8_t* body, uint32_t length, uint8_t* base);
bool VARI_Load(uint8_t* body, uint32_t length, uint8_t* base);
bool FUNC_Load(uint8_t* body, uint32_t length, uint8_t* base);
// The room order of the header: count and entries; false when it lies outside the header body.
bool GEN8_RoomOrder(const uint8_t* body, uint32_t length, int32_t version, int32_t& count,
                    const uint8_t*& entries);
// Where a header of this format version keeps its room order count.
uint32_t GEN8_RoomOrderPlace(int32_t version);
// The smallest header body that carries every field its format version reads (room order aside).
uint32_t GEN8_MinimumLength(int32_t version);
