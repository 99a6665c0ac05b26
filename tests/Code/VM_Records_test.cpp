// The interpreter's decoded side form against the tree interpreter: generated programs give the
// same transcript, a step budget stops a run after that many instructions with nothing leaked,
// and the fused runs keep their meaning (errors included) when the values they meet are not the
// ones they handle.
#include "Code/Code_Pump.h"
#include "Code/Code_Value.h"
#include "Code/VM_Debug.h"
#include "Code/VM_Decode.h"
#include "Code/VM_Exec.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"
#include "Variable/Variable_Main.h"
#include "ScriptHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Programs in the part of the language where both interpreters agree: numbers kept small and
// divisors never zero, locals, instance variables, a 1-D and a 2-D array inside their bounds
// (the 2-D one also walked whole by two locals),
// texts built by appending, loops of known length, conditions and switches.
class ProgramGenerator
{
  public:
    explicit ProgramGenerator(uint32_t seed) : m_rng(seed) {}

    std::string Program()
    {
        std::string p = "var a, b, c, s, i, j, k, l, p, q; a = 1; b = 2.5; c = -3; s = ''; x = 4; y = 0.25; "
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
        switch (Pick(depth > 0 ? 12 : 6))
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
        case 11:
            // The whole of m by two locals, read, written (kept small) and summed into a local,
            // then taken into another local, or set from the two locals, by loops whose whole
            // body is that operation or store.
            return "for (p = 0; p < 4; p += 1) for (q = 0; q < 3; q += 1) { m[p, q] = (m[p, q] + " + Expression(1) +
                   ") mod 5; a += m[p, q]; } for (p = 0; p < 4; p += 1) for (q = 0; q < 3; q += 1) " +
                   (Pick(2) ? "b -= m[p, q]; " : "m[p, q] = q - p; ");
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

// The clock the pump looks at: it moves g_fakeStep at each look of the test's thread (another
// thread reading the clock leaves it). The records' tests move it a whole pump interval, so that
// every 4,096th branch pumps and two runs pump at the same places.
namespace
{
std::atomic<int64_t> g_fakeNow{0};
int64_t g_fakeStep = 0;
std::thread::id g_clockThread;
int64_t FakeNow()
{
    if (std::this_thread::get_id() != g_clockThread) return g_fakeNow.load();
    return g_fakeNow += g_fakeStep;
}
void FakeSleep(int64_t) {}
} // namespace

struct RecordsTest : testing::Test
{
    ScriptHarness h;
    void SetUp() override
    {
        Code_Function_Add("floor", F_Floor, 1);
        g_fakeStep = CODE_PUMP_MICROS;
        g_clockThread = std::this_thread::get_id();
        Timing_SetClock(FakeNow, FakeSleep);
    }
    void TearDown() override
    {
        VMStepBudget = 0;
        Timing_SetClock(nullptr, nullptr);
        Timing_Init();
    }

    // The records a program's byte code decodes to, after one run (none, with a failure, when it
    // does not compile or, where ran is asked for, does not run to its end).
    std::vector<VMRecord> DecodedRecords(const char* program, bool mustRun = false)
    {
        CCode code(program, 0);
        if (!code.Compile("test"))
        {
            ADD_FAILURE() << "does not compile: " << program;
            return {};
        }
        Value result = Value_MakeUndefined();
        const bool ran = Code_Execute(h.self, h.other, &code, result);
        Value_Release(result);
        if (mustRun && !ran) ADD_FAILURE() << "does not run: " << program;
        if (code.m_code->m_side == nullptr)
        {
            ADD_FAILURE() << "never decoded: " << program;
            return {};
        }
        return code.m_code->m_side->records;
    }

    // The array e as the stores must leave it: its row count, and each row that holds elements
    // with their count and a sum that weighs each element by its place.
    std::string ShapeOfE()
    {
        const int32_t id = Code_Variable_FindOrAdd("e");
        Value v = Value_MakeUndefined();
        std::string text;
        if (Variable_Get(h.self, id, ARRAY_INDEX_NONE, v) && v.Kind() == VALUE_ARRAY && v.arr)
        {
            text = std::to_string(v.arr->rowCount) + " rows";
            for (int32_t i = 0; i < v.arr->rowCount; ++i)
            {
                double sum = 0;
                for (int32_t j = 0; j < v.arr->rows[i].length; ++j)
                    sum += Value_AsReal(v.arr->rows[i].items[j]) * (j + 1);
                if (v.arr->rows[i].length)
                    text += "; " + std::to_string(i) + ": " + std::to_string(v.arr->rows[i].length) + ", " + std::to_string(sum);
            }
        }
        Value_Release(v);
        return text;
    }

    // Runs program on byte code, again under a step budget (which runs the general routines), and,
    // unless tree is false, on the tree: the same transcript and error report from both byte-code
    // runs, and the tree's transcript, or its failure where byte code reports an error.
    void ExpectPlainRecordsAgree(const std::string& program, bool tree)
    {
        const std::string records = h.Run(program.c_str(), false);
        const std::string report = Error_LastReportForTest();
        VMStepBudget = 100000000;
        EXPECT_EQ(h.Run(program.c_str(), false), records) << program;
        VMStepBudget = 0;
        EXPECT_EQ(Error_LastReportForTest(), report) << program;
        if (!tree) return;
        const std::string treeOut = h.Run(program.c_str(), true);
        if (report.empty()) EXPECT_EQ(treeOut, records) << program;
        else EXPECT_EQ(treeOut.substr(0, 5), "run: ") << program << " -> " << treeOut << " / " << report;
    }

    // Runs program on byte code (also under a step budget, which runs the general routines) and on
    // the tree after setUp: where an error is expected (the tree's own where treeError is given) it
    // is reported and e is left as it was; else the program prints 77.
    void ExpectIndexOutcome(const std::string& program, const char* setUp, const char* error, const char* treeError)
    {
        for (int how = 0; how < 3; ++how)
        {
            const bool tree = how == 2;
            const char* expected = tree && treeError ? treeError : error;
            const char* where = how == 0 ? " (byte code)" : how == 1 ? " (byte code, budget)" : " (tree)";
            if (*setUp) h.Run(setUp, false);
            const std::string before = ShapeOfE();
            if (how == 1) VMStepBudget = 100000000;
            const std::string out = h.Run(program.c_str(), tree);
            VMStepBudget = 0;
            const std::string report = tree ? out : Error_LastReportForTest();
            if (*expected)
            {
                EXPECT_EQ(tree ? out.substr(0, 5) : out, tree ? "run: " : "") << program << where << " -> " << out;
                EXPECT_NE(report.find(expected), std::string::npos) << program << where << " -> " << report;
                EXPECT_EQ(ShapeOfE(), before) << program << where;
            }
            else
            {
                EXPECT_EQ(out, "77;") << program << where;
                EXPECT_STREQ(Error_LastReportForTest(), "") << program << where;
            }
        }
    }
};

} // namespace

TEST_F(RecordsTest, GeneratedProgramsAgreeWithTheTree)
{
    constexpr uint32_t kSeed = 40;
    std::mt19937 seeds(kSeed);
    for (int k = 0; k < 400; ++k)
    {
        const uint32_t seed = seeds();
        const std::string program = ProgramGenerator(seed).Program();
        const std::string records = h.Run(program.c_str(), false);
        ASSERT_EQ(ZerosUnsigned(records), ZerosUnsigned(h.Run(program.c_str(), true)))
            << "seed " << seed << " (tree): " << program;
        ASSERT_EQ(records.find("run:"), std::string::npos) << program;
    }
}

// A run of N instructions under a budget of b stops after instruction b (b <= N) with the budget
// used up, or finishes with b - N left; the transcript so far is the start of the whole run's,
// and whatever stood on the stack is released (nothing left over; the leak checker watches).
TEST_F(RecordsTest, StepBudgetStopsAfterThatManyInstructions)
{
    const std::string programs[] = {
        ProgramGenerator(7).Program(),
        "var i, t; t = ''; for (i = 0; i < 6; i += 1) { t += 'ab'; out(i * 2.5 + 1, t); } out(t);",
        "var v; v = 3; repeat (4) { with (self) { v = v * 2 + 1; out(v, 'x' + 'y'); } }",
    };
    constexpr int64_t kLarge = 1000000;
    for (const std::string& program : programs)
    {
        VMStepBudget = kLarge;
        const std::string whole = h.Run(program.c_str(), false);
        const int64_t length = kLarge - VMStepBudget;
        ASSERT_GT(length, 0);
        for (int64_t budget = 1; budget < std::min<int64_t>(400, length + 4); budget += 3)
        {
            VMStepBudget = budget;
            const std::string part = h.Run(program.c_str(), false);
            EXPECT_EQ(whole.compare(0, std::min(part.size(), whole.size()), part), 0) << budget << ": " << program;
            EXPECT_EQ(VMStepBudget, budget <= length ? 0 : budget - length) << budget << ": " << program;
            if (budget > length)
            {
                EXPECT_EQ(part, whole) << budget;
            }
            EXPECT_EQ(VM_LastRunLeftover(), 0) << budget << ": " << program;
        }
        VMStepBudget = 0;
    }
}

// The specialised and fused records meet values they do not handle (texts, int Values, missing
// variables, arrays, out-of-range elements, zero divisors) and must give what the general
// routines give, errors included. The programs run in turn on the same instance (r[0] is set by
// an earlier one).
TEST_F(RecordsTest, FastFormsFallBackToTheGeneralRoutines)
{
    struct Case
    {
        const char* program;
        const char* transcript;
        const char* error;
    } cases[] = {
        {"var v; v = 'a'; v += 1; out(v);", "", "DoAdd :: Execution Error"}, // text + number
        {"var v; v = 'a'; v += 'b'; v = v + 'c'; out(v);", "abc;", ""},       // texts append
        {"var v, w; v = 2; w = v; v = v * 'ab'; out(v, w);", "abab,2;", ""},  // number times text
        {"var i; i = undefined_thing + 1; out(i);", "1;", ""},                // a missing variable
        {"var k; k = 0; out(5 / k);", "", "DoDiv :: Divide by zero"},         // zero divisor through a Value
        {"var k; k = 0; out(5 mod k);", "", "DoMod :: Divide by zero"},
        {"r[0] = 1; out(r[5]);", "",                                          // element out of range
         "Push :: Execution Error - Variable Index [0,5] out of range [1,1] - -6.r(100005,5)"},
        {"var v; v = r; v += 1; out(v);", "", "DoAdd :: Execution Error"},    // an array in arithmetic
        {"var i; for (i = 0; i < 'x'; i += 1) out(i);", "", "DoSet :: Invalid comparison type"},
        {"var i; i = 0; while (i < 3) { i += 0.5; } out(i);", "3;", ""},
        {"var i; i = 2147483647; i += 1; out(i > 0);", "1;", ""},
        {"var v; v = -0.5; v -= 0; out(v, v < 0, v == -0.5);", "-0.5,1,1;", ""},
        {"q[1, 2] = 3; q[1, 2] += 4; out(q[1, 2], q[1, 1]);", "7,0;", ""},  // element growth, then in place
        {"var v; v = 1; v = v div 0; out(v);", "", "DoRem :: Divide by zero"},
        {"var t, n; t = 'x'; n = 2; out(n * t); out(t + 1);", "xx;", "DoAdd :: Execution Error"}, // joined pushes
        {"var t; t = 'x'; if (t < 2) out(t);", "", "DoSet :: Invalid comparison type"},
        // A text under an operation that fails with a Value operand is released on the way out.
        {"out('x' == 'y' / undefined_thing);", "", "DoDiv :: Execution Error"},
        {"var t; t = 'ab'; out(r[t]);", "1;", ""},                            // a text index reads r[0]
        {"var u; out(u * 2, u < 1, r[u]);", "0,1,1;", ""},                    // a local never set
        {"x = 'q'; out(3 - x); if (x >= 1) out(x);", "3;", ""},               // an instance variable's text
        {"var f; f = 2.75; r[f] = 5; out(r[2], f > 2.5, f * 2);", "5,1,5.5;", ""}, // a fractional index
        {"var p, q; p = 1.75; q = 2; g[p, q] = 4; g[q, p] = g[p, q] + 1; out(g[1, 2], g[2, 1]);", "4,5;", ""},
        {"var p, q; p = 1; q = 'z'; g[p, q] = 6; out(g[1, 0]);", "6;", ""},    // 2-D index: a text local
        {"var p, q; p = 1; out(g[p, q]);", "6;", ""},                           // ... a local never set
        // A constant operation joined to the pop into a local: a local not yet made, one holding an
        // array, one holding a text.
        {"var u, w, t, z; z = 2.5; w = r; t = 'a'; u = (z + 0) * 2; w = (z + 0) mod 2; t = (z - 0) / 2; out(u, w, t);",
         "5,0.5,1.25;", ""},
        // A run of arithmetic on locals popped into a local meeting a text first and inside it, a
        // local never set, and a zero divisor inside it.
        {"var t, u, w; t = 'ab'; w = 2; u = w * t; out(u); u = w * 2 + t;", "abab;", "DoAdd :: Execution Error"},
        {"var u, n; u = (n + 2) * 3 mod 4; out(u);", "2;", ""},
        {"var u, k; u = 1; u = (u * 3 + 2) mod k;", "", "DoMod :: Divide by zero"},
        // An add into the variable it reads (the append's records) meeting numbers, texts, both
        // in turn, and a text with a number.
        {"var k, v; for (k = 0; k < 4; k += 1) { if (k mod 2) v = 'ab'; else v = k + 1; v += v; out(v); }",
         "2;abab;6;abab;", ""},
        {"y2 = 1; y2 += 2.5; y2 = y2 + 1; out(y2); y2 = 'q'; y2 += 'r'; out(y2); y2 += 1;", "4.5;qr;", "DoAdd :: Execution Error"},
        // Loop steps joined to the loop's test: each comparison, fractional and negative steps,
        // the counter changed in the body, a counter that stops being a number.
        {"var i; for (i = 10; i > 0; i -= 3) out(i); for (i = 0; i <= 1; i += 0.25) out(i);", "10;7;4;1;0;0.25;0.5;0.75;1;", ""},
        {"var i; for (i = 0; i != 3; i += 1) out(i); for (i = 5; i >= 5; i -= 1) out(i); for (i = 0; i == 0; i += 1) out(i);",
         "0;1;2;5;0;", ""},
        {"var i; for (i = 0; i < 9; i += 1) { out(i); if (i == 1) i = 6.5; }", "0;1;7.5;8.5;", ""},
        {"var i; for (i = 0; i < 9; i += 1) { out(i); if (i == 1) i = 'x'; }", "0;1;", "DoAdd :: Execution Error"},
        // A local's operation with an element named by two locals, popped back into it: numbers,
        // then a text local, a text element, an element past the row, a zero divisor, a column
        // past the stride (refused: it would run on into the next row), a local that is not a number.
        {"var p, q, s; p = 1; q = 0; e2[1, 1] = 4; e2[1, 0] = 2; s = 10; s += e2[p, q]; s -= e2[p, q]; "
         "s *= e2[p, q]; s /= e2[p, q]; s = s mod e2[p, q]; out(s); s = 'a'; e2[0, 0] = 'b'; p = 0; s += e2[p, q]; out(s);",
         "0;ab;", ""},
        {"var p, q, s; p = 0; q = 0; s = 1; s -= e2[p, q]; out(s);", "",
         "DoSub :: Execution Engine - Cannot operate on string type"},
        {"var p, q, s; p = 1; q = 5; s = 1; s += e2[p, q]; out(s);", "",
         "Push :: Execution Error - Variable Index [1,5] out of range [2,2] - -6.e2(100016,32005)"},
        {"var p, q, s; p = 1; q = 0; e2[1, 0] = 0; s = 1; s /= e2[p, q]; out(s);", "", "DoDiv :: Divide by zero"},
        {"var p, q, s; p = 0; q = 32001; s = 1; s += e2[p, q]; out(s);", "",
         "second index out of bounds request 0,32001 maximum size is 32000"},
        {"var p, q, s; p = 1; q = 1; s += e2[p, q]; out(s); s = e2; s += e2[p, q];", "4;", "DoAdd :: Execution Error"},
    };
    for (const Case& k : cases)
    {
        EXPECT_EQ(h.Run(k.program, false), k.transcript) << k.program;
        const std::string report = Error_LastReportForTest();
        if (*k.error) EXPECT_NE(report.find(std::string("\n") + k.error + "\n"), std::string::npos) << k.program << report;
        else EXPECT_EQ(report, "") << k.program;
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
                           "1000002.5, 7", "-20, 7", "20, -7", "0.5, 3", "1, 0.75", "4294967295, 4294967294",
                           "4294967295, 1000003", "4294967296, 4294967295", "4294967297, 4294967296", "4294967296, 3"};
    std::mt19937_64 rng(52);
    std::string program = "var a, b, c; ";
    // Each pair as an operation of its own, and as the step of a run popped into a local.
    const auto both = [](const std::string& l, const std::string& r)
    { return "a = " + l + "; b = " + r + "; out(a mod b); c = a mod b; out(c); "; };
    for (const char* p : pairs)
        program += both(std::string(p).substr(0, std::string(p).find(',')), std::strchr(p, ',') + 2);
    for (int k = 0; k < 200; ++k)
    {
        const uint64_t l = 1 + (rng() >> (12 + rng() % 50)), r = 1 + (rng() >> (12 + rng() % 52));
        program += both(std::to_string(l), std::to_string(r));
    }
    EXPECT_EQ(h.Run(program.c_str(), false), h.Run(program.c_str(), true));
}

// div by a constant runs in the constant records (on a local, an instance variable and a Value,
// and popped into a local): it must give the tree's quotient for divisors that are fractions,
// negative, at 2^32 and past 2^63, and for dividends of every sign and size; a divisor that cuts
// to zero is left to the general routine, which reports it.
TEST_F(RecordsTest, QuotientsByAConstantAgreeWithTheTree)
{
    const char* lefts[] = {"7", "-7", "0", "0.75", "-0.75", "4294967295", "4294967296", "-4294967296",
                           "9007199254740993", "-9223372036854775808", "1e30", "-1e30", "2147483648.5"};
    const char* divisors[] = {"1", "2", "3", "-1", "-2", "2.9", "-2.9", "4294967296", "4294967297", "1e30"};
    std::string program = "var a, c; ";
    for (const char* l : lefts)
        for (const char* d : divisors)
            program += std::string("a = ") + l + "; x = a; c = a div " + d + "; out(a div " + d + ", x div " + d +
                       ", (a + 0) div " + d + ", c); ";
    const std::string records = h.Run(program.c_str(), false);
    EXPECT_EQ(records, h.Run(program.c_str(), true));
    EXPECT_EQ(records.find("run:"), std::string::npos);
    // A local's (joined push), a variable's, and a Value's popped into a local.
    const std::vector<VMRecord> decoded = DecodedRecords("var a, c; a = 9; x = a; c = (a + 0) div 2; out(x div 2, a div 2);");
    for (const uint16_t kind : {VK_ARITHK_REM_LOCAL, VK_ARITHKP_REM, VK_ARITHK_REM_VAR})
        EXPECT_EQ(std::count_if(decoded.begin(), decoded.end(), [&](const VMRecord& r) { return r.kind == kind; }), 1)
            << kind;
    EXPECT_EQ(h.Run("var a; a = 5; out(a div 0.5);", false), "");
    EXPECT_NE(std::string(Error_LastReportForTest()).find("DoRem :: Divide by zero"), std::string::npos);
}

// Arithmetic popped into a local (joined pushes, constant operations, the operation joined to the
// pop of its result: ARITHKP, ARITHP) must give what the plain records give (a step budget makes
// every record run its general routine) at 2^53, for zeros that are -0, remainders of negative
// numbers and of numbers below 1, fractions, and values changed between two runs of the same
// record.
TEST_F(RecordsTest, WholeNumberRunsAgreeWithThePlainRecords)
{
    const char* programs[] = {
        "var v; v = 4503599627370495; v = v * 2 + 1; out(v); v = 1 + v; out(v); v = v * 2 - 3; out(v); "
        "v = -9007199254740991; v = v - 1; out(v); v = v * 3 + 0; out(v); v = 9007199254740991; v = 2 + v - 3; out(v);",
        "var v, w; v = -3; w = v * 0; out(w); w = (v - 4) mod 7; out(w); w = (v + 3) * -1; out(w); "
        "w = (v + 3.5) mod 2; out(w); w = (v * 1) mod -2; out(w); w = (v + 3) mod 5; out(w); w = (0 - v) mod 3; out(w);",
        "var v, k; v = 1; for (k = 0; k < 6; k += 1) { v = (v * 7 + k) mod 10; out(v); if (k == 2) v = 0.5 + v; "
        "if (k == 4) v = 3; }",
        "var v, d; d = 3; v = 10; v = (v * 1) / d; out(v); v = (v * 3) mod d; out(v); v = (v * 3 + 1) mod 4294967296; "
        "out(v); v = 4294967295 + v - 1; out(v); v = (v * 1) mod 4294967297; out(v);",
        // Runs that are a loop's whole body: whole, fractional, meeting a text, storing into the
        // loop's own local.
        "var v, k, t; v = 1; for (k = 0; k < 5000; k += 1) v = (v * 31 + k) mod 65521; out(v); "
        "for (k = 0; k < 6; k += 0.5) v = v * 1.5 - k; out(v); t = 'a'; for (k = 0; k < 3; k += 1) v = (k + 1) * t; "
        "out(v); for (k = 0; k < 10; k += 1) k = k * 2 + 1; out(k);",
    };
    for (const char* program : programs)
    {
        const std::string fused = h.Run(program, false);
        VMStepBudget = int64_t{1} << 40;
        EXPECT_EQ(fused, h.Run(program, false)) << program;
        VMStepBudget = 0;
        EXPECT_EQ(fused.find("run:"), std::string::npos) << program;
    }
}

// At each pump, the running code's locals as the debugger reads them ("name=value", sorted).
namespace
{
int RecordPumpLocals()
{
    VMDebugFrame now;
    if (!VM_DebugCurrent(now) || now.locals == nullptr) return 0;
    std::vector<std::string> items;
    now.locals->ForEachInBucketOrder(
        [&](const VariableNode* n)
        {
            std::string item = std::string(Code_Variable_GetName(n->id)) + "=";
            AppendValueText(item, n->value);
            items.push_back(item);
        });
    std::sort(items.begin(), items.end());
    std::string& t = ScriptTranscript();
    t += "pump[";
    for (const std::string& item : items)
        t += item + " ";
    t += "]";
    return 0;
}
} // namespace

// A counted loop (its step, test and branch back one record, LOOP_*) whose whole body is arithmetic
// popped into a local must give what the plain records give (a step budget runs those), errors
// included and at every pump (the locals there, the branch count started from 0 on both sides),
// where the stored value and the loop's local reach 2^53, for zero products and remainders that
// are -0, negative remainders and divisors, a divisor that reaches 0, bounds that are not whole
// under epsilons that decide the last round, every comparison in both directions, operands that
// are not whole numbers, and long loops with the pump on either of a round's two branches.
TEST_F(RecordsTest, WholeNumberLoopsAgreeWithThePlainRecords)
{
    const struct
    {
        const char* program;
        double epsilon;
    } cases[] = {
        {"var v, k; v = 1; for (k = 0; k < 5000; k += 1) v = (v * 7 + k) mod 1009; out(v, k);", 1e-10},
        {"var v, k; v = 1; if (v) v = 2; for (k = 0; k < 5000; k += 1) v = (v * 7 + k) mod 1009; out(v, k);", 1e-10},
        {"var v, k; v = 1; for (k = 0; k < 6000; k += 1) v = (v * 3 + k) mod 4503599627370496; out(v, k);", 1e-10},
        {"var v, k; v = 1; for (k = 0; k < 70; k += 1) v = v * 2 + 1; out(v); v = 9007199254740990; "
         "for (k = 0; k < 4; k += 1) v = 1 + v; out(v); v = -9007199254740990; for (k = 0; k < 4; k += 1) v = v * 1 - 1; "
         "out(v);",
         1e-10},
        {"var v, k; v = 0; for (k = 9007199254740000; k < 9007199254740990; k += 1) v = (v + k) mod 1000; out(v, k); "
         "for (k = -9007199254740000; k > -9007199254740990; k -= 1) v = (v - k) mod 1000; out(v, k); "
         "for (k = 9007199254740000; k < 9007199254750000; k += 7) v = (v + k) mod 1000; out(v, k);",
         1e-10},
        {"var v, k; v = -3; for (k = 0; k < 4; k += 1) v = v * k - 0; out(v); v = -6; "
         "for (k = 1; k < 4; k += 1) v = (v * k) mod 3; out(v); v = 5; for (k = 0; k < 3; k += 1) v = (v - 5) * k; out(v);",
         1e-10},
        {"var v, k; v = -7; for (k = 0; k < 40; k += 1) v = (v * 5 - k) mod 11; out(v); v = 9; "
         "for (k = 0; k < 40; k += 1) v = (v * 3 + k) mod -7; out(v); v = 1; for (k = -20; k < 20; k += 1) v = (k * 3 + v) mod 5; "
         "out(v);",
         1e-10},
        {"var v, k; v = 5; for (k = 3; k >= 0; k -= 1) v = (v + 1) mod k; out(v);", 1e-10},
        {"var v, k; v = 1; for (k = 0; k < 10.5; k += 1) v = (v * 3 + k) mod 7; out(v, k); "
         "for (k = 20; k >= 2.5; k -= 2) v = (v * 3 + k) mod 7; out(v, k);",
         1e-10},
        {"var v, k; v = 1; for (k = 0; k < 10.5; k += 1) v = (v * 3 + k) mod 7; out(v, k); "
         "for (k = 0; k <= 9.5; k += 1) v = (v + k) mod 7; out(v, k); for (k = 0; k != 7.5; k += 1) v = (v * 3 + k) mod 7; "
         "out(v, k); for (k = 20; k != 4.5; k -= 1) v = (v + k) mod 9; out(v, k); "
         "for (k = 3; k == 3.25; k += 1) v = v * 2 + k; out(v, k); for (k = 9; k > 3.5; k -= 1) v = v * 2 - k; out(v, k);",
         0.5},
        {"var v, k; v = 2; for (k = 10; k >= -3; k -= 1) v = (v * k + 1) mod 13; out(v, k); "
         "for (k = 0; k <= 6; k += 2) v = v * 2 - k; out(v, k); for (k = 0; k != 12; k += 3) v = v * 2 + k; out(v, k); "
         "for (k = 5; k == 5; k += 1) v = v * 2 + k; out(v, k); for (k = 9; k > 0; k -= 4) v = k * 2 - v; out(v, k); "
         "for (k = 0; k < 0; k += 1) v = v * 2; out(v, k);",
         1e-10},
        {"var v, k, w; w = 0.5; v = 1; for (k = 0; k < 50; k += 1) v = (v + w) * 2 mod 9; out(v); v = 'a'; "
         "for (k = 0; k < 3; k += 1) v = k * 2 + 1; out(v); w = 3; v = 1; for (k = 0; k < 3000; k += 1) v = (v * w + k) mod 1000003; "
         "out(v); v = 2.5; for (k = 0; k < 3000; k += 1) v = k * w mod 11; out(v, k);",
         1e-10},
    };
    const double epsilon = ValueEpsilon;
    CodePump_SetHook(RecordPumpLocals);
    for (const auto& c : cases)
    {
        ValueEpsilon = c.epsilon;
        VM_Init();
        const std::string fused = h.Run(c.program, false);
        const std::string report = Error_LastReportForTest();
        VM_Init();
        VMStepBudget = int64_t{1} << 40;
        EXPECT_EQ(h.Run(c.program, false), fused) << c.program;
        VMStepBudget = 0;
        EXPECT_EQ(Error_LastReportForTest(), report) << c.program;
        EXPECT_EQ(fused.find("run:"), std::string::npos) << c.program;
    }
    CodePump_SetHook(nullptr);
    ValueEpsilon = epsilon;
}

// Every word is decoded, unreachable ones too: a pop or a call whose type carries no operand,
// last in the code after an exit, must not make the decoder read past the end (the address
// checker watches).
TEST_F(RecordsTest, AnUnreachableWordWithoutOperandEndsTheCode)
{
    for (uint32_t last : {VM_Word(OPC_POP, 13, VM_VARIABLE, 0x92), VM_Word(OPC_CALL, 10, 13, 0x160F)})
    {
        const uint32_t words[] = {VM_Word(OPC_EXIT, 15, 7, 0xFFFF), last};
        auto* bytes = static_cast<uint8_t*>(MM_Alloc(sizeof words, false));
        std::memcpy(bytes, words, sizeof words);
        ASSERT_TRUE(VM_Verify(bytes, sizeof words, 0, nullptr, 0)) << last;
        VMBuffer buffer(bytes, sizeof words, true);
        Value result = Value_MakeUndefined();
        VM_Execute("unreachable", h.self, h.self, &buffer, &result, nullptr, "", VMStrings{nullptr, 0});
        Value_Release(result);
        EXPECT_EQ(VM_LastRunLeftover(), 0);
    }
}

// A store past the end of an array the variable owns grows it in place, from the element records
// as from the general routine: skipped elements and rows read as the tree gives them (Real 0,
// empty rows), an owner's growth shows through a copy that shares the array, and a copy that
// does not own it writes its own.
TEST_F(RecordsTest, ElementStoresGrowArraysAsTheTreeDoes)
{
    const char* programs[] = {
        "var k; for (k = 0; k < 40; k += 3) w[k] = k; out(w[1], w[38], w[39], w[20]);",
        "var p, q; for (p = 3; p >= 0; p -= 1) for (q = 0; q < 9; q += 4) z[p, q] = p * 10 + q; "
        "out(z[0, 1], z[3, 8], z[2, 7], z[1, 4]);",
        "var p, q; p = 0; q = 7; h1[0, 0] = 1; h2 = h1; h1[p, q] = 5; out(h2[0, 7], h2[0, 3]); "
        "h2[p, q] = 6; out(h1[0, 7], h2[0, 7]);",
        "var p, q, la; p = 2; q = 3; la[p, q] = 'txt'; global.ga[q, p] = 4; out(la[2, 3], la[2, 0], global.ga[3, 2]);",
        "var p, q; p = 1; q = 0; for (q = 0; q < 300; q += 1) v2[p, q] = q * 0.5; out(v2[1, 299], v2[1, 150]);",
    };
    for (const char* program : programs)
    {
        const std::string records = h.Run(program, false);
        EXPECT_EQ(records, h.Run(program, true)) << program;
        EXPECT_EQ(records.find("run:"), std::string::npos) << program;
    }
}

// A record keeps where it last found its variable; it must find it again when self changes, when
// the variable is made after the first run, when self's list is emptied and filled again (a
// loaded game), when another instance stands where a destroyed one stood, and when the name is
// declared global after the first run.
TEST_F(RecordsTest, RecordsFindTheirVariablesAgainWhenTheyMove)
{
    auto run = [](CCode& code, CInstance* self, CInstance* other)
    {
        ScriptTranscript().clear();
        Value result = Value_MakeUndefined();
        EXPECT_TRUE(Code_Execute(self, other, &code, result));
        Value_Release(result);
        return ScriptTranscript();
    };
    const int32_t cv = Code_Variable_FindOrAdd("cv"), ca = Code_Variable_FindOrAdd("ca");
    auto give = [&](CInstance* i, double v)
    {
        Value x = Value_MakeReal(v);
        Variable_Set(i, cv, ARRAY_INDEX_NONE, x);
        Value e = Value_MakeReal(v + 1);
        Variable_Set(i, ca, 2 * ARRAY_ROW_STRIDE + 1, e);
    };
    CCode code("var p, q, k; p = 2; q = 1; for (k = 0; k < 2; k += 1) { out(cv, ca[p, q]); cv += 1; ca[p, q] += 1; } "
               "with (other) out(cv, ca[p, q]);",
               0);
    ASSERT_TRUE(code.Compile("cached"));
    give(h.self, 10);
    give(h.other, 20);
    EXPECT_EQ(run(code, h.self, h.other), "10,11;11,12;20,21;");
    EXPECT_EQ(run(code, h.other, h.self), "20,21;21,22;12,13;");

    // Self's list emptied, then the variables made again.
    h.self->variables->Clear();
    give(h.self, 30);
    EXPECT_EQ(run(code, h.self, h.other), "30,31;31,32;22,23;");

    // A new instance in place of a destroyed one (its list's nodes come back from the pool).
    delete h.self;
    h.self = new CInstance(0.0f, 0.0f, 100001, 0, false);
    give(h.self, 40);
    EXPECT_EQ(run(code, h.self, h.other), "40,41;41,42;22,23;");

    // A variable made only after the first run of the record that reads it.
    CCode late("var k; for (k = 0; k < 3; k += 1) { out(lv); lv = k + 5; }", 0);
    ASSERT_TRUE(late.Compile("late"));
    EXPECT_EQ(run(late, h.self, h.other), "0;5;6;");

    // The name declared global after the first run.
    Variable_DeclareGlobal(cv);
    Value g = Value_MakeReal(-1);
    Variable_SetGlobal(cv, ARRAY_INDEX_NONE, g);
    EXPECT_EQ(run(code, h.self, h.other), "-1,43;0,44;1,23;");
}

// The message pump runs by time: every 4,096th branch looks at the clock, and the pump runs when
// its interval has passed. A loop whose step and test run as one record still counts both of its
// branches (a loop of n rounds takes 2n + 1); a busy loop on a clock that stands pumps at most once.
namespace
{
int g_pumps = 0;
int CountPump()
{
    ++g_pumps;
    return 0;
}
} // namespace

TEST_F(RecordsTest, ThePumpRunsByTimeAndLoopsCountEveryBranch)
{
    // The first loop's body is an increment of a local, the second's arithmetic joined to the pop of
    // its result; both count two branches a round (the test's and the branch back).
    const struct
    {
        const char* program;
        const char* transcript;
    } loops[] = {
        {"var i, s; s = 0; for (i = 0; i < 100000; i += 1) s += i; out(s);", "4999950000;"},
        {"var i, s; s = 0; for (i = 0; i < 100000; i += 1) s = (s + i) mod 1000; out(s);", "0;"},
    };
    for (const auto& loop : loops)
        for (bool tree : {false, true})
        {
            CodePump_SetHook(CountPump);
            // A clock that moves a whole interval at each look: every look pumps, so the pumps
            // count the looks. 200,001 branches: 48 or 49 multiples of 4,096 (the tree counts
            // loop rounds: 100,000 give 24 or 25).
            g_fakeStep = CODE_PUMP_MICROS;
            g_pumps = 0;
            EXPECT_EQ(h.Run(loop.program, tree), loop.transcript);
            EXPECT_GE(g_pumps, tree ? 24 : 48) << loop.program;
            EXPECT_LE(g_pumps, tree ? 25 : 49) << loop.program;
            // A clock that stands: the window is served at most once however long the loop.
            g_fakeStep = 0;
            g_pumps = 0;
            EXPECT_EQ(h.Run(loop.program, tree), loop.transcript);
            EXPECT_LE(g_pumps, 1) << loop.program;
            // Half an interval a look: every other look pumps.
            g_fakeStep = CODE_PUMP_MICROS / 2;
            g_pumps = 0;
            EXPECT_EQ(h.Run(loop.program, tree), loop.transcript);
            EXPECT_GE(g_pumps, tree ? 12 : 24) << loop.program;
            EXPECT_LE(g_pumps, tree ? 13 : 25) << loop.program;
            CodePump_SetHook(nullptr);
        }
}

// A selector taken from the stack with the instance-id form added may be any number: the largest
// ends the run with the no-instance error, nothing undefined on the way (the behaviour checker
// watches).
TEST_F(RecordsTest, AnyStackSelectorInTheInstanceIdForm)
{
    const uint32_t id = static_cast<uint32_t>(Code_Variable_FindOrAdd("x"));
    const uint32_t words[] = {VM_Word(OPC_PUSH, VM_INT, 0, 0), 0x7FFFFFFFu, VM_Word(OPC_PUSH, VM_VARIABLE, 0, 0),
                              VM_REF_INSTANCE_ID | VM_REF_NO_INDEX | id, VM_Word(OPC_POPZ, VM_VARIABLE, 0, 0),
                              VM_Word(OPC_EXIT, VM_INT, 0, 0)};
    auto* bytes = static_cast<uint8_t*>(MM_Alloc(sizeof words, false));
    std::memcpy(bytes, words, sizeof words);
    char message[128] = "";
    ASSERT_TRUE(VM_Verify(bytes, sizeof words, 0, message, sizeof message)) << message;
    VMBuffer buffer(bytes, sizeof words, true);
    Error_ResetState();
    Value result = Value_MakeUndefined();
    VM_Execute("selector", h.self, h.self, &buffer, &result, nullptr, "", VMStrings{nullptr, 0});
    Value_Release(result);
    EXPECT_NE(std::string(Error_LastReportForTest()).find("Unable to find any instance"), std::string::npos)
        << Error_LastReportForTest();
    EXPECT_EQ(VM_LastRunLeftover(), 0);
}

// An element operation or store that is the whole body of a loop runs its rounds in one record.
// With the values it handles and those it leaves to the records part way through (a text element
// or operand, an array element, a column past the row, a zero divisor, a local that stops being a
// number, rows and gaps the store grows, a copy that does not own the array), whichever local
// the loop steps (the column, the row, the one operated on) and with the pump's count reached
// inside it, it must give what the plain records give (a step budget runs those), errors and
// pumps included.
TEST_F(RecordsTest, ElementLoopsAgreeWithThePlainRecords)
{
    const std::string fill = "var p, q, k, s; w = 0; "
                             "for (p = 0; p < 3; p += 1) for (q = 0; q < 5; q += 1) w[p, q] = p * 5 + q; p = 1; s = 0.5; ";
    const std::string programs[] = {
        fill + "for (q = 0; q < 5; q += 1) s += w[p, q]; out(s, q); for (q = 4; q >= 0; q -= 2) s *= w[p, q]; out(s);",
        fill + "w[1, 3] = 'x'; for (q = 0; q < 5; q += 1) s -= w[p, q]; out(s);",
        fill + "for (q = 0; q < 7; q += 1) s += w[p, q]; out(s);",
        fill + "w[1, 2] = 0; for (q = 0; q < 5; q += 1) s /= w[p, q]; out(s);",
        fill + "q = 2; for (p = 0; p < 3; p += 1) s = s mod w[p, q]; out(s);",
        fill + "p = 0; q = 1; for (k = 0; k < 3; k += 1) q += w[p, q]; out(q); "
               "q = 1; for (k = 0; k < 9; k += 1) k += w[p, q]; out(k);",
        fill + "s = 'a'; for (q = 0; q < 2; q += 1) s += w[p, q]; out(s);",
        "var p, q, s; p = 2; s = 0; for (q = 0; q < 3000; q += 1) w5[p, q] = q; "
        "repeat (30) for (q = 0; q < 3000; q += 1) s += w5[p, q]; out(s);",
        // Stores: rows filled in order, the array shared by a copy; gaps, new rows, a text and an
        // array replaced; operands that are not numbers; a copy that does not own the array.
        "var p, q, k; w6 = 0; w7 = w6; for (p = 0; p < 3; p += 1) for (q = 0; q < 300; q += 1) w6[p, q] = p * q; "
        "out(w6[2, 299], w7[1, 7], w7[2, 299]);",
        "var p, q, k; w6 = 0; w6[0, 4] = 'x'; w8 = 0; w8[0] = 1; w6[0, 5] = w8; p = 0; "
        "for (q = 0; q < 8; q += 1) w6[p, q] = q / 2; out(w6[0, 4], w6[0, 6]); for (p = 5; p > 2; p -= 1) w6[p, q] = p - q; out(w6[4, 8], w6[3, 0]);",
        "var p, q, k, t; w6 = 0; t = 'a'; p = 1; for (q = 0; q < 4; q += 1) w6[p, q] = t + t; out(w6[1, 3]); "
        "for (q = 0; q < 4; q += 1) w6[p, q] = q - t;",
        "var p, q, k; w6 = 0; w6[0, 2] = 1; w7 = w6; p = 0; for (q = 0; q < 4; q += 1) w7[p, q] = q * 3; "
        "out(w6[0, 1], w7[0, 3]);",
    };
    CodePump_SetHook(CountPump);
    for (const std::string& program : programs)
    {
        g_pumps = 0;
        const std::string records = h.Run(program.c_str(), false);
        const std::string report = Error_LastReportForTest();
        const int pumps = g_pumps;
        g_pumps = 0;
        VMStepBudget = 100000000;
        EXPECT_EQ(h.Run(program.c_str(), false), records) << program;
        VMStepBudget = 0;
        EXPECT_EQ(Error_LastReportForTest(), report) << program;
        EXPECT_NEAR(g_pumps, pumps, 1) << program;
    }
    CodePump_SetHook(nullptr);
}

// A 2-D index whose row or column lies outside 0 .. 31999 would name another element (the index
// row * 32000 + column wraps, or runs on into the next row): it is refused before any element is
// named, with the same text on both interpreters and through every form the byte code takes (two
// locals: the joined records, also under a step budget, which runs the general routines; instance
// variables, expressions and constants: the general records; the element operations and loops),
// and the array is left as it was. A number too large for 32 bits is named as the code gave it.
TEST_F(RecordsTest, TwoDimensionalIndexesOutsideTheBoundsAreRefused)
{
    struct Case
    {
        const char* row;
        const char* column;
        const char* error; // "" for an index inside the bounds
    } cases[] = {
        {"-1", "0", "first index out of bounds request -1 maximum size is 32000"},
        {"32000", "0", "first index out of bounds request 32000 maximum size is 32000"},
        {"134218", "0", "first index out of bounds request 134218 maximum size is 32000"}, // wrapped to (0, 8704)
        {"70000", "0", "first index out of bounds request 70000 maximum size is 32000"},   // wrapped negative
        {"2147483647", "3", "first index out of bounds request 2147483647 maximum size is 32000"},
        {"10000000000", "0", "first index out of bounds request 10000000000 maximum size is 32000"},
        {"-10000000000", "0", "first index out of bounds request -10000000000 maximum size is 32000"},
        {"2147483648", "0", "first index out of bounds request 2147483648 maximum size is 32000"},
        {"0", "-1", "second index out of bounds request 0,-1 maximum size is 32000"},
        {"1", "32000", "second index out of bounds request 1,32000 maximum size is 32000"},
        {"0", "32005", "second index out of bounds request 0,32005 maximum size is 32000"}, // ran on to (1, 5)
        {"2", "-2147483647", "second index out of bounds request 2,-2147483647 maximum size is 32000"},
        {"0", "10000000000", "second index out of bounds request 0,10000000000 maximum size is 32000"},
        {"1", "-2147483648", "second index out of bounds request 1,-2147483648 maximum size is 32000"},
        {"32000", "32000", "first index out of bounds request 32000 maximum size is 32000"},
        {"31999", "31999", ""},
    };
    // R and C stand for the row and the column.
    const char* forms[] = {
        "var r, q; r = R; q = C; e[r, q] = 77; out(e[r, q]);",
        "var r, q, a, b; r = R; q = C; a = 70; b = 7; e[r, q] = a + b; out(e[r, q]);",
        "var r, q, s; r = R; q = C; s = 0; e[R, C] = 77; s += e[r, q]; out(s);",
        "var r, q, s; r = R; s = 0; for (q = C; q < C + 1; q += 1) s += e[r, q]; out(s);",
        "rr = R; qq = C; e[rr, qq] = 77; out(e[rr + 0, qq * 1]);",
        "e[R, C] = 77; out(e[R, C]);",
        "var q; q = C; e[R, q] = 77; out(e[R, q]);",
        // A text below the index, as a constant and as a Value: a refused index stops the run with
        // it still on the stack, to be released there.
        "e[R, C] = '77'; out(e[R, C]);",
        "var r; r = R; e[r, C] = '7' + '7'; out(e[r, C]);",
    };
    const auto substitute = [](std::string text, const Case& c) {
        for (size_t at; (at = text.find_first_of("RC")) != std::string::npos;)
            text.replace(at, 1, text[at] == 'R' ? c.row : c.column);
        return text;
    };
    for (const Case& c : cases)
        for (const char* form : forms)
            ExpectIndexOutcome(substitute(form, c), *c.error ? "e = 0; e[0, 0] = 1; e[1, 5] = 2; e[0, 8704] = 3;" : "",
                               c.error, nullptr);
}

// A 1-D index names an element of row 0 or, from 32000 on, of a later row, up to the last element
// a 2-D index names. A number too large for 32 bits (which would become the no-index marker and
// name the whole variable) and an index past that end (which would grow rows no 2-D index reaches)
// are refused before any element is named, naming the index as the code gave it, through every
// form the byte code takes and on the tree (which refuses any index of 32000 or more).
TEST_F(RecordsTest, OneDimensionalIndexesThatNameNoElementAreRefused)
{
    struct Case
    {
        const char* index;
        const char* error;     // "" for an index that names an element
        const char* treeError; // the tree's where it differs
    } cases[] = {
        {"10000000000", "index out of bounds request 10000000000 maximum size is 1024000000", nullptr},
        {"-10000000000", "index out of bounds request -10000000000 maximum size is 1024000000", nullptr},
        {"2147483648", "index out of bounds request 2147483648 maximum size is 1024000000", nullptr},
        {"-2147483648", "index out of bounds request -2147483648 maximum size is 1024000000", nullptr},
        {"4294967301", "index out of bounds request 4294967301 maximum size is 1024000000", nullptr}, // 2^32 + 5
        {"2147483647", "index out of bounds request 2147483647 maximum size is 1024000000", nullptr},
        {"1024000000", "index out of bounds request 1024000000 maximum size is 1024000000", nullptr},
        {"1023999999", "", "Array index >= 32000"},
        {"31999", "", nullptr},
    };
    // K stands for the index: stores, reads and a += through locals (the joined records), an
    // instance variable, a global, expressions and constants.
    const char* forms[] = {
        "var k; k = K; e[k] = 77; out(e[k]);",
        "var k; k = K; e[k] += 77; out(e[k]);",
        "var k; k = K; out(e[k] + 77);",
        "kk = K; e[kk] = 77; out(e[kk]);",
        "kk = K; out(e[kk + 0] + 77);",
        "globalvar gk; gk = K; e[gk] = 77; out(e[gk]);",
        "var k; k = K; e[k * 1] = 77; out(e[k]);",
        "e[K] = 77; out(e[K]);",
        "out(e[K] + 77);",
        "var k, z; k = K; z = 0; e[k - z] = 77; out(e[k + z]);",
        "var k, z; k = K; z = 0; e[k + z] += 77; out(e[k - z]);",
        "var k; k = K + 1; e[k - 1] = 77; out(e[k - 1] + 0);",
    };
    for (const Case& c : cases)
        for (const char* form : forms)
        {
            std::string program = form;
            for (size_t at; (at = program.find('K')) != std::string::npos;)
                program.replace(at, 1, c.index);
            // The reads need the element there.
            const std::string setUp =
                std::string("e = 0; e[0] = 1; e[5] = 2;") + (*c.error ? "" : std::string(" e[") + c.index + "] = 0;");
            ExpectIndexOutcome(program, setUp.c_str(), c.error, c.treeError);
        }
}

// A 1-D element whose index is a local plus or minus another local or a constant (a[j - lo],
// a[sp - 1] += a[sp]) is read and stored in one record; the values it leaves to the records (a
// text element, an index past the end that a store grows or a read refuses, an operand that is
// not a number, a local holding the array) must give what the plain records (a step budget runs
// those) and the tree give, errors included. A fractional index is truncated as the plain
// records truncate it (the tree rounds it, see docs/making-games.md).
TEST_F(RecordsTest, ElementsIndexedBySumsAgreeWithThePlainRecords)
{
    const char* const fraction = "var i, z, s; for (i = 0; i < 8; i += 1) a5[i] = i; s = 0; z = 1; "
                                 "for (i = 1; i < 8; i += 1) { if (i == 5) z = 1.5; s += a5[i - z]; } z = 0.5; "
                                 "out(s, a5[z - 1]);";
    EXPECT_EQ(h.Run(fraction, false), "18,0;");
    const char* programs[] = {
        fraction,
        "var j, lo, s; lo = 10; for (j = 10; j < 40; j += 3) f1[j - lo] = 1; s = 0; "
        "for (j = 10; j < 38; j += 1) s += f1[j - lo] * j; out(s, f1[27 - 0]);",
        "var i, n; n = 1; g1 = 0; for (i = 0; i < 50; i += 1) g1[i + n] = i * 2; out(g1[0], g1[50], g1[25 + n]);",
        "var sp; st = 0; st[0] = 1; st[1] = 2; st[2] = 3; sp = 3; "
        "while (sp > 1) { sp -= 1; st[sp - 1] += st[sp]; st[sp - 1] *= 2; } out(st[0], st[1]);",
        "var i, z; z = 1; for (i = 0; i < 4; i += 1) t1[i] = i; t1[2] = 'x'; for (i = 1; i < 5; i += 1) out(t1[i - z]);",
        "var i, z; z = 1; t1 = 0; for (i = 0; i < 4; i += 1) t1[i + z] = 'a'; t1[i - 2] += 'b'; out(t1[i - z], t1[3]);",
        "var la, i, o; o = 2; for (i = 0; i < 5; i += 1) la[i + o] = i; out(la[0], la[6], la[o + 2], la[o - 1]);",
        "var i, z; for (i = 0; i < 3; i += 1) f2[i] = i; z = 0; for (i = 0; i < 5; i += 1) z += f2[i - 1];",
        "var i, z; for (i = 0; i < 3; i += 1) f2[i] = i; z = 'a'; out(f2[i - z]);",
        "var i; f2[0] = 1; i = 'a'; out(f2[i + 1]);",
        "var i, z; f2[0] = 1; z = 1; f2[i - z] = 5; out(f2[0]);",
    };
    for (const char* program : programs)
    {
        const std::string records = h.Run(program, false);
        const std::string report = Error_LastReportForTest();
        VMStepBudget = 100000000;
        EXPECT_EQ(h.Run(program, false), records) << program;
        VMStepBudget = 0;
        EXPECT_EQ(Error_LastReportForTest(), report) << program;
        if (program == fraction) continue;
        const std::string tree = h.Run(program, true);
        if (report.empty()) EXPECT_EQ(tree, records) << program;
        else EXPECT_EQ(tree.substr(0, 5), "run: ") << program << " -> " << tree;
    }
}

// Two locals compared and the branch taken run as one record: numbers as the compare-and-branch
// records compare them (within the epsilon), anything else (texts, a text compared with a number)
// as the plain records do, on both interpreters.
TEST_F(RecordsTest, ComparedLocalsBranchAsThePlainRecords)
{
    const char* const pairs[][2] = {{"1", "2"}, {"2", "1"}, {"3", "3"}, {"0.1 + 0.2", "0.3"}, {"-0.0", "0"},
                                    {"'a'", "'b'"}, {"'b'", "'b'"}, {"1", "'b'"}};
    const char* const ops[] = {"<", "<=", "==", "!=", ">=", ">"};
    for (const auto& pair : pairs)
        for (const char* op : ops)
        {
            const std::string program = std::string("var a, b, z, n; a = ") + pair[0] + "; b = " + pair[1] +
                                        "; z = 0; n = 0; if (a " + op + " b) out(1); else out(0); "
                                        "if (a " + op + " b || z) out(1); else out(0); "
                                        "while (a " + op + " b && n < 3) n += 1; out(n);";
            ExpectPlainRecordsAgree(program, true);
        }
}
// Texts pushed, stored and switched over without copies: a text taken from a variable or a
// constant is shared, so a change through one holder is never seen through another (locals,
// instance variables, globals), a stored text replaces an array or a text and makes a variable
// that is not there yet, and a case matches a text equal to its constant however it was made
// (the same constant, joined pieces, the empty text, one of the same length with other bytes).
// Byte code, byte code under a step budget (the general routines) and the tree agree.
TEST_F(RecordsTest, TextsKeepTheirValueThroughEveryHolder)
{
    const struct
    {
        const char* program;
        const char* transcript;
    } cases[] = {
        {"var a, b; a = 'x'; b = a; a += 'y'; b += 'z'; out(a, b); a = b; b = 'w'; out(a, b);", "xy,xz;xz,w;"},
        {"t1 = 'p'; t2 = t1; t1 += 'q'; out(t1, t2); t2 = t1; t1 = t1 + 'r'; out(t1, t2);", "pq,p;pqr,pq;"},
        {"globalvar gt; var a; gt = 'g'; a = gt; gt += 'h'; out(a, gt); global.gu = a; a += 'i'; out(global.gu, a);",
         "g,gh;g,gi;"},
        {"var w, u; w[1] = 2; w = 'a'; out(w); u = 'b'; out(u, w); fresh_text = u; out(fresh_text);", "a;b,a;b;"},
        {"var s, k, n; n = 0; s = 'idle'; for (k = 0; k < 7; k += 1) { switch (s) { case 'idle': s = 'walk'; n += 1; "
         "break; case 'walk': s = 'wa' + 'lk' + 'x'; n += 10; break; case 'walkx': s = ''; n += 100; break; case '': "
         "s = 'wal' + 'k'; n += 1000; break; case 'talk': n += 10000; break; } } out(n, s);",
         "2221,walk;"},
        {"var s; s = 'run'; switch (s) { case 'ruN': out(1); break; case 'ru': out(2); break; case 'runs': out(3); "
         "break; default: out(4); } s = ''; switch (s) { case 'a': out(5); break; case '': out(6); break; }",
         "4;6;"},
        {"st = 'b'; switch (st) { case 'a': out(1); break; case 'b': st += 'c'; out(st); break; } out(st);", "bc;bc;"},
    };
    for (const auto& k : cases)
        for (int how = 0; how < 3; ++how)
        {
            if (how == 1) VMStepBudget = 100000000;
            EXPECT_EQ(h.Run(k.program, how == 2), k.transcript) << k.program << " (" << how << ")";
            VMStepBudget = 0;
            EXPECT_STREQ(Error_LastReportForTest(), "") << k.program;
        }
}

// inst.var and other.var keep where they last found the instance and its variable; they must
// follow the instance an id names when it changes from run to run, when it is destroyed and
// another takes its id (its variable made only during the run), when it is marked destroyed, and
// leave what no instance answers (an object without instances, noone) and self or other named by
// their numbers to the general routines. Byte code, byte code under a step budget (the general
// routines) and the tree give the same transcript and leave the same variables.
TEST_F(RecordsTest, InstanceVariablesFollowTheInstanceTheirIdNames)
{
    const int32_t v = Code_Variable_FindOrAdd("v"), tgt = Code_Variable_FindOrAdd("tgt");
    auto set = [](CInstance* i, int32_t id, double x)
    {
        Value value = Value_MakeReal(x);
        Variable_Set(i, id, ARRAY_INDEX_NONE, value);
    };
    auto get = [](CInstance* i, int32_t id)
    {
        Value value = Value_MakeUndefined();
        std::string text;
        if (Variable_Get(i, id, ARRAY_INDEX_NONE, value)) AppendValueText(text, value);
        Value_Release(value);
        return text;
    };
    auto* a = new CInstance(0.0f, 0.0f, 100010, 0, false);
    auto* b = new CInstance(0.0f, 0.0f, 100011, 0, false);
    InstanceHash_Add(a);
    InstanceHash_Add(b);
    const char* program = "var k; for (k = 0; k < 2; k += 1) { out(tgt.v, other.v); tgt.v += 1; other.v = other.v + 10; } "
                          "tgt.s = 'p'; k = tgt.s; tgt.s += 'q'; out(k, tgt.s);";
    CCode code(program, 0);
    ASSERT_TRUE(code.Compile("selected"));
    CodeUseTreeMode = true;
    CCode tree(program, 0);
    const bool compiled = tree.Compile("selected");
    CodeUseTreeMode = false;
    ASSERT_TRUE(compiled);
    struct Step
    {
        double target;
        bool otherIsA;
        const char* transcript; // "" where the run stops with the no-instance error
        const char* after;      // a's v, b's v
        bool aWithoutV = false; // a's list emptied instead of a's v set
    };
    auto check = [&](const Step& s, const char* what)
    {
        for (int how = 0; how < 3; ++how)
        {
            if (a && s.aWithoutV) a->variables->Clear();
            else if (a) set(a, v, 5);
            set(b, v, 7);
            set(h.self, v, 0);
            set(h.self, tgt, s.target);
            CodeUseTreeMode = how == 2;
            VMStepBudget = how == 1 ? 100000000 : 0;
            ScriptTranscript().clear();
            Error_ResetState();
            Value result = Value_MakeUndefined();
            const bool ok = Code_Execute(h.self, s.otherIsA ? a : b, how == 2 ? &tree : &code, result);
            Value_Release(result);
            CodeUseTreeMode = false;
            VMStepBudget = 0;
            const std::string where = std::string(what) + " (" + std::to_string(how) + ")";
            if (*s.transcript)
            {
                EXPECT_TRUE(ok) << where;
                EXPECT_EQ(ScriptTranscript(), s.transcript) << where;
                EXPECT_EQ(get(a, v) + "," + get(b, v), s.after) << where;
            }
            else if (how == 2) EXPECT_FALSE(ok) << where;
            else
                EXPECT_NE(std::string(Error_LastReportForTest()).find("Unable to find any instance"), std::string::npos)
                    << where << ": " << Error_LastReportForTest();
        }
    };
    check({100010, false, "5,7;6,17;p,pq;", "7,27"}, "a, other b");
    check({100011, true, "7,5;8,15;p,pq;", "25,9"}, "b, other a");
    check({-1, false, "0,7;1,17;p,pq;", "5,27"}, "self by number");
    check({-2, true, "5,5;16,16;p,pq;", "27,7"}, "other by number");

    // Another instance takes a's id; then its v is made by the run's first store.
    delete a;
    a = new CInstance(0.0f, 0.0f, 100010, 0, false);
    InstanceHash_Add(a);
    check({100011, true, "7,5;8,15;p,pq;", "25,9"}, "b, other the new a");
    check({100010, false, "5,7;6,17;p,pq;", "7,27"}, "the new a");
    check({100010, false, "0,7;1,17;p,pq;", "2,27", true}, "the new a without v");
    a->marked = true;
    check({100010, false, "", ""}, "a marked destroyed");
    a->marked = false;
    check({0, false, "", ""}, "an object without instances");
    check({-4, false, "", ""}, "noone");
    delete a;
    a = nullptr;
    check({100010, false, "", ""}, "a destroyed");
    delete b;
}

namespace
{
// A program that runs body with v set to each of the values (expressions, inf being infinity) in
// turn.
std::string OverValues(const std::vector<std::string>& values, const std::string& body)
{
    std::string text = "var t, k, v, inf; inf = 10; for (k = 0; k < 10; k += 1) inf *= inf; ";
    for (size_t k = 0; k < values.size(); ++k)
        text += "t[" + std::to_string(k) + "] = " + values[k] + "; ";
    return text + "for (k = 0; k < " + std::to_string(values.size()) + "; k += 1) { v = t[k]; " + body + " }";
}

// Cases from..to in order (step 1 or -1), each printing its constant and breaking.
std::string Cases(int from, int to)
{
    std::string text;
    for (int k = from;; k += from <= to ? 1 : -1)
    {
        text += "case " + std::to_string(k) + ": out(" + std::to_string(k) + "); break; ";
        if (k == to) return text;
    }
}
} // namespace

// A switch over whole-number cases picks what testing the cases one by one picks (the general
// routines, under a step budget): the first case in order whose constant is within the epsilon of
// the value (the epsilon changed included), fall-through, break, defaults anywhere, nested
// switches, values that match no case (fractions, outside the range, infinities, NaN, undefined),
// and the error a text meets. The tree compares cases exactly and takes texts as no match:
// its transcript is given where that shows.
TEST_F(RecordsTest, SwitchesOverWholeNumbersPickTheFirstMatchingCase)
{
    const std::vector<std::string> values = {"2", "2.15", "2.3", "2.55", "2.5", "2.00000000001", "-0.25", "4.3"};
    const std::string descending = OverValues(values, "switch (v) { " + Cases(4, 0) + "default: out('d'); }");
    const std::string dense = "switch (v) { " + Cases(0, 10) + "default: out('d'); }";
    const char* exact = "2;d;d;d;d;d;d;d;";
    const struct
    {
        double epsilon;
        std::string program;
        const char* transcript; // byte code's
        const char* error;      // byte code's report, or ""
        const char* tree;       // null: the same transcript, no error
    } cases[] = {
        {1e-10,
         OverValues({"-1", "0", "5", "10", "11", "2.5", "3.00000000001", "3.0000001", "-0", "inf", "-inf", "inf - inf",
                     "100000000000000000000"},
                    dense),
         "d;0;5;10;d;d;3;d;0;d;d;d;d;", "", "d;0;5;10;d;d;d;d;0;d;d;d;d;"},
        {1e-10, OverValues({"3", "'x'"}, dense), "3;", "Invalid comparison type", "3;d;"},
        {1e-10, OverValues({"3", "undefined"}, dense), "3;d;", "", nullptr},
        {1e-10,
         OverValues({"-7", "-6", "-5", "-4.5", "-4", "-1", "0", "2", "3", "-8", "-3.99999999999999"},
                    "switch (v) { case -7: out('a'); break; case -5: out('b'); break; case -4: out('c'); break; "
                    "case -1: out('e'); break; case 2: out('f'); break; default: out('d'); }"),
         "a;d;b;d;c;e;d;f;d;d;c;", "", "a;d;b;d;c;e;d;f;d;d;d;"},
        {1e-10,
         OverValues({"0", "1", "2", "3", "4", "5", "6"},
                    "switch (v) { case 1: out('a'); case 2: out('b'); break; case 3: case 4: out('c'); break; "
                    "case 1: out('x'); break; case 5: out('e'); }"),
         "a;b;b;c;c;e;", "", nullptr},
        {1e-10,
         OverValues({"0", "2", "9"},
                    "switch (v) { default: out('d'); break; " + Cases(0, 4) + "} switch (v) { case 0: out('m0'); "
                    "break; default: out('md'); break; " + Cases(1, 5) + "} switch (v) { " + Cases(0, 4) +
                    "default: out('ld'); }"),
         "d;m0;0;d;md;2;d;md;ld;", "", nullptr},
        {1e-10,
         OverValues({"0", "1", "2", "3", "4"},
                    "switch (v) { case 0: case 1: switch (v + 2) { " + Cases(2, 3) + "case 4: case 5: out('r'); } "
                    "out('n'); break; case 2: out(2); break; case 3: out(3); break; default: out('d'); }"),
         "2;n;3;n;2;3;d;", "", nullptr},
        {0, descending, exact, "", nullptr},
        {1e-10, descending, "2;d;d;d;d;2;d;d;", "", exact},
        {0.2, descending, "2;2;d;d;d;2;d;d;", "", exact},
        {0.25, descending, "2;2;d;d;d;2;0;d;", "", exact},
        {0.3, descending, "2;2;2;d;d;2;0;4;", "", exact},
        {0.6, descending, "2;2;2;3;3;2;0;4;", "", exact},
    };
    const double epsilon = ValueEpsilon;
    for (const auto& k : cases)
        for (int how = 0; how < 3; ++how)
        {
            const bool tree = how == 2;
            ValueEpsilon = k.epsilon;
            if (how == 1) VMStepBudget = 100000000;
            const std::string out = h.Run(k.program.c_str(), tree);
            VMStepBudget = 0;
            const std::string report = Error_LastReportForTest();
            const char* where = how == 0 ? " (byte code, epsilon " : how == 1 ? " (budget, epsilon " : " (tree, epsilon ";
            EXPECT_EQ(out, tree && k.tree ? k.tree : k.transcript) << k.program << where << k.epsilon << ")";
            if (tree || !*k.error) EXPECT_EQ(report, "") << k.program << where << k.epsilon << ")";
            else EXPECT_NE(report.find(k.error), std::string::npos) << k.program << where << k.epsilon << ") -> " << report;
        }
    ValueEpsilon = epsilon;
}

// Cases one after another whose constants are whole and close together start with one jump
// record (each such run its own); cases far apart, too few, or a constant that is not whole
// between them keep the chain there.
TEST_F(RecordsTest, CloseWholeNumberCasesBecomeOneJump)
{
    const struct
    {
        std::string body;
        int jumps;
    } cases[] = {
        {Cases(0, 10), 1},
        {"case 0: case 100: case 200: case 300: out(1);", 0},
        {Cases(0, 2), 0},
        {Cases(0, 3) + "case 0.5: out(5); break; " + Cases(4, 7) + "default: " + Cases(9, 12), 3},
    };
    for (const auto& k : cases)
    {
        const std::string program = "var v; v = 2; switch (v) { " + k.body + " }";
        const std::vector<VMRecord> records = DecodedRecords(program.c_str(), true);
        EXPECT_EQ(std::count_if(records.begin(), records.end(), [](const VMRecord& r) { return r.kind == VK_CASE_JUMP; }),
                  k.jumps)
            << program;
    }
}

// A 2-D element whose row and column are each a local, a local plus or minus a constant, or a
// local plus or minus another local is read, stored and changed in place in one record, in an
// instance variable's array and in a local's; what it leaves to the records (an index outside the
// bounds or past a row's end, a row or column that is no number, a text element, growth, the
// array replaced or gone mid-loop) must give what the plain records (a step budget runs those)
// and the tree give, errors included.
TEST_F(RecordsTest, TwoDimensionalElementsIndexedBySumsAgreeWithThePlainRecords)
{
    const char* const rows[] = {"i", "i - 1", "i + k", "i - k"};
    const char* const columns[] = {"j", "j + 1", "j - k", "j + k"};
    // G stands for the array, R and C for the row and the column.
    const std::string walk =
        "k = 1; G = 0; for (i = 0; i < 5; i += 1) for (j = 0; j < 5; j += 1) G[i, j] = i * 10 + j; s = 0; "
        "for (i = 1; i < 4; i += 1) for (j = 1; j < 4; j += 1) { s += G[R, C] * (i + 2); G[R, C] += 3; G[R, C] *= 2; } "
        "for (i = 1; i < 4; i += 1) for (j = 1; j < 4; j += 1) G[R, C] = s - G[R, C]; "
        "out(s, G[0, 0], G[1, 2], G[2, 1], G[3, 3], G[4, 4], G[2, 4]);";
    std::vector<std::string> programs;
    for (const char* row : rows)
        for (const char* column : columns)
            for (const bool local : {false, true})
            {
                std::string program = std::string(local ? "var i, j, k, s, g2; " : "var i, j, k, s; ") + walk;
                for (size_t at; (at = program.find_first_of("GRC")) != std::string::npos;)
                    program.replace(at, 1, program[at] == 'G' ? "g2" : program[at] == 'R' ? row : column);
                programs.push_back(program);
            }
    const char* const edges[] = {
        // Outside the bounds: a row or a column below 0 or at 32000, a column past its row's end.
        "var i, j; g3 = 0; g3[0, 0] = 1; i = 0; j = 0; out(g3[i - 1, j]);",
        "var i, j, k; g3 = 0; g3[0, 0] = 1; i = 0; j = 0; k = 2; out(g3[i, j - k]);",
        "var i, j, k; g3 = 0; g3[0, 0] = 1; i = 0; j = 0; k = 2; g3[i, j - k] = 5;",
        "var i, j; g3 = 0; g3[0, 0] = 1; i = 31999; j = 0; g3[i + 1, j] = 5;",
        "var i, j, k; g3 = 0; g3[0, 0] = 1; i = 0; j = 31990; k = 10; out(g3[i, j + k]);",
        "var i, j; g3 = 0; g3[0, 0] = 1; i = 0; j = 0; out(g3[i, j + 3]);",
        "var i, j; g3 = 0; g3[0, 0] = 1; i = 4000000000; j = 0; out(g3[i - 1, j]);",
        // Growth: new rows and elements past a row's end, then read back.
        "var i, j; g3 = 0; for (i = 0; i < 3; i += 1) for (j = 0; j < 3; j += 1) g3[i + 1, j + 2] = i - j; "
        "out(g3[3, 4], g3[1, 2], g3[2, 3]);",
        "var i, j, g4; for (i = 0; i < 3; i += 1) for (j = 0; j < 3; j += 1) g4[i + 1, j + i] = i * j; out(g4[3, 4], g4[2, 3]);",
        // A text element: read into arithmetic, joined to in place, stored over a number.
        "var i, j; g3 = 0; g3[2, 1] = 'x'; g3[1, 1] = 2; i = 1; j = 1; g3[i + 1, j] += 'y'; out(g3[i + 1, j]); "
        "g3[i, j - 1] = 'z'; out(g3[1, 0], g3[i + 1, j] + g3[i, j - 1]);",
        "var i, j, s; g3 = 0; g3[2, 1] = 'x'; i = 1; j = 1; s = 0; s += g3[i + 1, j];",
        // A row or column that is no number.
        "var i, j; g3 = 0; g3[1, 1] = 1; i = 'a'; j = 0; out(g3[i + 1, j]);",
        "var i, j; g3 = 0; g3[1, 1] = 1; i = 0; j = 'b'; g3[i + 1, j - 1] = 3;",
        "var i, j, k; g3 = 0; g3[1, 1] = 1; i = 0; j = 1; k = 'c'; out(g3[i + k, j]);",
        // The array replaced by another, then by a number, while a loop reads and stores it.
        "var i, j, s; g3 = 0; g5 = 0; for (i = 0; i < 4; i += 1) { g3[i, 1] = i; g5[i, 1] = 10 * i; } s = 0; j = 0; "
        "for (i = 0; i < 3; i += 1) { s += g3[i + 1, j + 1]; g3[i, j + 1] = s; if (i == 1) g3 = g5; } out(s, g3[0, 1], g5[0, 1]);",
        "var i, j; g3 = 0; for (i = 0; i < 4; i += 1) g3[i, 1] = i; j = 0; "
        "for (i = 0; i < 3; i += 1) { g3[i + 1, j + 1] = i; if (i == 1) g3 = 5; } out(g3[3, 1]);",
    };
    programs.insert(programs.end(), std::begin(edges), std::end(edges));
    // An element read from a variable that holds a number: the tree reads the number, byte code
    // refuses it (the plain records' error).
    const std::string noArray = "var i, j, s; g3 = 0; for (i = 0; i < 4; i += 1) g3[i, 1] = i; s = 0; j = 0; "
                                "for (i = 0; i < 3; i += 1) { s += g3[i + 1, j + 1]; if (i == 1) g3 = 5; } out(s);";
    programs.push_back(noArray);
    for (const std::string& program : programs)
    {
        ExpectPlainRecordsAgree(program, program != noArray);
        if (program == noArray)
        {
            EXPECT_NE(std::string(Error_LastReportForTest()).find("not an array"), std::string::npos);
        }
    }
}

void F_IntOf(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetInt32(result, static_cast<int32_t>(Value_AsReal(args[0])));
}

// An element read as the right operand of the arithmetic after it (s - a[i], s * g[x, y - 1]) is
// done in one record, for each form of element record; the values it leaves to the records (a
// text on either side, Int32 values, a zero divisor, an element that is an array or is missing)
// must give what the plain records (a step budget runs those) and the tree give, errors included.
// A local plus or minus an element popped into a local is one pass's run: the element's push
// joined to the operation. The local's push before it stays a plain push, so no record has to
// tell at run time which form of element push it spans.
TEST_F(RecordsTest, ALocalPlusOrMinusAnElementIsClaimedByOnePass)
{
    const struct
    {
        const char* program;
        VMRecordKind element;
    } cases[] = {
        {"var i, s; for (i = 0; i < 3; i += 1) c1[i] = i; s = 9; i = 2; s = s - c1[i]; out(s);", VK_INDEX1_ARITH_SUB},
        {"var i, u, w; for (i = 0; i < 3; i += 1) c1[i] = i; u = 9; i = 2; w = u + c1[i - 1]; out(w);",
         VK_INDEX1X_ARITH_ADD},
    };
    for (const auto& k : cases)
    {
        const std::vector<VMRecord> records = DecodedRecords(k.program);
        const auto element = std::find_if(records.begin(), records.end(), [&](const VMRecord& r) { return r.kind == k.element; });
        ASSERT_NE(element, records.end()) << k.program;
        ASSERT_NE(element, records.begin()) << k.program;
        EXPECT_EQ(std::prev(element)->kind, VK_PUSH_LOCAL) << k.program;
        ExpectPlainRecordsAgree(k.program, true);
    }
}

TEST_F(RecordsTest, ElementReadsJoinedToArithmeticAgreeWithThePlainRecords)
{
    Code_Function_Add("int_of", F_IntOf, 1);
    // Int32 elements, with Reals and with Int32 values (the tree refuses Int32 operands).
    const char* const intMixed = "var i, j, s; a9[0] = int_of(3); a9[1] = int_of(4); i = 0; j = 1; s = 2; "
                                 "out(s + a9[i], s * a9[i + j], 0.5 + a9[i], s - a9[j - i], 1.5 * a9[j]);";
    const char* const intPair = "var i, s; a9[0] = int_of(3); i = 0; s = int_of(2); out(s + a9[i], s - a9[i]);";
    const char* programs[] = {
        "var i, j, k, s; k = 1; for (i = 0; i < 6; i += 1) { a6[i] = i * 1.5 + 1; for (j = 0; j < 4; j += 1) "
        "g6[i, j] = i - j * 0.25 + 3; } s = 0.5; for (i = 1; i < 5; i += 1) for (j = 1; j < 3; j += 1) { s = s + a6[i]; "
        "s = s - a6[i - k] * 2; s = s * g6[i, j - 1] + g6[i + 1, j]; s = s / a6[i + 1] - g6[i - k, j + k]; "
        "s = s mod g6[i, j] + a6[i + k]; } out(s);",
        "var g, i, j, s; for (i = 0; i < 3; i += 1) for (j = 0; j < 3; j += 1) g[i, j] = i * 3 + j; s = 0; "
        "for (i = 1; i < 3; i += 1) for (j = 1; j < 3; j += 1) s = s * 2 - g[i - 1, j - 1] + g[i, j]; out(s);",
        "var i, s; for (i = 0; i < 3; i += 1) a7[i] = i; s = 1; for (i = 2; i >= 0; i -= 1) s = s / a7[i]; out(s);",
        "var i, s; for (i = 0; i < 3; i += 1) a7[i] = i; s = 5; for (i = 2; i >= 0; i -= 1) s = s mod a7[i]; out(s);",
        "var i, s; a8[0] = 'x'; a8[1] = 2; s = 'y'; i = 0; out(s + a8[i]); s = 1; out(s + a8[i + 1]); out('p' + a8[i]);",
        "var i, s; a8[0] = 'x'; i = 0; s = 3; out(s - a8[i]);",
        "var i, s; a8[1] = 2; i = 1; s = 'y'; out(s * a8[i]);",
        intMixed,
        intPair,
        "var i; a10 = 0; a11 = 0; a11[0] = 1; a10[1] = a11; i = 1; out(1 + a10[i]);",
        "var i; a12 = 0; a12[0] = 1; i = 3; out(1 + a12[i]);",
        "var i, j; g7 = 0; g7[0, 0] = 1; i = 0; j = 0; out(2 - g7[i, j + 1]);",
    };
    for (const char* program : programs)
        ExpectPlainRecordsAgree(program, program != intMixed && program != intPair);
}

// Element loops (a number stored into a 1-D element, a local plus or minus such an element,
// x += y, loop steps tested against another local) meet what their records do not handle: a
// bound or step changed in the body, negative and zero steps, a text where a number stood, an
// array that grows, is replaced or is shared mid-loop, a text or an array element, an index that
// names no element, a local stored into that holds an array. Each program makes the record named
// (the one that carries the loop's step, test or element); its run gives what the plain records
// give (a step budget runs those), errors and pumps included, and what the tree gives where there
// is no error.
TEST_F(RecordsTest, ElementLoopRecordsAgreeWithThePlainRecords)
{
    const struct
    {
        const char* program;
        VMRecordKind kind;
    } cases[] = {
        // Bounds and steps.
        {"var i, n, s; n = 10; s = 0; for (i = 0; i < n; i += 1) { s += i; if (i == 3) n = 6; } out(s, i, n);", VK_CMPLBF_SLT},
        {"var j, st, n; n = 60; st = 1; for (j = 0; j < n; j += st) st += 2; out(j, st);", VK_CMPLBF_SLT},
        {"var j, st, lo; lo = -7; st = -3; for (j = 20; j > lo; j += st) z1[j + 10] = 1; out(j, z1[11], z1[30]);", VK_CMPLBF_SGT},
        {"var i, lo, s; lo = 2; s = 0; for (i = 9; i >= lo; i -= 1) s -= i; out(i, s);", VK_CMPLBF_SGE},
        {"var j, st, k, n; n = 5; st = 0; k = 0; for (j = 0; j < n; j += st) { k += 1; if (k == 50) st = 1.5; } out(j, k);", VK_CMPLBF_SLT},
        {"var j, st, n, s; n = 60000; st = 1; s = 0; for (j = 0; j < n; j += st) s += j; out(s);", VK_CMPLBF_SLT},
        // Texts where numbers stood.
        {"var i, n; n = 9; for (i = 0; i < n; i += 1) if (i == 2) n = 'x'; out(i);", VK_CMPLBF_SLT},
        {"var j, st, n; n = 9; st = 2; for (j = 0; j < n; j += st) if (j > 3) st = 'x'; out(j);", VK_CMPLBF_SLT},
        {"var j, st, n; st = 1; n = 5; for (j = 0; j < n; j += st) if (j == 2) j = 'a'; out(j);", VK_CMPLBF_SLT},
        {"var a, b, t, u; a = 1.5; b = 2; a += b; t = 'ab'; u = 'cd'; t += u; t += u; out(a, t); b = 'z'; a += b;", VK_PUSH_APPEND},
        {"var i, t; for (i = 0; i < 3; i += 1) q2[i] = 'a'; t = '>'; for (i = 0; i < 3; i += 1) t += q2[i]; out(t);", VK_PUSH_APPEND},
        {"var i, t; for (i = 0; i < 4; i += 1) q1[i] = i; q1[2] = 'x'; t = 0; for (i = 0; i < 4; i += 1) t += q1[i]; out(t);", VK_PUSH_APPEND},
        // Elements that hold a text or an array, grow, or are replaced or shared mid-loop.
        {"var i; q3[0] = 'x'; w8 = 0; w8[0] = 1; q3[1] = w8; q3[2] = 2; for (i = 0; i < 4; i += 1) q3[i] = 0.5; out(q3[0], q3[1], q3[3]);", VK_INDEX1_POP},
        {"var i, g, o; o = 3; for (i = 0; i < 40; i += 1) g[i] = 7; for (i = 0; i < 5; i += 1) g[i + o] = -2.5; out(g[0], g[4], g[39], g[7]);", VK_INDEX1X_POP},
        {"var i, s; for (i = 0; i < 6; i += 1) r1[i] = i; r2 = r1; s = 0; "
         "for (i = 0; i < 6; i += 1) { r1[i] = 9; s += r1[i]; if (i == 2) { r1 = 0; r1[0] = 100; } } out(s, r1[0], r1[5], r2[1], r2[4]);", VK_PUSH_APPEND},
        {"var i, s, a, b; for (i = 0; i < 5; i += 1) a[i] = i * 2; b = a; s = 0; "
         "for (i = 0; i < 5; i += 1) { s = s - a[i]; b[i] = 1; if (i == 1) a = b; } out(s, a[4], b[0]);", VK_INDEX1_ARITH_SUB},
        {"var i, u, w; for (i = 0; i < 3; i += 1) e3[i] = i; u = 10; w = 0; w[0] = 1; i = 2; w = u + e3[i]; out(w);", VK_INDEX1_ARITH_ADD},
        // Indexes that name no element, or a fraction of one.
        {"var i; for (i = 2; i >= -1; i -= 1) e1[i] = 0;", VK_INDEX1_POP},
        {"var i, s; s = 0; for (i = 0; i < 3; i += 1) e1[i] = 1; for (i = 0; i < 3; i += 1) s += e1[i - 1];", VK_PUSH_APPEND},
        {"var i, s; s = 0; for (i = 0; i < 3; i += 1) e1[i] = 1; for (i = 0; i < 5; i += 1) s += e1[i];", VK_PUSH_APPEND},
        {"var i, s, h; h = 0.25; s = 0; for (i = 0; i < 3; i += 1) e2[i] = i; for (i = 0; i < 3; i += 1) s += e2[i + h]; out(s);", VK_PUSH_APPEND},
    };
    CodePump_SetHook(CountPump);
    for (const auto& k : cases)
    {
        {
            const std::vector<VMRecord> records = DecodedRecords(k.program);
            EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const VMRecord& r) { return r.kind == k.kind; }))
                << k.program;
        }
        g_pumps = 0;
        const std::string records = h.Run(k.program, false);
        const std::string report = Error_LastReportForTest();
        const int pumps = g_pumps;
        g_pumps = 0;
        VMStepBudget = 100000000;
        EXPECT_EQ(h.Run(k.program, false), records) << k.program;
        VMStepBudget = 0;
        EXPECT_EQ(Error_LastReportForTest(), report) << k.program;
        EXPECT_NEAR(g_pumps, pumps, 1) << k.program;
        const std::string tree = h.Run(k.program, true);
        if (report.empty()) EXPECT_EQ(tree, records) << k.program;
        else EXPECT_EQ(tree.substr(0, 5), "run: ") << k.program << " -> " << tree;
    }
    CodePump_SetHook(nullptr);
}

// The runs a dispatch loop makes at every step are one record each: an element read into a local,
// a local's truth with its branch, a switch on a local, two locals compared into a boolean, and and
// or with their branch; an element copied into another and the end of a switch run on their own
// records. Where the values are not the ones those records handle (an index at or past the bounds,
// negative or fractional, a text element or index, an array in the local stored into, a store that
// grows its array, an array copied onto itself, a local that turns into a text in the middle of a
// loop) they must give what the plain records give (a step budget runs those) and what the tree
// gives, errors included, and count their branches as the plain records count them.
TEST_F(RecordsTest, DispatchRunsAgreeWithThePlainRecords)
{
    const std::string fill = "var i, j, k, v, s, f, n; for (i = 0; i < 5; i += 1) d1[i] = i * 1.5; ";
    // tree: false where the tree differs by design (it rounds a fractional index, refuses a text
    // index and a local never set); the byte code must still agree with its plain records.
    const struct
    {
        std::string program;
        std::vector<uint16_t> kinds; // records the byte code must hold (else the case tests nothing)
        bool tree;
    } cases[] = {
        {fill + "s = 0; for (i = 0; i < 5; i += 1) { v = d1[i]; s += v; } out(s, v);", {VK_INDEX1_LOAD}, true},
        {fill + "i = 0.75; v = d1[i]; out(v); i = -0.5; v = d1[i]; out(v); i = 4.99; v = d1[i]; out(v);",
         {VK_INDEX1_LOAD}, false},
        {fill + "i = 5; v = d1[i]; out(v);", {VK_INDEX1_LOAD}, true},
        {fill + "i = -1; v = d1[i]; out(v);", {VK_INDEX1_LOAD}, true},
        {fill + "d1[2] = 'tx'; v = d1; i = 2; v = d1[i]; out(v, d1[0]); v = d1; i = 1; v = d1[i]; out(v);",
         {VK_INDEX1_LOAD}, true},
        {fill + "i = 'a'; v = d1[i]; out(v);", {VK_INDEX1_LOAD}, false},
        {fill + "s = 0; for (i = 1; i <= 5; i += 1) { v = d1[i - 1]; s += v; } out(s); v = d1[i - 1];",
         {VK_INDEX1X_LOAD}, true},
        {fill + "k = 0; for (i = 4; i >= 0; i -= 1) { e1[k] = d1[i]; k += 1; } out(e1[0], e1[4], k);",
         {VK_INDEX1_PUSH}, true},
        {fill + "j = 4; for (i = 0; i < 5; i += 1) d1[i] = d1[j]; out(d1[0], d1[3]); "
                "for (i = 3; i >= 0; i -= 1) d1[i + 1] = d1[i]; out(d1[4]);",
         {VK_INDEX1_PUSH}, true},
        {fill + "d1[1] = 'ab'; for (i = 0; i < 5; i += 1) { d1[i] = d1[i]; e2[i] = d1[i]; } d1[1] = 'c'; "
                "out(e2[1], d1[1], d1[4]);",
         {VK_INDEX1_PUSH}, true},
        {fill + "for (i = 0; i < 3; i += 1) { if (i == 1) j = 'a'; else j = i; e3[i] = d1[j]; } out(e3[1], e3[2]);",
         {VK_INDEX1_PUSH}, false},
        {fill + "j = 1; k = 0; for (i = 0; i < 4; i += 1) e4[i + j] = d1[i + k]; out(e4[0], e4[4]);",
         {VK_INDEX1X_PUSH}, true},
        {fill + "i = 7; k = 0; e5[k] = d1[i];", {VK_INDEX1_PUSH}, true},
        {fill + "i = 0; k = -1; e5[k] = d1[i];", {VK_INDEX1_PUSH}, true},
        {fill + "i = 0; k = 2147483648; e5[k] = d1[i];", {VK_INDEX1_PUSH}, true},
        {fill + "f = true; n = 0; while (f) { n += 1; if (n >= 3) f = false; } out(n); "
                "f = 0.5; if (f) out(1); else out(0); f = 0.51; if (f) out(1); else out(0);",
         {VK_LOCAL_BF}, true},
        {fill + "if (f) out(1); else out(0); f = 'a'; if (f) out(1); else out(0);", {VK_LOCAL_BF}, false},
        {fill + "s = 0; n = 0; while (n < 14) { n += 1; k = n mod 6; if (n == 13) k = 2.5; "
                "switch (k) { case 0: s += 1; break; case 1: s += 10; break; case 2: case 3: s += 100; break; "
                "case 4: continue; default: s += 1000; } } out(s, n);",
         {VK_LOCAL_CASE_JUMP, VK_POPZ_V}, true},
        {fill + "k = 'a'; n = 0; while (n < 2) { n += 1; switch (k) { case 0: out(0); break; case 1: out(1); break; "
                "case 2: out(2); break; case 3: out(3); break; default: out(k); } }",
         {VK_LOCAL_CASE_JUMP, VK_POPZ_V}, false},
        {fill + "i = 0; j = 5; k = 3; n = 9; s = 0; while (i < j && k < n) { i += 1; k += 2; s += 1; } out(s); "
                "if (i < j || k > n) out(1); else out(0); if (i >= j || k <= n) out(1); else out(0); "
                "i = 'x'; if (i < j || k > n) out(1);",
         {VK_CMPLP_SLT, VK_AND_BF, VK_OR_BF}, true},
    };
    CodePump_SetHook(CountPump);
    for (const auto& k : cases)
    {
        const char* program = k.program.c_str();
        const std::vector<VMRecord> records = DecodedRecords(program);
        for (uint16_t kind : k.kinds)
            EXPECT_TRUE(std::any_of(records.begin(), records.end(), [kind](const VMRecord& r) { return r.kind == kind; }))
                << kind << ": " << program;

        g_pumps = 0;
        const std::string joined = h.Run(program, false);
        const std::string report = Error_LastReportForTest();
        const int pumps = g_pumps;
        g_pumps = 0;
        VMStepBudget = 100000000;
        EXPECT_EQ(h.Run(program, false), joined) << program;
        VMStepBudget = 0;
        EXPECT_EQ(Error_LastReportForTest(), report) << program;
        EXPECT_NEAR(g_pumps, pumps, 1) << program;
        if (!k.tree) continue;
        const std::string tree = h.Run(program, true);
        if (report.empty()) EXPECT_EQ(tree, joined) << program;
        else EXPECT_EQ(tree.substr(0, 5), "run: ") << program << " -> " << tree;
    }
    CodePump_SetHook(nullptr);
}

// Values the script language gives no literal for, as built-ins hand them back.
namespace
{
void F_NanValue(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetReal(result, std::nan(""));
}
void F_Int32Of(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetInt32(result, static_cast<int32_t>(Value_AsReal(args[0])));
}
void F_Int64Of(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetInt64(result, static_cast<int64_t>(Value_AsReal(args[0])));
}
} // namespace

// A counted loop against a bound read each round (another local, self's variable, a global, an
// argument, a built-in) steps, branches back and tests in one record, whose test the loop's entry runs as one
// record too. Each form (<, <=, != and == stepping up, >= and > stepping down, whole and
// fractional steps) meets bounds of every kind: whole, fractional, -0, 0 (the loop never runs),
// negative, huge (the body's guard ends it), NaN, Int32 and Int64 Values, a text, an array, a
// local never set; and the same bound changed in the body to a smaller number, a larger one, a
// text, NaN. Each run must give what the plain records give (a step budget runs those), errors and
// pumps included, and what the tree gives where byte code reports no error (the tree reads a local
// never set as an error, by design). Every loop and test kind is made by one of the programs.
TEST_F(RecordsTest, CountedLoopsAgainstABoundAgreeWithThePlainRecords)
{
    Code_Function_Add("nan_value", F_NanValue, 0);
    Code_Function_Add("int32_of", F_Int32Of, 1);
    Code_Function_Add("int64_of", F_Int64Of, 1);
    const struct
    {
        const char* bound;
        const char* setUp; // B stands for the bound's value
    } sources[] = {
        {"n", "n = B;"}, {"bound", "bound = B;"}, {"global.gb", "global.gb = B;"}, {"argument0", "argument0 = B;"},
        // A built-in variable: read by its own record, never through a list variable's cache.
        {"depth", "depth = B;"}};
    // {L} is the bound; every loop ends by its guard at the latest.
    const char* const forms[] = {
        "for (i = 0; i < {L}; i += 1) { k += 1; if (k > 40) break; {C} }",
        "for (i = 1; i <= {L}; i += 1) { k += 1; if (k > 40) break; {C} }",
        "for (i = 0; i != {L}; i += 1) { k += 1; if (k > 40) break; {C} }",
        "for (i = 2; i == {L}; i += 1) { k += 1; if (k > 40) break; {C} }",
        "for (i = 9; i >= {L}; i -= 1) { k += 1; if (k > 40) break; {C} }",
        "for (i = 9; i > {L}; i -= 2.5) { k += 1; if (k > 40) break; {C} }",
        "for (i = 0; i < {L}; i += 4) { k += 1; if (k > 40) break; {C} }",
    };
    // tree: false where the tree differs by design (it compares NaN, Int32 and Int64 otherwise, and
    // refuses a local never set).
    const struct
    {
        const char* value;
        bool tree;
    } values[] = {{"5", true},           {"2", true},           {"2.5", true},           {"0", true},
                  {"-0", true},          {"-3", true},          {"100000000000000000000", true},
                  {"9007199254740993", true}, {"nan_value()", false}, {"int32_of(5)", false}, {"int64_of(5)", false},
                  {"'x'", true},         {"a1", true},          {"u", false}};
    const struct
    {
        const char* change;
        bool tree;
    } changes[] = {{"if (k == 2) {L} = 3;", true},
                   {"if (k == 2) {L} = 40;", true},
                   {"if (k == 3) {L} = 'x';", true},
                   {"if (k == 2) {L} = nan_value();", false}};
    const auto fill = [](std::string text, const char* key, const std::string& value)
    {
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, std::strlen(key), value);
        return text;
    };
    std::vector<std::string> programs;
    for (const auto& s : sources)
        for (const char* form : forms)
        {
            for (const auto& v : values)
                programs.push_back(fill(fill(fill(std::string("var i, k, n, u; a1[0] = 1; k = 0; ") + s.setUp + " " +
                                                       form + " out(i, k);",
                                                   "B", v.value),
                                              "{C}", ""),
                                         "{L}", s.bound) +
                                   (v.tree ? "" : " //"));
            for (const auto& c : changes)
                programs.push_back(fill(fill(fill(std::string("var i, k, n; k = 0; ") + s.setUp + " " + form + " out(i, k);",
                                                  "B", "7"),
                                             "{C}", c.change),
                                        "{L}", s.bound) +
                                   (c.tree ? "" : " //"));
        }
    // A bound that is the counter itself, and loops long enough to pump (the bound changed across it).
    programs.push_back("var i, k; k = 0; for (i = 0; i <= i; i += 1) { k += 1; if (k > 5) break; } out(i, k);");
    programs.push_back("var i, n, s; n = 30000; s = 0; for (i = 0; i < n; i += 1) { s += i; if (i == 20000) n = 25000; } out(i, s);");
    programs.push_back("var i, s; bound = 30000; s = 0; for (i = bound; i >= 0; i -= 1) { s += i; if (i == 9000) bound = 'x'; } out(i, s);");

    std::vector<uint16_t> made;
    CodePump_SetHook(CountPump);
    for (const std::string& p : programs)
    {
        const char* program = p.c_str();
        for (const VMRecord& r : DecodedRecords(program))
            made.push_back(r.kind);
        g_pumps = 0;
        const std::string fused = h.Run(program, false);
        const std::string report = Error_LastReportForTest();
        const int pumps = g_pumps;
        g_pumps = 0;
        VMStepBudget = 100000000;
        EXPECT_EQ(h.Run(program, false), fused) << program;
        VMStepBudget = 0;
        EXPECT_EQ(Error_LastReportForTest(), report) << program;
        EXPECT_NEAR(g_pumps, pumps, 1) << program;
        if (p.ends_with("//")) continue;
        const std::string tree = h.Run(program, true);
        if (report.empty()) EXPECT_EQ(tree, fused) << program;
        else EXPECT_EQ(tree.substr(0, 5), "run: ") << program << " -> " << tree;
    }
    CodePump_SetHook(nullptr);
#define VM_EXPECT_MADE(OPN, OP, SRC)                                                                               \
    EXPECT_NE(std::find(made.begin(), made.end(), VK_LOOP_##OPN##_##SRC), made.end()) << "LOOP_" #OPN "_" #SRC;
#define VM_EXPECT_TEST_MADE(OPN, OP, SRC)                                                                          \
    EXPECT_NE(std::find(made.begin(), made.end(), VK_CMPLBF_##OPN##_##SRC), made.end()) << "CMPLBF_" #OPN "_" #SRC;
    VM_COMPARE_OPS(VM_EXPECT_MADE, VM_ALL_SOURCES)
    VM_COMPARE_OPS(VM_EXPECT_TEST_MADE, VM_BOUND_SOURCES)
#undef VM_EXPECT_MADE
#undef VM_EXPECT_TEST_MADE
}

// A number constant popped into a local is one record; whatever the local held before (nothing
// yet, a number, a text, an array, an array another local shares, an element of which is read
// after) it ends as the plain push and pop leave it, for constants of each push's width and sign.
// Byte code, byte code under a step budget (the general routines) and the tree agree.
TEST_F(RecordsTest, ConstantsPoppedIntoLocalsAgreeWithThePlainRecords)
{
    const char* const before[] = {"", "a = 7;", "a = 'x';", "a[0] = 1; a[2] = 'y';", "a[0] = 1; b = a;",
                                  "a[3] = 'y'; b = a[3];"};
    const char* const constants[] = {"3", "-2", "0.5", "-0.5", "40000", "-3000000000", "100000000000000000000", "0"};
    bool made = false;
    for (const char* setUp : before)
        for (const char* k : constants)
        {
            const std::string program = std::string("var a, b, i, s; b = 0; s = 0; ") + setUp + " a = " + k +
                                        "; out(a, b); for (i = 0; i < 3; i += 1) { a = " + k +
                                        "; s += a; a = 'z'; } out(a, s, b);";
            for (const VMRecord& r : DecodedRecords(program.c_str(), true))
                made = made || r.kind == VK_POPK_LOCAL;
            ExpectPlainRecordsAgree(program, true);
        }
    EXPECT_TRUE(made);
}
