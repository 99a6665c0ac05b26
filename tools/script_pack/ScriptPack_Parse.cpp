// ScriptPack_Parse: the description reader. A line starting with "@" declares something; the
// lines after a declaration that takes code are its code, up to the next "@" line. A line
// starting with "#" is a comment; outside code blank lines are ignored. The format:
// docs/making-games.md.
#include "ScriptPack.h"

#include "Code/Code_Constant.h"
#include "Code/Code_Value.h"
#include "Object/Object_Event.h"

#include <cctype>
#include <cstdlib>
#include <iterator>
#include <map>

namespace
{
// One declaration line: its words, "key=value" options and bare flags. A value in double quotes
// may hold blanks.
struct Declaration
{
    std::string kind;                  // the word after "@"
    std::vector<std::string> words;    // positional words after the kind
    std::map<std::string, std::string> options; // key=value, and flags with an empty value
    int line = 0;
};

bool Split(const std::string& text, int line, Declaration& d, std::string& error)
{
    d = Declaration{};
    d.line = line;
    size_t at = 1;
    bool first = true;
    while (at < text.size())
    {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r')) ++at;
        if (at >= text.size()) break;
        std::string word;
        while (at < text.size() && text[at] != ' ' && text[at] != '\t' && text[at] != '\r')
        {
            if (text[at] == '"')
            {
                size_t end = text.find('"', at + 1);
                if (end == std::string::npos)
                {
                    error = "a quoted value has no closing quote";
                    return false;
                }
                word += text.substr(at + 1, end - at - 1);
                at = end + 1;
                continue;
            }
            word += text[at++];
        }
        if (first)
            d.kind = word, first = false;
        else if (size_t eq = word.find('='); eq != std::string::npos && eq > 0)
            d.options[word.substr(0, eq)] = word.substr(eq + 1);
        else
            d.words.push_back(word);
    }
    return true;
}

// Reads numbers separated by commas ("3", "32,8", "0,0,640,480"): exactly `count` of them.
bool Numbers(const std::string& text, size_t count, std::vector<double>& out)
{
    out.clear();
    size_t at = 0;
    while (out.size() < count)
    {
        const char* start = text.c_str() + at;
        char* end = nullptr;
        double v = std::strtod(start, &end);
        if (end == start) return false;
        out.push_back(v);
        at = static_cast<size_t>(end - text.c_str());
        if (out.size() < count)
        {
            if (at >= text.size() || text[at] != ',') return false;
            ++at;
        }
    }
    return at == text.size();
}

bool Colour(const std::string& text, uint32_t& out)
{
    if (text.size() != 6 && text.size() != 8) return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(text.c_str(), &end, 16);
    if (*end != 0) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

struct NamedNumber
{
    const char* name;
    int32_t number;
};

const NamedNumber kMouseEvents[] = {
    {"left_button", 0},         {"right_button", 1},         {"middle_button", 2},
    {"no_button", 3},           {"left_pressed", 4},         {"right_pressed", 5},
    {"middle_pressed", 6},      {"left_released", 7},        {"right_released", 8},
    {"middle_released", 9},     {"mouse_enter", 10},         {"mouse_leave", 11},
    {"global_left_button", 50}, {"global_right_button", 51}, {"global_middle_button", 52},
    {"global_left_pressed", 53}, {"global_right_pressed", 54}, {"global_middle_pressed", 55},
    {"global_left_released", 56}, {"global_right_released", 57}, {"global_middle_released", 58},
    {"wheel_up", 60},           {"wheel_down", 61},
};

const NamedNumber kOtherEvents[] = {
    {"outside_room", 0}, {"intersect_boundary", 1}, {"game_start", 2},    {"game_end", 3},
    {"room_start", 4},   {"room_end", 5},           {"no_more_lives", 6}, {"animation_end", 7},
    {"end_of_path", 8},  {"no_more_health", 9},     {"close_button", 30},
};

// The event kinds: the type, the fixed number or -1 when the number comes from the argument.
struct EventKind
{
    const char* name;
    int32_t type, number;
};
const EventKind kEventKinds[] = {
    {"create", EVENT_CREATE, 0},     {"destroy", EVENT_DESTROY, 0},     {"alarm", EVENT_ALARM, -1},
    {"step", EVENT_STEP, 0},         {"step_begin", EVENT_STEP, 1},     {"step_end", EVENT_STEP, 2},
    {"collision", EVENT_COLLISION, -1}, {"keyboard", EVENT_KEYBOARD, -1}, {"keypress", EVENT_KEYPRESS, -1},
    {"keyrelease", EVENT_KEYRELEASE, -1}, {"mouse", EVENT_MOUSE, -1},   {"other", EVENT_OTHER, -1},
    {"user", EVENT_OTHER, -1},       {"draw", EVENT_DRAW, 0},           {"draw_gui", EVENT_DRAW, 64},
};

bool Lookup(const NamedNumber* table, size_t count, const std::string& name, int32_t& out)
{
    for (size_t i = 0; i < count; ++i)
        if (name == table[i].name)
        {
            out = table[i].number;
            return true;
        }
    return false;
}

bool WholeNumber(const std::string& text, int32_t& out)
{
    if (text.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end != 0 || v < -2147483647L || v > 2147483647L) return false;
    out = static_cast<int32_t>(v);
    return true;
}

// A key: a vk_ constant, one letter or digit, or a key code.
bool Key(const std::string& text, int32_t& out)
{
    if (text.size() == 1 && std::isalnum(static_cast<unsigned char>(text[0])))
    {
        out = std::toupper(static_cast<unsigned char>(text[0]));
        return true;
    }
    if (text.rfind("vk_", 0) == 0)
    {
        Value v = Value_MakeUndefined();
        if (!Constant_Resolve(text.c_str(), v)) return false;
        out = static_cast<int32_t>(Value_AsReal(v));
        Value_Release(v);
        return true;
    }
    return WholeNumber(text, out) && out >= 0 && out < 256;
}

class Parser
{
  public:
    Parser(ScriptPackGame& game, std::string& error) : m_game(game), m_error(error) {}

    bool Line(const std::string& text, int line)
    {
        m_line = line;
        if (!text.empty() && text[0] == '@')
        {
            m_code = nullptr;
            Declaration d;
            if (!Split(text, line, d, m_message)) return Fail();
            if (!Declare(d)) return Fail();
            if (m_code) m_code->line = line + 1; // the block's text starts on the next line
            return true;
        }
        // A "#" line is a comment everywhere; in code it stays as an empty line, so that the
        // code's lines keep their numbers.
        const bool comment = !text.empty() && text[0] == '#';
        if (m_code)
        {
            m_code->text += (comment ? std::string() : text) + "\n";
            return true;
        }
        size_t first = text.find_first_not_of(" \t\r");
        if (first == std::string::npos || text[first] == '#') return true;
        m_message = "code outside a declaration that takes code: " + text;
        return Fail();
    }

  private:
    ScriptPackGame& m_game;
    std::string& m_error;
    std::string m_message;
    int m_line = 0;
    // The open code block: it lies in a vector that grows only at the next declaration, which
    // closes the block first.
    ScriptPackCode* m_code = nullptr;

    bool Fail()
    {
        m_error = m_game.descriptionName + ":" + std::to_string(m_line) + ": " + m_message;
        return false;
    }
    bool Say(const std::string& message)
    {
        m_message = message;
        return false;
    }

    // Takes the positional words: exactly `min` to `max` of them.
    bool Words(const Declaration& d, size_t min, size_t max, const char* usage)
    {
        if (d.words.size() < min || d.words.size() > max) return Say(std::string("expected ") + usage);
        return true;
    }
    // Every option must be one the declaration knows.
    bool Known(const Declaration& d, std::initializer_list<const char*> keys)
    {
        for (const auto& [key, value] : d.options)
        {
            bool found = false;
            for (const char* k : keys) found = found || key == k;
            if (!found) return Say("@" + d.kind + " has no option \"" + key + "\"");
        }
        return true;
    }
    // Flags are bare words after the positional ones: moves them into the options.
    void TakeFlags(Declaration& d, size_t positional, std::initializer_list<const char*> flags)
    {
        while (d.words.size() > positional)
        {
            bool isFlag = false;
            for (const char* f : flags) isFlag = isFlag || d.words.back() == f;
            if (!isFlag) break;
            d.options[d.words.back()] = "";
            d.words.pop_back();
        }
    }
    bool Int(const Declaration& d, const char* key, int32_t& out)
    {
        auto it = d.options.find(key);
        if (it == d.options.end()) return true;
        if (!WholeNumber(it->second, out)) return Say(std::string(key) + "=" + it->second + " is not a whole number");
        return true;
    }
    bool Pair(const Declaration& d, const char* key, double& a, double& b)
    {
        auto it = d.options.find(key);
        if (it == d.options.end()) return true;
        std::vector<double> v;
        if (!Numbers(it->second, 2, v)) return Say(std::string(key) + "=" + it->second + " is not two numbers a,b");
        a = v[0], b = v[1];
        return true;
    }
    bool Has(const Declaration& d, const char* key) const { return d.options.count(key) != 0; }
    std::string Text(const Declaration& d, const char* key) const
    {
        auto it = d.options.find(key);
        return it == d.options.end() ? "" : it->second;
    }

    bool Declare(Declaration& d)
    {
        using Handler = bool (Parser::*)(Declaration&);
        static const std::pair<const char*, Handler> kHandlers[] = {
            {"game", &Parser::Game},         {"sprite", &Parser::Sprite},     {"background", &Parser::Background},
            {"sound", &Parser::Sound},       {"font", &Parser::Font},         {"path", &Parser::Path},
            {"point", &Parser::Point},       {"timeline", &Parser::TimeLine}, {"moment", &Parser::Moment},
            {"script", &Parser::Script},     {"object", &Parser::Object},     {"event", &Parser::Event},
            {"room", &Parser::Room},         {"view", &Parser::View},         {"layer", &Parser::Layer},
            {"instance", &Parser::Instance},
        };
        for (const auto& [name, handler] : kHandlers)
            if (d.kind == name) return (this->*handler)(d);
        return Say("unknown declaration @" + d.kind);
    }

    bool Game(Declaration& d)
    {
        if (!Words(d, 1, 1, "@game NAME [window=W,H] [caption=\"text\"]") || !Known(d, {"window", "caption"}))
            return false;
        m_game.name = d.words[0];
        double w = 0, h = 0;
        if (!Pair(d, "window", w, h)) return false;
        if (Has(d, "window") && (w < 1 || h < 1 || w > 8192 || h > 8192))
            return Say("the window is 1 to 8192 pixels each way");
        m_game.windowWidth = static_cast<int32_t>(w), m_game.windowHeight = static_cast<int32_t>(h);
        m_game.caption = Text(d, "caption");
        return true;
    }

    bool Sprite(Declaration& d)
    {
        if (!Words(d, 2, 2, "@sprite NAME FILE [frames=N] [origin=X,Y] [mask=precise|box|full]") ||
            !Known(d, {"frames", "origin", "mask"}))
            return false;
        ScriptPackSprite s;
        s.name = d.words[0], s.file = d.words[1], s.line = d.line;
        if (!Int(d, "frames", s.frames)) return false;
        if (s.frames < 1 || s.frames > 1024) return Say("frames is 1 to 1024");
        double x = 0, y = 0;
        if (!Pair(d, "origin", x, y)) return false;
        s.xOrigin = static_cast<int32_t>(x), s.yOrigin = static_cast<int32_t>(y);
        const std::string mask = Text(d, "mask");
        if (mask == "precise")
            s.mask = ScriptPackMask::Precise;
        else if (mask == "full")
            s.mask = ScriptPackMask::Full;
        else if (mask.empty() || mask == "box")
            s.mask = ScriptPackMask::Box;
        else
            return Say("mask is precise, box or full");
        m_game.sprites.push_back(s);
        return true;
    }

    bool Background(Declaration& d)
    {
        if (!Words(d, 2, 2, "@background NAME FILE") || !Known(d, {})) return false;
        m_game.backgrounds.push_back({d.words[0], d.words[1], 1.0f, d.line});
        return true;
    }

    bool Sound(Declaration& d)
    {
        if (!Words(d, 2, 2, "@sound NAME FILE [volume=V]") || !Known(d, {"volume"})) return false;
        ScriptPackFile s{d.words[0], d.words[1], 1.0f, d.line};
        if (Has(d, "volume"))
        {
            std::vector<double> v;
            if (!Numbers(Text(d, "volume"), 1, v) || v[0] < 0 || v[0] > 1) return Say("volume is 0 to 1");
            s.volume = static_cast<float>(v[0]);
        }
        const std::string& f = s.file;
        if (f.size() < 4 || (f.compare(f.size() - 4, 4, ".wav") != 0 && f.compare(f.size() - 4, 4, ".ogg") != 0))
            return Say("a sound is a .wav or .ogg file");
        m_game.sounds.push_back(s);
        return true;
    }

    bool Font(Declaration& d)
    {
        TakeFlags(d, 2, {"bold", "italic"});
        if (!Words(d, 2, 2, "@font NAME FILE [size=N] [range=FIRST,LAST] [bold] [italic]") ||
            !Known(d, {"size", "range", "bold", "italic"}))
            return false;
        ScriptPackFont f;
        f.name = d.words[0], f.file = d.words[1], f.line = d.line;
        f.bold = Has(d, "bold"), f.italic = Has(d, "italic");
        if (!Int(d, "size", f.size)) return false;
        if (f.size < 1 || f.size > 256) return Say("size is 1 to 256");
        double first = f.first, last = f.last;
        if (!Pair(d, "range", first, last)) return false;
        if (first < 32 || last > 65535 || first > last) return Say("range is FIRST,LAST within 32..65535");
        f.first = static_cast<int32_t>(first), f.last = static_cast<int32_t>(last);
        m_game.fonts.push_back(f);
        return true;
    }

    bool Path(Declaration& d)
    {
        TakeFlags(d, 1, {"smooth", "closed"});
        if (!Words(d, 1, 1, "@path NAME [smooth] [closed] [precision=N]") ||
            !Known(d, {"smooth", "closed", "precision"}))
            return false;
        ScriptPackPath p;
        p.name = d.words[0], p.line = d.line;
        p.smooth = Has(d, "smooth"), p.closed = Has(d, "closed");
        if (!Int(d, "precision", p.precision)) return false;
        if (p.precision < 1 || p.precision > 8) return Say("precision is 1 to 8");
        m_game.paths.push_back(p);
        return true;
    }

    bool Point(Declaration& d)
    {
        if (!Words(d, 2, 3, "@point X Y [SPEED] after a @path") || !Known(d, {})) return false;
        if (m_game.paths.empty()) return Say("@point belongs to a @path");
        for (size_t i = 0; i < 3; ++i)
        {
            std::vector<double> v;
            if (i < d.words.size() && !Numbers(d.words[i], 1, v)) return Say(d.words[i] + " is not a number");
            m_game.paths.back().points.push_back(i < d.words.size() ? static_cast<float>(v[0]) : 100.0f);
        }
        return true;
    }

    bool TimeLine(Declaration& d)
    {
        if (!Words(d, 1, 1, "@timeline NAME") || !Known(d, {})) return false;
        m_game.timeLines.push_back({d.words[0], {}, d.line});
        return true;
    }

    bool Moment(Declaration& d)
    {
        if (!Words(d, 1, 1, "@moment STEP after a @timeline") || !Known(d, {})) return false;
        if (m_game.timeLines.empty()) return Say("@moment belongs to a @timeline");
        int32_t time = 0;
        if (!WholeNumber(d.words[0], time) || time < 0) return Say("a moment is a step number from 0");
        auto& moments = m_game.timeLines.back().moments;
        if (!moments.empty() && moments.back().first >= time) return Say("moments go in ascending order");
        moments.push_back({time, {}});
        m_code = &moments.back().second;
        return true;
    }

    bool Script(Declaration& d)
    {
        if (!Words(d, 1, 1, "@script NAME") || !Known(d, {})) return false;
        m_game.scripts.emplace_back(d.words[0], "");
        m_game.scriptLines.resize(m_game.scripts.size() - 1);
        m_game.scriptLines.push_back(0);
        // The text is gathered into a code block and copied into the pair at the end.
        m_scripts.push_back({});
        m_code = &m_scripts.back();
        return true;
    }

    bool Object(Declaration& d)
    {
        TakeFlags(d, 1, {"solid", "invisible", "persistent"});
        if (!Words(d, 1, 1, "@object NAME [sprite=S] [mask=S] [parent=O] [depth=N] [solid] [invisible] [persistent]") ||
            !Known(d, {"sprite", "mask", "parent", "depth", "solid", "invisible", "persistent"}))
            return false;
        ScriptPackObject o;
        o.name = d.words[0], o.line = d.line;
        o.sprite = Text(d, "sprite"), o.mask = Text(d, "mask"), o.parent = Text(d, "parent");
        if (!Int(d, "depth", o.depth)) return false;
        o.solid = Has(d, "solid"), o.visible = !Has(d, "invisible"), o.persistent = Has(d, "persistent");
        m_game.objects.push_back(o);
        return true;
    }

    bool Event(Declaration& d)
    {
        if (!Words(d, 1, 2, "@event KIND [ARGUMENT] after an @object") || !Known(d, {})) return false;
        if (m_game.objects.empty()) return Say("@event belongs to an @object");
        const EventKind* kind = nullptr;
        for (const EventKind& k : kEventKinds)
            if (d.words[0] == k.name) kind = &k;
        int32_t otherNumber = -1;
        if (!kind && Lookup(kOtherEvents, std::size(kOtherEvents), d.words[0], otherNumber))
            kind = &kEventKinds[11]; // "other" with its name as the kind
        if (!kind) return Say("unknown event kind \"" + d.words[0] + "\"");
        ScriptPackEvent e;
        e.type = kind->type, e.number = kind->number, e.line = d.line;
        const bool wantsArgument = kind->number < 0 && otherNumber < 0;
        if (wantsArgument != (d.words.size() == 2))
            return Say("@event " + d.words[0] + (wantsArgument ? " takes an argument" : " takes no argument"));
        const std::string arg = wantsArgument ? d.words[1] : "";
        const std::string kindName = kind->name;
        if (otherNumber >= 0)
            e.number = otherNumber;
        else if (kindName == "alarm")
        {
            if (!WholeNumber(arg, e.number) || e.number < 0 || e.number > 11) return Say("an alarm is 0 to 11");
        }
        else if (kindName == "collision")
            e.collisionObject = arg;
        else if (kindName == "keyboard" || kindName == "keypress" || kindName == "keyrelease")
        {
            if (!Key(arg, e.number)) return Say("\"" + arg + "\" is no key (vk_ name, letter, digit or code)");
        }
        else if (kindName == "mouse")
        {
            if (!Lookup(kMouseEvents, std::size(kMouseEvents), arg, e.number) && !WholeNumber(arg, e.number))
                return Say("\"" + arg + "\" is no mouse event");
        }
        else if (kindName == "user")
        {
            if (!WholeNumber(arg, e.number) || e.number < 0 || e.number > 15) return Say("a user event is 0 to 15");
            e.number += 10;
        }
        else if (kindName == "other")
        {
            if (!Lookup(kOtherEvents, std::size(kOtherEvents), arg, e.number) && !WholeNumber(arg, e.number))
                return Say("\"" + arg + "\" is no other event");
        }
        ScriptPackObject& o = m_game.objects.back();
        for (const ScriptPackEvent& old : o.events)
            if (old.type == e.type && old.number == e.number && old.collisionObject == e.collisionObject)
                return Say("the object has this event already (line " + std::to_string(old.line) + ")");
        o.events.push_back(e);
        m_code = &o.events.back().code;
        return true;
    }

    bool Room(Declaration& d)
    {
        TakeFlags(d, 1, {"persistent"});
        if (!Words(d, 0, 1, "@room NAME [size=W,H] [speed=N] [colour=RRGGBB] [caption=\"text\"] [persistent]") ||
            !Known(d, {"size", "speed", "colour", "caption", "persistent"}))
            return false;
        ScriptPackRoom r;
        r.name = d.words.empty() ? "room0" : d.words[0];
        r.line = d.line;
        double w = r.width, h = r.height;
        if (!Pair(d, "size", w, h)) return false;
        if (w < 1 || h < 1 || w > 1000000 || h > 1000000) return Say("a room is 1 to 1000000 pixels each way");
        r.width = static_cast<int32_t>(w), r.height = static_cast<int32_t>(h);
        if (!Int(d, "speed", r.speed)) return false;
        if (r.speed < 1 || r.speed > 1000) return Say("speed is 1 to 1000 steps a second");
        if (Has(d, "colour") && !Colour(Text(d, "colour"), r.colour)) return Say("colour is RRGGBB");
        r.caption = Text(d, "caption");
        r.persistent = Has(d, "persistent");
        m_game.rooms.push_back(r);
        m_code = &m_game.rooms.back().code;
        return true;
    }

    ScriptPackRoom* CurrentRoom(const char* what)
    {
        if (m_game.rooms.empty())
        {
            Say(std::string(what) + " belongs to a @room");
            return nullptr;
        }
        return &m_game.rooms.back();
    }

    bool View(Declaration& d)
    {
        if (!Words(d, 4, 4, "@view X Y W H [port=X,Y,W,H] [follow=OBJECT] [border=H,V]") ||
            !Known(d, {"port", "follow", "border"}))
            return false;
        ScriptPackRoom* room = CurrentRoom("@view");
        if (!room) return false;
        if (room->views.size() == 8) return Say("a room has at most 8 views");
        std::vector<double> v;
        for (const std::string& w : d.words)
        {
            std::vector<double> one;
            if (!Numbers(w, 1, one)) return Say(w + " is not a number");
            v.push_back(one[0]);
        }
        ScriptPackView view;
        view.x = static_cast<int32_t>(v[0]), view.y = static_cast<int32_t>(v[1]);
        view.width = static_cast<int32_t>(v[2]), view.height = static_cast<int32_t>(v[3]);
        view.portWidth = view.width, view.portHeight = view.height;
        if (Has(d, "port"))
        {
            std::vector<double> p;
            if (!Numbers(Text(d, "port"), 4, p)) return Say("port is X,Y,W,H");
            view.portX = static_cast<int32_t>(p[0]), view.portY = static_cast<int32_t>(p[1]);
            view.portWidth = static_cast<int32_t>(p[2]), view.portHeight = static_cast<int32_t>(p[3]);
        }
        double hb = view.hborder, vb = view.vborder;
        if (!Pair(d, "border", hb, vb)) return false;
        view.hborder = static_cast<int32_t>(hb), view.vborder = static_cast<int32_t>(vb);
        view.follow = Text(d, "follow");
        room->views.push_back(view);
        return true;
    }

    bool Layer(Declaration& d)
    {
        TakeFlags(d, 1, {"foreground", "stretch"});
        if (!Words(d, 1, 1, "@layer BACKGROUND [x=N] [y=N] [tile=h|v|hv] [speed=H,V] [foreground] [stretch]") ||
            !Known(d, {"x", "y", "tile", "speed", "foreground", "stretch"}))
            return false;
        ScriptPackRoom* room = CurrentRoom("@layer");
        if (!room) return false;
        if (room->layers.size() == 8) return Say("a room has at most 8 background layers");
        ScriptPackLayer l;
        l.background = d.words[0];
        if (!Int(d, "x", l.x) || !Int(d, "y", l.y)) return false;
        const std::string tile = Text(d, "tile");
        if (tile != "" && tile != "h" && tile != "v" && tile != "hv") return Say("tile is h, v or hv");
        l.htiled = tile.find('h') != std::string::npos, l.vtiled = tile.find('v') != std::string::npos;
        double hs = 0, vs = 0;
        if (!Pair(d, "speed", hs, vs)) return false;
        l.hspeed = static_cast<int32_t>(hs), l.vspeed = static_cast<int32_t>(vs);
        l.foreground = Has(d, "foreground"), l.stretch = Has(d, "stretch");
        room->layers.push_back(l);
        return true;
    }

    bool Instance(Declaration& d)
    {
        if (!Words(d, 3, 3, "@instance OBJECT X Y [scale=X,Y] [angle=A] [colour=RRGGBB]") ||
            !Known(d, {"scale", "angle", "colour"}))
            return false;
        ScriptPackRoom* room = CurrentRoom("@instance");
        if (!room) return false;
        ScriptPackInstance n;
        n.object = d.words[0], n.line = d.line;
        std::vector<double> v;
        if (!Numbers(d.words[1], 1, v)) return Say(d.words[1] + " is not a number");
        n.x = static_cast<int32_t>(v[0]);
        if (!Numbers(d.words[2], 1, v)) return Say(d.words[2] + " is not a number");
        n.y = static_cast<int32_t>(v[0]);
        double sx = 1, sy = 1;
        if (!Pair(d, "scale", sx, sy)) return false;
        n.xscale = static_cast<float>(sx), n.yscale = static_cast<float>(sy);
        if (Has(d, "angle"))
        {
            if (!Numbers(Text(d, "angle"), 1, v)) return Say("angle is a number");
            n.rotation = static_cast<float>(v[0]);
        }
        if (Has(d, "colour"))
        {
            uint32_t c = 0;
            const std::string text = Text(d, "colour");
            if (!Colour(text, c)) return Say("colour is RRGGBB or AARRGGBB");
            if (text.size() == 6) c |= 0xFF000000u;
            // Instance records hold AABBGGRR.
            n.colour = (c & 0xFF00FF00u) | (c >> 16 & 0xFFu) | (c & 0xFFu) << 16;
        }
        room->instances.push_back(n);
        m_code = &room->instances.back().code;
        return true;
    }

  public:
    std::vector<ScriptPackCode> m_scripts; // the scripts' code blocks, in order

    void Finish()
    {
        size_t first = m_game.scripts.size() - m_scripts.size();
        for (size_t i = 0; i < m_scripts.size(); ++i)
        {
            m_game.scripts[first + i].second = m_scripts[i].text;
            m_game.scriptLines[first + i] = m_scripts[i].line;
        }
    }
};
} // namespace

bool ScriptPack_Parse(const std::string& text, ScriptPackGame& game, std::string& error)
{
    Parser parser(game, error);
    size_t at = 0;
    int line = 1;
    while (at <= text.size())
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (at == text.size() && end == at) break;
        if (!parser.Line(text.substr(at, end - at), line))
        {
            parser.Finish();
            return false;
        }
        at = end + 1;
        ++line;
    }
    parser.Finish();
    return true;
}
