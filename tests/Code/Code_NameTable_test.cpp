// The resource name table: its names and its finds stay in step through renames, cuts and regrowth.
#include "Code/Code_NameTable.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(CodeNameTable, FindsFollowRenamesCutsAndRegrowth)
{
    CNameTable table;
    table.SetLength(4);
    char text[8] = "spr";
    table.Set(0, text);
    table.Set(2, "spr");
    table.Set(3, "bg");
    std::strcpy(text, "other"); // the table keeps its own copy
    EXPECT_STREQ(table.Get(0), "spr");
    EXPECT_EQ(table.Get(1), nullptr);
    EXPECT_EQ(table.Find("spr"), 0);
    EXPECT_EQ(table.Find("spr", true), 2);
    EXPECT_EQ(table.Find("spr", [](int32_t entry) { return entry != 0; }), 2);
    EXPECT_EQ(table.Find("Spr"), -1);
    EXPECT_EQ(table.Find(nullptr), -1);

    table.Set(0, "renamed");
    EXPECT_EQ(table.Find("spr"), 2);
    EXPECT_EQ(table.Find("renamed"), 0);

    // Entries cut lose their names; entries grown back start without one.
    table.SetLength(2);
    EXPECT_EQ(table.Find("spr"), -1);
    EXPECT_EQ(table.Find("bg"), -1);
    table.SetLength(40);
    EXPECT_EQ(table.Get(2), nullptr);
    EXPECT_EQ(table.Get(40), nullptr);
    EXPECT_EQ(table.Find("spr"), -1);
    for (int32_t i = 0; i < 40; ++i)
        table.Set(i, i % 2 ? "odd" : nullptr);
    EXPECT_EQ(table.Find("odd"), 1);
    EXPECT_EQ(table.Find("odd", true), 39);
    EXPECT_EQ(table.Find("renamed"), -1);
    table.Set(40, "beyond"); // outside the table: nothing happens
    EXPECT_EQ(table.Find("beyond"), -1);

    table.Free();
    EXPECT_EQ(table.Length(), 0);
    EXPECT_EQ(table.Find("odd"), -1);
}
