// The built-ins of services this platform lacks: argument checks, fixed results and console lines,
// and the tablet-platform and push-notification registrars.
#include "BuiltinTestSupport.h"

#include "Function/Function_Platform.h"
#include "Function/Function_Register.h"

#include <string>
#include <vector>

namespace
{
class PlatformStubTest : public BuiltinTest
{
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Use(PlatformBuiltins_Register);
    }
};

// One wrong or borderline call and the error it should leave.
struct Case
{
    const char* name;
    // A function, not a ready vector, so a row's values are built only when the row runs. The
    // lambdas capture nothing, which is what lets them convert to this plain pointer.
    std::vector<Value> (*args)();
    const char* error; // "" for none
};
} // namespace

TEST_F(PlatformStubTest, ArgumentChecks)
{
    // Slots run from 0 to 4: 5 and -1 are refused, while 4.9 is cut down to 4 and passes. The
    // handler's own check decides about the count, not the registered number: Tilbo_DisableAds is
    // registered with 0 arguments yet is refused without one, and achievement_map_leaderboard is
    // registered with 3 but accepts 2.
    const Case cases[] = {
        {"ads_move", [] { return std::vector<Value>{R(1), R(2), R(5)}; }, "Illegal advertising slot number"},
        {"ads_move", [] { return std::vector<Value>{R(1), R(2), R(-1)}; }, "Illegal advertising slot number"},
        {"ads_move", [] { return std::vector<Value>{R(1), R(2), R(4.9)}; }, ""},
        {"ads_move", [] { return std::vector<Value>{R(1), S("2"), R(0)}; }, "Illegal argument type"},
        {"ads_disable", [] { return std::vector<Value>{}; }, "Illegal argument count"},
        {"Tilbo_DisableAds", [] { return std::vector<Value>{}; }, "Illegal argument count"},
        {"Tilbo_EnableAds", [] { return std::vector<Value>{R(0), R(0), R(0), R(0), R(0)}; }, ""},
        {"shop_leave_rating", [] { return std::vector<Value>{S("a"), S("b"), S("c"), R(1)}; }, "Illegal argument type"},
        {"achievement_map_leaderboard", [] { return std::vector<Value>{S("a"), S("b")}; }, ""},
        {"achievement_map_leaderboard", [] { return std::vector<Value>{S("a")}; }, "Illegal argument count"},
        {"openfeint_send_result", [] { return std::vector<Value>{R(1)}; }, "Illegal argument count"},
        {"clickable_add", [] { return std::vector<Value>{}; }, ""},
        {"ads_setup", [] { return std::vector<Value>{}; }, ""}, // never reads past what was given
    };
    for (const Case& c : cases)
    {
        // The result is 0 whether or not the call is refused, so only the error text tells the two
        // apart.
        EXPECT_EQ(CallReal(c.name, c.args()), 0) << c.name;
        const std::string error = TakeError();
        // A named error may be surrounded by other report text, but a row without one must leave
        // nothing at all.
        if (*c.error) EXPECT_NE(error.find(c.error), std::string::npos) << c.name;
        else EXPECT_EQ(error, "") << c.name;
    }
}

TEST_F(PlatformStubTest, FixedResults)
{
    EXPECT_EQ(CallText("facebook_status", {R(1), R(2)}), "IDLE");
    EXPECT_EQ(CallText("facebook_user_id", {}), "");
    EXPECT_EQ(CallText("openfeint_accept_challenge", {}), "");
    EXPECT_EQ(CallText("tessvaneLogin", {S("a"), S("b")}), "");
    EXPECT_EQ(CallReal("device_ios_get_image", {}), -1);
    EXPECT_EQ(CallReal("facebook_request_read_permissions", {}), -1);
    EXPECT_NE(TakeError().find("Illegal argument count"), std::string::npos);
    // These answer -1 for no arguments and for three of mixed types alike. The check after the
    // loop shows that they do so without an error.
    for (const char* name : {"xboxone_get_user_count", "xboxone_fire_event", "ps4_share_video_enable",
                             "xboxone_matchmaking_create"})
    {
        EXPECT_EQ(CallReal(name, {}), -1) << name;
        EXPECT_EQ(CallReal(name, {S("x"), R(1), R(2)}), -1) << name;
    }
    EXPECT_EQ(TakeError(), "");
}

TEST_F(PlatformStubTest, AnalyticsAndTilesPrintTheirLines)
{
    ConsoleCapture console;
    // After the event name come pairs of a string and a number. "k" and 1 make one pair; "spare"
    // has no partner and is passed over without an error.
    EXPECT_EQ(CallText("analytics_event_ext", {S("ev"), S("k"), R(1), S("spare")}), "");
    EXPECT_STREQ(ErrorLast, nullptr);
    // Here the pair begins with a number, so it is malformed.
    CallText("analytics_event_ext", {S("ev"), R(1), R(1)});
    EXPECT_STREQ(ErrorLast, "malformed analytics parameter must be string, number pair");
    TakeError();
    // Throws away what the error above printed, so that the next Take sees only its own line.
    console.Take();
    CallReal("winphone_tile_count", {S("3")});
    EXPECT_EQ(console.Take(), "incorrect arguments to winphone_tile_count( count )\n");
    CallReal("winphone_tile_count", {R(3)});
    EXPECT_EQ(console.Take(), "Windows Phone functionality not supported on this platform\n");
    // The message spells the name "color", because both spellings share one handler.
    CallReal("winphone_tile_background_colour", {S("red")});
    EXPECT_EQ(console.Take(), "incorrect arguments to winphone_tile_background_color( color )\n");
    CallReal("winphone_tile_wide_content", {R(1), R(2)}); // a real index is enough
    EXPECT_EQ(console.Take(), "Windows Phone functionality not supported on this platform\n");
    // With a real index the second argument is checked after all, and a text is refused.
    CallReal("winphone_tile_wide_content", {R(1), S("2")});
    EXPECT_NE(TakeError().find("Illegal argument type"), std::string::npos);
    console.Take();
    std::vector<Value> ten;
    // One more than the nine file names the built-in takes.
    for (int k = 0; k < 10; ++k) ten.push_back(S("f.png"));
    CallReal("winphone_tile_cycle_images", ten);
    // rfind with position 0 looks only at the start of the text, so this asks whether the output
    // begins with the usage line.
    EXPECT_EQ(console.Take().rfind(
                  "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n", 0),
              0u); // then the error report
    EXPECT_NE(TakeError().find("Illegal argument count"), std::string::npos);
    CallReal("immersion_play_effect", {});
    // The error names immersion_play(), not the built-in's full name.
    EXPECT_STREQ(ErrorLast, "Too few arguments to immersion_play()");
    TakeError();
}

TEST_F(PlatformStubTest, TabletAndPushRegistrars)
{
    // Capturing starts before the registrars run, since InitPushFunctions prints while it
    // registers.
    ConsoleCapture console;
    Use(Win8Functions_Register);
    // Use has replaced the platform set, so the table holds these 33 entries alone and index 32 is
    // the last one.
    EXPECT_EQ(BuiltinFunctionCount, 33);
    EXPECT_STREQ(BuiltinFunctions[15].name, "win8_settingscharm_add_xaml_entry");
    EXPECT_STREQ(BuiltinFunctions[32].name, "win8_livetile_notification_end");
    EXPECT_EQ(CallReal("win8_secondarytile_pin", {}), 0);
    EXPECT_EQ(CallReal("win8_share_url", {}), 0);
    EXPECT_EQ(console.Take(), "Windows8 functionality not supported\nWindows8 functionality not supported\n");
    Use(InitPushFunctions);
    EXPECT_EQ(console.Take(), "InitPushFunctions...");
    EXPECT_EQ(CallReal("push_local_notification", {}), 0);
    EXPECT_EQ(console.Take(), "Push notification functionality not supported on this platform\n");
    // Unlike push_local_notification, this query answers -1 and prints nothing.
    EXPECT_EQ(CallReal("push_get_first_local_notification", {R(0)}), -1);
    EXPECT_EQ(console.Take(), "");
}
