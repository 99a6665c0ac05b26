// ScriptPack: turns a game description (docs/making-games.md) into a data file, either a
// byte-code game (CODE made by the runtime's own compiler and generator, a VARI or FUNC reference
// per variable and call operand, string constants in STRG) or a source-text game (every piece of
// code as text). A game has scripts, objects with events, time lines, rooms with instances, and
// sprites, backgrounds, sounds, fonts and paths read from files. The built-in functions must be
// registered before building (script_pack registers them for the format it writes; tests have
// them from their fixture).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A piece of code and the description line its text starts on (0: not from a description).
struct ScriptPackCode
{
    std::string text;
    int line = 0;
};

struct ScriptPackEvent
{
    int32_t type = 0, number = 0;
    std::string collisionObject; // a collision event's other object, resolved when building
    ScriptPackCode code;
    int line = 0;
};

struct ScriptPackObject
{
    std::string name, sprite, mask, parent; // empty: none
    int32_t depth = 0;
    bool solid = false, visible = true, persistent = false;
    std::vector<ScriptPackEvent> events;
    int line = 0;
};

enum class ScriptPackMask
{
    Precise, // a mask per frame from the opaque pixels, the box around them
    Box,     // the box around the opaque pixels
    Full     // the whole frame
};

struct ScriptPackSprite
{
    std::string name, file;
    int32_t frames = 1, xOrigin = 0, yOrigin = 0;
    ScriptPackMask mask = ScriptPackMask::Box;
    int line = 0;
};

struct ScriptPackFile
{
    std::string name, file;
    float volume = 1.0f; // sounds only
    int line = 0;
};

struct ScriptPackFont
{
    std::string name, file;
    int32_t size = 12, first = 32, last = 127;
    bool bold = false, italic = false;
    int line = 0;
};

struct ScriptPackPath
{
    std::string name;
    bool smooth = false, closed = false;
    int32_t precision = 4;
    std::vector<float> points; // x, y, speed per point
    int line = 0;
};

struct ScriptPackTimeLine
{
    std::string name;
    std::vector<std::pair<int32_t, ScriptPackCode>> moments; // ascending times
    int line = 0;
};

struct ScriptPackInstance
{
    std::string object;
    int32_t x = 0, y = 0;
    float xscale = 1.0f, yscale = 1.0f, rotation = 0.0f;
    uint32_t colour = 0xFFFFFFFF;
    ScriptPackCode code;
    int line = 0;
};

struct ScriptPackView
{
    int32_t x = 0, y = 0, width = 0, height = 0, portX = 0, portY = 0, portWidth = 0, portHeight = 0;
    std::string follow; // object the view follows; empty: none
    int32_t hborder = 32, vborder = 32;
};

struct ScriptPackLayer
{
    std::string background;
    int32_t x = 0, y = 0, hspeed = 0, vspeed = 0;
    bool foreground = false, htiled = false, vtiled = false, stretch = false;
};

struct ScriptPackRoom
{
    std::string name, caption;
    int32_t width = 640, height = 480, speed = 60;
    uint32_t colour = 0x000000; // RRGGBB
    bool persistent = false;
    std::vector<ScriptPackView> views;
    std::vector<ScriptPackLayer> layers;
    std::vector<ScriptPackInstance> instances;
    ScriptPackCode code;
    int line = 0;
};

struct ScriptPackGame
{
    std::string name = "ScriptPack", caption;
    int32_t windowWidth = 0, windowHeight = 0; // 0: the first room's size
    std::vector<std::pair<std::string, std::string>> scripts; // name, text
    std::vector<int> scriptLines;                             // the description line of each script's text
    std::string roomCode; // the code of the one room "room0" when `rooms` is empty
    std::vector<ScriptPackRoom> rooms;
    std::vector<ScriptPackObject> objects;
    std::vector<ScriptPackSprite> sprites;
    std::vector<ScriptPackFile> backgrounds, sounds;
    std::vector<ScriptPackFont> fonts;
    std::vector<ScriptPackPath> paths;
    std::vector<ScriptPackTimeLine> timeLines;
    std::string folder; // relative file names are read from here ("" : the working folder)
    std::string descriptionName = "description"; // named in error messages
    bool sourceText = false;
};

// The largest file script_pack reads, a description or a file one names: 256 MiB.
constexpr size_t kScriptPackFileLimit = size_t(256) << 20;
// Reads a whole regular file of at most kScriptPackFileLimit bytes; false with `problem` saying
// why ("cannot read X", "X is not a regular file", "X is larger than 256 MiB"). `realPath`, when
// given, gets the real path of the file read.
bool ScriptPack_ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& problem,
                         std::string* realPath = nullptr);
// Reads a description (docs/making-games.md). Errors name the line: "<descriptionName>:<line>: ...".
bool ScriptPack_Parse(const std::string& text, ScriptPackGame& game, std::string& error);
// Builds the data file. Loads a scratch container to know the resource names while compiling,
// so it replaces whatever game the process had loaded. Code is compiled in both forms, so a
// source-text game is refused for the errors a byte-code one would be.
// A byte-code game also gets its debug side file (sources and line tables by code index) in
// sideFile when given; a source-text game has none.
bool ScriptPack_Build(const ScriptPackGame& game, std::vector<uint8_t>& out, std::string& error,
                      std::vector<uint8_t>* sideFile = nullptr);
// The built-in functions, variables and constants as Markdown tables, grouped by the families
// of the description files in the folder descriptions (docs/builtins), with each function's
// argument names, result and meaning and its argument count under both data formats (700:
// GEN7/GENL headers, 800: GEN8). problems receives every disagreement between the descriptions
// and the registration tables, each naming its file and line. Registers the built-ins itself,
// once per format, and leaves those of format 800 registered.
std::string ScriptPack_BuiltinReference(const std::string& descriptions, std::vector<std::string>& problems);
