// The platform registrar (names, counts, order and shared alias handlers), the OS, display and
// device queries, url_open's limits with a recording opener on PATH, and the stub groups.
#include "BuiltinTestSupport.h"

#include "Function/Function_DS.h"
#include "Function/Function_Platform.h"
#include "Function/Function_PlatformLayer.h"
#include "Function/Function_PlatformQueries.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_GUI.h"
#include "Graphics/Graphics_Surface.h"
#include "IO/IO_VirtualKey.h"
#include "Linux/Platform_Services.h"
#include "Run/Run_Hooks.h"
#include "Support/Support_File.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <sched.h>
#include <set>
#include <sstream>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Every platform built-in in registration order, with its argument count.
const char* const kPlatformTable =
    "Tilbo_AddVirtualKey:5 Tilbo_DeleteVirtualKey:1 Tilbo_ShowVirtualKey:1 Tilbo_HideVirtualKey:1 virtual_key_add:5 "
    "virtual_key_delete:1 virtual_key_show:1 virtual_key_hide:1 "
    "Tilbo_LoginAchievements:0 Tilbo_LogoutAchievements:0 Tilbo_PostAchievement:2 Tilbo_PostScore:2 "
    "Tilbo_AchievementsAvailable:0 achievement_available:0 achievement_post_score:2 achievement_post:2 "
    "achievement_increment:2 achievement_event:1 achievement_login:0 achievement_logout:0 achievement_reset:0 "
    "achievement_show_achievements:0 achievement_show:2 achievement_show_leaderboards:0 achievement_load_friends:0 "
    "achievement_load_leaderboard:4 achievement_get_pic:1 achievement_get_info:1 achievement_load_progress:0 "
    "achievement_send_challenge:5 achievement_get_challenges:0 achievement_show_challenge_notifications:3 "
    "cloud_file_save:2 cloud_string_save:2 cloud_synchronise:0 "
    "Tilbo_OpenURL:1 Tilbo_OpenURL_ext:2 Tilbo_OpenURL_full:3 url_open:1 url_open_ext:2 url_open_full:3 "
    "url_get_domain:1 "
    "Tilbo_EnableAds:5 Tilbo_DisableAds:0 Tilbo_LeaveRating:4 ads_enable:3 ads_disable:1 ads_event:1 "
    "ads_event_preload:1 ads_get_display_width:1 ads_get_display_height:1 ads_move:3 ads_interstitial_available:0 "
    "ads_interstitial_display:0 ads_engagement_available:1 ads_engagement_launch:1 ads_engagement_active:1 "
    "ads_setup:2 ads_set_reward_callback:1 playhaven_add_notification_badge:5 playhaven_hide_notification_badge:0 "
    "playhaven_update_notification_badge:0 playhaven_position_notification_badge:4 pocketchange_display_reward:0 "
    "pocketchange_display_shop:0 clickable_add:6 clickable_add_ext:8 clickable_change:4 clickable_change_ext:5 "
    "clickable_delete:1 clickable_exists:1 clickable_set_style:2 shop_leave_rating:4 "
    "Tilbo_GetTimer:0 Tilbo_GetPlatform:0 Tilbo_GetDevice:0 Tilbo_GetCPUDetails:0 Tilbo_GetConfig:0 get_timer:0 "
    "os_get_config:0 os_get_info:0 os_get_language:0 os_get_region:0 code_is_compiled:0 display_get_dpi_x:0 "
    "display_get_dpi_y:0 display_set_gui_size:2 display_get_gui_width:0 display_get_gui_height:0 "
    "display_set_gui_maximise:2 "
    "Tilbo_SelectPicture:0 Tilbo_GetPictureSprite:0 device_ios_get_imagename:0 device_ios_get_image:0 "
    "Tilbo_OF_StartDashboard:0 Tilbo_OF_AddAchievement:2 Tilbo_OF_AddLeaderboard:3 Tilbo_OF_SendChallenge:3 "
    "Tilbo_OF_SendInvite:1 Tilbo_OF_SendSocial:3 Tilbo_OF_SetURL:1 Tilbo_OF_AcceptChallenge:0 Tilbo_OF_IsOnline:0 "
    "Tilbo_OF_SendChallengeResult:2 openfeint_start:0 achievement_map_achievement:2 achievement_map_leaderboard:3 "
    "openfeint_send_challenge:3 openfeint_send_invite:1 openfeint_send_social:3 openfeint_set_url:1 "
    "openfeint_accept_challenge:0 achievement_login_status:0 openfeint_send_result:2 "
    "Tilbo_MouseCheckButton:2 Tilbo_MouseCheckButtonPressed:2 Tilbo_MouseCheckButtonReleased:2 Tilbo_MouseX:1 "
    "Tilbo_MouseY:1 Tilbo_MouseXRaw:1 Tilbo_MouseYRaw:1 Tilbo_GetTiltX:0 Tilbo_GetTiltY:0 Tilbo_GetTiltZ:0 "
    "Tilbo_IsKeypadOpen:0 device_mouse_check_button:2 device_mouse_check_button_pressed:2 "
    "device_mouse_check_button_released:2 device_mouse_x:1 device_mouse_y:1 device_mouse_raw_x:1 "
    "device_mouse_raw_y:1 device_mouse_x_to_gui:1 device_mouse_y_to_gui:1 device_get_tilt_x:0 device_get_tilt_y:0 "
    "device_get_tilt_z:0 device_is_keypad_open:0 "
    "facebook_init:0 facebook_login:2 facebook_status:0 facebook_graph_request:4 facebook_dialog:3 "
    "facebook_logout:0 facebook_user_id:0 facebook_accesstoken:0 facebook_launch_offerwall:1 "
    "facebook_post_message:7 facebook_send_invite:5 facebook_check_permission:1 "
    "facebook_request_read_permissions:1 facebook_request_publish_permissions:1 "
    "Tilbo_OSPauseEvent:0 os_is_paused:0 window_has_focus:0 "
    "base64_encode:1 base64_decode:1 md5_string_unicode:1 md5_string_utf8:1 md5_file:1 sha1_string_unicode:1 "
    "sha1_string_utf8:1 sha1_file:1 "
    "os_is_network_connected:0 os_powersave_enable:1 os_lock_orientation:1 "
    "analytics_event:1 analytics_event_ext:-1 winphone_tile_title:1 winphone_tile_count:1 "
    "winphone_tile_back_title:1 winphone_tile_back_content:1 winphone_tile_back_content_wide:1 "
    "winphone_tile_front_image:1 winphone_tile_front_image_small:1 winphone_tile_front_image_wide:1 "
    "winphone_tile_back_image:1 winphone_tile_back_image_wide:1 winphone_tile_background_color:1 "
    "winphone_tile_background_colour:1 winphone_tile_icon_image:1 winphone_tile_small_icon_image:1 "
    "winphone_tile_wide_content:2 winphone_tile_cycle_images:-1 winphone_tile_small_background_image:1 "
    "tessvaneLogin:2 tessvaneSave:2 tessvaneLoad:1 tessvaneIsLoggedIn:0 tessvaneIsLoaded:0 "
    "immersion_play_effect:1 immersion_stop:0 "
    "vns_release_mode:1 application_surface_draw_enable:1 application_get_position:0 "
    "application_surface_enable:1 application_surface_is_enabled:0 tbg_player_run:4 tbg_player_restarted:0 "
    "tbg_player_launch_args:0 "
    "extension_stubfunc_real:0 extension_stubfunc_string:0 ps4_share_screenshot_enable:1 ps4_share_video_enable:1 "
    "xboxone_get_user_count:0 xboxone_get_user:1 xboxone_get_activating_user:1 xboxone_user_is_active:1 "
    "xboxone_user_is_guest:1 xboxone_user_is_signed_in:1 xboxone_user_is_remote:1 "
    "xboxone_gamedisplayname_for_user:1 xboxone_appdisplayname_for_user:1 xboxone_user_id_for_user:1 "
    "xboxone_agegroup_for_user:1 xboxone_gamerscore_for_user:1 xboxone_reputation_for_user:1 "
    "xboxone_user_for_pad:1 xboxone_pad_count_for_user:1 xboxone_pad_for_user:2 xboxone_sponsor_for_user:2 "
    "xboxone_show_account_picker:2 xboxone_sprite_add_from_gamerpicture:4 xboxone_show_profile_card_for_user:2 "
    "xboxone_set_savedata_user:1 xboxone_get_savedata_user:0 xboxone_get_file_error:0 xboxone_was_terminated:0 "
    "xboxone_is_suspending:0 xboxone_is_constrained:0 xboxone_suspend:0 xboxone_show_help:1 "
    "xboxone_check_privilege:3 xboxone_fire_event:-1 xboxone_get_stats_for_user:-1 xboxone_stats_setup:2 "
    "xboxone_set_rich_presence:3 xboxone_establish_connection_ip:3 xboxone_establish_connection_user:3 "
    "xboxone_destroy_connection:1 xboxone_create_secure_server:3 xboxone_matchmaking_create:1";

// Alias (or twin) and the built-in whose handler it shares.
const std::pair<const char*, const char*> kAliases[] = {
    {"Tilbo_AddVirtualKey", "virtual_key_add"}, {"Tilbo_DeleteVirtualKey", "virtual_key_delete"},
    {"Tilbo_ShowVirtualKey", "virtual_key_show"}, {"Tilbo_HideVirtualKey", "virtual_key_hide"},
    {"Tilbo_LoginAchievements", "achievement_login"}, {"Tilbo_LogoutAchievements", "achievement_logout"},
    {"Tilbo_PostAchievement", "achievement_post"}, {"Tilbo_PostScore", "achievement_post_score"},
    {"Tilbo_AchievementsAvailable", "achievement_available"}, {"Tilbo_OpenURL", "url_open"},
    {"Tilbo_OpenURL_ext", "url_open_ext"}, {"Tilbo_OpenURL_full", "url_open_full"},
    {"Tilbo_DisableAds", "ads_disable"}, {"Tilbo_LeaveRating", "shop_leave_rating"},
    {"Tilbo_GetTimer", "get_timer"}, {"Tilbo_GetConfig", "os_get_config"},
    {"Tilbo_SelectPicture", "device_ios_get_imagename"}, {"Tilbo_GetPictureSprite", "device_ios_get_image"},
    {"Tilbo_OF_StartDashboard", "openfeint_start"}, {"Tilbo_OF_AddAchievement", "achievement_map_achievement"},
    {"Tilbo_OF_AddLeaderboard", "achievement_map_leaderboard"}, {"Tilbo_OF_SendChallenge", "openfeint_send_challenge"},
    {"Tilbo_OF_SendInvite", "openfeint_send_invite"}, {"Tilbo_OF_SendSocial", "openfeint_send_social"},
    {"Tilbo_OF_SetURL", "openfeint_set_url"}, {"Tilbo_OF_AcceptChallenge", "openfeint_accept_challenge"},
    {"Tilbo_OF_IsOnline", "achievement_login_status"}, {"Tilbo_OF_SendChallengeResult", "openfeint_send_result"},
    {"Tilbo_MouseCheckButton", "device_mouse_check_button"},
    {"Tilbo_MouseCheckButtonPressed", "device_mouse_check_button_pressed"},
    {"Tilbo_MouseCheckButtonReleased", "device_mouse_check_button_released"}, {"Tilbo_MouseX", "device_mouse_x"},
    {"Tilbo_MouseY", "device_mouse_y"}, {"Tilbo_MouseXRaw", "device_mouse_raw_x"},
    {"Tilbo_MouseYRaw", "device_mouse_raw_y"}, {"Tilbo_GetTiltX", "device_get_tilt_x"},
    {"Tilbo_GetTiltY", "device_get_tilt_y"}, {"Tilbo_GetTiltZ", "device_get_tilt_z"},
    {"Tilbo_IsKeypadOpen", "device_is_keypad_open"}, {"Tilbo_OSPauseEvent", "os_is_paused"},
    {"winphone_tile_background_colour", "winphone_tile_background_color"},
};

// Scans the built-in table from the start and answers the first entry of that name, or nullptr
// when there is none. The name is wrapped in std::string so that == compares the text and not the
// pointers. The result points into BuiltinFunctions itself, which lets a caller get the entry's
// index by subtraction.
const BuiltinFunctionEntry* Entry(const char* name)
{
    for (int i = 0; i < BuiltinFunctionCount; ++i)
        if (std::string(BuiltinFunctions[i].name) == name) return &BuiltinFunctions[i];
    return nullptr;
}

class PlatformRegistryTest : public BuiltinTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, then the platform registrar fills the table that the
        // tests look names up in.
        BuiltinTest::SetUp();
        Use(PlatformBuiltins_Register);
    }
};

// Sets environment variables for one test and puts the old values back.
class EnvScope
{
public:
    // Gives the variable a new value, or removes it when value is nullptr. The value from before
    // the first call is kept for the destructor.
    void Set(const char* name, const char* value)
    {
        // Only the first Set of a name saves; a second one would otherwise record the test's own
        // value as the one to put back.
        if (!m_saved.count(name))
        {
            const char* old = std::getenv(name);
            // The text is copied into a std::string at once, because a later setenv or unsetenv
            // may invalidate the pointer getenv gave. nullopt records a variable that was not set,
            // which differs from one set to an empty text.
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    // Runs on each way out of the test, also when an ASSERT returns early, so a changed PATH or
    // LANG does not reach the tests that follow.
    ~EnvScope()
    {
        for (auto& [name, value] : m_saved)
        {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};
} // namespace

// Walks the expected list and the registered table side by side, so a missing, extra, renamed or
// moved entry shows up at its position. It then checks that aliases share handlers.
TEST_F(PlatformRegistryTest, NamesCountsOrderAndSharedHandlers)
{
    const BuiltinFunctionEntry* first = Entry("Tilbo_AddVirtualKey");
    ASSERT_NE(first, nullptr);
    // The pointer difference is the index of the first platform entry, so the walk works wherever
    // in the table the platform block begins.
    int index = int(first - BuiltinFunctions);
    std::istringstream table(kPlatformTable);
    std::string item;
    int count = 0;
    // The literals above join into one text, and >> splits it at spaces. A row of the list
    // therefore needs a space before its closing quote, or its last item would run into the first
    // of the next row.
    while (table >> item)
    {
        // "virtual_key_add:5" splits into the name and 5; stoi also takes the minus sign of
        // "analytics_event_ext:-1".
        const size_t colon = item.find(':');
        // Fatal, unlike the checks after it: with a table shorter than the list, the next line
        // would read past the registered entries.
        ASSERT_LT(index, BuiltinFunctionCount) << item;
        EXPECT_EQ(BuiltinFunctions[index].name, item.substr(0, colon)) << "entry " << count;
        EXPECT_EQ(BuiltinFunctions[index].argCount, std::stoi(item.substr(colon + 1))) << item;
        ++index;
        ++count;
    }
    // The count guards the list itself against a lost item, and the index check after it shows
    // that nothing is registered behind the last listed name.
    EXPECT_EQ(count, 242);
    EXPECT_EQ(index, BuiltinFunctionCount);
    for (const auto& [alias, twin] : kAliases)
    {
        ASSERT_NE(Entry(alias), nullptr) << alias;
        // Equal handler pointers prove that both names run the same function. The argument counts
        // may still differ, as with Tilbo_DisableAds:0 and ads_disable:1.
        EXPECT_EQ(Entry(alias)->handler, Entry(twin)->handler) << alias;
    }
    // Counted by a full scan, because Entry stops at the first match and would not notice a second
    // registration.
    int found = 0;
    for (int i = 0; i < BuiltinFunctionCount; ++i)
        if (std::string(BuiltinFunctions[i].name) == "device_mouse_x_to_gui") ++found;
    EXPECT_EQ(found, 1);
}

TEST_F(PlatformRegistryTest, SystemQueries)
{
    EXPECT_EQ(CallReal("Tilbo_GetPlatform", {}), 6);
    EXPECT_EQ(CallReal("Tilbo_GetDevice", {}), -1);
    EXPECT_EQ(CallReal("Tilbo_GetCPUDetails", {}), 0);
    EXPECT_EQ(CallReal("code_is_compiled", {}), 1);
    EXPECT_EQ(CallReal("display_get_dpi_x", {}), 96);
    EXPECT_EQ(CallText("url_get_domain", {R(0)}), "localhost");
    EXPECT_GE(CallReal("get_timer", {}), 0);
    // Taken here so that an error from one of the queries above is not mixed up with the one the
    // next call provokes.
    EXPECT_EQ(TakeError(), "");
    // get_timer is registered with no arguments, so a single one is enough to be refused.
    CallReal("get_timer", {R(1)});
    EXPECT_NE(TakeError().find("Illegal argument count"), std::string::npos);
    utsname name{};
    ASSERT_EQ(uname(&name), 0);
    int major = 0, minor = 0;
    // Only the first two numbers of the kernel release count; sscanf stops after them. A release
    // of "6.8.0-45" gives 6 * 65536 + 8 = 393224, the major number above the low 16 bits and the
    // minor number in them.
    std::sscanf(name.release, "%d.%d", &major, &minor);
    EXPECT_EQ(PlatformOS_Version(), major * 65536.0 + minor);
}

// Changes the locale variables between calls, so the queries must read the environment each time
// and not keep an earlier answer.
TEST_F(PlatformRegistryTest, LanguageAndRegionFromTheLocale)
{
    struct Case
    {
        const char* lang;
        const char* language;
        const char* region;
    };
    // Most rows are special mappings: hsb answers "dsb", km "kh", nb "no" and sr "hr". The
    // encoding after the dot and the modifier after the @ do not show in the region. "C" has no
    // region and answers "--" as its language; an unknown language such as xx also answers "--"
    // but keeps its region YY.
    const Case cases[] = {{"da_DK.UTF-8", "da", "DK"}, {"hsb_DE.UTF-8", "dsb", "DE"}, {"km_KH", "kh", "KH"},
                          {"nb_NO.UTF-8", "no", "NO"}, {"sr_RS@latin", "hr", "RS"}, {"C", "--", ""},
                          {"C.UTF-8", "--", ""},       {"xx_YY", "--", "YY"}};
    EnvScope env;
    // Both variables take precedence over LANG, so a value left in the shell that runs the tests
    // would hide the rows below.
    env.Set("LC_ALL", nullptr);
    env.Set("LC_MESSAGES", nullptr);
    for (const Case& c : cases)
    {
        env.Set("LANG", c.lang);
        EXPECT_EQ(CallText("os_get_language", {}), c.language) << c.lang;
        EXPECT_EQ(CallText("os_get_region", {}), c.region) << c.lang;
    }
    // LANG still holds "xx_YY" from the last row, so CA can only come from LC_MESSAGES. LC_ALL
    // then beats LC_MESSAGES in turn, giving "de" and not "fr".
    env.Set("LC_MESSAGES", "fr_CA.UTF-8"); // the first that is set wins
    EXPECT_EQ(CallText("os_get_region", {}), "CA");
    env.Set("LC_ALL", "de_AT.UTF-8");
    EXPECT_EQ(CallText("os_get_language", {}), "de");
}

// Follows the GUI globals through a set size, a maximise without arguments and one with three,
// then checks the mouse queries for device numbers that have no pointer data here.
TEST_F(PlatformRegistryTest, GuiSizeAndMouseConversion)
{
    // Starts from no GUI size, whatever an earlier test left, so the width query falls through to
    // the draw width.
    GUI_Reset();
    EXPECT_EQ(CallReal("display_get_gui_width", {}), g_Graphics.drawWidth);
    // The fraction is cut off, not rounded: 320.7 becomes 320.
    CallReal("display_set_gui_size", {R(320.7), R(240)});
    EXPECT_EQ(CallReal("display_get_gui_width", {}), 320);
    EXPECT_EQ(GUIOffsetX, GR_GUI_NO_OFFSET);
    // Although it is registered with two arguments, the built-in accepts none. It then drops the
    // 320 set above, so the width follows the draw width again, and both scales become 1.
    Value r = Call("display_set_gui_maximise", {});
    Value_Release(r);
    EXPECT_EQ(CallReal("display_get_gui_width", {}), g_Graphics.drawWidth);
    EXPECT_EQ(GUIScaleX, 1.0f);
    EXPECT_EQ(GUIScaleY, 1.0f);
    EXPECT_TRUE(GUIMaximise);
    // The arguments are read in the order x scale, y scale, x offset, y offset. With three given,
    // the missing y offset is left at the no-offset marker.
    r = Call("display_set_gui_maximise", {R(2), R(3), R(4)});
    Value_Release(r);
    EXPECT_EQ(GUIScaleX, 2.0f);
    EXPECT_EQ(GUIScaleY, 3.0f);
    EXPECT_EQ(GUIOffsetX, 4.0f);
    EXPECT_EQ(GUIOffsetY, GR_GUI_NO_OFFSET);
    // Puts the GUI globals back, so the scales of 2 and 3 do not leak into later tests.
    GUI_Reset();
    EXPECT_EQ(CallReal("device_mouse_raw_x", {R(10)}), 0);
    r = Call("device_mouse_x_to_gui", {R(12)});
    EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
    Value_Release(r);
    // A device number without data answers undefined without an error, while a call with no
    // argument at all is reported under the built-in's own name.
    Call("device_mouse_x_to_gui", {});
    EXPECT_STREQ(ErrorLast, "Too few arguments to device_mouse_x_to_gui()");
    TakeError();
}

TEST_F(PlatformRegistryTest, PauseEventLastsOneStep)
{
    ConsoleCapture console;
    // The pause state outlives a test, so it is cleared before the first query.
    Platform_ResetPause();
    EXPECT_EQ(CallReal("os_is_paused", {}), 0);
    // Registering only marks the pause; os_is_paused changes at the next update, the one call that
    // is made once per step.
    Platform_RegisterPauseEvent();
    Platform_RegisterPauseEvent(); // two losses between steps count once
    Platform_UpdatePauseEvent();
    EXPECT_EQ(CallReal("os_is_paused", {}), 1);
    // Reading through the alias answers 1 again, so a query does not use up the pause.
    EXPECT_EQ(CallReal("Tilbo_OSPauseEvent", {}), 1);
    EXPECT_EQ(console.Take(), "Pause event has been registered for this frame\n");
    // No new loss was registered since the last update, so this one ends the pause. A line is
    // printed only when the state changes, which is why the third update prints nothing.
    Platform_UpdatePauseEvent();
    EXPECT_EQ(CallReal("os_is_paused", {}), 0);
    EXPECT_EQ(console.Take(), "Pause event has been unregistered\n");
    Platform_UpdatePauseEvent();
    EXPECT_EQ(console.Take(), "");
}

// The path of a file URI, its percent escapes decoded; empty when the text is no file URI or
// holds a byte that a URI path may not hold as it is.
std::string PathOfFileUri(const std::string& uri)
{
    const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return "";
    std::string path;
    for (size_t i = scheme.size(); i < uri.size(); ++i)
    {
        const char c = uri[i];
        // The length test makes sure both digits exist before they are read. The casts are needed
        // because isxdigit is undefined for negative values, which plain char holds for bytes
        // above 127. A "%" without two hex digits falls through to the last branch and rejects the
        // whole URI.
        if (c == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2])))
        {
            // "%23" gives 0x23 = 35, the "#" character, and "%FF" gives the single byte 255. The
            // two digits are skipped here and the "%" by the loop's own step.
            path += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-._~/", c))
            path += c;
        else
            return "";
    }
    return path;
}

// url_open hands only web and mail addresses, and the game's own files, to the desktop opener,
// each as one argument byte for byte; a file goes as a URI that names exactly its path.
TEST_F(PlatformRegistryTest, UrlOpenLimits)
{
    // The process id in the name keeps test runs that happen at the same time apart; what an older
    // process with the same id left behind is removed first.
    const fs::path root = fs::temp_directory_path() / ("vantor_url_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    fs::create_directories(root / "program");
    fs::create_directories(root / "save");
    const fs::path log = root / "opened.log";
    {
        std::ofstream script(root / "bin" / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log.string() << "'\n";
    }
    // A newly written file has no execute permission, and without it the script could not be
    // started from PATH.
    fs::permissions(root / "bin" / "xdg-open", fs::perms::owner_all);
    // Names a raw path would garble: "#" and "?" end a URI's path, "%41" reads as "A".
    const std::string files[] = {"readme.txt", "a b.txt", "a#1.txt", "b%41.txt", "q?x=1.txt", "caf\xc3\xa9\xff.txt"};
    for (const std::string& name : files)
        std::ofstream(root / "program" / name) << "x";
    // This file exists only in the save area, for the refusal of "download.txt" below.
    std::ofstream(root / "save" / "download.txt") << "x";
    FileArea_SetProgramArea((root / "program").c_str());
    FileArea_SetSaveArea((root / "save").c_str());
    EnvScope env;
    // Placed in front, so this xdg-open is found before one installed on the machine. The old PATH
    // is still appended for other commands.
    env.Set("PATH", ((root / "bin").string() + ":" + std::getenv("PATH")).c_str());

    // A file scheme is refused in capitals too, as are schemes other than web and mail.
    // "no-such-file" names nothing, and "download.txt" does exist but in the save area, which
    // shows that only files of the program area are opened.
    const char* refused[] = {"FILE:///etc/passwd", "javascript:alert(1)", "ftp://example.com/x", "no-such-file",
                             "download.txt", "smb://host/share"};
    for (const char* text : refused)
    {
        CallReal("url_open", {S(text)});
        EXPECT_NE(TakeError(), "") << text;
    }
    // Quotes, "&", ";" and "$(...)" would split the address or run a command if it passed through
    // a shell, so they must arrive unchanged. The second address shows that the scheme is accepted
    // in capitals.
    const std::string allowed[] = {"https://example.com/a b?q='x'&r=$(touch pwned);ls",
                                   "HTTP://example.com/\"quoted\"", "mailto:someone@example.com"};
    for (const std::string& text : allowed) CallReal("url_open_ext", {S(text.c_str()), R(0)});
    for (const std::string& name : files) CallReal("url_open", {S(name.c_str())});
    // One check after the whole batch: none of the nine accepted calls may have raised an error.
    EXPECT_EQ(TakeError(), "");
    // A multiset, because the openers are processes of their own and may write their lines in a
    // different order than they were started. It still notices an address that was opened twice.
    std::multiset<std::string> expected(std::begin(allowed), std::end(allowed));
    for (const std::string& name : files) expected.insert((root / "program" / name).string());
    std::multiset<std::string> got;
    // The calls do not wait for the openers, so the log is polled: at most 400 rounds of 50 ms,
    // about 20 seconds, ending as soon as nine lines are there.
    for (int wait = 0; wait < 400 && got.size() < expected.size(); ++wait)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Each round reads the log from its start, so the lines of the round before are dropped
        // first.
        got.clear();
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            got.insert(line.rfind("file:", 0) == 0 ? PathOfFileUri(line) : line);
    }
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(fs::exists(root / "bin" / "pwned"));
    CallReal("url_open", {R(3)});
    EXPECT_NE(TakeError().find("Illegal argument type"), std::string::npos);
    // The areas are global, so they are unset before the directories they name are removed.
    FileArea_SetProgramArea(nullptr);
    FileArea_SetSaveArea(nullptr);
    fs::remove_all(root);
}

TEST(PlatformServices, NetworkIsDownInAnEmptyNamespace)
{
    // The namespace change holds for the process that makes it, so a child does it and the test
    // process keeps its network. The child answers through its exit code: 0 for no network, 1 for
    // a network reported, 2 when namespaces are not available.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The new user namespace is what allows an ordinary user to create the network namespace,
        // which starts with nothing but a loopback device that is down.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) _exit(2);
        // _exit leaves without running exit handlers or flushing the stream buffers copied from
        // the parent, so no test output appears twice.
        _exit(PlatformOS_NetworkConnected() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The exit code means something only after a normal exit; a child ended by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no user namespaces here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PlatformServices, PriorityPairsMapToNiceValuesInAChild)
{
    // Lower priorities map to higher nice values. Outside -3 to 3 the answer is 0, the same as for
    // normal priority.
    const int cases[][2] = {{-3, 19}, {-2, 10}, {-1, 5}, {0, 0}, {1, -5}, {2, -10}, {3, -15}, {4, 0}, {-4, 0}};
    for (const auto& c : cases) EXPECT_EQ(PlatformOS_NiceForPriority(c[0]), c[1]) << c[0];
    // The priority is changed in a child because an ordinary user may not lower a nice value
    // again, and the tests that follow would stay slow.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The order matters: going from 5 to 19 only raises the nice value, which needs no
        // privilege, while the reverse order would.
        PlatformOS_SetPriority(-1);
        const int first = getpriority(PRIO_PROCESS, 0);
        PlatformOS_SetPriority(-3);
        _exit(first == 5 && getpriority(PRIO_PROCESS, 0) == 19 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PlatformRegistryTest, VirtualKeysAndRunnerModes)
{
    VirtualKey_Alloc();
    // Fills every slot but the last, so the add below has exactly one place to go.
    for (int i = 0; i < VIRTUALKEY_SLOTS - 1; ++i) VirtualKey_Fill(i, 0, 0, 1, 1, 65, 0);
    // Handles count from 1: the slot at index VIRTUALKEY_SLOTS - 1 has the handle
    // VIRTUALKEY_SLOTS. That leaves 0 free to mean that no slot was left.
    EXPECT_EQ(CallReal("virtual_key_add", {R(10), R(20), R(30), R(40), R(66)}), VIRTUALKEY_SLOTS);
    // A reference, not a copy, so the flag changes made by the later calls show through it. It
    // must not be used after VirtualKey_Free.
    const VirtualKeySlot& slot = VirtualKey_Slots()[VIRTUALKEY_SLOTS - 1];
    // The built-in takes a position and a size but the slot stores edges: 10 + 30 = 40 and 20 + 40
    // = 60.
    EXPECT_EQ(slot.right, 40);
    EXPECT_EQ(slot.bottom, 60);
    EXPECT_EQ(slot.flags, 1);
    EXPECT_EQ(CallReal("virtual_key_add", {R(1), R(2), R(3), R(4), R(5)}), 0); // full
    CallReal("Tilbo_ShowVirtualKey", {R(VIRTUALKEY_SLOTS)});
    // Showing adds the bit of value 2 to the 1 set by the add, and hiding takes only that bit away
    // again.
    EXPECT_EQ(slot.flags, 3);
    CallReal("virtual_key_hide", {R(VIRTUALKEY_SLOTS)});
    EXPECT_EQ(slot.flags, 1);
    EXPECT_EQ(TakeError(), "");
    // One past the last valid handle is reported, not ignored.
    CallReal("virtual_key_show", {R(VIRTUALKEY_SLOTS + 1)});
    EXPECT_NE(TakeError().find("Illegal virtual key handle"), std::string::npos);
    // A text that looks like a number is not converted: "1" is refused as a handle.
    CallReal("virtual_key_delete", {S("1")});
    EXPECT_NE(TakeError().find("Illegal argument"), std::string::npos);
    CallReal("virtual_key_add", {R(1), R(2), S("3"), R(4), R(5)});
    EXPECT_NE(TakeError().find("Illegal argument type"), std::string::npos);
    VirtualKey_Free();

    Value r = Call("tbg_player_run", {R(1), S("b"), S("c")}); // no game named: nothing requested
    Value_Release(r);
    EXPECT_STREQ(ErrorLast, "Incorrect arguments to player_run()");
    TakeError();
    EXPECT_EQ(CallReal("os_powersave_enable", {S("on")}), 0);
    EXPECT_EQ(TakeError(), "");
    Value position = Call("application_get_position", {});
    EXPECT_EQ(position.Kind(), VALUE_ARRAY);
    Value_Release(position);
    const bool enabled = ApplicationSurface.enabled;
    // 0.4 counts as off and 0.6 as on, so the argument is not simply tested for being non-zero.
    CallReal("application_surface_enable", {R(0.4)});
    EXPECT_EQ(CallReal("application_surface_is_enabled", {}), 0);
    CallReal("application_surface_enable", {R(0.6)});
    EXPECT_EQ(CallReal("application_surface_is_enabled", {}), 1);
    // The flag belongs to the global surface and is put back for later tests.
    ApplicationSurface.enabled = enabled;
}

// The callback stage drains the queue: values that start no callback are dropped, a callback takes
// its count and arguments with it (a script index that names no script runs nothing).
TEST_F(PlatformRegistryTest, ScriptCallbackStageDrainsItsQueue)
{
    ScriptCallbacks_Process(); // no queue: nothing
    const int32_t queue = DsQueue_Create();
    // Six values follow, each as a pair of a double and a text, where a null text selects the
    // number. The queue holds "not a script", -1, 4321, 2, "a" and 7. The first two are dropped;
    // 4321 is taken as a script index, 2 as its argument count, and "a" and 7 go with it. The
    // numbers must be written as doubles, because variable arguments are not converted.
    DsQueue_EnqueueValues(queue, 6, 0.0, "not a script", -1.0, nullptr, 4321.0, nullptr, 2.0, nullptr, 0.0, "a",
                          7.0, nullptr);
    ScriptCallbacksQueue = queue;
    ScriptCallbacks_Process();
    EXPECT_EQ(DsQueue_Size(queue), 0);
    // The stage's queue is unset before the queue is cleared, so later tests start with no
    // callback queue.
    ScriptCallbacksQueue = -1;
    DsQueue_Clear(queue);
}
