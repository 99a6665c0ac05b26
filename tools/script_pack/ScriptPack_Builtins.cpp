// ScriptPack_Builtins: the reference of the built-in functions, variables and constants
// (docs/builtins.md is this output). Names, argument counts, whether a variable may be set and
// the constants' values come from the runner's own registration tables; what each built-in does
// comes from the hand-written descriptions in docs/builtins/, one file a family, checked against
// those tables (a name the runner does not register, a name described twice, argument names that
// do not match the count, a built-in nobody described).
//
// A description file: a first line "# Title" (the family's heading), then lines "> text" (the
// family's introduction), entries and blank lines. An entry is one line:
//   name(argument, argument, ...) -> result: what it does.      a function ("..." ends a list of
//                                                                any length)
//   name -> result: what it is.                                 a variable
#include "ScriptPack.h"

#include "Code/Code_Constant.h"
#include "Code/Code_Function.h"
#include "Code/Code_Startup.h"
#include "Code/Code_Value.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_Main.h"
#include "Variable/Variable_BuiltIn.h"
#include "Variable/Variable_Startup.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace
{
// Each name's argument count as the registrars give it for a data format (the first entry of
// a name is the one calls find).
std::map<std::string, int32_t> FunctionsOf(int32_t format)
{
    Code_Function_Free();
    GameLoad.dataFormat = format;
    InitVNSFunctions();
    std::map<std::string, int32_t> counts;
    for (int32_t i = 0; i < BuiltinFunctionCount; ++i) counts.emplace(BuiltinFunctions[i].name, BuiltinFunctions[i].argCount);
    return counts;
}

std::string Count(const std::map<std::string, int32_t>& counts, const std::string& name)
{
    auto it = counts.find(name);
    if (it == counts.end()) return "-";
    return it->second < 0 ? "any" : std::to_string(it->second);
}

std::string ValueText(const Value& v)
{
    if (v.Kind() == VALUE_STRING) return std::string("\"") + (v.str ? v.str : "") + "\"";
    char text[40];
    const double r = Value_AsReal(v);
    // Whole numbers as a reader writes them: 30, not the shorter 3e+01.
    if (r == std::trunc(r) && std::fabs(r) < 9007199254740992.0)
    {
        std::snprintf(text, sizeof text, "%.0f", r);
        return text;
    }
    std::snprintf(text, sizeof text, "%.17g", Value_AsReal(v));
    // The shortest text that reads back as the same double.
    for (int digits = 1; digits <= 17; ++digits)
    {
        char shorter[40];
        std::snprintf(shorter, sizeof shorter, "%.*g", digits, Value_AsReal(v));
        if (std::strtod(shorter, nullptr) == Value_AsReal(v)) return shorter;
    }
    return text;
}

struct Entry
{
    std::string name;
    bool function = false;
    std::vector<std::string> arguments; // a function's argument names, "..." last for any number
    std::string result, meaning;
    std::string where; // file:line, for problems
};

struct Family
{
    std::string title, introduction;
    std::vector<Entry> entries;
};

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::string Trim(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// One entry line; false when the line is not an entry.
bool ParseEntry(const std::string& line, Entry& e)
{
    size_t i = 0;
    while (i < line.size() && IsNameChar(line[i])) ++i;
    if (i == 0) return false;
    e.name = line.substr(0, i);
    if (i < line.size() && line[i] == '(')
    {
        const size_t close = line.find(')', i);
        if (close == std::string::npos) return false;
        e.function = true;
        std::stringstream list(line.substr(i + 1, close - i - 1));
        for (std::string arg; std::getline(list, arg, ',');)
            if (!Trim(arg).empty()) e.arguments.push_back(Trim(arg));
        i = close + 1;
    }
    const size_t arrow = line.find(" -> ", i);
    if (arrow != i) return false;
    const size_t colon = line.find(": ", arrow + 4);
    if (colon == std::string::npos) return false;
    e.result = Trim(line.substr(arrow + 4, colon - arrow - 4));
    e.meaning = Trim(line.substr(colon + 2));
    return !e.result.empty() && !e.meaning.empty();
}

// The lines of a description file: read as every file the tool reads is (a regular file within
// the size limit, so a fifo, a device or a folder named *.txt is a problem, not a hang), split at
// LF with a CR before it dropped.
bool ReadLines(const std::filesystem::path& file, std::vector<std::string>& lines, std::vector<std::string>& problems)
{
    std::vector<uint8_t> bytes;
    std::string problem;
    if (!ScriptPack_ReadFile(file.string(), bytes, problem))
    {
        problems.push_back(problem);
        return false;
    }
    std::stringstream text(std::string(bytes.begin(), bytes.end()));
    for (std::string line; std::getline(text, line);)
    {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return true;
}

// The families of a folder, in file-name order; problems for lines that are not entries.
std::vector<Family> ReadFamilies(const std::string& folder, std::vector<std::string>& problems)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(folder, ec))
        if (item.path().extension() == ".txt") files.push_back(item.path());
    if (ec) problems.push_back(folder + ": " + ec.message());
    std::sort(files.begin(), files.end());
    std::vector<Family> families;
    for (const auto& file : files)
    {
        std::vector<std::string> lines;
        if (!ReadLines(file, lines, problems)) continue;
        Family family;
        int number = 0;
        for (const std::string& line : lines)
        {
            ++number;
            const std::string where = file.filename().string() + ":" + std::to_string(number);
            if (line.empty()) continue;
            if (number == 1 && line.rfind("# ", 0) == 0) family.title = line.substr(2);
            else if (line.rfind("> ", 0) == 0 || line == ">") family.introduction += Trim(line.substr(1)) + "\n";
            else
            {
                Entry e;
                e.where = where;
                if (ParseEntry(line, e)) family.entries.push_back(e);
                else problems.push_back(where + ": not an entry (name(arguments) -> result: meaning)");
            }
        }
        if (family.title.empty()) problems.push_back(file.filename().string() + ":1: no \"# Title\" line");
        families.push_back(std::move(family));
    }
    return families;
}

// A described argument list against a registered count: "..." last stands for any number.
bool ArgumentsMatch(const Entry& e, int32_t count)
{
    const bool any = !e.arguments.empty() && e.arguments.back() == "...";
    if (count < 0) return any;
    return !any && static_cast<int32_t>(e.arguments.size()) == count;
}

std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

std::string Anchor(const std::string& title)
{
    std::string out;
    for (char c : title)
        if (IsNameChar(c)) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        else if (c == ' ' || c == '-') out += '-';
    return out;
}

std::string Signature(const Entry& e)
{
    if (!e.function) return e.name;
    std::string s = e.name + "(";
    for (size_t i = 0; i < e.arguments.size(); ++i) s += (i ? ", " : "") + e.arguments[i];
    return s + ")";
}
} // namespace

std::string ScriptPack_BuiltinReference(const std::string& descriptions, std::vector<std::string>& problems)
{
    const std::map<std::string, int32_t> old = FunctionsOf(700), gen8 = FunctionsOf(800);
    BuiltinVariables_Init();
    std::map<std::string, bool> variables;
    for (int32_t i = 0; i < BuiltinVariableCount; ++i)
        if (BuiltinVariables[i].name) variables.emplace(BuiltinVariables[i].name, BuiltinVariables[i].canSet);

    const std::vector<Family> families = ReadFamilies(descriptions, problems);
    std::set<std::string> described;
    for (const Family& family : families)
        for (const Entry& e : family.entries)
        {
            if (!described.insert((e.function ? "f " : "v ") + e.name).second)
                problems.push_back(e.where + ": " + e.name + " is described twice");
            if (!e.function)
            {
                if (!variables.count(e.name)) problems.push_back(e.where + ": no built-in variable " + e.name);
                continue;
            }
            // A game made by this tool is compiled against format 800; a name only older formats
            // register is described with their count.
            const std::map<std::string, int32_t>& table = gen8.count(e.name) ? gen8 : old;
            auto it = table.find(e.name);
            if (it == table.end()) problems.push_back(e.where + ": no built-in function " + e.name);
            else if (!ArgumentsMatch(e, it->second))
                problems.push_back(e.where + ": " + e.name + " takes " + Count(table, e.name) +
                                   " arguments, described with " + std::to_string(e.arguments.size()));
        }
    std::set<std::string> functions;
    for (const auto& [name, count] : old) functions.insert(name);
    for (const auto& [name, count] : gen8) functions.insert(name);
    for (const std::string& name : functions)
        if (!described.count("f " + name)) problems.push_back("function " + name + " is not described");
    for (const auto& [name, canSet] : variables)
        if (!described.count("v " + name)) problems.push_back("variable " + name + " is not described");

    std::string out =
        "# Built-in functions, variables and constants\n\n"
        "Generated by `script_pack --builtins docs/builtins` from the runner's registration tables and\n"
        "the descriptions in `docs/builtins/`; edit those, not this file.\n"
        "A game made by script_pack has a GEN8 header, so its code is compiled against the\n"
        "format-800 counts; data files with older headers get the format-700 counts.\n"
        "\"any\": any number of arguments; \"-\": not registered for that format. Arguments named\n"
        "`sprite`, `sound`, `object`, `room` ... take a resource's index (its name in code);\n"
        "`instance` takes an instance id, or an object index for all its instances where the text says\n"
        "so. A result of `nothing` means the call's value is 0 and not worth reading.\n\n"
        "## Families\n\n";
    for (const Family& family : families)
        out += "- [" + family.title + "](#" + Anchor(family.title) + ")\n";
    out += "- [Constants](#constants)\n";
    for (const Family& family : families)
    {
        out += "\n## " + family.title + "\n\n";
        if (!family.introduction.empty()) out += family.introduction + "\n";
        bool anyFunction = false, anyVariable = false;
        for (const Entry& e : family.entries) (e.function ? anyFunction : anyVariable) = true;
        if (anyFunction)
        {
            out += "| function | result | what it does | arguments (800 / 700) |\n|---|---|---|---|\n";
            for (const Entry& e : family.entries)
                if (e.function)
                    out += "| `" + Escape(Signature(e)) + "` | " + Escape(e.result) + " | " + Escape(e.meaning) + " | " +
                           Count(gen8, e.name) + " / " + Count(old, e.name) + " |\n";
        }
        if (anyVariable)
        {
            out += std::string(anyFunction ? "\n" : "") +
                   "| variable | value | what it is | scripts may set it |\n|---|---|---|---|\n";
            for (const Entry& e : family.entries)
                if (!e.function)
                {
                    auto it = variables.find(e.name);
                    const bool canSet = it != variables.end() && it->second;
                    out += "| `" + e.name + "` | " + Escape(e.result) + " | " + Escape(e.meaning) + " | " +
                           (canSet ? "yes" : "no") + " |\n";
                }
        }
    }

    Constant_RegisterBuiltins();
    std::map<std::string, std::string> constants;
    // A later entry of a name hides an earlier one, as lookups do.
    for (int32_t i = 0; i < Constant_Count(); ++i)
        if (Constant_GetName(i)) constants[Constant_GetName(i)] = ValueText(*Constant_GetValue(i));
    out += "\n## Constants\n\n| constant | value |\n|---|---|\n";
    for (const auto& [name, value] : constants) out += "| `" + name + "` | " + value + " |\n";
    return out;
}
