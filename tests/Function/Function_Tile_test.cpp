// The tile built-ins over a live room: missing tiles, the getters and setters with their
// conversions, the id lists, adding and the layer members.
#include "Function/BuiltinTestSupport.h"

#include "Background/Background_Main.h"
#include "Background/Background_Readers.h"
#include "Function/Function_Register.h"
#include "Room/Room_Main.h"
#include "Run/Run_Main.h"

#include <cmath>

namespace
{
// Calls the tile built-ins by name against a CRoom owned by the fixture, and checks the results
// together with the error text that TakeError hands over. SetUp registers the functions, adds one
// empty background for new tiles to refer to and makes m_room the current room, which is where the
// handlers look for tiles. Add creates tiles through the built-in itself, and Array unpacks the id
// lists for comparison. Within a test the calls build on one another, so a changed position or
// depth carries into later expectations.
class TileBuiltins : public BuiltinTest
{
  protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Use(GraphicsFunctions_Register);
        m_background = Background_AddEmpty();
        Run_SetCurrentRoom(&m_room);
    }
    void TearDown() override
    {
        // The current room is a global pointer to a member of this fixture, so it is cleared
        // before the fixture and its room go away.
        Run_SetCurrentRoom(nullptr);
        Background_Clear();
        BuiltinTest::TearDown();
    }
    // Adds a tile at depth through tile_add; its id.
    double Add(double x, double depth)
    {
        return CallReal("tile_add", {R(m_background), R(0), R(0), R(16), R(16), R(x), R(0), R(depth)});
    }
    // Copies the reals of row 0 and then releases the Value. A result that is no array, such as
    // undefined, comes out as an empty vector.
    std::vector<double> Array(const char* name, std::vector<Value> args)
    {
        Value v = Call(name, std::move(args));
        std::vector<double> out;
        if (v.Kind() == VALUE_ARRAY)
            for (int32_t k = 0; k < v.arr->rows[0].length; ++k)
                out.push_back(v.arr->rows[0].items[k].real);
        Value_Release(v);
        return out;
    }
    CRoom m_room;
    int32_t m_background = -1;
};
} // namespace

TEST_F(TileBuiltins, MissingTilesAndEmptyRooms)
{
    EXPECT_EQ(CallReal("tile_get_x", {R(12345)}), 0);
    EXPECT_NE(TakeError().find("Tile does not exist."), std::string::npos);
    Call("tile_set_alpha", {R(12345), R(0.5)});
    EXPECT_NE(TakeError().find("Tile does not exist."), std::string::npos);
    // A room with no tiles at all answers undefined here, not an empty array.
    EXPECT_EQ(Call("tile_get_ids", {}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("tile_get_ids_at_depth", {R(5)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(CallReal("tile_get_id", {R(0)}), -1);
    // An index seven past the one background names none, so the add is refused and the count below
    // stays 0.
    EXPECT_EQ(CallReal("tile_add", {R(m_background + 7), R(0), R(0), R(16), R(16), R(0), R(0), R(0)}), -1);
    EXPECT_NE(TakeError().find("Background does not exist."), std::string::npos);
    EXPECT_EQ(CallReal("tile_get_count", {}), 0);

    // Without a live room every tile is missing.
    Run_SetCurrentRoom(nullptr);
    EXPECT_EQ(CallReal("tile_get_depth", {R(1)}), 0);
    EXPECT_NE(TakeError().find("Tile does not exist."), std::string::npos);
    EXPECT_EQ(CallReal("tile_layer_find", {R(0), R(0), R(0)}), -1);
    EXPECT_EQ(Add(0, 0), -1);
}

TEST_F(TileBuiltins, SettersAndGettersWithTheirConversions)
{
    double id = Add(10, 10);
    ASSERT_GE(id, 0);
    EXPECT_EQ(CallReal("tile_get_count", {}), 1);
    EXPECT_EQ(CallReal("tile_exists", {R(id)}), 1);
    // New tiles are visible, unscaled and white.
    EXPECT_EQ(CallReal("tile_get_visible", {R(id)}), 1);
    EXPECT_EQ(CallReal("tile_get_xscale", {R(id)}), 1);
    EXPECT_EQ(CallReal("tile_get_blend", {R(id)}), 0xFFFFFF);
    EXPECT_EQ(CallReal("tile_get_alpha", {R(id)}), 1);

    // All rows act on the same tile, so what one sets stays for the rows after it. Regions and
    // blends round halves to even: 1.5 and 2.5 both become 2, and 255.5 becomes 256. Visibility is
    // instead a threshold at 0.5, as rounding would turn 0.5 into 0. Alpha is kept as a float,
    // hence the expected double(0.1f).
    struct Case
    {
        const char* setter;
        std::vector<double> values; // after the id
        const char* getter;
        double expected;
    } cases[] = {
        {"tile_set_visible", {0.49}, "tile_get_visible", 0},
        {"tile_set_visible", {0.5}, "tile_get_visible", 1},
        {"tile_set_region", {1.5, 2.5, 30.4, 40.6}, "tile_get_left", 2},
        {"tile_set_region", {1.5, 2.5, 30.4, 40.6}, "tile_get_top", 2},
        {"tile_set_region", {1.5, 2.5, 30.4, 40.6}, "tile_get_height", 41},
        {"tile_set_position", {3.25, -4.5}, "tile_get_y", -4.5},
        {"tile_set_scale", {2, -1}, "tile_get_yscale", -1},
        {"tile_set_blend", {255.5}, "tile_get_blend", 256},
        {"tile_set_alpha", {0.1}, "tile_get_alpha", double(0.1f)},
        {"tile_set_background", {7}, "tile_get_background", 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.setter) + " / " + c.getter);
        std::vector<Value> args{R(id)};
        for (double v : c.values)
            args.push_back(R(v));
        Call(c.setter, std::move(args));
        EXPECT_EQ(CallReal(c.getter, {R(id)}), c.expected);
        EXPECT_EQ(TakeError(), "");
    }
    // Ids round to nearest (halves to even).
    EXPECT_EQ(CallReal("tile_get_x", {R(id + 0.4)}), 3.25);
}

TEST_F(TileBuiltins, IdListsDepthAndLayers)
{
    double a = Add(0, 10), b = Add(32, 20), c = Add(64, 10);
    EXPECT_EQ(Array("tile_get_ids", {}), (std::vector<double>{a, b, c}));
    // Takes a out of depth 10, which leaves c alone there, while the room's own order of tiles
    // stays as it was.
    Call("tile_set_depth", {R(a), R(30)});
    EXPECT_EQ(CallReal("tile_get_depth", {R(a)}), 30);
    EXPECT_EQ(Array("tile_get_ids", {}), (std::vector<double>{a, b, c})); // not moved
    EXPECT_EQ(Array("tile_get_ids_at_depth", {R(10)}), (std::vector<double>{c}));
    // With tiles in the room but none at this depth, the answer is an array holding a single 0,
    // unlike the undefined of an empty room.
    EXPECT_EQ(Array("tile_get_ids_at_depth", {R(5)}), (std::vector<double>{0}));
    EXPECT_EQ(CallReal("tile_get_id", {R(1)}), b);
    // Indexes count from 0, so with three tiles both -1 and 3 are out of range.
    EXPECT_EQ(CallReal("tile_get_id", {R(-1)}), -1);
    EXPECT_EQ(CallReal("tile_get_id", {R(3)}), -1);
    Call("tile_get_id", {S("1")});
    EXPECT_NE(TakeError().find("Incorrect argument type"), std::string::npos);
    Call("tile_get_ids", {R(1)});
    EXPECT_NE(TakeError().find("Incorrect argument count"), std::string::npos);

    // The tile c covers x from 64 to 80 and y from 0 to 16, so the point (70, 5) hits it.
    EXPECT_EQ(CallReal("tile_layer_find", {R(10), R(70), R(5)}), c);
    Call("tile_layer_shift", {R(10), R(100), R(0)});
    EXPECT_EQ(CallReal("tile_get_x", {R(c)}), 164);
    Call("tile_layer_hide", {R(20)});
    EXPECT_EQ(CallReal("tile_get_visible", {R(b)}), 0);
    // Moves b from 20 to 10, where it joins c; the list keeps the room's order, b before c.
    Call("tile_layer_depth", {R(20), R(10)});
    EXPECT_EQ(Array("tile_get_ids_at_depth", {R(10)}), (std::vector<double>{b, c}));
    // After the shift c starts at 164, so x = 170 hits it and b, at 32, survives.
    Call("tile_layer_delete_at", {R(10), R(170), R(5)});
    EXPECT_EQ(CallReal("tile_exists", {R(c)}), 0);
    // Depth 30 holds a, which the layer delete at 10 would not reach, so it goes by id first.
    Call("tile_delete", {R(a)});
    Call("tile_layer_delete", {R(10)});
    EXPECT_EQ(CallReal("tile_get_count", {}), 0);
    EXPECT_EQ(TakeError(), "");
}
