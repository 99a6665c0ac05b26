// ScriptPack: the library behind the script_pack tool.
#include "ScriptPack.h"

#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Generate.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Code/VM_Exec.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_FormWriter.h"
#include "Script/Script_Main.h"

#include <cstring>
#include <map>
#include <sstream>

namespace
{
FormWriter BaseGame()
{
    FormWriter w;
    w.header.projectName = "ScriptPack";
    w.AddRoom("room0");
    w.header.roomOrder = {0};
    return w;
}

// Loads a container with the scripts' names so that calls resolve while compiling.
bool LoadNames(const ScriptPackGame& game, std::vector<uint8_t>& holder)
{
    FormWriter w = BaseGame();
    for (size_t i = 0; i < game.scripts.size(); ++i)
        w.scripts.push_back(FormScript{game.scripts[i].first, static_cast<int32_t>(i)});
    holder = w.Build();
    Game_SetData(holder.data(), static_cast<uint32_t>(holder.size()));
    return Game_ReadHeader(GameLoad.base, GameLoad.size, false) && LoadGameData();
}

const char* FunctionName(int32_t id)
{
    if (id >= 0 && id < BuiltinFunctionCount) return BuiltinFunctions[id].name;
    if (id == FUNCTION_ID_SCRIPT_EXECUTE) return "script_execute";
    if (id >= FUNCTION_ID_SCRIPT_BASE && id < FUNCTION_ID_EXTENSION_BASE) return Script_GetName(id - FUNCTION_ID_SCRIPT_BASE);
    return nullptr;
}

struct Relocator
{
    FormWriter& w;
    std::map<std::string, size_t> variables, functions, strings;

    void Reference(std::vector<FormNameRecord>& list, std::map<std::string, size_t>& index, const std::string& name,
                   int32_t code, uint32_t offset)
    {
        auto it = index.find(name);
        if (it == index.end())
        {
            it = index.emplace(name, list.size()).first;
            list.push_back(FormNameRecord{name, {}});
        }
        list[it->second].references.push_back({code, offset});
    }

    // Rewrites one generated code buffer in place; false for an operand the data file cannot carry.
    bool Relocate(int32_t entry, std::vector<uint8_t>& bytes, const CCode& code, std::string& error)
    {
        for (uint32_t at = 0; at + 4 <= bytes.size();)
        {
            uint32_t word;
            std::memcpy(&word, bytes.data() + at, 4);
            uint32_t op = word >> 24, t1 = (word >> 16) & 15;
            uint32_t step = 4 + ((op & 0x40) ? static_cast<uint32_t>(VM_OperandSize(t1)) : 0);
            uint32_t operand = 0;
            if (step >= 8) std::memcpy(&operand, bytes.data() + at + 4, 4);
            if ((op == OPC_PUSH && t1 == VM_VARIABLE) || (op == OPC_POP && (t1 == VM_VARIABLE || t1 == VM_INT)))
            {
                Reference(w.variables, variables, Code_Variable_GetName(static_cast<int32_t>(operand & VM_REF_ID_MASK)),
                          entry, at);
            }
            else if (op == OPC_CALL)
            {
                const char* name = FunctionName(static_cast<int32_t>(operand));
                if (name == nullptr)
                {
                    error = "a call the data file cannot name";
                    return false;
                }
                Reference(w.functions, functions, name, entry, at);
            }
            else if (op == OPC_PUSH && t1 == VM_STRING)
            {
                std::string text = operand < static_cast<uint32_t>(code.m_stringCount) ? code.m_strings[operand] : "";
                auto it = strings.find(text);
                if (it == strings.end())
                {
                    it = strings.emplace(text, w.strings.size()).first;
                    w.strings.push_back(text);
                }
                uint32_t index = static_cast<uint32_t>(it->second);
                std::memcpy(bytes.data() + at + 4, &index, 4);
            }
            at += step;
        }
        return true;
    }
};
} // namespace

bool ScriptPack_Parse(const std::string& text, ScriptPackGame& game, std::string& error)
{
    std::istringstream in(text);
    std::string line;
    std::string* section = nullptr;
    while (std::getline(in, line))
    {
        if (line.rfind("@script ", 0) == 0)
        {
            game.scripts.emplace_back(line.substr(8), "");
            section = &game.scripts.back().second;
        }
        else if (line == "@room")
            section = &game.roomCode;
        else if (section)
            *section += line + "\n";
        else if (!line.empty())
        {
            error = "text before the first section: " + line;
            return false;
        }
    }
    return true;
}

bool ScriptPack_Build(const ScriptPackGame& game, std::vector<uint8_t>& out, std::string& error,
                      std::vector<uint8_t>* sideFile)
{
    if (sideFile) sideFile->clear();
    FormWriter w = BaseGame();
    if (game.sourceText)
    {
        if (!game.scripts.empty())
        {
            error = "a source-text game has no scripts";
            return false;
        }
        w.rooms[0]->creationText = game.roomCode;
        w.header.flags |= GAME_HEADER_SOURCE_TEXT;
        out = w.Build();
        return true;
    }
    std::vector<uint8_t> holder;
    if (!LoadNames(game, holder))
    {
        error = "the scratch container did not load";
        return false;
    }
    bool savedTree = CodeUseTreeMode;
    CodeUseTreeMode = false;
    Relocator reloc{w, {}, {}, {}};
    std::vector<std::pair<std::string, const std::string*>> units;
    for (const auto& s : game.scripts)
        units.emplace_back(s.first, &s.second);
    units.emplace_back("room0_creation", &game.roomCode);
    bool ok = true;
    FormDebugFile debug;
    for (size_t i = 0; i < units.size() && ok; ++i)
    {
        CCode code(units[i].second->c_str(), 0);
        if (!code.Compile(units[i].first.c_str()))
        {
            error = units[i].first + ": " + (CodeErrorText ? CodeErrorText : "compile error");
            ok = false;
            break;
        }
        std::vector<uint8_t> bytes;
        if (code.m_code) bytes.assign(code.m_code->m_data, code.m_code->m_data + code.m_code->m_size);
        ok = reloc.Relocate(static_cast<int32_t>(i), bytes, code, error);
        w.code.push_back(FormCode{units[i].first, bytes});
        debug.code.push_back(FormDebugCode{*units[i].second, Code_LastLineTable()});
        if (i < game.scripts.size()) w.scripts.push_back(FormScript{units[i].first, static_cast<int32_t>(i)});
    }
    CodeUseTreeMode = savedTree;
    Game_Unload();
    if (!ok) return false;
    w.rooms[0]->creationCode = static_cast<int32_t>(units.size() - 1);
    out = w.Build();
    if (sideFile) *sideFile = debug.Build();
    return true;
}
