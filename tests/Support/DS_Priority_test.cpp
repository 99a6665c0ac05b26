// ds_priority against a plain model of its linear scans (best so far replaced only on a strict
// comparison, removal moving the last pair into the hole, value searches from the first pair),
// on random operations over every kind of priority the comparison treats differently, at the
// precisions that make its ties intransitive, on queues that grow past the size that builds the
// indexes, shrink below it and grow past it again.
#include "Support/DS_Draws.h"
#include "Support/DS_Priority.h"

#include <cmath>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
// The defining algorithm over copies of the stored pairs (the texts are shared with the queue).
struct Model
{
    // Index i in both vectors is one pair, in the position the queue is expected to hold it, so a
    // change to one vector needs the matching change to the other.
    std::vector<Value> values, priorities;

    // A negative sign looks for the minimum, otherwise the maximum. For priorities 3, 1, 1 and
    // sign -1, best moves from 0 to 1 and stays there, because the last 1 only ties. An empty
    // model also yields 0, which is no valid index, so callers test for emptiness first.
    int Scan(int sign) const
    {
        int best = 0;
        for (int i = 1; i < static_cast<int>(priorities.size()); ++i)
        {
            // Each candidate meets the best so far, not the first pair. Because ties are not
            // transitive within the precision, comparing in another order could settle on a
            // different pair.
            const int c = DsValue_Compare(priorities[i], priorities[best]);
            if (sign < 0 ? c < 0 : c > 0) best = i;
        }
        return best;
    }
    // Matching goes through DsValue_Compare rather than Same, so a value that only ties with the
    // one searched for counts as found.
    int Find(const Value& v) const
    {
        for (int i = 0; i < static_cast<int>(values.size()); ++i)
            if (DsValue_Compare(values[i], v) == 0) return i;
        return -1;
    }
    // The index must be valid. Removing index 1 from a, b, c, d leaves a, d, c, and the later
    // position checks depend on that order.
    void Remove(int i)
    {
        values[i] = values.back();
        priorities[i] = priorities.back();
        values.pop_back();
        priorities.pop_back();
    }
};

// A priority's draw is picked evenly from the list, so repeating an entry raises its share: Text,
// Text, Text, Other gives texts three times in four.
struct QueueCase
{
    const char* name;
    std::vector<DsDraw> draws;
    double precision;
};

// Exact kind and payload bits are compared, so a NaN matches a NaN of the same bits, 0 and -0
// differ, and values that merely tie within the precision are told apart.
bool Same(const Value& a, const Value& b)
{
    return a.kind == b.kind && a.i64 == b.i64;
}

class DsPriorityTest : public DsDrawTest
{
};

// Each step applies one operation to queue and model, then compares the size, both extremes and
// the stored pairs, so a divergence shows up at the step that caused it.
TEST_F(DsPriorityTest, AgreesWithTheLinearScansOnRandomOperations)
{
    const QueueCase cases[] = {
        {"reals with ties", {SmallInt, NearOne}, 1e-8},
        {"spread reals", {Spread}, 1e-8},
        {"texts with ties", {Text}, 1e-8},
        {"reals and texts", {SmallInt, Text, Spread}, 1e-8},
        {"tiny reals, intransitive ties", {Tiny, SmallInt}, 1e-8},
        {"quarters at precision 0.5", {Quarter, Spread}, 0.5},
        {"precision 0: equal reals", {SmallInt, NearOne, Spread}, 0.0},
        {"infinities and out of range", {Infinite, SmallInt}, 1e-8},
        {"infinities at precision 0", {Infinite, Spread}, 0.0},
        {"NaN among reals", {NotANumber, SmallInt, Spread}, 1e-8},
        {"other kinds and null texts", {Other, NullText, Text, SmallInt}, 1e-8},
        {"texts then others", {Text, Text, Text, Other}, 1e-8},
        {"everything", {SmallInt, Tiny, Infinite, NotANumber, Text, NullText, Other, Spread}, 1e-8},
        {"NaN among near ties", {NotANumber, TinyWide, Tiny}, 1e-8},
        {"signed zeros", {SignedZero, NotANumber, SmallInt}, 1e-8},
        {"signed zeros at precision 0", {SignedZero, Infinite}, 0.0},
        {"long chains of ties", {TinyWide}, 1e-8},
        {"rising run of ties", {Rising}, 1e-8},
        {"falling run of ties, NaN", {Falling, Falling, Falling, NotANumber}, 1e-8},
    };
    const unsigned seed = 20261216;
    // One generator runs through all cases and rounds. An added case or one extra draw changes
    // everything random that follows, and a failing round is reproduced only by running the rounds
    // before it too.
    std::mt19937 rng(seed);
    for (const QueueCase& c : cases)
        for (int round = 0; round < 4; ++round)
        {
            // Set anew for each round, because the precision operation below can leave 0.3 behind
            // in the case that starts at 0.5.
            DsPrecision = c.precision;
            CDS_Priority queue;
            Model model;
            int serial = 0;
            // Values: mostly distinct serials; some shared texts, equal reals and reals that tie
            // within the precision, so that value searches meet equal values and hit the first.
            auto value = [&]() {
                switch (rng() % 16)
                {
                case 0: return Owned(rng() % 2 ? "dup" : "twin");
                case 1: return Value_MakeReal(-1);
                // The six reals run from 0 to 1.5e-8. At precision 1e-8 neighbours tie while the
                // two ends do not, so which pair a search hits depends on scanning from the front.
                case 2: return Value_MakeReal(static_cast<double>(rng() % 6) * 3e-9);
                case 3: return Make(Other, rng);
                default: return Value_MakeReal(serial++);
                }
            };
            auto existing = [&]() {
                // The emptiness test comes first, since the modulo by the size below would divide
                // by zero. Otherwise one pick in four is a probe that may be absent, and the rest
                // are stored values.
                if (model.values.empty() || rng() % 4 == 0)
                {
                    const Value probes[] = {Value_MakeReal(-7), Value_MakeReal(4e-9), Value_MakeReal(std::nan("")),
                                            Value_MakeReal(std::numeric_limits<double>::infinity()), Make(NullText, rng),
                                            Owned("absent"), Make(Other, rng)};
                    return probes[rng() % std::size(probes)];
                }
                return model.values[rng() % model.values.size()];
            };
            const int target = 80 + static_cast<int>(rng() % 400);
            // Grow past the indexed size, churn, shrink below it, grow again, churn, drain whole.
            enum Mode { Fill, Churn, Drain };
            const struct
            {
                Mode mode;
                int size;  // Fill and Drain: until the queue has this many pairs
                int steps; // Churn
            } phases[] = {{Fill, target, 0}, {Churn, 0, 2 * target}, {Drain, 20, 0},
                          {Fill, target, 0}, {Churn, 0, target},     {Drain, 0, 0}};
            int step = 0;
            for (const auto& phase : phases)
                for (int churned = 0;; ++churned, ++step)
                {
                    const int size = static_cast<int>(model.values.size());
                    // Fill and Drain end on the queue's size, Churn on its step count. The test
                    // precedes the operation, so a phase whose goal is already met does nothing.
                    if (phase.mode == Fill ? size >= phase.size : phase.mode == Drain ? size <= phase.size : churned >= phase.steps)
                        break;
                    // Fill always adds and Drain always deletes an extreme. In Churn, of 16
                    // outcomes 5 add, 5 delete an extreme, 2 change a priority, 2 delete by value,
                    // 1 switches the precision and 1 copies.
                    const unsigned op = phase.mode == Fill ? 0 : phase.mode == Drain ? 5 : rng() % 16;
                    std::string what;
                    if (op < 5)
                    {
                        const Value v = value(), p = Make(c.draws[rng() % c.draws.size()], rng);
                        queue.Add(v, p);
                        model.values.push_back(v);
                        model.priorities.push_back(p);
                        what = "add";
                    }
                    else if (op < 10)
                    {
                        const int sign = rng() % 2 ? 1 : -1;
                        // The preset -3 reveals a delete that leaves its output untouched, because
                        // an empty queue is expected to write the real 0.
                        Value got = Value_MakeReal(-3);
                        if (sign < 0) queue.DeleteMin(got);
                        else queue.DeleteMax(got);
                        if (model.values.empty()) EXPECT_TRUE(Same(got, Value_MakeReal(0)));
                        else
                        {
                            // The model is scanned and compared before its own removal, which
                            // overwrites slot i with the last pair.
                            const int i = model.Scan(sign);
                            EXPECT_TRUE(Same(got, model.values[i])) << "delete " << sign;
                            model.Remove(i);
                        }
                        Value_Release(got);
                        what = "delete min/max";
                    }
                    else if (op < 12)
                    {
                        const Value v = existing(), p = Make(c.draws[rng() % c.draws.size()], rng);
                        queue.ChangePriority(v, p);
                        // With equal values only the first pair gets the new priority. When the
                        // value is absent the model stays as it is, and the queue must too.
                        if (const int i = model.Find(v); i >= 0) model.priorities[i] = p;
                        what = "change priority";
                    }
                    else if (op < 14)
                    {
                        const Value v = existing();
                        const Value* found = queue.FindPriority(v);
                        const int i = model.Find(v);
                        // Only presence is compared here, and it has to happen before the deletion
                        // below. The priorities themselves are compared pair by pair at the end of
                        // the step.
                        ASSERT_EQ(found != nullptr, i >= 0);
                        queue.DeleteValue(v);
                        if (i >= 0) model.Remove(i);
                        what = "delete value";
                    }
                    else if (op == 14)
                    {
                        // Switching between 0.5 and 0.3 while pairs are stored changes which of
                        // them tie, so the queue must answer by the current precision and not by
                        // an order settled under the earlier one.
                        DsPrecision = c.precision == 0.5 ? (DsPrecision == 0.5 ? 0.3 : 0.5) : DsPrecision;
                        what = "precision";
                    }
                    else
                    {
                        CDS_Priority copy;
                        // The pairs go out and back, and must keep their positions. The copy is
                        // destroyed at the end of this block, so the queue cannot go on relying on
                        // its storage.
                        copy.CopyFrom(&queue);
                        queue.CopyFrom(&copy);
                        what = "copy";
                    }
                    const int n = static_cast<int>(model.values.size());
                    ASSERT_EQ(queue.Size(), n) << c.name << " after " << what;
                    if (n > 0)
                    {
                        // Addresses are compared, not values, so among tied priorities the queue
                        // must choose the very pair the linear scan chooses.
                        ASSERT_EQ(queue.FindMin(), &queue.ValueAt(model.Scan(-1)))
                            << c.name << ", round " << round << ", step " << step << " after " << what << ", seed " << seed;
                        ASSERT_EQ(queue.FindMax(), &queue.ValueAt(model.Scan(1)))
                            << c.name << ", round " << round << ", step " << step << " after " << what << ", seed " << seed;
                    }
                    for (int i = 0; i < n; ++i)
                        ASSERT_TRUE(Same(queue.ValueAt(i), model.values[i]) && Same(queue.PriorityAt(i), model.priorities[i]))
                            << c.name << ", pair " << i << " after " << what;
                }
        }
}
} // namespace
