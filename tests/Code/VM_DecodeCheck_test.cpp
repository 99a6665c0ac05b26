// The decoder's check of every record against its kind's row: decoded programs pass it, a side form
// changed the ways a faulty pass would change it is refused with a line naming the fault, and the
// runs of two passes that once claimed one record (a joined push and the pop of its result) now
// nest.
#include "Code/Code_Console.h"
#include "Code/VM_Decode.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Listing.h"
#include "ScriptHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct DecodeCheckTest : testing::Test
{
    ScriptHarness h;
    std::vector<std::unique_ptr<CCode>> codes; // the byte code the records name, kept to the end

    // A copy of the records a program's byte code decodes to, after one run.
    VMSideForm Decoded(const char* program)
    {
        VMSideForm form;
        codes.push_back(std::make_unique<CCode>(program, 0));
        CCode& code = *codes.back();
        if (!code.Compile("test"))
        {
            ADD_FAILURE() << "does not compile: " << program;
            return form;
        }
        Value result = Value_MakeUndefined();
        Code_Execute(h.self, h.other, &code, result);
        Value_Release(result);
        if (code.m_code->m_side == nullptr) ADD_FAILURE() << "never decoded: " << program;
        else form.records = code.m_code->m_side->records;
        return form;
    }

    static size_t IndexOf(const VMSideForm& form, uint16_t kind)
    {
        const auto at = std::find_if(form.records.begin(), form.records.end(), [&](const VMRecord& r) { return r.kind == kind; });
        return static_cast<size_t>(at - form.records.begin());
    }
};

// One program with a record of each shape the mutations below change: a joined constant
// operation, a loop against a constant and one against a local bound, two locals compared, an
// element of a local's sum, a 2-D element of sums, a run of cases, a built-in called on an element
// and one called on locals.
const char* const kShapes =
    "var i, n, s, t, u; n = 4; s = 0; t = 0; for (i = 0; i < 8; i += 1) { a[i] = i; g[i, 1] = i; } "
    "for (i = 1; i < 6; i += 1) { u = s + a[i - 1]; t = i * 3; if (i < n) out(g[i - 1, n - 3]); "
    "switch (i) { case 1: s += 1; break; case 2: s += 2; break; case 3: s += 3; break; case 4: s += 4; break; } } "
    "for (i = 0; i < n; i += 1) t += i; out(s, t, u);";
} // namespace

TEST_F(DecodeCheckTest, AFormChangedAsAFaultyPassWouldIsRefused)
{
    const VMSideForm decoded = Decoded(kShapes);
    std::string report;
    ASSERT_TRUE(VM_CheckSideForm(decoded, report)) << report;
    for (uint16_t kind :
         {VK_ARITHK_MUL_LOCAL, VK_LOOP_SLT, VK_LOOP_SLT_LOCAL, VK_CMPLBF_SLT, VK_INDEX1X_ARITH_ADD, VK_INDEX2X_PUSH, VK_CASE_JUMP,
          VK_CALL_BUILTIN1, VK_CALL_LOCALS3, VK_POPK_LOCAL})
        ASSERT_LT(IndexOf(decoded, kind), decoded.records.size()) << VM_KindName(kind);

    const struct
    {
        const char* fault;
        uint16_t at; // the record changed: the first of this kind
        std::function<void(VMSideForm&, size_t)> change;
        const char* reported;
    } cases[] = {
        {"a span other than the row's", VK_CMPLBF_SLT, [](VMSideForm& f, size_t k) { f.records[k].span = 3; },
         "its row's span is 4"},
        {"a record the handler reads left another kind", VK_ARITHK_MUL_LOCAL,
         [](VMSideForm& f, size_t k) { f.records[k + 1].kind = VK_PUSH_E; }, "not one of the layout"},
        {"a kind of another operation than the word's", VK_CMPLBF_SLT,
         [](VMSideForm& f, size_t k) { f.records[k].kind = VK_CMPLBF_SGT; }, "not the row's operation"},
        {"a plain kind where the layout has another", VK_INDEX2X_PUSH,
         [](VMSideForm& f, size_t k) { f.records[k].kind = VK_INDEX2X_POP; }, "where the layout has a POP"},
        {"a sum's flags that do not say its records", VK_INDEX1X_ARITH_ADD,
         [](VMSideForm& f, size_t k) { f.records[k].indexSum ^= VM_INDEX_SUM_SUBTRACT; }, "not the sum's flags'"},
        {"a loop whose target is not its test", VK_LOOP_SLT,
         [](VMSideForm& f, size_t k) { f.records[k].target = &f.records[k]; }, "its target is a LOOP_SLT"},
        {"a loop against a local bound whose target is a test against a constant", VK_LOOP_SLT_LOCAL,
         [](VMSideForm& f, size_t k) { f.records[k].target = &f.records[IndexOf(f, VK_CMPKBF_SLT_LOCAL)]; },
         "its target is a CMPKBF_SLT_LOCAL, not one of the layout \"local, local, compare, branch\""},
        // Its handler hands over its kind's count of arguments: the word's other count would leave
        // the stack off by the difference.
        {"a call by count whose word has another count", VK_CALL_BUILTIN1, [](VMSideForm& f, size_t k) { ++f.records[k].word; },
         "calls with 2 arguments, its kind hands over 1"},
        {"a call on locals whose call takes another count", VK_CALL_LOCALS3,
         [](VMSideForm& f, size_t k) { f.records[k + 3].kind = VK_CALL_BUILTIN2; }, "a CALL_BUILTIN2 where the layout has a CALL_BUILTIN3"},
        {"a run of cases shorter than the row's steps", VK_CASE_JUMP, [](VMSideForm& f, size_t k) { f.records[k].span -= 2; },
         "lie in two runs"},
        // A later pass that takes a = 3's constant for a push of its own (PUSH_8 reads the constant
        // as the double's bits), through Claim or by the kind alone: every step of the layout
        // holds, only the kind it was claimed from tells.
        {"a claimed record claimed again", VK_POPK_LOCAL,
         [](VMSideForm& f, size_t k) {
             f.records[k].claimedFrom = f.records[k].kind;
             f.records[k].kind = VK_PUSH_8;
             f.records[k].span = 1;
         },
         "claimed from a POPK_LOCAL, which its row does not take"},
        {"a claimed record given another kind", VK_POPK_LOCAL,
         [](VMSideForm& f, size_t k) {
             f.records[k].kind = VK_PUSH_8;
             f.records[k].span = 1;
         },
         "which its row does not take"},
        // A local's push that moves its array out as if ret.v came next.
        {"a local's return where no ret.v follows", VK_PUSH_LOCAL,
         [](VMSideForm& f, size_t k) {
             f.records[k].claimedFrom = f.records[k].kind;
             f.records[k].kind = VK_PUSH_LOCAL_RET;
             f.records[k].span = 2;
         },
         "where the layout has a RET"},
        // What JoinPop made of b = a * 3 of locals before it looked for runs holding the operation.
        {"the pop join over a joined push", VK_ARITHK_MUL_LOCAL,
         [](VMSideForm& f, size_t k) {
             f.records[k + 1].kind = VK_ARITHKP_MUL;
             f.records[k + 1].span = 3;
         },
         "lie in two runs: ARITHK_MUL_LOCAL"},
    };
    for (const auto& c : cases)
    {
        VMSideForm changed;
        changed.records = decoded.records;
        c.change(changed, IndexOf(decoded, c.at));
        report.clear();
        EXPECT_FALSE(VM_CheckSideForm(changed, report)) << c.fault;
        EXPECT_NE(report.find(c.reported), std::string::npos) << c.fault << ": " << report;
    }
}

// A variable's push joined to the operation after it, whose result is popped into a local, and
// an element's push joined to its operation, popped the same way: the pop join leaves the
// operation to the run that holds it (the pop's own record stores), so every run nests, and the
// results are the tree's.
TEST_F(DecodeCheckTest, AJoinedPushAndThePopOfItsResultClaimNoRecordTwice)
{
    const struct
    {
        const char* program;
        uint16_t joined;
    } cases[] = {
        {"var a, b; a = 2; b = a * 3; out(b); a = 0.5; b = a * 3; out(b);", VK_ARITHK_MUL_LOCAL},
        {"var a, b, c; a = 7; b = 4; c = a mod b; out(c); b = 2.5; c = a mod b; out(c);", VK_ARITHR_MOD_LOCAL},
        {"var i, s; for (i = 0; i < 3; i += 1) e[i] = i + 0.5; s = 10; for (i = 0; i < 3; i += 1) s = s - e[i]; out(s);",
         VK_INDEX1_ARITH_SUB},
        {"var i, j, s; g[1, 1] = 4; s = 9; i = 2; j = 2; s = s / g[i - 1, j - 1]; out(s);", VK_INDEX2X_ARITH_DIV},
    };
    for (const auto& c : cases)
    {
        const VMSideForm form = Decoded(c.program);
        std::string report;
        EXPECT_TRUE(VM_CheckSideForm(form, report)) << c.program << "\n" << report;
        EXPECT_LT(IndexOf(form, c.joined), form.records.size()) << c.program;
        EXPECT_EQ(h.Run(c.program, false), h.Run(c.program, true)) << c.program;
    }
}

// return a; of a local is known when the code is decoded: the local's push before ret.v is one
// record with it (its handler moves an array out of a closing frame), every other push of a local
// is the plain one, which never looks at the record after it.
TEST_F(DecodeCheckTest, ALocalsReturnIsFoundWhenDecoded)
{
    const VMSideForm form = Decoded("var r, t; r[0] = 1; t = r; if (t[0] == 1) return r; return t;");
    std::string report;
    EXPECT_TRUE(VM_CheckSideForm(form, report)) << report;
    size_t returns = 0;
    for (size_t k = 0; k + 1 < form.records.size(); ++k)
    {
        const uint16_t kind = form.records[k].kind;
        if (kind == VK_PUSH_LOCAL_RET) ++returns;
        EXPECT_EQ(kind == VK_PUSH_LOCAL_RET, form.records[k + 1].kind == VK_RET_FAST) << k << " " << VM_KindName(kind);
    }
    EXPECT_EQ(returns, 2u);
    EXPECT_EQ(IndexOf(form, VK_PUSH_LOCAL) < form.records.size(), true);
}

// The record listing (the code dump) names each record by its row, with the records a run stands
// for.
TEST_F(DecodeCheckTest, TheRecordListingNamesEachRecordByItsRow)
{
    CCode code("var i, s; s = 0; for (i = 0; i < 5; i += 1) s += i; out(s);", 0);
    ASSERT_TRUE(code.Compile("test"));
    Value result = Value_MakeUndefined();
    Code_Execute(h.self, h.other, &code, result);
    Value_Release(result);
    ASSERT_NE(code.m_code->m_side, nullptr);
    TErrStreamConsole out;
    VM_ListRecords(*code.m_code->m_side, &out);
    const std::string text = out.Text();
    EXPECT_NE(text.find("LOOP_SLT (5)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("CMPKBF_SLT_LOCAL (4)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("pop.v.v"), std::string::npos) << text;
}
