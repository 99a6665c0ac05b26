// The records that read and store an instance's built-in variables (x, speed, alarm[n] ...) straight
// from the instance against the general routines: every built-in of the instance group, read,
// stored, stepped and compounded, on self, other and an instance by id, gives the same transcript,
// the same error report and leaves both instances alike in every built-in (what the setters keep in
// step included: the speeds, the bounding box marked for recomputing, a new depth queued), on byte
// code, on byte code under a step budget (every record's general routine) and, but for the error
// texts, on the tree.
#include "Code/VM_Decode.h"
#include "Code/VM_Exec.h"
#include "Run/Run_Instance.h"
#include "Runner/ScriptGameKit.h"
#include "ScriptHarness.h"
#include "ScriptPack.h"
#include "Variable/Variable_BuiltIn.h"
#include "Variable/Variable_Main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
enum class Path
{
    Records,
    GeneralRoutines, // byte code under a step budget
    Tree,
};

constexpr int32_t kSelfId = 100020, kOtherId = 100021;

// Statements over one built-in, N in the text standing for its name: reads and stores of numbers
// (single precision, overflow, halves, an int, a negative zero's neighbours), compound stores by a
// constant and by a local, joined reads (compared, operated on), other's, an instance's by id (its
// compound store pops the value first), elements, and a text stored (the general routine's).
const char* const kStatements[] = {
    "out(N);",
    "N = 3.7; out(N); N = -2.5; out(N); N = 1e40; out(N); N = 2; out(N); N = 0.5; out(N);",
    "N += 1; out(N); N -= 0.1; out(N); N += 2.5; out(N);",
    "var v; v = 0.75; N += v; out(N); N = N * 3 - v; out(N); N -= v; out(N);",
    "if (N < 10) out('lt'); if (N >= 0.5) out('ge'); out(N + 1, N - 0.5, N * 2, N div 3);",
    "other.N = 1.25; out(other.N, N); other.N += 3; out(other.N);",
    "var k; k = other.id; k.N = 123456789; out(k.N, other.N); k.N += 0.5; out(k.N); k.N -= 2; out(k.N);",
    "N[1] = 5; out(N[1], N[0], N); N[0] -= 1; out(N[0], N);",
    "var i; for (i = 0; i < 3; i += 1) { N[i] = i * 7 + 1; N[i] += i; } out(N[0], N[1], N[2]);",
    "N = 'a'; out(N);",
};

// Selectors, instances, indexes and values the records leave to the general routine, and those
// they take that lie next to them (self and other by their numbers, an index past the alarms).
struct Case
{
    const char* program;
    bool tree = true;           // false: the tree refuses a negative index of a built-in too
    bool otherDestroyed = false; // other is marked destroyed before the run
};
const Case kEdges[] = {
    {"out((-4).x);"},
    {"noone.x = 1;"},
    {"out((0).x);"},
    {"(0).x = 3;"},
    {"var k; k = 100099; out(k.x);"},
    {"var k; k = 100099; k.x = 1;"},
    {"var k; k = 100021; k.x += 1;", true, true},
    {"out(other.x); other.x = 1;", true, true},
    {"var k; k = -1; k.x = 4; out(k.x, x);"},
    {"var k; k = -2; k.x += 4; out(k.x, other.x);"},
    {"global.x = 5; out(global.x, x);"},
    {"out(alarm[20], alarm[1, 2]); alarm[20] = 4; out(alarm[0]); alarm[1, 2] = 6; out(alarm[0]);"},
    {"out(alarm[-3]); alarm[-1] = 2; out(alarm[0]);", false},
    {"x = undefined; out(x);"},
    {"var z; z = 0; x = true; out(x); x = 'a'; out(x); y = -z; out(y);"},
    {"id = 3;"},
    {"var i; i = 2; alarm[i] = 1.5; alarm[i] += 0.5; out(alarm[i], alarm[i + 1]);"},
};

struct BuiltinRecordsTest : testing::Test
{
    ScriptHarness h;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    int32_t instanceBuiltins = 0; // ids 0 .. this - 1

    void SetUp() override { instanceBuiltins = Variable_FindBuiltin("argument_relative"); }
    void TearDown() override
    {
        delete self;
        delete other;
        VMStepBudget = 0;
        CodeUseTreeMode = false;
    }

    // Two instances found by their ids, alike on every path, their motion and image set apart from
    // the defaults.
    void MakeInstances()
    {
        delete self;
        delete other;
        self = new CInstance(10.5f, 20.25f, kSelfId, 0, false);
        other = new CInstance(-3.0f, 7.5f, kOtherId, 0, false);
        InstanceHash_Add(self);
        InstanceHash_Add(other);
        self->SetSpeed(2.5f);
        self->SetDirection(30.0f);
        self->alarm[0] = 9;
        self->alarm[2] = 4;
        other->image_xscale = 1.5f;
        other->depth = -10.0f;
        // A store must mark the box for recomputing where its setter does.
        self->RefreshBoundingBox();
        other->RefreshBoundingBox();
    }

    // Every built-in of the instance group as the general routine reads it, and what no built-in
    // shows: whether the bounding box waits to be recomputed, the pending lists it is in.
    std::string State(CInstance* i)
    {
        std::string text = "dirty " + std::to_string(i->bbox_dirty) + " pending " + std::to_string(i->pendingIn);
        for (int32_t id = 0; id < instanceBuiltins; ++id)
        {
            Value v = Value_MakeUndefined();
            text += std::string(" ") + Variable_BuiltinName(id) + "=";
            if (Variable_Get(i, id, ARRAY_INDEX_NONE, v)) AppendValueText(text, v);
            else text += "-";
            Value_Release(v);
        }
        for (int32_t k = 0; k < 12; ++k)
            text += " alarm" + std::to_string(k) + "=" + std::to_string(i->alarm[k]);
        return text;
    }

    // The program's transcript on a path, its error ("failed" on the tree, whose texts are its
    // own), and both instances' built-ins after it.
    std::string Run(const std::string& program, Path path, bool otherDestroyed = false)
    {
        MakeInstances();
        other->marked = otherDestroyed;
        CodeUseTreeMode = path == Path::Tree;
        ScriptTranscript().clear();
        Error_ResetState();
        std::string out;
        CCode code(program.c_str(), 0);
        if (!code.Compile("test")) out = std::string("compile: ") + (CodeErrorText ? CodeErrorText : "");
        else
        {
            VMStepBudget = path == Path::GeneralRoutines ? int64_t{1} << 40 : 0;
            Value result = Value_MakeUndefined();
            const bool ok = Code_Execute(self, other, &code, result);
            Value_Release(result);
            VMStepBudget = 0;
            out = ScriptTranscript();
            const std::string report = Error_LastReportForTest();
            if (!ok || !report.empty()) out += path == Path::Tree ? " failed" : " error: " + report;
        }
        CodeUseTreeMode = false;
        return out + "\nself: " + State(self) + "\nother: " + State(other);
    }

    // The records and the general routines give the same; the tree the same but for the error's
    // text.
    void ExpectPathsAgree(const std::string& program, bool tree = true, bool otherDestroyed = false)
    {
        const std::string records = Run(program, Path::Records, otherDestroyed);
        EXPECT_EQ(Run(program, Path::GeneralRoutines, otherDestroyed), records) << program;
        if (!tree) return;
        std::string expected = records;
        const size_t error = records.find(" error: ");
        if (error != std::string::npos) expected.replace(error, records.find("\nself: ") - error, " failed");
        EXPECT_EQ(Run(program, Path::Tree, otherDestroyed), expected) << program;
    }
};

// Forty instances moving by their built-ins inside `with` for eight frames, against each other's
// and an instance's by id, between the runner's own steps (motion, alarms, depth order).
const char* const kMovers = R"(
@object obj_mover
@event create
vx = 0;
vy = 0;
hits = 0;
@object obj_ctl
@event create
var k, m;
count = 0;
for (k = 0; k < 40; k += 1)
{
    m = instance_create(k * 3 mod 64, k * 7 mod 48, obj_mover);
    m.n = k;
    m.vx = k mod 9 - 4;
    m.vy = k mod 5;
    m.alarm[k mod 3] = k mod 4;
    m.speed = k mod 3;
    m.direction = k * 40;
}
@event step
var me;
with (obj_mover)
{
    x += vx;
    if (x < 0 || x >= 64) vx = -vx;
    y += vy;
    vy += 1;
    if (y >= 48)
    {
        y -= vy;
        vy = -(vy div 2);
        hits += 1;
    }
    image_angle += 7.5;
    direction += 3;
    speed = speed * 0.5 + 0.25;
    alarm[1] -= 1;
    if (alarm[1] < 0) alarm[1] = n mod 6;
    depth = -y;
    visible = x > 10;
    other.count += 1;
    me = id;
    me.image_alpha = hits / 10;
    me.image_xscale += 0.125;
    xprevious = x - hspeed;
}
out("frame", count);
with (obj_mover)
{
    out(n, x, y, hspeed, vspeed, speed, direction, image_angle, alarm[0], alarm[1]);
    out(n, "and", depth, visible, image_alpha, image_xscale, xprevious, hits, bbox_left, bbox_bottom);
}
@room r
@instance obj_ctl 0 0
)";

struct BuiltinWithTest : testing::Test
{
    ScriptGameKit kit;

    // Plays the movers for eight frames: as byte code, byte code under a step budget, source text
    // compiled at load, or source text on the tree.
    std::string Play(bool sourceText, bool budget, bool tree)
    {
        ScriptPackGame game;
        std::string error;
        if (!ScriptPack_Parse(kMovers, game, error)) return "parse: " + error;
        game.sourceText = sourceText;
        std::vector<uint8_t> bytes;
        if (!ScriptPack_Build(game, bytes, error)) return "build: " + error;
        VMStepBudget = budget ? int64_t{1} << 40 : 0;
        const std::string out = kit.Play(bytes, tree, 8);
        VMStepBudget = 0;
        return SortedFrames(out);
    }
};

std::string Named(const char* statement, const char* name)
{
    std::string text = statement;
    for (size_t at = text.find('N'); at != std::string::npos; at = text.find('N', at + 1))
        text.replace(at, 1, name);
    return text;
}
} // namespace

TEST_F(BuiltinRecordsTest, EveryInstanceBuiltinAgreesWithTheGeneralRoutines)
{
    ASSERT_EQ(instanceBuiltins, 84);
    for (int32_t id = 0; id < instanceBuiltins; ++id)
        for (const char* statement : kStatements)
            ExpectPathsAgree(Named(statement, Variable_BuiltinName(id)));
}

// The comparisons above run the records: each form of a built-in's use decodes to the record that
// takes it.
TEST_F(BuiltinRecordsTest, EachUseOfABuiltinDecodesToItsRecord)
{
    MakeInstances();
    CCode code("var k; k = other.id; x = 2; x += 1; k.x = 3; k.x += 1; out(k.x); alarm[1] = 2; "
               "if (y > 3) out(x + 1);",
               0);
    ASSERT_TRUE(code.Compile("test"));
    Value result = Value_MakeUndefined();
    Code_Execute(self, other, &code, result);
    Value_Release(result);
    ASSERT_NE(code.m_code->m_side, nullptr);
    const std::vector<VMRecord>& records = code.m_code->m_side->records;
    for (const uint16_t kind : {VK_POP_BUILTIN, VK_INC_BUILTIN, VK_POP_STACKBUILTIN, VK_PUSH_STACKBUILTIN,
                                VK_POP_BUILTIN_ELEMENT, VK_CMPKBF_SGT_VAR, VK_ARITHK_ADD_VAR})
        EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const VMRecord& r) { return r.kind == kind; }))
            << VM_KindName(kind);
    EXPECT_EQ(ScriptTranscript(), "4;4;");
}

TEST_F(BuiltinRecordsTest, SelectorsIndexesAndValuesTheRecordsLeaveAgree)
{
    for (const Case& c : kEdges)
        ExpectPathsAgree(c.program, c.tree, c.otherDestroyed);
}

TEST_F(BuiltinWithTest, InstancesMovedByTheirBuiltinsInsideWithAgree)
{
    const std::string records = Play(false, false, false);
    EXPECT_EQ(records.find("error"), std::string::npos) << records;
    EXPECT_NE(records.find("frame,320;"), std::string::npos) << records;
    EXPECT_EQ(Play(false, true, false), records) << "general routines";
    EXPECT_EQ(Play(true, false, false), records) << "source text";
    EXPECT_EQ(Play(true, false, true), records) << "tree";
}
