// The decoder's check (VM_CheckSideForm): every record of a side form against its kind's row in
// VM_Kinds.h. The handlers step over and read the records of a run by its layout's offsets, which
// only the decoder's passes make true; this finds a pass that leaves another shape (a span or a
// record kind the handler does not expect, an operation other than the row's, a call's argument
// count other than its kind's), a pass that claims a record from a kind the row does not name (one
// another pass already made a run of), or two runs that claim one record without one lying inside
// the other. Run after every decode in debug, sanitizer and fuzz builds (see VM_DecodeSideForm);
// none in the optimised ones.
#include "Code/VM_Decode.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

struct Check
{
    const VMSideForm& form;
    std::string& report;
    size_t k;            // the record checked
    const VMKindRow& row;
    int32_t parts = 0;   // the 2-D index parts met so far (the row's, then the column's)
    bool failed = false;

    const VMRecord& Record() const { return form.records[k]; }

    void Fail(int32_t offset, const char* format, ...) __attribute__((format(printf, 3, 4)))
    {
        if (failed) return;
        failed = true;
        const VMRecord& r = Record();
        char head[160];
        std::snprintf(head, sizeof head, "record %zu at byte %d (%s, span %d), +%d: ", k, r.offset, row.name, r.span,
                      offset);
        char detail[200];
        va_list args;
        va_start(args, format);
        std::vsnprintf(detail, sizeof detail, format, args);
        va_end(args);
        report += head;
        report += detail;
        report += '\n';
    }

    // The record at offset, or null (reported) past the last instruction.
    const VMRecord* At(int32_t offset)
    {
        const size_t at = k + static_cast<size_t>(offset);
        if (at + 1 >= form.records.size())
        {
            Fail(offset, "past the last instruction");
            return nullptr;
        }
        return &form.records[at];
    }

    // One record against its step.
    void Step(int32_t offset, const VMLayoutStep& step, bool kindChecked)
    {
        const VMRecord* at = At(offset);
        if (at == nullptr) return;
        if (at->plainKind != step.plain)
            return Fail(offset, "a %s where the layout has a %s", VM_KindName(at->plainKind), VM_KindName(step.plain));
        if (kindChecked && step.kind != VK_COUNT && at->kind != step.kind)
            return Fail(offset, "a %s where the layout has a %s", VM_KindName(at->kind), VM_KindName(step.kind));
        if (kindChecked && step.layout != nullptr && !(step.flags & (VM_STEP_AS | VM_STEP_RUN)))
        {
            const VMKindRow& there = kVMKinds[at->kind];
            if (there.layout != step.layout)
                return Fail(offset, "a %s, not one of the layout \"%s\"", there.name, step.layout->name);
            if (row.op != 0 && there.op != row.op) return Fail(offset, "a %s, of another operation", there.name);
        }
        if ((step.flags & VM_STEP_OP) && row.op != 0)
        {
            const uint32_t word = at->word, t1 = (word >> 16) & 15, t2 = (word >> 20) & 15;
            if ((word >> 24) != row.op || (row.t1 != VM_TYPE_ANY && t1 != row.t1) || (row.t2 != VM_TYPE_ANY && t2 != row.t2))
                return Fail(offset, "word %08x, not the row's operation %02x.%d.%d", word, row.op, row.t1, row.t2);
        }
        if (step.flags & VM_STEP_SAME_VARIABLE)
        {
            const VMRecord& first = Record();
            if (Load32(at->operand) != Load32(first.operand) || (at->word & 0xFFFF) != (first.word & 0xFFFF))
                return Fail(offset, "names another variable than the first record");
        }
    }

    // A local's sum from offset (see VMIndexSum): the kinds its flags say.
    void Sum(int32_t offset, uint32_t flags)
    {
        const VMRecord* left = At(offset);
        const VMRecord* right = At(offset + VMLSum::RIGHT);
        const VMRecord* operation = At(offset + VMLSum::OPERATION);
        if (left == nullptr || right == nullptr || operation == nullptr) return;
        const bool subtract = flags & VM_INDEX_SUM_SUBTRACT;
        if ((operation->word >> 24) != (subtract ? OPC_SUB : OPC_ADD))
            return Fail(offset + VMLSum::OPERATION, "the operation is not the sum's flags' (%s)", subtract ? "sub" : "add");
        const bool byConstant = flags & VM_INDEX_SUM_CONSTANT;
        const uint16_t wantLeft = byConstant ? (subtract ? VK_ARITHK_SUB_LOCAL : VK_ARITHK_ADD_LOCAL) : VK_PUSH_LOCAL;
        const uint16_t wantRight = byConstant ? (subtract ? VK_ARITHK_SUB_V : VK_ARITHK_ADD_V)
                                              : (subtract ? VK_ARITHR_SUB_LOCAL : VK_ARITHR_ADD_LOCAL);
        if (left->kind != wantLeft) return Fail(offset, "a %s where the sum has a %s", VM_KindName(left->kind), VM_KindName(wantLeft));
        if (right->kind != wantRight)
            return Fail(offset + VMLSum::RIGHT, "a %s where the sum has a %s", VM_KindName(right->kind), VM_KindName(wantRight));
    }

    // A 2-D index part from offset: a local joined to conv.v.i, or a sum and conv.v.i.
    int32_t IndexPart(int32_t offset)
    {
        const VMRecord& r = Record();
        const uint32_t flags = parts++ == 0 ? r.indexSum & 15u : r.indexSum >> VM_INDEX_SUM_COLUMN_SHIFT;
        if (!(flags & VM_INDEX_SUM_MADE))
        {
            Step(offset, VMLayoutStep{VK_PUSH, VK_PUSH_LOCAL_INT}, true);
            Step(offset + 1, VMLayoutStep{VK_CONV, VK_CONV_VI}, true);
            return 2;
        }
        static constexpr VMLayoutStep kSum[] = {{VK_PUSH}, {VK_PUSH}, {VK_BINARY}, {VK_CONV, VK_CONV_VI}};
        for (int32_t s = 0; s < VMLSum::SPAN; ++s)
            Step(offset + s, kSum[s], true);
        Sum(offset, flags);
        return VMLSum::SPAN;
    }

    // The layout's steps from offset (the record there standing for the layout's first when self);
    // offset ends past the records they cover.
    void Steps(const VMLayout& layout, int32_t& offset, bool self)
    {
        for (int32_t s = 0; s < layout.stepCount && !failed; ++s)
        {
            const VMLayoutStep& step = layout.steps[s];
            const bool kindChecked = !(self && s == 0);
            if (step.flags & VM_STEP_REPEAT)
            {
                // A run of cases: the steps again until the span ends.
                for (bool first = true; offset < Record().span && !failed; first = false)
                    for (int32_t t = 0; t < layout.stepCount; ++t)
                        Step(offset++, layout.steps[t], !(t == 0 && first && self));
                return;
            }
            if (step.flags & VM_STEP_AS)
            {
                Steps(*step.layout, offset, kindChecked == false);
                continue;
            }
            if (step.flags & VM_STEP_PART)
            {
                offset += IndexPart(offset);
                continue;
            }
            if (step.flags & VM_STEP_SUM) Sum(offset, Record().indexSum);
            Step(offset, step, kindChecked);
            const VMRecord* at = failed ? nullptr : At(offset);
            offset += (step.flags & VM_STEP_RUN) && at != nullptr ? at->span : 1;
        }
    }

    void Target(const VMLayout& want)
    {
        const VMRecord& r = Record();
        if (r.target == nullptr) return Fail(0, "no target where the layout has a \"%s\"", want.name);
        const VMKindRow& there = kVMKinds[r.target->kind];
        if (there.layout != &want) return Fail(0, "its target is a %s, not one of the layout \"%s\"", there.name, want.name);
        if (row.op != 0 && there.op != row.op) return Fail(0, "its target %s is of another operation", there.name);
        if (r.target->id != r.id) return Fail(0, "its target %s names another variable", there.name);
    }
};

// The argument count a built-in call's record by count hands over (its kind's, whatever its word
// says), or -1 for any other kind.
int32_t CallCountOf(uint16_t kind)
{
#define VM_CALL_KIND_COUNT(N) \
    if (kind == VK_CALL_BUILTIN##N) return N;
    VM_CALL_COUNTS(VM_CALL_KIND_COUNT)
#undef VM_CALL_KIND_COUNT
    return -1;
}

// Two runs that claim one record must nest: one run's records all inside the other's.
void CheckNesting(const VMSideForm& form, std::string& report)
{
    std::vector<std::pair<size_t, size_t>> open; // start, end (past the last record) of the runs around
    for (size_t k = 0; k < form.records.size(); ++k)
    {
        const VMRecord& r = form.records[k];
        while (!open.empty() && open.back().second <= k)
            open.pop_back();
        if (r.span <= 1) continue;
        const size_t end = k + static_cast<size_t>(r.span);
        if (!open.empty() && end > open.back().second)
        {
            const VMRecord& outer = form.records[open.back().first];
            char line[240];
            std::snprintf(line, sizeof line,
                          "records %zu to %zu lie in two runs: %s at %zu (span %d) and %s at %zu (span %d)\n", k,
                          open.back().second - 1, VM_KindName(outer.kind), open.back().first, outer.span,
                          VM_KindName(r.kind), k, r.span);
            report += line;
        }
        open.emplace_back(k, end);
    }
}
} // namespace

bool VM_CheckSideForm(const VMSideForm& form, std::string& report)
{
    const size_t before = report.size();
    if (form.records.empty() || form.records.back().plainKind != VK_END || form.records.back().kind != VK_END)
    {
        report += "no end record\n";
        return false;
    }
    for (size_t k = 0; k + 1 < form.records.size(); ++k)
    {
        const VMRecord& r = form.records[k];
        if (r.kind >= VK_COUNT || r.kind == VK_END)
        {
            report += "record " + std::to_string(k) + ": kind " + std::to_string(r.kind) + " is none of an instruction's\n";
            continue;
        }
        Check c{form, report, k, kVMKinds[r.kind]};
        if (!VM_ClaimableFrom(r.kind, r.claimedFrom))
        {
            c.Fail(0, "claimed from a %s, which its row does not take", VM_KindName(r.claimedFrom));
            continue;
        }
        const VMLayout& layout = *c.row.layout;
        if (r.span < 1 || (layout.span > 0 && r.span != layout.span))
        {
            c.Fail(0, "its row's span is %d", layout.span);
            continue;
        }
        int32_t offset = 0;
        c.Steps(layout, offset, true);
        if (!c.failed && offset != r.span) c.Fail(0, "its steps cover %d records", offset);
        if (!c.failed && layout.target != nullptr) c.Target(*layout.target);
        const int32_t count = CallCountOf(r.kind);
        if (!c.failed && count >= 0 && static_cast<int32_t>(r.word & 0xFFFF) != count)
            c.Fail(0, "word %08x calls with %u arguments, its kind hands over %d", r.word, r.word & 0xFFFF, count);
    }
    CheckNesting(form, report);
    return report.size() == before;
}
