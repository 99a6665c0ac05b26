// Function_PlatformStubs: see the header.
#include "Function/Function_PlatformStubs.h"

#include "Function/Function_Register.h"
#include "Run/Run_Hooks.h"

#include "Base/Convert.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"

#include <cstddef>

namespace
{
// Handlers in this part call this before they check anything, so a call that ends in an error
// report still leaves 0 in the result.
void Zero(Value& result)
{
    Value_SetReal(result, 0);
}

// The false passed here, as in the other reports below, lets the calling code go on after the
// message, so the handler's fixed answer still reaches the script.
void CountError()
{
    Error_ReportRuntime("Illegal argument count", false);
}

// Raised only once the count has been found right: a call with both mistakes gets the count
// message alone.
void TypeError()
{
    Error_ReportRuntime("Illegal argument type", false);
}

// Stops at the first argument of another kind. With argc 0 the loop does not run and the answer is
// true, so callers compare the count before they ask.
bool AllOfKind(int argc, const Value* args, ValueKind kind)
{
    for (int k = 0; k < argc; ++k)
        if (args[k].Kind() != kind) return false;
    return true;
}

// Result 0 whatever the call (groups 1 to 3: no check, the back-ends answer 0 or do nothing).
void F_Zero(Value& result, CInstance*, CInstance*, int, Value*)
{
    Zero(result);
}

// Result 0 after the count check (group 4; the back-ends do nothing).
template <int Count> void F_CountedZero(Value& result, CInstance*, CInstance*, int argc, Value*)
{
    Zero(result);
    // Count is a template argument because a BuiltinHandler has no place for extra data:
    // F_CountedZero<2> is a handler of its own that reports unless argc is 2. The kinds of the
    // arguments are not looked at.
    if (argc != Count) CountError();
}

void F_MapLeaderboard(Value& result, CInstance*, CInstance*, int argc, Value*)
{
    Zero(result);
    // Two and three arguments both pass, although the rows that use this handler register 3; a
    // call with 1 or 4 is reported.
    if (argc != 2 && argc != 3) CountError();
}

// Advertising with checked arguments: Count reals; Slot the index of a slot argument (-1 none).
bool AdsArgs(int argc, const Value* args, int count, int slot)
{
    // The count comes first because the slot is later read from args[slot], which exists only if
    // enough arguments were given. F_Ads<3, 2> reads args[2], the last of three, so an
    // instantiation must keep Slot below Count.
    if (argc != count)
    {
        CountError();
        return false;
    }
    // The kinds must be settled before the slot test, which reads the real member directly and
    // would find no number there in a string argument.
    if (!AllOfKind(argc, args, VALUE_REAL))
    {
        TypeError();
        return false;
    }
    if (slot >= 0)
    {
        // The fraction is cut off before the range test, so 4.9 counts as slot 4 and passes, while
        // 5 is reported. Slots 0 to 4 are accepted.
        const int32_t s = Real_TruncToInt32OrMin(args[slot].real);
        if (s < 0 || s > 4)
        {
            Error_ReportRuntime("Illegal advertising slot number", false);
            return false;
        }
    }
    return true;
}

// One body serves several argument lists: ads_move uses <3, 2>, three reals of which the third is
// a slot, and ads_enable uses <3, -1>, three reals without a slot.
template <int Count, int Slot> void F_Ads(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Zero(result);
    // The returned verdict is not used: with no service to call, a good call and a reported one
    // both answer 0 and differ only in the message.
    AdsArgs(argc, args, Count, Slot);
}

void F_LeaveRating(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Zero(result);
    // The else keeps this to one message per call: three strings give the count error, four
    // arguments with a real among them give the type error.
    if (argc != 4) CountError();
    else if (!AllOfKind(argc, args, VALUE_STRING)) TypeError();
}

// The arguments are unnamed and cannot be looked at, so a call with a wrong kind or count also
// gets -1 without a message.
void F_MinusOne(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetReal(result, -1);
}

template <int Count> void F_CountedMinusOne(Value& result, CInstance*, CInstance*, int argc, Value*)
{
    // Set before the check, so a miscounted call still answers -1 besides being reported.
    Value_SetReal(result, -1);
    if (argc != Count) CountError();
}

// The status is a constant, so a script that waits for another word than this one will wait
// without end.
void F_Idle(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetString(result, "IDLE");
}

// The answer is a string even though it is empty, so a script that joins it to other text or
// compares it with text gets the kind it expects.
void F_EmptyText(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetString(result, "");
}

// Not a template like the other counted handlers, because the rows that use it all take no
// arguments.
void F_CountedEmptyText(Value& result, CInstance*, CInstance*, int argc, Value*)
{
    Value_SetString(result, "");
    if (argc != 0) CountError();
}

void F_AnalyticsEventExt(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetString(result, "");
    // Ends quietly: unlike a bad pair below, a missing or non-string name gives no message. The
    // argc test stands first so that args[0] is not read from an empty list.
    if (argc < 1 || args[0].Kind() != VALUE_STRING) return;
    // The name takes the first place and the rest is counted in twos. With argc 5 there are 2
    // pairs, args[1] with args[2] and args[3] with args[4]; with argc 4 there is 1 pair and
    // args[3] is not looked at.
    const int pairs = (argc - 1) / 2;
    for (int p = 0; p < pairs; ++p)
        if (args[1 + 2 * p].Kind() != VALUE_STRING || args[2 + 2 * p].Kind() != VALUE_REAL)
        {
            Error_Show("malformed analytics parameter must be string, number pair", false);
            // Leaves at the first bad pair, so a call gives at most one message however many pairs
            // are malformed.
            return;
        }
    // The analytics back-end would receive the name and the pairs; this platform has none.
}

void F_ImmersionPlayEffect(Value& result, CInstance*, CInstance*, int argc, Value*)
{
    Zero(result);
    // Only an empty list is reported; the kind of the argument and any further arguments are not
    // tested.
    if (argc < 1) Error_Show("Too few arguments to immersion_play()", false);
}

// Live tiles: the usage line for a call without the expected argument, else "not supported".
enum class TileArg
{
    Text,
    Real
};

void TileLine(bool expected, const char* usage)
{
    // Prints exactly one line per call, whichever way the test went. The text goes through "%s" so
    // that it is not itself read as a format.
    DebugConsole->Output("%s", expected ? "Windows Phone functionality not supported on this platform\n" : usage);
}

template <TileArg Kind, const char* Usage> void F_Tile(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Zero(result);
    // argc is tested before args[0] is read. With TileArg::Text a single string passes; a single
    // real or two strings get the usage line. Wrong calls are answered on the console only,
    // without a runtime error.
    TileLine(argc == 1 && args[0].Kind() == (Kind == TileArg::Text ? VALUE_STRING : VALUE_REAL), Usage);
}

// These are named arrays because a string literal cannot be a template argument; F_Tile takes the
// address of one of them as Usage. Each text carries its own line break, since TileLine adds none.
constexpr char kTitle[] = "incorrect arguments to winphone_tile_title( title )\n";
constexpr char kCount[] = "incorrect arguments to winphone_tile_count( count )\n";
constexpr char kBackTitle[] = "incorrect arguments to winphone_tile_back_title( title )\n";
constexpr char kBackContent[] = "incorrect arguments to winphone_tile_back_content( content )\n";
constexpr char kBackContentWide[] = "incorrect arguments to winphone_tile_back_content_wide( content )\n";
constexpr char kFrontImage[] = "incorrect arguments to winphone_tile_front_image( filename )\n";
constexpr char kFrontImageSmall[] = "incorrect arguments to winphone_tile_front_image_small( filename )\n";
constexpr char kFrontImageWide[] = "incorrect arguments to winphone_tile_front_image_wide( filename )\n";
constexpr char kBackImage[] = "incorrect arguments to winphone_tile_back_image( filename )\n";
constexpr char kBackImageWide[] = "incorrect arguments to winphone_tile_back_image_wide( filename )\n";
constexpr char kBackground[] = "incorrect arguments to winphone_tile_background_color( color )\n";
constexpr char kIcon[] = "incorrect arguments to winphone_tile_icon_image( filename )\n";
constexpr char kSmallIcon[] = "incorrect arguments to winphone_tile_small_icon_image( filename )\n";
constexpr char kSmallBackground[] = "incorrect arguments to winphone_tile_small_background_image( filename )\n";

void F_TileWideContent(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Zero(result);
    const bool kindsOk = argc == 2 && (args[0].Kind() == VALUE_STRING || args[1].Kind() == VALUE_REAL);
    TileLine(kindsOk, "incorrect arguments to winphone_tile_wide_content( content, index )\n");
    // A rejected call has already printed its usage line and is now reported as a runtime error as
    // well, by count if argc is not 2 and otherwise by kind.
    if (argc != 2) CountError();
    else if (!kindsOk) TypeError();
}

void F_TileCycleImages(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Zero(result);
    // The row registers -1 as its count, so the limits are kept here: one to nine names pass and
    // ten do not. Only the first argument's kind is looked at.
    const bool ok = argc >= 1 && argc <= 9 && args[0].Kind() == VALUE_STRING;
    TileLine(ok, "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
    if (!ok) CountError();
}

// One row of the tables below. The args number is what goes to Code_Function_Add; the handler's
// own check is separate and may differ from it, as with F_MapLeaderboard, so a change to one does
// not change the other.
struct Entry
{
    const char* name;
    BuiltinHandler handler;
    int32_t args;
};

// Rows with F_Zero check nothing, so their number matters to registration alone. The others repeat
// their count in the template arguments or in the handler.
const Entry kAdvertising[] = {
    {"Tilbo_EnableAds", F_Ads<5, -1>, 5},
    {"Tilbo_DisableAds", F_Ads<1, 0>, 0}, // shares ads_disable's handler: a call without arguments is a count error
    {"Tilbo_LeaveRating", F_LeaveRating, 4},
    {"ads_enable", F_Ads<3, -1>, 3},
    {"ads_disable", F_Ads<1, 0>, 1},
    {"ads_event", F_CountedZero<1>, 1},
    {"ads_event_preload", F_CountedZero<1>, 1},
    {"ads_get_display_width", F_Ads<1, 0>, 1},
    {"ads_get_display_height", F_Ads<1, 0>, 1},
    {"ads_move", F_Ads<3, 2>, 3},
    {"ads_interstitial_available", F_Zero, 0},
    {"ads_interstitial_display", F_Zero, 0},
    {"ads_engagement_available", F_Zero, 1},
    {"ads_engagement_launch", F_Zero, 1},
    {"ads_engagement_active", F_Zero, 1},
    {"ads_setup", F_Zero, 2},
    {"ads_set_reward_callback", F_Zero, 1},
    {"playhaven_add_notification_badge", F_Zero, 5},
    {"playhaven_hide_notification_badge", F_Zero, 0},
    {"playhaven_update_notification_badge", F_Zero, 0},
    {"playhaven_position_notification_badge", F_Zero, 4},
    {"pocketchange_display_reward", F_Zero, 0},
    {"pocketchange_display_shop", F_Zero, 0},
    {"clickable_add", F_Zero, 6},
    {"clickable_add_ext", F_Zero, 8},
    {"clickable_change", F_Zero, 4},
    {"clickable_change_ext", F_Zero, 5},
    {"clickable_delete", F_Zero, 1},
    {"clickable_exists", F_Zero, 1},
    {"clickable_set_style", F_Zero, 2},
    {"shop_leave_rating", F_LeaveRating, 4},
};

const Entry kDevicePictures[] = {
    {"Tilbo_SelectPicture", F_CountedMinusOne<0>, 0},
    {"Tilbo_GetPictureSprite", F_CountedMinusOne<0>, 0},
    {"device_ios_get_imagename", F_CountedMinusOne<0>, 0},
    {"device_ios_get_image", F_CountedMinusOne<0>, 0},
};

// Two names can stand for the same behaviour, such as Tilbo_OF_AddLeaderboard and
// achievement_map_leaderboard. Each has its own row, so a changed handler or count must be changed
// in both.
const Entry kLeaderboardService[] = {
    {"Tilbo_OF_StartDashboard", F_CountedZero<0>, 0},
    {"Tilbo_OF_AddAchievement", F_CountedZero<2>, 2},
    {"Tilbo_OF_AddLeaderboard", F_MapLeaderboard, 3},
    {"Tilbo_OF_SendChallenge", F_CountedZero<3>, 3},
    {"Tilbo_OF_SendInvite", F_CountedZero<1>, 1},
    {"Tilbo_OF_SendSocial", F_CountedZero<3>, 3},
    {"Tilbo_OF_SetURL", F_CountedZero<1>, 1},
    {"Tilbo_OF_AcceptChallenge", F_CountedEmptyText, 0},
    {"Tilbo_OF_IsOnline", F_CountedZero<0>, 0},
    {"Tilbo_OF_SendChallengeResult", F_CountedZero<2>, 2},
    {"openfeint_start", F_CountedZero<0>, 0},
    {"achievement_map_achievement", F_CountedZero<2>, 2},
    {"achievement_map_leaderboard", F_MapLeaderboard, 3},
    {"openfeint_send_challenge", F_CountedZero<3>, 3},
    {"openfeint_send_invite", F_CountedZero<1>, 1},
    {"openfeint_send_social", F_CountedZero<3>, 3},
    {"openfeint_set_url", F_CountedZero<1>, 1},
    {"openfeint_accept_challenge", F_CountedEmptyText, 0},
    {"achievement_login_status", F_CountedZero<0>, 0},
    {"openfeint_send_result", F_CountedZero<2>, 2},
};

// The two permission requests answer -1 where the other numeric rows answer 0. facebook_init and
// facebook_launch_offerwall go to F_Zero and accept any arguments.
const Entry kSocialNetwork[] = {
    {"facebook_init", F_Zero, 0},
    {"facebook_login", F_CountedZero<2>, 2},
    {"facebook_status", F_Idle, 0},
    {"facebook_graph_request", F_CountedZero<4>, 4},
    {"facebook_dialog", F_CountedZero<3>, 3},
    {"facebook_logout", F_CountedZero<0>, 0},
    {"facebook_user_id", F_CountedEmptyText, 0},
    {"facebook_accesstoken", F_CountedEmptyText, 0},
    {"facebook_launch_offerwall", F_Zero, 1},
    {"facebook_post_message", F_CountedZero<7>, 7},
    {"facebook_send_invite", F_CountedZero<5>, 5},
    {"facebook_check_permission", F_CountedZero<1>, 1},
    {"facebook_request_read_permissions", F_CountedMinusOne<1>, 1},
    {"facebook_request_publish_permissions", F_CountedMinusOne<1>, 1},
};

// The two rows with -1 belong to handlers that look at argc themselves. Both spellings of the
// background colour function share kBackground, so the usage line names the color spelling for
// either.
const Entry kAnalyticsTilesEffects[] = {
    {"analytics_event", F_EmptyText, 1},
    {"analytics_event_ext", F_AnalyticsEventExt, -1},
    {"winphone_tile_title", F_Tile<TileArg::Text, kTitle>, 1},
    {"winphone_tile_count", F_Tile<TileArg::Real, kCount>, 1},
    {"winphone_tile_back_title", F_Tile<TileArg::Text, kBackTitle>, 1},
    {"winphone_tile_back_content", F_Tile<TileArg::Text, kBackContent>, 1},
    {"winphone_tile_back_content_wide", F_Tile<TileArg::Text, kBackContentWide>, 1},
    {"winphone_tile_front_image", F_Tile<TileArg::Text, kFrontImage>, 1},
    {"winphone_tile_front_image_small", F_Tile<TileArg::Text, kFrontImageSmall>, 1},
    {"winphone_tile_front_image_wide", F_Tile<TileArg::Text, kFrontImageWide>, 1},
    {"winphone_tile_back_image", F_Tile<TileArg::Text, kBackImage>, 1},
    {"winphone_tile_back_image_wide", F_Tile<TileArg::Text, kBackImageWide>, 1},
    {"winphone_tile_background_color", F_Tile<TileArg::Real, kBackground>, 1},
    {"winphone_tile_background_colour", F_Tile<TileArg::Real, kBackground>, 1},
    {"winphone_tile_icon_image", F_Tile<TileArg::Text, kIcon>, 1},
    {"winphone_tile_small_icon_image", F_Tile<TileArg::Text, kSmallIcon>, 1},
    {"winphone_tile_wide_content", F_TileWideContent, 2},
    {"winphone_tile_cycle_images", F_TileCycleImages, -1},
    {"winphone_tile_small_background_image", F_Tile<TileArg::Text, kSmallBackground>, 1},
    {"tessvaneLogin", F_EmptyText, 2},
    {"tessvaneSave", F_EmptyText, 2},
    {"tessvaneLoad", F_EmptyText, 1},
    {"tessvaneIsLoggedIn", F_EmptyText, 0},
    {"tessvaneIsLoaded", F_EmptyText, 0},
    {"immersion_play_effect", F_ImmersionPlayEffect, 1},
    {"immersion_stop", F_Zero, 0},
};

// The console rows answer -1 even to yes-or-no questions such as xboxone_is_suspending, so a
// script that compares the answer with exactly 0 or 1 matches neither.
const Entry kPlaceholders[] = {
    {"extension_stubfunc_real", F_Zero, 0},
    {"extension_stubfunc_string", F_EmptyText, 0},
    {"ps4_share_screenshot_enable", F_MinusOne, 1},
    {"ps4_share_video_enable", F_MinusOne, 1},
    {"xboxone_get_user_count", F_MinusOne, 0},
    {"xboxone_get_user", F_MinusOne, 1},
    {"xboxone_get_activating_user", F_MinusOne, 1},
    {"xboxone_user_is_active", F_MinusOne, 1},
    {"xboxone_user_is_guest", F_MinusOne, 1},
    {"xboxone_user_is_signed_in", F_MinusOne, 1},
    {"xboxone_user_is_remote", F_MinusOne, 1},
    {"xboxone_gamedisplayname_for_user", F_MinusOne, 1},
    {"xboxone_appdisplayname_for_user", F_MinusOne, 1},
    {"xboxone_user_id_for_user", F_MinusOne, 1},
    {"xboxone_agegroup_for_user", F_MinusOne, 1},
    {"xboxone_gamerscore_for_user", F_MinusOne, 1},
    {"xboxone_reputation_for_user", F_MinusOne, 1},
    {"xboxone_user_for_pad", F_MinusOne, 1},
    {"xboxone_pad_count_for_user", F_MinusOne, 1},
    {"xboxone_pad_for_user", F_MinusOne, 2},
    {"xboxone_sponsor_for_user", F_MinusOne, 2},
    {"xboxone_show_account_picker", F_MinusOne, 2},
    {"xboxone_sprite_add_from_gamerpicture", F_MinusOne, 4},
    {"xboxone_show_profile_card_for_user", F_MinusOne, 2},
    {"xboxone_set_savedata_user", F_MinusOne, 1},
    {"xboxone_get_savedata_user", F_MinusOne, 0},
    {"xboxone_get_file_error", F_MinusOne, 0},
    {"xboxone_was_terminated", F_MinusOne, 0},
    {"xboxone_is_suspending", F_MinusOne, 0},
    {"xboxone_is_constrained", F_MinusOne, 0},
    {"xboxone_suspend", F_MinusOne, 0},
    {"xboxone_show_help", F_MinusOne, 1},
    {"xboxone_check_privilege", F_MinusOne, 3},
    {"xboxone_fire_event", F_MinusOne, -1},
    {"xboxone_get_stats_for_user", F_MinusOne, -1},
    {"xboxone_stats_setup", F_MinusOne, 2},
    {"xboxone_set_rich_presence", F_MinusOne, 3},
    {"xboxone_establish_connection_ip", F_MinusOne, 3},
    {"xboxone_establish_connection_user", F_MinusOne, 3},
    {"xboxone_destroy_connection", F_MinusOne, 1},
    {"xboxone_create_secure_server", F_MinusOne, 3},
    {"xboxone_matchmaking_create", F_MinusOne, 1},
};

// Taking the array by reference lets the compiler deduce N, so no row count has to be kept beside
// a table. Rows are registered from top to bottom, which makes the table order the registration
// order.
template <size_t N> void RegisterAll(const Entry (&entries)[N])
{
    for (const Entry& e : entries) Code_Function_Add(e.name, e.handler, e.args);
}
} // namespace

// Registers one group per call, so the caller decides where each group falls among the other
// built-ins.
void PlatformStubs_Register(PlatformStubGroup group)
{
    // There is no default case: a value outside the enumeration registers nothing and gives no
    // message.
    switch (group)
    {
    case PlatformStubGroup::Advertising: RegisterAll(kAdvertising); break;
    case PlatformStubGroup::DevicePictures: RegisterAll(kDevicePictures); break;
    case PlatformStubGroup::LeaderboardService: RegisterAll(kLeaderboardService); break;
    case PlatformStubGroup::SocialNetwork: RegisterAll(kSocialNetwork); break;
    case PlatformStubGroup::AnalyticsTilesEffects: RegisterAll(kAnalyticsTilesEffects); break;
    case PlatformStubGroup::Placeholders: RegisterAll(kPlaceholders); break;
    }
}

// --- Tablet-platform and push-notification built-ins ---------------------------------------------
namespace
{
// Queries get the same 0, so a script asking win8_device_touchscreen_available reads it as no
// touch screen. The line is printed on each call and does not say which function was called.
void F_Win8(Value& result, CInstance*, CInstance*, int, Value*)
{
    Zero(result);
    DebugConsole->Output("Windows8 functionality not supported\n");
}

void F_PushLocalNotification(Value& result, CInstance*, CInstance*, int, Value*)
{
    Zero(result);
    DebugConsole->Output("Push notification functionality not supported on this platform\n");
}

// Entry and RegisterAll come from the unnamed namespace above; within one source file the two
// blocks are the same namespace.
const Entry kWin8[] = {
    {"win8_livetile_tile_notification", F_Win8, 4},
    {"win8_livetile_tile_clear", F_Win8, 0},
    {"win8_livetile_badge_notification", F_Win8, 1},
    {"win8_livetile_badge_clear", F_Win8, 0},
    {"win8_livetile_queue_enable", F_Win8, 1},
    {"win8_appbar_enable", F_Win8, 1},
    {"win8_appbar_add_element", F_Win8, 6},
    {"win8_appbar_remove_element", F_Win8, 1},
    {"win8_share_image", F_Win8, 3},
    {"win8_share_screenshot", F_Win8, 2},
    {"win8_share_file", F_Win8, 3},
    {"win8_share_url", F_Win8, 3},
    {"win8_share_text", F_Win8, 3},
    {"win8_settingscharm_add_entry", F_Win8, 2},
    {"win8_settingscharm_add_html_entry", F_Win8, 3},
    {"win8_settingscharm_add_xaml_entry", F_Win8, 4},
    {"win8_settingscharm_set_xaml_property", F_Win8, 4},
    {"win8_settingscharm_get_xaml_property", F_Win8, 3},
    {"win8_settingscharm_remove_entry", F_Win8, 1},
    {"win8_search_enable", F_Win8, 1},
    {"win8_search_disable", F_Win8, 0},
    {"win8_search_add_suggestions", F_Win8, 1},
    {"win8_device_touchscreen_available", F_Win8, 0},
    {"win8_secondarytile_pin", F_Win8, 8},
    {"win8_secondarytile_delete", F_Win8, 1},
    {"win8_secondarytile_badge_notification", F_Win8, 2},
    {"win8_livetile_notification_begin", F_Win8, 1},
    {"win8_livetile_notification_secondary_begin", F_Win8, 2},
    {"win8_livetile_notification_expiry", F_Win8, 1},
    {"win8_livetile_notification_tag", F_Win8, 1},
    {"win8_livetile_notification_text_add", F_Win8, 1},
    {"win8_livetile_notification_image_add", F_Win8, 1},
    {"win8_livetile_notification_end", F_Win8, 0},
};
// Adding or dropping a row stops the build here until the number is changed with it.
static_assert(sizeof(kWin8) / sizeof(kWin8[0]) == 33);

// Only the first row prints a line. The lookups for a first and a next notification answer -1, so
// a script that loops while the answer is not negative ends at once.
const Entry kPush[] = {
    {"push_local_notification", F_PushLocalNotification, 4},
    {"push_get_first_local_notification", F_MinusOne, 1},
    {"push_get_next_local_notification", F_MinusOne, 1},
    {"push_cancel_local_notification", F_MinusOne, 1},
};
} // namespace

void Win8Functions_Register()
{
    RegisterAll(kWin8);
}

void InitPushFunctions()
{
    // Has no line break at its end, unlike the other console texts here.
    DebugConsole->Output("InitPushFunctions...");
    RegisterAll(kPush);
}

// Local notifications are never polled on this platform.
void Push_Update() {}
