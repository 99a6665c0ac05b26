// The name index of tables whose names may repeat, against a plain scan of the same table.
#include "Code/Code_NameIndex.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace
{
// The lowest (or highest) entry named so, as the resource tables scanned for it.
int32_t Scan(const std::vector<const char*>& names, const char* name, bool last)
{
    int32_t found = -1;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] && std::string(names[i]) == name && (last || found < 0)) found = static_cast<int32_t>(i);
    return found;
}
} // namespace

// Entries taking, changing and dropping names from a small pool: one name held by many entries
// makes long runs of slots with one home, which removals must close up without losing a later
// slot of the run. Every name of the pool is looked up after each change.
TEST(CodeNameIndex, AnswersAsAScanThroughRenamesAndRemovals)
{
    const char* const pool[] = {"a", "b", "obj_1", "obj_10", "", "A", "spr", "spr_", "room0", "x"};
    const int poolSize = static_cast<int>(std::size(pool));
    std::vector<const char*> names(200, nullptr);
    auto nameOf = [&](int32_t entry) { return names[static_cast<size_t>(entry)]; };
    CodeNameIndex index;
    uint32_t seed = 2101988;
    auto next = [&seed](uint32_t n)
    {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 4000; ++step)
    {
        const int32_t entry = static_cast<int32_t>(next(200));
        const uint32_t pick = next(static_cast<uint32_t>(poolSize) + 3); // past the pool: no name
        CodeNameIndex_RemoveName(index, names[static_cast<size_t>(entry)], entry);
        names[static_cast<size_t>(entry)] = pick < static_cast<uint32_t>(poolSize) ? pool[pick] : nullptr;
        CodeNameIndex_AddName(index, names[static_cast<size_t>(entry)], entry);
        for (const char* name : pool)
        {
            ASSERT_EQ(CodeNameIndex_FindName(index, name, nameOf), Scan(names, name, false))
                << "step " << step << " name \"" << name << "\"";
            ASSERT_EQ(CodeNameIndex_FindName(index, name, nameOf, true), Scan(names, name, true))
                << "step " << step << " name \"" << name << "\"";
        }
    }
    int32_t named = 0;
    for (const char* name : names)
        named += name != nullptr;
    EXPECT_EQ(index.count, named) << "one slot per named entry";
    for (size_t i = 0; i < names.size(); ++i)
        CodeNameIndex_RemoveName(index, names[i], static_cast<int32_t>(i));
    EXPECT_EQ(index.count, 0);
    EXPECT_EQ(CodeNameIndex_FindName(index, "a", nameOf), -1);
    EXPECT_EQ(CodeNameIndex_FindName(index, nullptr, nameOf), -1);
    CodeNameIndex_Free(index);
}
