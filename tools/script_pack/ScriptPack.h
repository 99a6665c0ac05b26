// ScriptPack: turns a game description with script texts into a data file, either a byte-code
// game (CODE made by the runtime's own compiler and generator, a VARI or FUNC reference per
// variable and call operand, string constants in STRG) or a source-text game (the room's creation
// code as text). One room, which runs the room code when it starts. The built-in functions must
// be registered before building (the tool does it; tests have them from their fixture).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ScriptPackGame
{
    std::vector<std::pair<std::string, std::string>> scripts; // name, text
    std::string roomCode;
    bool sourceText = false;
};

// The description: lines "@script NAME" and "@room" start a section; the lines after belong to it.
bool ScriptPack_Parse(const std::string& text, ScriptPackGame& game, std::string& error);
// Builds the data file. Loads a scratch container to know the script names while compiling, so
// it replaces whatever game the process had loaded.
// A byte-code game also gets its debug side file (sources and line tables by code index) in
// sideFile when given; a source-text game has none.
bool ScriptPack_Build(const ScriptPackGame& game, std::vector<uint8_t>& out, std::string& error,
                      std::vector<uint8_t>* sideFile = nullptr);
