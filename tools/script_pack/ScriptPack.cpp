// ScriptPack: the builder behind the script_pack tool. Resolves the description's names, reads
// its files (ScriptPack_Assets.cpp), compiles every piece of code against a scratch container
// that holds the game's resource names, and writes the data file through the engine's writers.
#include "ScriptPack.h"
#include "ScriptPack_Local.h"

#include "Code/Code_Constant.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Generate.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Code/VM_Exec.h"
#include "Object/Object_Event.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_FormWriter.h"
#include "Script/Script_Main.h"
#include "Sound/Audio_Main.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>

namespace
{
// Instance ids of placed instances start above this.
constexpr int32_t kFirstInstanceId = 100001;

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

// A piece of code to compile, with the name error reports give it.
struct Unit
{
    std::string name, text;
    int line;
};

// Names every piece of code as the runner's reports would show it and gives each its code index.
struct Units
{
    std::vector<Unit> list;
    int32_t Add(const std::string& name, const std::string& text, int line)
    {
        list.push_back({name, text, line});
        return static_cast<int32_t>(list.size() - 1);
    }
};

const char* const kEventTypeNames[] = {"Create", "Destroy",  "Alarm", "Step", "Collision",  "Keyboard",
                                       "Mouse",  "Other",    "Draw",  "KeyPress", "KeyRelease", "Trigger"};

// "Wrong number of arguments" names no function: finds the call around the reported column of
// the line and tells what the function takes.
std::string ArgumentCountNote(const std::string& line, int column)
{
    if (column < 1 || static_cast<size_t>(column) > line.size() + 1) return "";
    long at = static_cast<long>(column) - 1;
    if (at < static_cast<long>(line.size()) && line[static_cast<size_t>(at)] == ')') --at;
    int depth = 0;
    for (; at >= 0; --at)
    {
        char c = line[static_cast<size_t>(at)];
        if (c == ')') ++depth;
        else if (c == '(' && depth-- == 0) break;
    }
    if (at < 0) return "";
    size_t open = static_cast<size_t>(at), end = open;
    while (end > 0 && line[end - 1] == ' ') --end;
    size_t start = end;
    while (start > 0 && (std::isalnum(static_cast<unsigned char>(line[start - 1])) || line[start - 1] == '_')) --start;
    std::string name = line.substr(start, end - start);
    int32_t id = -1;
    if (name.empty() || !Code_Function_Find(name.c_str(), &id) || id < 0) return "";
    int32_t expected = Code_Function_GetArgCount(id);
    int given = 0, level = 0;
    bool any = false;
    for (size_t i = open + 1; i < line.size(); ++i)
    {
        char c = line[i];
        if (c == '(') ++level;
        else if (c == ')' && level-- == 0) break;
        else if (c == ',' && level == 0) ++given;
        else if (c != ' ') any = true;
        if (c == '(' || c == ')') any = true;
    }
    if (any) ++given;
    if (expected < 0) return "";
    return " " + name + " takes " + std::to_string(expected) + " argument" + (expected == 1 ? "" : "s") +
           ", given " + std::to_string(given);
}

// The compiler's report ("Error in code at line L:\n   TEXT\n\nat position P: MESSAGE") moved to the
// description's line: "<description>:<line>:<column>: <code name>: MESSAGE\n    TEXT".
std::string CompileError(const ScriptPackGame& game, const Unit& u)
{
    const std::string text = CodeErrorText ? CodeErrorText : "compile error";
    int line = 0, column = 0;
    const size_t lineAt = text.find(":\n   "), posAt = text.find("\n\nat position ");
    if (std::sscanf(text.c_str(), "Error in code at line %d:", &line) != 1 || lineAt == std::string::npos ||
        posAt == std::string::npos || std::sscanf(text.c_str() + posAt, "\n\nat position %d:", &column) != 1)
        return game.descriptionName + ":" + std::to_string(u.line) + ": " + u.name + ": " + text;
    const std::string lineText = text.substr(lineAt + 5, posAt - lineAt - 5);
    std::string message = text.substr(text.find(": ", posAt) + 2);
    if (message.rfind("Wrong number of arguments", 0) == 0)
    {
        if (!message.empty() && message.back() == '.') message.pop_back();
        message += ":" + ArgumentCountNote(lineText, column);
    }
    const int fileLine = u.line > 0 ? u.line + line - 1 : line;
    return game.descriptionName + ":" + std::to_string(fileLine) + ":" + std::to_string(column) + ": " + u.name + ": " +
           message + "\n    " + lineText;
}

// Code from a description gets a "#line" marker ahead of its text, so that error reports count
// lines in the description: the marker names the code and the description line its text starts
// on. None for code without a line.
std::string LineMarker(const std::string& name, int line)
{
    return line > 0 ? "\n#line " + name + " " + std::to_string(line) + "\n" : "";
}

// The side file's record of a unit: the marked text, the line table's source positions moved
// past the marker.
FormDebugCode SideRecord(const Unit& u, std::vector<int32_t> lines)
{
    const std::string marker = LineMarker(u.name, u.line);
    for (size_t i = 1; i < lines.size(); i += 2) lines[i] += static_cast<int32_t>(marker.size());
    return FormDebugCode{marker + u.text, std::move(lines)};
}

// The line table the compiler gave a unit's code object (none for code without byte code).
std::vector<int32_t> LineTable(const CCode& code)
{
    if (code.m_debug == nullptr) return {};
    std::vector<int32_t> lines(static_cast<size_t>(code.m_debug->m_size) / sizeof(int32_t));
    std::memcpy(lines.data(), code.m_debug->m_data, lines.size() * sizeof(int32_t));
    return lines;
}

// The scratch container stays loaded after a build (its names back the tables), so it lives here.
std::vector<uint8_t> g_scratch;

// Loads a container with every resource name, so that names resolve while compiling.
bool LoadNames(const FormWriter& names, const PackAssets& assets)
{
    g_scratch = PackAssets_Container(names, assets, false);
    Game_SetData(g_scratch.data(), static_cast<uint32_t>(g_scratch.size()));
    return Game_ReadHeader(GameLoad.base, GameLoad.size, false) && LoadGameData();
}

class Builder
{
  public:
    Builder(const ScriptPackGame& game, std::string& error) : m_game(game), m_error(error) {}

    bool Build(std::vector<uint8_t>& out, std::vector<uint8_t>* sideFile)
    {
        if (!Names() || !PackAssets_Read(m_game, m_names, m_assets, m_error) || !Layout()) return false;
        // The scratch: the resources and their names, objects without events, rooms without code.
        FormWriter names = m_form;
        for (auto& o : names.objects)
            if (o) o->events = {};
        for (auto& r : names.rooms)
            if (r) r->creationCode = -1, r->creationText.clear(), r->instances.clear();
        for (auto& t : names.timeLines)
            if (t) t->moments.clear();
        for (auto& s : names.scripts)
            if (s) s->text.clear();
        if (!LoadNames(names, m_assets))
        {
            m_error = "the scratch container did not load";
            Game_Unload();
            Audio_FreeSoundTables();
            return false;
        }
        bool ok = Compile(sideFile);
        Game_Unload();
        Audio_FreeSoundTables(); // the scratch's sound names
        if (!ok) return false;
        out = PackAssets_Container(m_form, m_assets, true);
        if (out.empty()) m_error = "a texture page could not be encoded";
        return !out.empty();
    }

  private:
    const ScriptPackGame& m_game;
    std::string& m_error;
    PackNames m_names;
    PackAssets m_assets;
    FormWriter m_form;
    Units m_units;
    std::vector<ScriptPackRoom> m_defaultRoom; // the one room of a description without rooms

    bool Fail(int line, const std::string& message)
    {
        m_error = m_game.descriptionName + ":" + std::to_string(line) + ": " + message;
        return false;
    }

    const std::vector<ScriptPackRoom>& Rooms() const { return m_game.rooms.empty() ? m_defaultRoom : m_game.rooms; }

    // Every resource name, once across all kinds (a script finds a name by it alone).
    bool Names()
    {
        if (m_game.rooms.empty())
        {
            m_defaultRoom.push_back({});
            m_defaultRoom.back().name = "room0";
            m_defaultRoom.back().code.text = m_game.roomCode;
        }
        std::map<std::string, int> seen;
        auto add = [&](std::map<std::string, int32_t>& table, const std::string& name, int line)
        {
            if (name.empty() || !Constant_IsValidName(name.c_str())) return Fail(line, "\"" + name + "\" is not a valid name");
            auto [it, fresh] = seen.emplace(name, line);
            if (!fresh) return Fail(line, "the name " + name + " is taken (line " + std::to_string(it->second) + ")");
            table[name] = static_cast<int32_t>(table.size());
            return true;
        };
        for (const auto& s : m_game.sprites) if (!add(m_names.sprites, s.name, s.line)) return false;
        for (const auto& b : m_game.backgrounds) if (!add(m_names.backgrounds, b.name, b.line)) return false;
        for (const auto& s : m_game.sounds) if (!add(m_names.sounds, s.name, s.line)) return false;
        for (const auto& f : m_game.fonts) if (!add(m_names.fonts, f.name, f.line)) return false;
        for (const auto& p : m_game.paths) if (!add(m_names.paths, p.name, p.line)) return false;
        for (const auto& t : m_game.timeLines) if (!add(m_names.timeLines, t.name, t.line)) return false;
        for (size_t i = 0; i < m_game.scripts.size(); ++i)
            if (!add(m_names.scripts, m_game.scripts[i].first, ScriptLine(i))) return false;
        for (const auto& o : m_game.objects) if (!add(m_names.objects, o.name, o.line)) return false;
        for (const auto& r : Rooms()) if (!add(m_names.rooms, r.name, r.line)) return false;
        return true;
    }

    int ScriptLine(size_t i) const { return i < m_game.scriptLines.size() ? m_game.scriptLines[i] : 0; }

    // A name of the given kind, or -1 for an empty one; false for one the game does not have.
    bool Find(const std::map<std::string, int32_t>& table, const std::string& name, const char* kind, int line,
              int32_t& out)
    {
        out = -1;
        if (name.empty()) return true;
        auto it = table.find(name);
        if (it == table.end()) return Fail(line, std::string("no ") + kind + " is named " + name);
        out = it->second;
        return true;
    }

    // Code goes in as an index (byte code) or as its marked text (source text).
    void Bind(const std::string& name, const ScriptPackCode& code, int32_t& index, std::string& text)
    {
        index = m_units.Add(name, code.text, code.line);
        if (m_game.sourceText)
        {
            index = -1;
            text = LineMarker(name, code.line) + code.text;
        }
    }

    bool Layout()
    {
        FormWriter& w = m_form;
        w.header.gameName = w.header.projectName = m_game.name;
        w.header.displayName = m_game.caption.empty() ? m_game.name : m_game.caption;
        if (m_game.sourceText) w.header.flags |= GAME_HEADER_SOURCE_TEXT;
        w.options.flags |= 1u << 2; // the audio_* sound system
        for (size_t i = 0; i < m_game.scripts.size(); ++i)
        {
            FormScript s{m_game.scripts[i].first, -1, ""};
            ScriptPackCode code{m_game.scripts[i].second, ScriptLine(i)};
            Bind(s.name, code, s.codeIndex, s.text);
            w.scripts.push_back(s);
        }
        for (const ScriptPackObject& o : m_game.objects)
            if (!Object(o)) return false;
        if (!ParentsEnd()) return false;
        for (const ScriptPackTimeLine& t : m_game.timeLines)
        {
            FormTimeLine line{t.name, {}};
            for (const auto& [time, code] : t.moments)
            {
                FormMoment m{time, -1, ""};
                Bind(t.name + "_" + std::to_string(time), code, m.codeIndex, m.text);
                line.moments.push_back(m);
            }
            w.timeLines.emplace_back(line);
        }
        int32_t nextId = kFirstInstanceId;
        for (const ScriptPackRoom& r : Rooms())
            if (!Room(r, nextId)) return false;
        w.header.lastInstanceId = static_cast<uint32_t>(nextId - 1);
        for (size_t i = 0; i < w.rooms.size(); ++i) w.header.roomOrder.push_back(static_cast<int32_t>(i));
        w.header.windowWidth = static_cast<uint32_t>(m_game.windowWidth > 0 ? m_game.windowWidth : Rooms()[0].width);
        w.header.windowHeight =
            static_cast<uint32_t>(m_game.windowHeight > 0 ? m_game.windowHeight : Rooms()[0].height);
        return true;
    }

    bool Object(const ScriptPackObject& o)
    {
        FormObject f;
        f.name = o.name;
        int32_t parent = -1;
        if (!Find(m_names.sprites, o.sprite, "sprite", o.line, f.sprite) ||
            !Find(m_names.sprites, o.mask, "sprite", o.line, f.mask) ||
            !Find(m_names.objects, o.parent, "object", o.line, parent))
            return false;
        if (parent == m_names.objects[o.name]) return Fail(o.line, "an object cannot be its own parent");
        f.parent = parent < 0 ? -100 : parent;
        f.depth = o.depth, f.solid = o.solid, f.visible = o.visible, f.persistent = o.persistent;
        for (const ScriptPackEvent& e : o.events)
        {
            FormEvent event{e.number, -1, ""};
            if (e.type == EVENT_COLLISION && e.collisionObject.empty())
                return Fail(e.line, "a collision event names an object");
            if (e.type == EVENT_COLLISION && !Find(m_names.objects, e.collisionObject, "object", e.line, event.number))
                return false;
            Bind(o.name + "_" + kEventTypeNames[e.type] + "_" +
                     (e.type == EVENT_COLLISION ? e.collisionObject : std::to_string(e.number)),
                 e.code, event.codeIndex, event.text);
            f.events[static_cast<size_t>(e.type)].push_back(event);
        }
        m_form.objects.emplace_back(f);
        return true;
    }

    // An object whose parents lead back to it would have the runner look up its events without
    // end: every chain of parents must end.
    bool ParentsEnd()
    {
        const auto parentOf = [this](int32_t i) { return m_form.objects[size_t(i)]->parent; };
        for (int32_t i = 0; i < int32_t(m_game.objects.size()); ++i)
        {
            int32_t at = parentOf(i);
            for (size_t steps = 0; at >= 0 && at != i && steps < m_game.objects.size(); ++steps)
                at = parentOf(at);
            if (at != i) continue;
            std::string chain = m_game.objects[size_t(i)].name;
            do
            {
                at = parentOf(at);
                chain += " -> " + m_game.objects[size_t(at)].name;
            } while (at != i);
            return Fail(m_game.objects[size_t(i)].line,
                        "the objects' parents go round in a circle: " + chain);
        }
        return true;
    }

    bool Room(const ScriptPackRoom& r, int32_t& nextId)
    {
        FormRoom f;
        f.name = r.name;
        if (!r.caption.empty()) f.caption = r.caption;
        f.width = r.width, f.height = r.height, f.speed = r.speed, f.persistent = r.persistent;
        f.colour = (r.colour >> 16 & 0xFFu) | (r.colour & 0xFF00u) | (r.colour & 0xFFu) << 16; // BBGGRR
        f.showColour = true;
        Bind(r.name + "_creation", r.code, f.creationCode, f.creationText);
        // Eight background layers and eight views, as the runner's rooms hold.
        f.backgrounds.resize(8);
        f.views.resize(8);
        for (FormRoomView& v : f.views) v.wview = v.wport = r.width, v.hview = v.hport = r.height;
        for (size_t i = 0; i < r.layers.size(); ++i)
        {
            const ScriptPackLayer& l = r.layers[i];
            FormRoomBackground& b = f.backgrounds[i];
            if (!Find(m_names.backgrounds, l.background, "background", r.line, b.index)) return false;
            b.visible = 1, b.foreground = l.foreground, b.x = l.x, b.y = l.y, b.htiled = l.htiled;
            b.vtiled = l.vtiled, b.hspeed = l.hspeed, b.vspeed = l.vspeed, b.stretch = l.stretch;
        }
        for (size_t i = 0; i < r.views.size(); ++i)
        {
            const ScriptPackView& v = r.views[i];
            FormRoomView& out = f.views[i];
            out.visible = 1, out.xview = v.x, out.yview = v.y, out.wview = v.width, out.hview = v.height;
            out.xport = v.portX, out.yport = v.portY, out.wport = v.portWidth, out.hport = v.portHeight;
            out.hborder = v.hborder, out.vborder = v.vborder;
            if (!Find(m_names.objects, v.follow, "object", r.line, out.object)) return false;
        }
        f.flags = r.views.empty() ? 0u : 1u | 2u; // views on, each view cleared to the room colour
        for (const ScriptPackInstance& n : r.instances)
        {
            FormRoomInstance i;
            if (!Find(m_names.objects, n.object, "object", n.line, i.object)) return false;
            if (i.object < 0) return Fail(n.line, "an instance needs an object");
            i.x = n.x, i.y = n.y, i.id = nextId++;
            i.xscale = n.xscale, i.yscale = n.yscale, i.rotation = n.rotation, i.colour = n.colour;
            if (!n.code.text.empty())
                Bind(r.name + "_instance_" + std::to_string(i.id), n.code, i.creationCode, i.creationText);
            f.instances.push_back(i);
        }
        m_form.rooms.emplace_back(f);
        return true;
    }

    // Compiles every unit against the loaded names; byte code goes into CODE with its references.
    // A first pass over all units declares every globalvar name, so that a unit compiled before the
    // one declaring a name still generates it as the global (the runner sees no declarations in byte
    // code). That pass keeps nothing else: each unit's code and strings go with its code object, and
    // the names it adds to the variable-name table come in the order the kept pass adds them too.
    // An error is the kept pass's to report.
    bool Compile(std::vector<uint8_t>* sideFile)
    {
        if (sideFile) sideFile->clear();
        bool savedTree = CodeUseTreeMode;
        CodeUseTreeMode = false;
        for (const Unit& u : m_units.list)
        {
            CCode code(u.text.c_str(), 0);
            if (!code.Compile(u.name.c_str())) break;
        }
        Relocator reloc{m_form, {}, {}, {}};
        FormDebugFile debug;
        bool ok = true;
        for (size_t i = 0; i < m_units.list.size() && ok; ++i)
        {
            const Unit& u = m_units.list[i];
            CCode code(u.text.c_str(), 0);
            if (!code.Compile(u.name.c_str()))
            {
                m_error = CompileError(m_game, u);
                ok = false;
                break;
            }
            if (m_game.sourceText) continue;
            std::vector<uint8_t> bytes;
            if (code.m_code) bytes.assign(code.m_code->m_data, code.m_code->m_data + code.m_code->m_size);
            ok = reloc.Relocate(static_cast<int32_t>(i), bytes, code, m_error);
            m_form.code.push_back(FormCode{u.name, bytes});
            debug.code.push_back(SideRecord(u, LineTable(code)));
        }
        CodeUseTreeMode = savedTree;
        if (ok && sideFile && !m_game.sourceText) *sideFile = debug.Build();
        return ok;
    }
};
} // namespace

bool ScriptPack_Build(const ScriptPackGame& game, std::vector<uint8_t>& out, std::string& error,
                      std::vector<uint8_t>* sideFile)
{
    Builder builder(game, error);
    return builder.Build(out, sideFile);
}
