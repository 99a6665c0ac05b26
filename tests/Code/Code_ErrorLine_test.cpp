// The line an error report names: the line that failed, for every kind of statement, condition and
// header, on byte code (by its side file's line table, through the fused records and through the
// general routines a step budget runs), on byte code compiled from source text as the game loads
// (by the line table the compiler gives it) and on the tree (by the node that failed).
#include "Code/VM_Decode.h"
#include "Code/VM_Exec.h"
#include "Script/Script_Main.h"
#include "ScriptHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
enum Way
{
    WAY_RECORDS, // byte code as it runs, fused records included
    WAY_PLAIN,   // byte code through the general routines (a step budget runs those)
    WAY_SOURCE,  // source text compiled to byte code as it loads (no side file)
    WAY_TREE,
    WAY_COUNT
};
const char* const kWayNames[] = {"byte code", "general routines", "source text", "tree"};

// Packs one game with a script for each program (with the side file for byte code), runs each
// script and answers each run's report's " at " line ("" when nothing was reported). kinds, when
// given, names for each program a record its byte code must have been decoded into (else the run
// tests nothing of it).
std::vector<std::string> ReportedAt(const std::vector<std::string>& programs, Way way,
                                    const std::vector<VMRecordKind>& kinds = {})
{
    ScriptPackGame game;
    for (size_t k = 0; k < programs.size(); ++k)
        game.scripts.emplace_back("program" + std::to_string(k), programs[k]);
    game.objects.emplace_back();
    game.objects.back().name = "obj_other"; // no instance of it
    const bool source = way == WAY_SOURCE || way == WAY_TREE;
    game.sourceText = source;
    CodeUseTreeMode = way == WAY_TREE; // source text compiles for the tree as it loads
    std::vector<uint8_t> bytes, side;
    const std::string loaded = Harness_LoadPacked(game, bytes, source ? nullptr : &side);
    if (!loaded.empty())
    {
        CodeUseTreeMode = false;
        return std::vector<std::string>(programs.size(), loaded);
    }
    std::vector<std::string> lines;
    CInstance self(0.0f, 0.0f, 100001, 0, false);
    for (size_t k = 0; k < programs.size(); ++k)
    {
        Error_ResetState();
        CodeUseTreeMode = way == WAY_TREE;
        VMStepBudget = way == WAY_PLAIN ? 1000000 : 0;
        Value result = Value_MakeUndefined();
        Script_Perform(static_cast<int32_t>(k), &self, &self, 0, result, nullptr);
        Value_Release(result);
        VMStepBudget = 0;
        CodeUseTreeMode = false;
        const std::string report = Error_LastReportForTest();
        const size_t at = report.find("\n at ");
        lines.push_back(at == std::string::npos ? "" : report.substr(at + 1, report.find('\n', at + 1) - at - 1));
        if (way != WAY_RECORDS || kinds.empty()) continue;
        const auto& records = Script_Get(static_cast<int32_t>(k))->GetCode()->m_code->m_side->records;
        if (std::none_of(records.begin(), records.end(), [&](const VMRecord& r) { return r.kind == kinds[k]; }))
            lines.back() = "not decoded into the record";
    }
    return lines;
}

// What the " at " line ends with for an error on line (from 1) of code.
std::string LineOf(const std::string& code, int line)
{
    size_t start = 0;
    for (int k = 1; k < line; ++k)
        start = code.find('\n', start) + 1;
    return "(line " + std::to_string(line) + ") - " + code.substr(start, code.find('\n', start) - start);
}

bool EndsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}
} // namespace

// Each statement and condition kind fails on the line of F, F being a division by zero (the
// operators' error), a variable of an object with no instance (the lookup's) or an index into a
// number (which the variables report themselves). A condition laid out after a body (a do loop's
// until, a for loop's test and step) or a case below its switch names its own line, not the line
// of the code before it.
TEST(ErrorLine, EveryStatementAndConditionKindNamesTheFailingLine)
{
    ScriptHarness h;
    const char* const failures[] = {"1 div z", "obj_other.x", "n[0]"};
    const struct
    {
        const char* what;
        const char* code; // after the opening line of locals; F fails
    } cases[] = {
        {"assignment", "v = 1;\nx = F;\nout(v);"},
        {"compound assignment", "t += 1;\nt += F;"},
        {"call", "out(1);\nout(F);"},
        {"operand on the next line", "v = 1 +\n    F;"},
        {"if", "out(1);\nif (F > 0)\n    v = 1;"},
        {"if condition on two lines", "if (t == 0 &&\n    F > 0)\n    v = 1;"},
        {"else if", "if (t > 0)\n    v = 1;\nelse if (F > 0)\n    v = 2;"},
        {"while", "out(1);\nwhile (F > t)\n{\n    t += 1;\n}"},
        {"do until", "do\n{\n    t += 1;\n}\nuntil (F > 0 || t > 3);"},
        {"for's start", "for (i = F;\n     i < 3;\n     i += 1)\n{\n    t += 1;\n}"},
        {"for's test", "for (i = 0;\n     i < F;\n     i += 1)\n{\n    t += 1;\n}"},
        {"for's step", "for (i = 0;\n     i < 3;\n     i += F)\n{\n    t += 1;\n}"},
        {"repeat", "out(1);\nrepeat (F)\n{\n    t += 1;\n}"},
        {"with", "out(1);\nwith (F)\n{\n    t += 1;\n}"},
        {"switch", "out(1);\nswitch (F)\n{\n    case 1: t = 1; break;\n}"},
        {"case", "switch (t)\n{\n    case 1: v = 1; break;\n    case F: v = 2; break;\n}"},
        {"return", "out(1);\nif (t == 0)\n    return F;"},
    };
    std::vector<std::string> programs, expected, names;
    for (const auto& k : cases)
        for (const char* failure : failures)
        {
            std::string code = std::string("var z, n, t, i, v; z = 0; n = 5; t = 0;\n") + k.code;
            const size_t f = code.find('F');
            code.replace(f, 1, failure);
            programs.push_back(code);
            expected.push_back(LineOf(code, static_cast<int>(std::count(code.begin(), code.begin() + static_cast<long>(f), '\n')) + 1));
            names.push_back(std::string(k.what) + " with " + failure);
        }
    for (int way = 0; way < WAY_COUNT; ++way)
    {
        const std::vector<std::string> at = ReportedAt(programs, static_cast<Way>(way));
        for (size_t k = 0; k < programs.size(); ++k)
            EXPECT_TRUE(EndsWith(at[k], expected[k])) << names[k] << " (" << kWayNames[way] << "): " << at[k];
    }
}

// A fused record spans lines: the loop step's record runs the step (its own line), the branch back
// and the test (the for's second line). A failure in either part, and one in an element loop,
// names the part's line, as the general routines and the tree do.
TEST(ErrorLine, FailuresInsideFusedLoopRecordsNameTheirOwnLine)
{
    ScriptHarness h;
    const struct
    {
        const char* code;
        int line;
        VMRecordKind kind;
    } cases[] = {
        // The test against a local that became a text.
        {"var i, n;\nn = 9;\nfor (i = 0;\n     i < n;\n     i += 1)\n    if (i == 2) n = 'x';", 4, VK_CMPLBF_SLT},
        // The step by a local that became a text.
        {"var j, st, n;\nn = 9; st = 2;\nfor (j = 0;\n     j < n;\n     j += st)\n    if (j > 3) st = 'x';", 5,
         VK_CMPLBF_SLT},
        // The step of a local that became a text, tested against a constant.
        {"var i;\nfor (i = 0;\n     i < 9;\n     i += 1)\n    if (i == 2) i = 'x';", 4, VK_LOOP_SLT},
        // The same against a local bound, and the test against a variable or an argument bound that
        // became a text.
        {"var i, n;\nn = 9;\nfor (i = 0;\n     i < n;\n     i += 1)\n    if (i == 2) i = 'x';", 5, VK_LOOP_SLT_LOCAL},
        {"var i;\nbound = 9;\nfor (i = 0;\n     i < bound;\n     i += 1)\n    if (i == 2) bound = 'x';", 4,
         VK_LOOP_SLT_VAR},
        {"var i;\nargument0 = 1;\nfor (i = 9;\n     i >= argument0;\n     i -= 1)\n    if (i == 7) argument0 = 'x';", 4,
         VK_LOOP_SGE_ARG},
        // An element past the end, added in an element loop.
        {"var i, s;\ns = 0;\nfor (i = 0; i < 3; i += 1) e1[i] = 1;\nfor (i = 0; i < 5; i += 1)\n    s += e1[i];", 5,
         VK_PUSH_APPEND},
    };
    std::vector<std::string> programs;
    std::vector<VMRecordKind> kinds;
    for (const auto& k : cases)
    {
        programs.push_back(k.code);
        kinds.push_back(k.kind);
    }
    for (int way = 0; way < WAY_COUNT; ++way)
    {
        const std::vector<std::string> at = ReportedAt(programs, static_cast<Way>(way), kinds);
        for (size_t k = 0; k < programs.size(); ++k)
            EXPECT_TRUE(EndsWith(at[k], LineOf(programs[k], cases[k].line)))
                << programs[k] << " (" << kWayNames[way] << "): " << at[k];
    }
}
