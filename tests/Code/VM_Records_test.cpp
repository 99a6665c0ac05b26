// The interpreter's decoded side form against the loop that decodes each word as it runs
// (VMReferenceLoop) and against the tree interpreter: generated programs give the same transcript
// and the same error, a step budget stops both loops at the same instruction with nothing
// leaked, and the fused runs keep their meaning when the values they meet are not the ones they
// handle.
#include "Code/VM_Exec.h"
#include "ScriptHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace
{
// Programs in the part of the language where both interpreters agree: numbers kept small and
// divisors never zero, locals, instance variables, a 1-D and a 2-D array inside their bounds,
// texts built by appending, loops of known length, conditions and switches.
class ProgramGenerator
{
  public:
    explicit ProgramGenerator(uint32_t seed) : m_rng(seed) {}

    std::string Program()
    {
        std::string p = "var a, b, c, s, i, j, k, l; a = 1; b = 2.5; c = -3; s = ''; x = 4; y = 0.25; "
                        "for (i = 0; i < 4; i += 1) { r[i] = i; for (j = 0; j < 3; j += 1) m[i, j] = i - j; } ";
        int n = 3 + Pick(6);
        for (int k = 0; k < n; ++k)
            p += Statement(2);
        p += "out(a, b, c, x, y, s, r[0], r[3], m[1, 2], m[3, 0]);";
        return p;
    }

  private:
    int Pick(int n) { return static_cast<int>(m_rng() % static_cast<uint32_t>(n)); }

    std::string Number()
    {
        static const char* kNumbers[] = {"0", "1", "2", "3", "7", "10", "0.5", "2.25", "-1", "100", "1.5"};
        return kNumbers[Pick(11)];
    }
    std::string Variable()
    {
        static const char* kNames[] = {"a", "b", "c", "x", "y", "r[1]", "r[i mod 4]", "m[2, 1]", "m[i mod 4, j mod 3]"};
        return kNames[Pick(9)];
    }
    std::string Target()
    {
        static const char* kNames[] = {"a", "b", "c", "x", "y", "r[2]", "m[0, 2]", "r[i mod 4]"};
        return kNames[Pick(8)];
    }
    std::string Expression(int depth)
    {
        if (depth <= 0) return Pick(2) ? Number() : Variable();
        static const char* kOps[] = {"+", "-", "*", "+", "-"};
        // (Comparisons give booleans, which the two interpreters compare with numbers differently:
        // they stay in conditions.)
        switch (Pick(6))
        {
        case 0: return Number();
        case 1: return Variable();
        case 2: return "(" + Expression(depth - 1) + " " + kOps[Pick(5)] + " " + Expression(depth - 1) + ")";
        case 3: return "(" + Expression(depth - 1) + " / 4)";
        case 4: return "(" + Expression(depth - 1) + (Pick(2) ? " mod 7)" : " div 3)");
        default: return "-" + Variable();
        }
    }
    std::string Compare()
    {
        static const char* kCompares[] = {"<", "<=", "==", "!=", ">", ">="};
        return kCompares[Pick(6)];
    }
    std::string Statement(int depth)
    {
        switch (Pick(depth > 0 ? 11 : 6))
        {
        case 0: return Target() + " = " + Expression(2) + "; ";
        case 1: return Target() + (Pick(2) ? " += " : " -= ") + Expression(1) + "; ";
        case 2: return "out(" + Expression(2) + ", " + Variable() + "); ";
        case 3: return "s += '" + std::string(1, static_cast<char>('a' + Pick(26))) + "'; ";
        case 4: return "s = s + '-'; ";
        case 5: return Target() + " += 1; ";
        case 6: return "if (" + Expression(1) + " " + Compare() + " " + Expression(1) + ") { " + Statement(depth - 1) +
                       "} else { " + Statement(depth - 1) + "} ";
        case 7:
        {
            // Each depth has its own loop variables, so that an inner loop never resets an outer one.
            const std::string v = depth > 1 ? "i" : "k";
            return "for (" + v + " = 0; " + v + " < " + std::to_string(1 + Pick(5)) + "; " + v + " += 1) { " +
                   Statement(depth - 1) + Statement(depth - 1) + "} ";
        }
        case 8: return "repeat (" + std::to_string(Pick(4)) + ") { " + Statement(depth - 1) + "} ";
        case 9:
        {
            const std::string v = depth > 1 ? "j" : "l";
            return v + " = 0; while (" + v + " < 3) { " + v + " += 1; " + Statement(depth - 1) + "} ";
        }
        default:
            return "switch (floor(a) mod 3) { case 0: " + Statement(depth - 1) + "break; case 1: " +
                   Statement(depth - 1) + "default: " + Statement(depth - 1) + "} ";
        }
    }

    std::mt19937 m_rng;
};

void F_Floor(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, std::floor(Value_AsReal(args[0])));
}

// The two interpreters may give a zero different signs (a remainder of -0, say): the tree
// comparison reads both as 0.
std::string ZerosUnsigned(std::string text)
{
    for (size_t at = text.find("-0"); at != std::string::npos; at = text.find("-0", at + 1))
        if (at + 2 < text.size() && (text[at + 2] == ',' || text[at + 2] == ';') && (at == 0 || text[at - 1] == ',' || text[at - 1] == ';'))
            text.erase(at, 1);
    return text;
}

// A run on the chosen loop, then the reference flag put back.
std::string RunOn(ScriptHarness& h, const std::string& text, bool reference)
{
    VMReferenceLoop = reference;
    std::string out = h.Run(text.c_str(), false);
    VMReferenceLoop = false;
    return out;
}

struct RecordsTest : testing::Test
{
    ScriptHarness h;
    void SetUp() override { Code_Function_Add("floor", F_Floor, 1); }
    void TearDown() override
    {
        VMReferenceLoop = false;
        VMStepBudget = 0;
    }
};
} // namespace

TEST_F(RecordsTest, GeneratedProgramsAgreeOnAllThreeInterpreters)
{
    constexpr uint32_t kSeed = 40;
    std::mt19937 seeds(kSeed);
    for (int k = 0; k < 400; ++k)
    {
        const uint32_t seed = seeds();
        const std::string program = ProgramGenerator(seed).Program();
        const std::string records = RunOn(h, program, false);
        ASSERT_EQ(records, RunOn(h, program, true)) << "seed " << seed << ": " << program;
        ASSERT_EQ(ZerosUnsigned(records), ZerosUnsigned(h.Run(program.c_str(), true)))
            << "seed " << seed << " (tree): " << program;
        ASSERT_EQ(records.find("run:"), std::string::npos) << program;
    }
}

// Each budget stops both loops after the same instruction: the same transcript so far, the same
// stack left, and whatever stood on the stack released (the leak checker watches).
TEST_F(RecordsTest, StepBudgetStopsBothLoopsAtTheSameInstruction)
{
    const std::string programs[] = {
        ProgramGenerator(7).Program(),
        "var i, t; t = ''; for (i = 0; i < 6; i += 1) { t += 'ab'; out(i * 2.5 + 1, t); } out(t);",
        "var v; v = 3; repeat (4) { with (self) { v = v * 2 + 1; out(v, 'x' + 'y'); } }",
    };
    for (const std::string& program : programs)
        for (int64_t budget = 1; budget < 400; budget += 3)
        {
            VMStepBudget = budget;
            const std::string records = RunOn(h, program, false);
            const int64_t recordsLeft = VMStepBudget;
            const int32_t recordsLeftover = VM_LastRunLeftover();
            VMStepBudget = budget;
            EXPECT_EQ(records, RunOn(h, program, true)) << budget << ": " << program;
            EXPECT_EQ(recordsLeft, VMStepBudget) << budget;
            EXPECT_EQ(recordsLeftover, VM_LastRunLeftover()) << budget;
            VMStepBudget = 0;
        }
}

// The specialised and fused records meet values they do not handle (texts, int Values, missing
// variables, arrays, out-of-range elements, zero divisors) and must give what the general
// routines give, errors included.
TEST_F(RecordsTest, FastFormsFallBackToTheGeneralRoutines)
{
    const char* programs[] = {
        "var v; v = 'a'; v += 1; out(v);",                           // text + number: an error
        "var v; v = 'a'; v += 'b'; v = v + 'c'; out(v);",            // texts append
        "var v, w; v = 2; w = v; v = v * 'ab'; out(v, w);",          // number times text
        "var i; i = undefined_thing + 1; out(i);",                   // a missing variable
        "var k; k = 0; out(5 / k);",                                 // zero divisor through a Value
        "var k; k = 0; out(5 mod k);",
        "r[0] = 1; out(r[5]);",                                      // element out of range
        "var v; v = r; v += 1; out(v);",                             // an array in arithmetic
        "var i; for (i = 0; i < 'x'; i += 1) out(i);",               // comparing a number with text
        "var i; i = 0; while (i < 3) { i += 0.5; } out(i);",
        "var i; i = 2147483647; i += 1; out(i > 0);",
        "var v; v = -0.5; v -= 0; out(v, v < 0, v == -0.5);",
        "q[1, 2] = 3; q[1, 2] += 4; out(q[1, 2], q[1, 1]);",          // element growth, then in place
        "var v; v = 1; v = v div 0; out(v);",
        "var t, n; t = 'x'; n = 2; out(n * t); out(t + 1);",          // a local text joined to an operation
        "var t; t = 'x'; if (t < 2) out(t);",                         // ... to a compare with a constant
        "var t; t = 'ab'; out(r[t]);",                                // ... to an index conversion
        "var u; out(u * 2, u < 1, r[u]);",                            // a local never set
        "x = 'q'; out(3 - x); if (x >= 1) out(x);",                   // an instance variable's text
        "var f; f = 2.75; r[f] = 5; out(r[2], f > 2.5, f * 2);",       // a fractional index
    };
    for (const char* p : programs)
    {
        const std::string records = RunOn(h, p, false);
        const std::string recordsReport = Error_LastReportForTest();
        EXPECT_EQ(records, RunOn(h, p, true)) << p;
        EXPECT_EQ(recordsReport, Error_LastReportForTest()) << p;
    }
}

// The remainder of whole numbers is computed without fmod: it must give fmod's value at the
// edges of that path (divisor 1, equal numbers, multiples and one off them, the largest numbers,
// fractions and signs left to fmod) and for numbers of every size.
TEST_F(RecordsTest, RemaindersOfWholeNumbersAgreeWithTheTree)
{
    const char* pairs[] = {"7, 1", "7, 7", "6, 7", "21, 7", "20, 7", "22, 7", "4503599627370495, 3",
                           "4503599627370495, 4503599627370494", "4503599627370494, 4503599627370495",
                           "4503599627370496, 7", "4503599627370497, 2", "9007199254740991, 1000003", "9007199254740992, 3",
                           "1000002.5, 7", "-20, 7", "20, -7", "0.5, 3", "1, 0.75"};
    std::mt19937_64 rng(52);
    std::string program = "var a, b; ";
    for (const char* p : pairs)
        program += std::string("a = ") + std::string(p).substr(0, std::string(p).find(',')) + "; b = " +
                   (std::strchr(p, ',') + 2) + "; out(a mod b); ";
    for (int k = 0; k < 200; ++k)
    {
        const uint64_t l = 1 + (rng() >> (12 + rng() % 50)), r = 1 + (rng() >> (12 + rng() % 52));
        program += "a = " + std::to_string(l) + "; b = " + std::to_string(r) + "; out(a mod b); ";
    }
    EXPECT_EQ(RunOn(h, program, false), h.Run(program.c_str(), true));
}
