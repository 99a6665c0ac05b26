// Built-ins that answer Undefined do so in script code run by both interpreters: each program below
// is compiled and run as byte code and on the tree, and prints what the calls gave (one call per
// statement where order matters: byte code evaluates arguments last to first). The interpreters
// hand a built-in a Real 0 result, so a handler that leaves it untouched would print 0.
#include "Code/ScriptHarness.h"
#include "Function/Function_Register.h"
#include "Support/DS_Common.h"

#include <gtest/gtest.h>

TEST(UndefinedResults, ScriptsSeeUndefinedOnBothInterpreters)
{
    ScriptHarness h;
    DsTables_Reset();
    MathFunctions_Register();
    GraphicsFunctions_Register();
    DSFunctions_Register();
    struct Case
    {
        const char* program;
        const char* expected;
    } cases[] = {
        // Lookups that find nothing, next to ones that do.
        {"m = ds_map_create(); ds_map_add(m, 'a', 1); ds_map_add(m, 'b', 2);"
         "out(ds_map_find_value(m, 'a'), ds_map_find_value(m, 'missing'));",
         "1,undefined;"},
        {"m = ds_map_create(); out(ds_map_find_first(m), ds_map_find_last(m));"
         "ds_map_add(m, 'k', 1); out(ds_map_find_next(m, 'k'), ds_map_find_previous(m, 'k'));",
         "undefined,undefined;undefined,undefined;"},
        {"l = ds_list_create(); ds_list_add(l, 7);"
         "out(ds_list_find_value(l, 0), ds_list_find_value(l, 1), ds_list_find_value(l, -1), ds_list_mark_as_list(l, 3));",
         "7,undefined,undefined,undefined;"},
        {"p = ds_priority_create(); out(ds_priority_find_max(p), ds_priority_find_min(p), ds_priority_find_priority(p, 'x'));"
         "ds_priority_add(p, 'x', 5); out(ds_priority_find_max(p), ds_priority_find_priority(p, 'y'));"
         "out(ds_priority_delete_max(p)); out(ds_priority_delete_min(p));",
         "undefined,undefined,undefined;x,undefined;x;0;"},
        // Array members and the epsilon setter.
        {"a[0] = 1; out(array_set(a, 1, 5)); out(array_get(a, 1), array_get(3, 0), array_set_2D(a, 0, 0, 2));"
         "out(math_set_epsilon(0.00001));",
         "undefined;5,undefined,undefined;undefined;"},
        // Graphics members: a refused surface, missing resources, texture pages, no room for tiles.
        {"out(surface_create(0, 4), sprite_get_uvs(-1, 0), sprite_get_texture(-1, 0), background_get_texture(-1));"
         "out(font_get_uvs(-1, 0), texture_preload(-1), texture_set_priority(-1, 1), tile_get_ids(), tile_get_id('x'));",
         "undefined,undefined,undefined,undefined;undefined,undefined,undefined,undefined,undefined;"},
    };
    for (const Case& c : cases)
        for (bool tree : {false, true})
        {
            EXPECT_EQ(h.Run(c.program, tree), c.expected) << (tree ? "tree: " : "byte code: ") << c.program;
            DsTables_Reset();
        }
    ValueEpsilon = 1e-10;
}
