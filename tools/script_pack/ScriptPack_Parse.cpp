// ScriptPack_Parse: the description reader. A line starting with "@" declares something; the
// lines after a declaration that takes code are its code, up to the next "@" line. A line
// starting with "#" is a comment; outside code blank lines are ignored. The format:
// docs/making-games.md.
#include "ScriptPack.h"

#include "Code/Code_Constant.h"
#include "Code/Code_Value.h"
#include "Object/Object_Event.h"

#include <algorithm>
#include <cctype>
#include <cmath>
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
        {
            if (!d.options.emplace(word.substr(0, eq), word.substr(eq + 1)).second)
            {
                error = word.substr(0, eq) + " is given twice";
                return false;
            }
        }
        else
            d.words.push_back(word);
    }
    return true;
}

// What a numeric field takes: a finite number from min to max, whole where the field counts. NaN
// fails every comparison, so it is out of every range.
struct NumberRule
{
    double min, max;
    bool whole;
    const char* message; // the error for a number that breaks the rule
};

constexpr double kFar = 1000000; // the farthest a position or extent reaches, as rooms do
const NumberRule kWindow{1, 8192, true, "the window is 1 to 8192 pixels each way"};
const NumberRule kRoomSize{1, kFar, true, "a room is 1 to 1000000 pixels each way"};
const NumberRule kRoomSpeed{1, 1000, true, "speed is 1 to 1000 steps a second"};
const NumberRule kFrames{1, 1024, true, "frames is 1 to 1024"};
const NumberRule kPosition{-kFar, kFar, true, "a position is a whole number from -1000000 to 1000000"};
const NumberRule kExtent{1, kFar, true, "a view or port is 1 to 1000000 pixels each way"};
const NumberRule kBorder{0, kFar, true, "border is 0 to 1000000 pixels each way"};
const NumberRule kLayerSpeed{-kFar, kFar, true, "speed is -1000000 to 1000000 pixels a step each way"};
const NumberRule kScale{-1000, 1000, false, "scale is -1000 to 1000 each way"};
const NumberRule kAngle{-kFar, kFar, false, "angle is -1000000 to 1000000 degrees"};
const NumberRule kVolume{0, 1, false, "volume is 0 to 1"};
const NumberRule kFontSize{1, 256, true, "size is 1 to 256"};
const NumberRule kCharacter{32, 65535, true, "range is FIRST,LAST within 32..65535"};
const NumberRule kPrecision{1, 8, true, "precision is 1 to 8"};
const NumberRule kPoint{-kFar, kFar, false, "a point is -1000000 to 1000000 each way"};
const NumberRule kPointSpeed{0, kFar, false, "a point's speed is 0 to 1000000 percent"};
const NumberRule kMoment{0, 2147483647, true, "a moment is a step number from 0"};
const NumberRule kDepth{-2147483647, 2147483647, true,
                        "depth is a whole number from -2147483647 to 2147483647"};
const NumberRule kAlarm{0, 11, true, "an alarm is 0 to 11"};
const NumberRule kUser{0, 15, true, "a user event is 0 to 15"};
// The runner's loader refuses an event number above this.
const NumberRule kEventNumber{0, 65535, true, "an event number is 0 to 65535"};
const NumberRule kKeyCode{0, 255, true, "a key code is 0 to 255"};

enum class NumberRead
{
    Ok,
    NotNumbers, // not numbers separated by commas, or not as many
    Broken      // a number breaks its rule
};

// Reads numbers separated by commas ("3", "32,8", "0,0,640,480"): one for each rule, each within
// its rule.
NumberRead Numbers(const std::string& text, std::initializer_list<const NumberRule*> rules,
                   std::vector<double>& out)
{
    out.clear();
    size_t at = 0;
    for (const NumberRule* rule : rules)
    {
        if (!out.empty())
        {
            if (at >= text.size() || text[at] != ',') return NumberRead::NotNumbers;
            ++at;
        }
        const char* start = text.c_str() + at;
        char* end = nullptr;
        double v = std::strtod(start, &end);
        if (end == start) return NumberRead::NotNumbers;
        out.push_back(v);
        at = static_cast<size_t>(end - text.c_str());
        if (!(v >= rule->min && v <= rule->max) || (rule->whole && v != std::trunc(v)))
            return NumberRead::Broken;
    }
    return at == text.size() ? NumberRead::Ok : NumberRead::NotNumbers;
}

// Exactly six (RRGGBB) or, where `eight` allows, eight (AARRGGBB) hexadecimal digits.
bool Colour(const std::string& text, bool eight, uint32_t& out)
{
    if (text.size() != 6 && !(eight && text.size() == 8)) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    out = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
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

bool Whole(const std::string& text, const NumberRule& rule, int32_t& out)
{
    std::vector<double> v;
    if (Numbers(text, {&rule}, v) != NumberRead::Ok) return false;
    out = static_cast<int32_t>(v[0]);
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
    return Whole(text, kKeyCode, out);
}

// The game's name names its save folder and is its display name unless a caption is given: a
// plain file name, the same on every system.
bool GameName(const std::string& name)
{
    if (name.empty() || name.size() > 64 || !std::isalnum(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    return true;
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
    int m_gameLine = 0; // the line of the @game declaration; 0: none yet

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
    bool TakeFlags(Declaration& d, size_t positional, std::initializer_list<const char*> flags)
    {
        while (d.words.size() > positional)
        {
            bool isFlag = false;
            for (const char* f : flags) isFlag = isFlag || d.words.back() == f;
            if (!isFlag) break;
            if (!d.options.emplace(d.words.back(), "").second) return Say(d.words.back() + " is given twice");
            d.words.pop_back();
        }
        return true;
    }
    // Reads the numbers of a text, one for each rule; `what` names the text in a syntax error.
    bool Read(const std::string& text, std::initializer_list<const NumberRule*> rules,
              const std::string& what, std::vector<double>& out)
    {
        switch (Numbers(text, rules, out))
        {
        case NumberRead::Ok:
            return true;
        case NumberRead::Broken:
            return Say(rules.begin()[out.size() - 1]->message);
        case NumberRead::NotNumbers:
            break;
        }
        const char* const counts[] = {"a number", "two numbers a,b", "three numbers a,b,c",
                                      "four numbers a,b,c,d"};
        return Say(what + " is not " + counts[std::min<size_t>(rules.size(), 4) - 1]);
    }
    // An option's numbers; untouched when the option is not given.
    bool Option(const Declaration& d, const char* key, std::initializer_list<const NumberRule*> rules,
                std::vector<double>& out)
    {
        auto it = d.options.find(key);
        return it == d.options.end() || Read(it->second, rules, std::string(key) + "=" + it->second, out);
    }
    bool Int(const Declaration& d, const char* key, const NumberRule& rule, int32_t& out)
    {
        std::vector<double> v;
        if (!Option(d, key, {&rule}, v)) return false;
        if (!v.empty()) out = static_cast<int32_t>(v[0]);
        return true;
    }
    bool Pair(const Declaration& d, const char* key, const NumberRule& rule, int32_t& a, int32_t& b)
    {
        std::vector<double> v;
        if (!Option(d, key, {&rule, &rule}, v)) return false;
        if (!v.empty()) a = static_cast<int32_t>(v[0]), b = static_cast<int32_t>(v[1]);
        return true;
    }
    // A positional word that is one number.
    bool Word(const std::string& word, const NumberRule& rule, double& out)
    {
        std::vector<double> v;
        if (!Read(word, {&rule}, word, v)) return false;
        out = v[0];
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
        if (m_gameLine > 0)
            return Say("the game is declared already (line " + std::to_string(m_gameLine) + ")");
        m_gameLine = d.line;
        if (!GameName(d.words[0]))
            return Say("a game's name is 1 to 64 letters, digits, _ and -, starting with a letter or digit");
        m_game.name = d.words[0];
        if (!Pair(d, "window", kWindow, m_game.windowWidth, m_game.windowHeight)) return false;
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
        if (!Int(d, "frames", kFrames, s.frames) || !Pair(d, "origin", kPosition, s.xOrigin, s.yOrigin))
            return false;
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
        std::vector<double> v;
        if (!Option(d, "volume", {&kVolume}, v)) return false;
        if (!v.empty()) s.volume = static_cast<float>(v[0]);
        const std::string& f = s.file;
        if (f.size() < 4 || (f.compare(f.size() - 4, 4, ".wav") != 0 && f.compare(f.size() - 4, 4, ".ogg") != 0))
            return Say("a sound is a .wav or .ogg file");
        m_game.sounds.push_back(s);
        return true;
    }

    bool Font(Declaration& d)
    {
        if (!TakeFlags(d, 2, {"bold", "italic"}) ||
            !Words(d, 2, 2, "@font NAME FILE [size=N] [range=FIRST,LAST] [bold] [italic]") ||
            !Known(d, {"size", "range", "bold", "italic"}))
            return false;
        ScriptPackFont f;
        f.name = d.words[0], f.file = d.words[1], f.line = d.line;
        f.bold = Has(d, "bold"), f.italic = Has(d, "italic");
        if (!Int(d, "size", kFontSize, f.size) || !Pair(d, "range", kCharacter, f.first, f.last))
            return false;
        if (f.first > f.last) return Say(kCharacter.message);
        m_game.fonts.push_back(f);
        return true;
    }

    bool Path(Declaration& d)
    {
        if (!TakeFlags(d, 1, {"smooth", "closed"}) ||
            !Words(d, 1, 1, "@path NAME [smooth] [closed] [precision=N]") ||
            !Known(d, {"smooth", "closed", "precision"}))
            return false;
        ScriptPackPath p;
        p.name = d.words[0], p.line = d.line;
        p.smooth = Has(d, "smooth"), p.closed = Has(d, "closed");
        if (!Int(d, "precision", kPrecision, p.precision)) return false;
        m_game.paths.push_back(p);
        return true;
    }

    bool Point(Declaration& d)
    {
        if (!Words(d, 2, 3, "@point X Y [SPEED] after a @path") || !Known(d, {})) return false;
        if (m_game.paths.empty()) return Say("@point belongs to a @path");
        double v[3] = {0, 0, 100};
        for (size_t i = 0; i < d.words.size(); ++i)
            if (!Word(d.words[i], i < 2 ? kPoint : kPointSpeed, v[i])) return false;
        for (double x : v)
            m_game.paths.back().points.push_back(static_cast<float>(x));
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
        if (!Whole(d.words[0], kMoment, time)) return Say(kMoment.message);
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
        if (!TakeFlags(d, 1, {"solid", "invisible", "persistent"}) ||
            !Words(d, 1, 1,
                   "@object NAME [sprite=S] [mask=S] [parent=O] [depth=N] [solid] [invisible] [persistent]") ||
            !Known(d, {"sprite", "mask", "parent", "depth", "solid", "invisible", "persistent"}))
            return false;
        ScriptPackObject o;
        o.name = d.words[0], o.line = d.line;
        o.sprite = Text(d, "sprite"), o.mask = Text(d, "mask"), o.parent = Text(d, "parent");
        if (!Int(d, "depth", kDepth, o.depth)) return false;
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
            if (!Whole(arg, kAlarm, e.number)) return Say(kAlarm.message);
        }
        else if (kindName == "collision")
            e.collisionObject = arg;
        else if (kindName == "keyboard" || kindName == "keypress" || kindName == "keyrelease")
        {
            if (!Key(arg, e.number)) return Say("\"" + arg + "\" is no key (vk_ name, letter, digit or code)");
        }
        else if (kindName == "mouse" || kindName == "other")
        {
            const bool named = kindName == "mouse"
                                   ? Lookup(kMouseEvents, std::size(kMouseEvents), arg, e.number)
                                   : Lookup(kOtherEvents, std::size(kOtherEvents), arg, e.number);
            std::vector<double> v;
            const NumberRead read = named ? NumberRead::Ok : Numbers(arg, {&kEventNumber}, v);
            if (read == NumberRead::NotNumbers) return Say("\"" + arg + "\" is no " + kindName + " event");
            if (read == NumberRead::Broken) return Say(kEventNumber.message);
            if (!named) e.number = static_cast<int32_t>(v[0]);
        }
        else if (kindName == "user")
        {
            if (!Whole(arg, kUser, e.number)) return Say(kUser.message);
            e.number += 10;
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
        if (!TakeFlags(d, 1, {"persistent"}) ||
            !Words(d, 0, 1,
                   "@room NAME [size=W,H] [speed=N] [colour=RRGGBB] [caption=\"text\"] [persistent]") ||
            !Known(d, {"size", "speed", "colour", "caption", "persistent"}))
            return false;
        ScriptPackRoom r;
        r.name = d.words.empty() ? "room0" : d.words[0];
        r.line = d.line;
        if (!Pair(d, "size", kRoomSize, r.width, r.height) || !Int(d, "speed", kRoomSpeed, r.speed))
            return false;
        if (Has(d, "colour") && !Colour(Text(d, "colour"), false, r.colour)) return Say("colour is RRGGBB");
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
        double v[4];
        for (size_t i = 0; i < 4; ++i)
            if (!Word(d.words[i], i < 2 ? kPosition : kExtent, v[i])) return false;
        ScriptPackView view;
        view.x = static_cast<int32_t>(v[0]), view.y = static_cast<int32_t>(v[1]);
        view.width = static_cast<int32_t>(v[2]), view.height = static_cast<int32_t>(v[3]);
        view.portWidth = view.width, view.portHeight = view.height;
        std::vector<double> p;
        if (!Option(d, "port", {&kPosition, &kPosition, &kExtent, &kExtent}, p)) return false;
        if (!p.empty())
        {
            view.portX = static_cast<int32_t>(p[0]), view.portY = static_cast<int32_t>(p[1]);
            view.portWidth = static_cast<int32_t>(p[2]), view.portHeight = static_cast<int32_t>(p[3]);
        }
        if (!Pair(d, "border", kBorder, view.hborder, view.vborder)) return false;
        view.follow = Text(d, "follow");
        room->views.push_back(view);
        return true;
    }

    bool Layer(Declaration& d)
    {
        if (!TakeFlags(d, 1, {"foreground", "stretch"}) ||
            !Words(d, 1, 1,
                   "@layer BACKGROUND [x=N] [y=N] [tile=h|v|hv] [speed=H,V] [foreground] [stretch]") ||
            !Known(d, {"x", "y", "tile", "speed", "foreground", "stretch"}))
            return false;
        ScriptPackRoom* room = CurrentRoom("@layer");
        if (!room) return false;
        if (room->layers.size() == 8) return Say("a room has at most 8 background layers");
        ScriptPackLayer l;
        l.background = d.words[0];
        if (!Int(d, "x", kPosition, l.x) || !Int(d, "y", kPosition, l.y)) return false;
        const std::string tile = Text(d, "tile");
        if (tile != "" && tile != "h" && tile != "v" && tile != "hv") return Say("tile is h, v or hv");
        l.htiled = tile.find('h') != std::string::npos, l.vtiled = tile.find('v') != std::string::npos;
        if (!Pair(d, "speed", kLayerSpeed, l.hspeed, l.vspeed)) return false;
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
        double x = 0, y = 0;
        if (!Word(d.words[1], kPosition, x) || !Word(d.words[2], kPosition, y)) return false;
        n.x = static_cast<int32_t>(x), n.y = static_cast<int32_t>(y);
        std::vector<double> v;
        if (!Option(d, "scale", {&kScale, &kScale}, v)) return false;
        if (!v.empty()) n.xscale = static_cast<float>(v[0]), n.yscale = static_cast<float>(v[1]);
        if (!Option(d, "angle", {&kAngle}, v)) return false;
        if (Has(d, "angle")) n.rotation = static_cast<float>(v[0]);
        if (Has(d, "colour"))
        {
            uint32_t c = 0;
            const std::string text = Text(d, "colour");
            if (!Colour(text, true, c)) return Say("colour is RRGGBB or AARRGGBB");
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
    // Without a room the runner has nowhere to start: it would run on with nothing on screen.
    if (game.rooms.empty())
    {
        error = game.descriptionName + ":" + std::to_string(std::max(line - 1, 1)) +
                ": a game needs a @room (the first one is where it starts)";
        return false;
    }
    return true;
}
