// The steam_* built-ins: every row's count and kind checks and failure value without Steam, Int64
// handles, and the overlay, screenshot and user queries against the fake client library.
#include "Function/Function_Steam.h"
#include "Steam/SteamTestKit.h"

#include <cstring>

namespace
{
using SteamBuiltins = SteamTest;

// Drives the steam_* built-ins the way a script call would and compares the returned Value, the
// last error report and the fake client's call log. The table test turns the kind letters of a row
// into arguments with ArgOfKind, then bends them to provoke refusals, which ExpectFailureValue
// judges by the failure type the row declares. It runs with no fake installed. The tests after it
// install the fake, give it any ids it should answer with, and only then call Start, so that Start
// finds the fake in place.
Value ArgOfKind(char kind)
{
    Value v = Value_MakeReal(0);
    if (kind == 'S') Value_SetString(v, "x");
    if (kind == 'I') Value_SetInt64(v, 1);
    if (kind == 'A')
    {
        Value element = Value_MakeReal(1);
        v = Value_MakeUndefined();
        Value_SetElement(v, element, 0);
    }
    return v;
}

// The kind is asserted before the payload is read. A failed assertion leaves this helper alone,
// not the calling test, so the loop over the table goes on to the next check; the name in the
// message tells which row failed.
void ExpectFailureValue(const Value& v, SteamFailure failure, const char* name)
{
    switch (failure)
    {
    case STEAM_FAIL_STRING:
        ASSERT_EQ(v.kind, VALUE_STRING) << name;
        EXPECT_STREQ(v.str, "") << name;
        break;
    case STEAM_FAIL_INT64:
        ASSERT_EQ(v.kind, VALUE_INT64) << name;
        EXPECT_EQ(v.i64, -1) << name;
        break;
    default:
        ASSERT_EQ(v.kind, VALUE_REAL) << name;
        EXPECT_EQ(v.real, -1) << name;
    }
}

TEST_F(SteamBuiltins, EveryRowChecksItsCallAndAnswersItsFailureValueWithoutSteam)
{
    Start(0);
    int32_t count = 0;
    const SteamBuiltinInfo* table = SteamFunctions_Table(&count);
    ASSERT_EQ(count, 74);
    for (int32_t i = 0; i < count; ++i)
    {
        const SteamBuiltinInfo& b = table[i];
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(b.name, &id)) << b.name;
        // The table must sit at the very end of the registered functions: with 74 rows, row 0 has
        // id BuiltinFunctionCount - 74 and the final row BuiltinFunctionCount - 1.
        EXPECT_EQ(id, BuiltinFunctionCount - count + i) << b.name << ": registered in table order";
        // A row without a kinds string has no checks to provoke; it must simply answer 0.
        if (!b.kinds)
        {
            EXPECT_EQ(Real(b.name), 0) << b.name;
            continue;
        }
        std::string kinds = b.kinds;
        EXPECT_EQ(BuiltinFunctions[id].argCount, int32_t(kinds.size())) << b.name;
        auto call = [&](std::string given) -> Value& {
            std::vector<Value> args;
            for (char k : given)
                args.push_back(ArgOfKind(k));
            // Clearing the report before the call means that the text read afterwards belongs to
            // this call.
            Error_ResetState();
            return Call(b.name, std::move(args));
        };
        // One surplus real makes the count wrong whatever the row takes.
        ExpectFailureValue(call(kinds + "R"), b.failure, b.name);
        EXPECT_NE(std::strstr(Error_LastReportForTest(), "Illegal argument count"), nullptr) << b.name;
        // Spoils one argument at a time and keeps the others right: a row "IS" is called as "RS"
        // and then as "IR".
        for (size_t k = 0; k < kinds.size(); ++k)
        {
            std::string wrong = kinds;
            wrong[k] = kinds[k] == 'R' ? 'I' : 'R'; // an Int64 is no real, a real no handle
            ExpectFailureValue(call(wrong), b.failure, b.name);
            EXPECT_NE(std::strstr(Error_LastReportForTest(), "Illegal argument type"), nullptr) << b.name << k;
        }
        ExpectFailureValue(call(kinds), b.failure, b.name);
        EXPECT_STREQ(Error_LastReportForTest(), "") << b.name;
    }
}

TEST_F(SteamBuiltins, HandlesAreInt64Only)
{
    InstallFake();
    Start();
    EXPECT_EQ(Real("steam_ugc_set_item_title", {R(3), S("Title")}), -1);
    EXPECT_NE(std::strstr(Error_LastReportForTest(), "Illegal argument type"), nullptr);
    EXPECT_EQ(Real("steam_ugc_set_item_title", {I64(3), S("Title")}), 1);
    // A count of one after two calls shows that the refused call never reached the library.
    EXPECT_EQ(Count(Calls(), "SetItemTitle"), 1);
    EXPECT_EQ(Real("steam_ugc_get_item_update_progress", {I64(3)}), -1);
    EXPECT_NE(std::strstr(Error_LastReportForTest(), "Illegal argument count"), nullptr);
}

TEST_F(SteamBuiltins, OverlayPagesAreCutTowardsZero)
{
    InstallFake();
    Start();
    struct Case
    {
        double page;
        double result;
        const char* opened;
    };
    // 4.9 opens page 4 and -0.5 opens page 0, so the cut comes before the range check; 6 and -1
    // lie outside the pages and must leave the log empty.
    const Case cases[] = {{6, 0, nullptr}, {-1, 0, nullptr}, {4.9, 1, "OfficialGameGroup"}, {5, 1, "Achievements"},
                          {-0.5, 1, "Friends"}};
    for (const Case& c : cases)
    {
        FakeSteam_ClearLog();
        EXPECT_EQ(Real("steam_activate_overlay", {R(c.page)}), c.result) << c.page;
        EXPECT_EQ(Calls(), c.opened ? "Friends.ActivateGameOverlay(" + std::string(c.opened) + ")\n" : "") << c.page;
    }
    EXPECT_EQ(Real("steam_is_overlay_enabled"), 1);
}

TEST_F(SteamBuiltins, ScreenshotsAreRequestedOnceAndHandedOverFromEitherArea)
{
    InstallFake();
    Start();
    ScreenshotRequested_t request{};
    Callback(request);
    // Two requests before one tick still give a single 1, and reading it clears the flag.
    Callback(request);
    Steam_Tick();
    EXPECT_EQ(Real("steam_is_screenshot_requested"), 1);
    EXPECT_EQ(Real("steam_is_screenshot_requested"), 0);

    WriteText(prog + "/shot.png", "png");
    // The handle comes back as an unsigned 32-bit number, since 4294967280 is 0xFFFFFFF0 and would
    // be -16 if signed. The height 359.5 arrives as 360, so sizes are rounded, not cut.
    EXPECT_EQ(Real("steam_send_screenshot", {S("shot.png"), R(640), R(359.5)}), 4294967280.0);
    EXPECT_EQ(Count(Calls(), "AddScreenshotToLibrary(" + std::string(FileArea_GetProgramArea()) + "shot.png,(null),640,360)"),
              1);
    EXPECT_EQ(Real("steam_send_screenshot", {S("none.png"), R(1), R(1)}), -1);
    EXPECT_EQ(Count(Console(), "steam_send_screenshot: failed to find file none.png\n"), 1);
}

TEST_F(SteamBuiltins, UserIdsKeepEveryDigit)
{
    InstallFake();
    // This id is odd and above 2^53, where neighbouring doubles are 16 apart, so a real would lose
    // its last digits. Its low 32 bits are 2147483649, just past the signed range, which is the
    // account id expected below.
    FakeSteam_SetSteamId(76561200107749377ull);
    FakeSteam_SetPersona(0, "Me");
    Start();
    EXPECT_EQ(Real("steam_get_user_account_id"), 2147483649.0);
    Value& id = Call("steam_get_user_steam_id");
    EXPECT_EQ(id.kind, VALUE_INT64);
    EXPECT_EQ(id.i64, 76561200107749377ll);
    EXPECT_EQ(Real("steam_get_app_id"), 480);
    EXPECT_EQ(Text("steam_get_persona_name"), "Me");
    EXPECT_EQ(Real("steam_is_user_logged_on"), 1);
}
} // namespace
