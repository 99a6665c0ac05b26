// ds_list_sort's order against the insertion sort that defines it, on random lists of every kind
// of value the comparison treats differently, at the precisions that make its ties intransitive.
#include "Support/DS_Common.h"
#include "Support/DS_Draws.h"
#include "Support/DS_List.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
// The defining algorithm: each element moves left while the one before it compares greater
// (ascending) or not greater (descending).
void ReferenceInsertionSort(std::vector<Value>& a, bool ascending)
{
    for (size_t i = 1; i < a.size(); ++i)
        for (size_t j = i; j >= 1; --j)
        {
            if ((DsValue_Compare(a[j - 1], a[j]) > 0) != ascending) break;
            std::swap(a[j - 1], a[j]);
        }
}

struct SortCase
{
    const char* name;
    std::vector<DsDraw> draws;
    double precision;
};

class DsSortTest : public DsDrawTest
{
};

TEST_F(DsSortTest, GivesTheInsertionSortsOrderForEveryMixAndPrecision)
{
    const SortCase cases[] = {
        {"reals with ties", {SmallInt, NearOne}, 1e-8},
        {"texts with ties", {Text}, 1e-8},
        {"reals and texts", {SmallInt, Text, NearOne}, 1e-8},
        {"tiny reals, intransitive ties", {Tiny, SmallInt}, 1e-8},
        {"quarters at precision 0.5", {Quarter, Text}, 0.5},
        {"precision 0: equal reals swap", {SmallInt, NearOne, Text}, 0.0},
        {"precision NaN", {SmallInt, Quarter}, std::nan("")},
        {"infinities and out of range", {Infinite, SmallInt}, 1e-8},
        {"NaN among reals", {NotANumber, SmallInt, NearOne}, 1e-8},
        {"other kinds and null texts", {Other, NullText, Text, SmallInt}, 1e-8},
        {"everything", {SmallInt, Tiny, Infinite, NotANumber, Text, NullText, Other}, 1e-8},
    };
    std::mt19937 rng(20261216);
    for (const SortCase& c : cases)
        for (int round = 0; round < 40; ++round)
        {
            DsPrecision = c.precision;
            // Sizes around the merge's run length and well past it.
            const size_t n = round < 20 ? rng() % 40 : 100 + rng() % 400;
            std::vector<Value> input;
            for (size_t i = 0; i < n; ++i) input.push_back(Make(c.draws[rng() % c.draws.size()], rng));
            for (bool ascending : {true, false})
            {
                std::vector<Value> expected = input, got = input;
                ReferenceInsertionSort(expected, ascending);
                DsValues_Sort(got.data(), static_cast<int32_t>(got.size()), ascending);
                for (size_t i = 0; i < n; ++i)
                    ASSERT_EQ(std::memcmp(&expected[i], &got[i], sizeof(Value)), 0)
                        << c.name << ", round " << round << (ascending ? ", ascending" : ", descending")
                        << ", position " << i << " of " << n;
            }
        }
}

TEST_F(DsSortTest, ListSortKeepsItsElementsAndLargeListsFinish)
{
    // 200,000 elements in reverse order: the insertion sort's worst case, quadratic before.
    CDS_List list;
    const int32_t n = 200000;
    for (int32_t i = 0; i < n; ++i)
    {
        Value v;
        Value_SetReal(v, n - i);
        list.Add(v);
    }
    list.Sort(true);
    for (int32_t i = 0; i < n; ++i) ASSERT_EQ(list.GetItem(i)->real, i + 1);
    list.Sort(false);
    EXPECT_EQ(list.GetItem(0)->real, n);
    EXPECT_EQ(list.GetItem(n - 1)->real, 1);
}
} // namespace
