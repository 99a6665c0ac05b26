// Runner_FormWriter: builds a game data container from a description held in code. Used by the
// tests (fixtures made in-process) and by the game's build step. Writes GEN8, OPTN, EXTN, CODE, VARI,
// FUNC, SCPT, TMLN, OBJT, a minimal ROOM table, any raw chunks the caller adds, and STRG last, which holds
// every string the other chunks refer to (each text once). Offsets count from the container start;
// strings are a u32 length, then NUL-terminated UTF-8, and references point at the text.
// Fields a layout leaves open are written as zeros: the GEN8 reserved words and version numbers
// beyond the major, the OPTN words at 44 and 48, the action record of an event besides its code
// index at +32, and the four room words the runner skips.
#pragma once
#include <array>
#include <utility>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ChunkOut;

struct FormHeader
{
    uint8_t debugOff = 0;
    uint8_t version = 14;
    std::string gameName = "game";
    std::string configName = "Default";
    std::string projectName = "game";
    std::string displayName = "game";
    uint32_t lastInstanceId = 100000;
    uint32_t lastTileId = 10000000;
    uint32_t gameId = 0;
    uint32_t windowWidth = 640;
    uint32_t windowHeight = 480;
    uint32_t flags = 0;
    uint64_t featureMask = ~0ull;
    uint32_t steamAppId = 0;
    std::vector<int32_t> roomOrder;
};

struct FormOptions
{
    // Bit n of the flags word is option flag n: 4 show cursor, 9 Alt+Enter, 22 unset-variable errors.
    uint32_t flags = (1u << 4) | (1u << 9);
    int32_t scale = 100;
    uint32_t windowColour = 0xFFFFFF;
    int32_t colourDepth = 0, resolution = 0, frequency = 0;
    uint32_t layoutVersion = 2;
    std::vector<std::pair<std::string, std::string>> constants;
};

// Code is named by its code index, or in a source-text game by its text: a text that is not
// empty is written (as its offset) in place of the index.
struct FormScript
{
    std::string name;
    int32_t codeIndex;
    std::string text;
};

struct FormEvent
{
    int32_t number;
    int32_t codeIndex; // the code index of the event's one action
    std::string text;
};

struct FormObject
{
    std::string name;
    int32_t sprite = -1;
    bool visible = true;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -100; // below 0: no parent
    int32_t mask = -1;
    // The physics block (format version 6 on; friction, awake and kinematic from version 9).
    bool usesPhysics = false;
    bool sensor = false;
    int32_t shape = 1; // 0 circle, 1 box, 2 polygon
    float density = 0.5f, restitution = 0.1f;
    int32_t group = 0;
    float linearDamping = 0.1f, angularDamping = 0.1f;
    float friction = 0.2f;
    bool awake = true, kinematic = false;
    std::vector<std::pair<float, float>> points;
    std::array<std::vector<FormEvent>, 12> events;
};

struct FormRoomBackground
{
    int32_t visible = 0, foreground = 0, index = -1, x = 0, y = 0, htiled = 1, vtiled = 1, hspeed = 0, vspeed = 0,
            stretch = 0;
};

struct FormRoomView
{
    int32_t visible = 0, xview = 0, yview = 0, wview = 640, hview = 480, xport = 0, yport = 0, wport = 640,
            hport = 480, hborder = 32, vborder = 32, hspeed = -1, vspeed = -1, object = -1;
};

struct FormRoomInstance
{
    int32_t x = 0, y = 0;
    int32_t object = 0;
    int32_t id = 0;
    int32_t creationCode = -1;
    std::string creationText; // when not empty: creation code as source text (no CODE chunk)
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF; // opaque white: alpha in the top byte
    float rotation = 0.0f;
};

struct FormRoomTile
{
    int32_t x = 0, y = 0, background = 0, left = 0, top = 0, width = 16, height = 16, depth = 0, id = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t colour = 0xFFFFFFFF;
};

struct FormRoom
{
    std::string name;
    std::optional<std::string> caption;
    int32_t width = 640;
    int32_t height = 480;
    int32_t speed = 30;
    bool persistent = false;
    uint32_t colour = 0xC0C0C0;
    bool showColour = true;
    int32_t creationCode = -1;
    std::string creationText; // when not empty: creation code as source text (no CODE chunk)
    uint32_t flags = 0; // bit 0 views enabled, bit 1 clear view background, bit 2 keep display buffer
    bool physics = false;
    float gravityX = 0.0f, gravityY = 10.0f, pixelToMetre = 0.1f;
    std::vector<FormRoomBackground> backgrounds;
    std::vector<FormRoomView> views;
    std::vector<FormRoomInstance> instances;
    std::vector<FormRoomTile> tiles;
};

// A time line: moments in the order given (the game data gives them ascending), each running the
// code of its one action.
struct FormMoment
{
    int32_t time;
    int32_t codeIndex;
    std::string text;
};

struct FormTimeLine
{
    std::string name;
    std::vector<FormMoment> moments;
};

// A byte-code entry: its name and its instructions.
struct FormCode
{
    std::string name;
    std::vector<uint8_t> bytes;
};

// A byte-code reference: the instruction at this byte offset of code entry `code`; its operand
// word follows it.
struct FormReference
{
    int32_t code;
    uint32_t offset;
};

struct FormNameRecord
{
    std::string name;
    std::vector<FormReference> references;
};

// --- Extension packages (EXTN) --------------------------------------------------------------
// An empty text is written as offset 0 (no text).
struct FormExtensionFunction
{
    std::string name;
    int32_t id = 0;
    int32_t callType = 12; // 12 cdecl, other values stdcall
    int32_t resultKind = 2; // 1 text, otherwise real
    std::string externalName;
    int32_t argCount = 0;          // -1 any
    std::vector<int32_t> argKinds; // 1 text, else real; written as given (empty: argCount reals)
};

struct FormExtensionFile
{
    std::string fileName;
    std::string finalName;
    std::string initName;
    int32_t kind = 1; // 1 native library, 2 script source, 4 other
    std::vector<std::optional<FormExtensionFunction>> functions;
};

struct FormExtensionPackage
{
    std::string folder;
    std::string name;
    std::string third;
    std::vector<std::optional<FormExtensionFile>> files;
};

// The debug side file's record of one code entry: its source text and line table (pairs of code
// and source positions, ascending by code position). Absent entries have neither.
struct FormDebugCode
{
    std::optional<std::string> source;
    std::vector<int32_t> lines;
};

// The debug side file (".tbdebug"): DBGI line tables and SCPT sources by code index, INST names of
// room instances' creation codes. Layout: docs/debug-side-file.md.
struct FormDebugFile
{
    std::vector<FormDebugCode> code;
    std::vector<std::pair<int32_t, std::string>> instanceNames; // instance id, name
    std::vector<uint8_t> Build() const;
};

class FormWriter
{
  public:
    FormHeader header;
    FormOptions options;
    bool writeOptions = true;
    std::vector<FormCode> code;            // written as CODE (empty when there is none)
    std::vector<FormNameRecord> variables; // VARI
    std::vector<FormNameRecord> functions; // FUNC
    std::vector<std::string> strings;      // STRG entries 0.. in this order (push.s indexes)
    std::vector<std::optional<FormScript>> scripts;
    std::vector<std::optional<FormObject>> objects;
    std::vector<std::optional<FormRoom>> rooms;
    std::vector<std::optional<FormTimeLine>> timeLines; // TMLN, when not empty
    std::vector<std::optional<FormExtensionPackage>> extensions; // EXTN after OPTN, when not empty

    // Adds a chunk written as given, after OPTN (readers of other areas, or broken data for tests).
    void AddRawChunk(const char tag[4], std::vector<uint8_t> body);
    // Shorthands.
    FormObject& AddObject(const std::string& name, int32_t parent = -100);
    void AddRoom(const std::string& name);

    std::vector<uint8_t> Build() const;

  private:
    struct RawChunk
    {
        char tag[4];
        std::vector<uint8_t> body;
    };
    std::vector<RawChunk> m_raw;
};

// The offset of the body of the first chunk with this tag in a built container; 0 when none.
uint32_t FormWriter_ChunkBodyAt(const std::vector<uint8_t>& data, const char* tag);
// The bytes an area's chunk writer filled, as a raw chunk body; frees the writer's block.
std::vector<uint8_t> FormWriter_TakeChunk(ChunkOut& out);
