// The constant table and the built-in constants.
#include "Code/Code_Constant.h"
#include "Code/Code_Console.h"
#include "Code/Code_NameIndex.h"
#include "Code/Code_Startup.h"
#include "Code/Code_Value.h"
#include "Object/Object_Main.h"
#include "Option/Option_Main.h"
#include "Path/Path_Main.h"
#include "Platform/MemoryManager.h"
#include "Runner/Runner_Main.h"
#include "Script/Script_Main.h"
#include "Room/Room_Main.h"
#include "Run/Run_Flags.h"
#include "Background/Background_Readers.h"
#include "Font/Font_Readers.h"
#include "Sound/Audio_Main.h"
#include "Sound/Sound_Readers.h"
#include "Sprite/Sprite_Readers.h"
#include "TimeLine/TimeLine_Readers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Names and values are parallel arrays: entry i of one belongs to entry i of the other, and the
// index refers to entries by that same number. Entries are only appended or all freed together, so
// a number stays good until Constant_Free.
struct ConstantTable
{
    char** names = nullptr;
    Value* values = nullptr;
    int32_t count = 0;
    CodeNameIndex index; // the named entries, for Constant_Resolve
};
ConstantTable g_constants;

// The built-in constants, one group a line. "name=value" adds that value; "#n" starts a run
// and each bare name that follows takes the next number; "?external" keeps the line only while
// native library calls are allowed (Run_Flags.h).
const char* const kBuiltinConstants[] = {
    "self=-1 other=-2 all=-3 noone=-4 global=-5 local=-7",
    "true=1 false=0 pi=3.1415927410125732",
    "#1 pr_pointlist pr_linelist pr_linestrip pr_trianglelist pr_trianglestrip pr_trianglefan",
    "c_aqua=16776960 c_black=0 c_blue=16711680 c_dkgray=4210752 c_fuchsia=16711935 c_gray=8421504 c_green=32768 c_lime=65280 c_ltgray=12632256 c_maroon=128 c_navy=8388608 c_olive=32896 c_purple=8388736 c_red=255 c_silver=12632256 c_teal=8421376 c_white=16777215 c_yellow=65535 c_orange=4235519",
    "bm_normal=0 bm_add=1 bm_max=2 bm_subtract=3",
    "bm_zero=1 bm_one=2 bm_src_color=3 bm_src_colour=3 bm_inv_src_color=4 bm_inv_src_colour=4 bm_src_alpha=5 bm_inv_src_alpha=6 bm_dest_alpha=7 bm_inv_dest_alpha=8 bm_dest_color=9 bm_dest_colour=9 bm_inv_dest_colour=10 bm_src_alpha_sat=11",
    "se_none=0 se_chorus=1 se_echo=2 se_flanger=4 se_gargle=8 se_reverb=16 se_compressor=32 se_equalizer=64",
    "#0 fa_left fa_center fa_right",
    "#0 fa_top fa_middle fa_bottom",
    "mb_any=-1 mb_none=0 mb_left=1 mb_right=2 mb_middle=3",
    "vk_nokey=0 vk_anykey=1",
    "vk_enter=13 vk_return=13 vk_shift=16 vk_control=17 vk_alt=18 vk_escape=27 vk_space=32 vk_backspace=8 vk_tab=9 vk_pause=19 vk_printscreen=44 vk_left=37 vk_right=39 vk_up=38 vk_down=40 vk_home=36 vk_end=35 vk_delete=46 vk_insert=45 vk_pageup=33 vk_pagedown=34 vk_divide=111 vk_multiply=106 vk_subtract=109 vk_add=107 vk_decimal=110 vk_lshift=160 vk_lcontrol=162 vk_lalt=164 vk_rshift=161 vk_rcontrol=163 vk_ralt=165 vk_f1=112 vk_f2=113 vk_f3=114 vk_f4=115 vk_f5=116 vk_f6=117 vk_f7=118 vk_f8=119 vk_f9=120 vk_f10=121 vk_f11=122 vk_f12=123 vk_numpad0=96 vk_numpad1=97 vk_numpad2=98 vk_numpad3=99 vk_numpad4=100 vk_numpad5=101 vk_numpad6=102 vk_numpad7=103 vk_numpad8=104 vk_numpad9=105",
    "#32769 gp_face1 gp_face2 gp_face3 gp_face4 gp_shoulderl gp_shoulderr gp_shoulderlb gp_shoulderrb gp_select gp_start gp_stickl gp_stickr gp_padu gp_padd gp_padl gp_padr gp_axislh gp_axislv gp_axisrh gp_axisrv",
    "ev_create=0 ev_destroy=1 ev_step=3 ev_alarm=2 ev_keyboard=5 ev_mouse=6 ev_collision=4 ev_other=7 ev_draw=8 ev_keypress=9 ev_keyrelease=10",
    "#0 ev_left_button ev_right_button ev_middle_button ev_no_button ev_left_press ev_right_press ev_middle_press ev_left_release ev_right_release ev_middle_release ev_mouse_enter ev_mouse_leave ev_global_press ev_global_release",
    "ev_joystick1_left=16 ev_joystick1_right=17 ev_joystick1_up=18 ev_joystick1_down=19 ev_joystick1_button1=21 ev_joystick1_button2=22 ev_joystick1_button3=23 ev_joystick1_button4=24 ev_joystick1_button5=25 ev_joystick1_button6=26 ev_joystick1_button7=27 ev_joystick1_button8=28",
    "ev_joystick2_left=31 ev_joystick2_right=32 ev_joystick2_up=33 ev_joystick2_down=34 ev_joystick2_button1=36 ev_joystick2_button2=37 ev_joystick2_button3=38 ev_joystick2_button4=39 ev_joystick2_button5=40 ev_joystick2_button6=41 ev_joystick2_button7=42 ev_joystick2_button8=43",
    "#50 ev_global_left_button ev_global_right_button ev_global_middle_button ev_global_left_press ev_global_right_press ev_global_middle_press ev_global_left_release ev_global_right_release ev_global_middle_release",
    "ev_mouse_wheel_up=60 ev_mouse_wheel_down=61",
    "#0 ev_outside ev_boundary ev_game_start ev_game_end ev_room_start ev_room_end ev_no_more_lives ev_animation_end ev_end_of_path ev_no_more_health",
    "ev_user0=10 ev_user1=11 ev_user2=12 ev_user3=13 ev_user4=14 ev_user5=15 ev_user6=16 ev_user7=17 ev_user8=18 ev_user9=19 ev_user10=20 ev_user11=21 ev_user12=22 ev_user13=23 ev_user14=24 ev_user15=25",
    "ev_close_button=30",
    "ev_step_normal=0 ev_step_begin=1 ev_step_end=2",
    "ev_gui=64",
    "ty_real=0 ty_string=1",
    "?external dll_cdecl=0 dll_stdcall=1",
    "fa_readonly=1 fa_hidden=2 fa_sysfile=4 fa_volumeid=8 fa_directory=16 fa_archive=32",
    "cr_default=0 cr_none=-1 cr_arrow=-2 cr_cross=-3 cr_beam=-4 cr_size_nesw=-6 cr_size_ns=-7 cr_size_nwse=-8 cr_size_we=-9 cr_uparrow=-10 cr_hourglass=-11 cr_drag=-12 cr_nodrop=-13 cr_hsplit=-14 cr_vsplit=-15 cr_multidrag=-16 cr_sqlwait=-17 cr_no=-18 cr_appstart=-19 cr_help=-20 cr_handpoint=-21 cr_size_all=-22",
    "#0 pt_shape_pixel pt_shape_disk pt_shape_square pt_shape_line pt_shape_star pt_shape_circle pt_shape_ring pt_shape_sphere pt_shape_flare pt_shape_spark pt_shape_explosion pt_shape_cloud pt_shape_smoke pt_shape_snow",
    "#0 ps_distr_linear ps_distr_gaussian ps_distr_invgaussian",
    "#0 ps_shape_rectangle ps_shape_ellipse ps_shape_diamond ps_shape_line",
    "#0 ps_force_constant ps_force_linear ps_force_quadratic",
    "#0 ps_deflect_vertical ps_deflect_horizontal",
    "#0 ps_change_all ps_change_shape ps_change_motion",
    "#0 ef_explosion ef_ring ef_ellipse ef_firework ef_smoke ef_smokeup ef_star ef_spark ef_flare ef_cloud ef_rain ef_snow",
    "#0 display_landscape display_portrait display_landscape_flipped display_portrait_flipped",
    "#0 phy_joint_anchor_1_x phy_joint_anchor_1_y phy_joint_anchor_2_x phy_joint_anchor_2_y phy_joint_reaction_force_x phy_joint_reaction_force_y phy_joint_reaction_torque",
    "phy_joint_angle=8 phy_joint_motor_speed=7",
    "#9 phy_joint_motor_torque phy_joint_max_motor_torque phy_joint_translation phy_joint_speed phy_joint_motor_force phy_joint_max_motor_force phy_joint_length_1 phy_joint_length_2 phy_joint_damping_ratio phy_joint_frequency",
    "phy_debug_render_shapes=1 phy_debug_render_joints=2 phy_debug_render_coms=4 phy_debug_render_aabb=8 phy_debug_render_obb=16 phy_debug_render_core_shapes=32 phy_debug_render_collision_pairs=64",
    "#0 audio_falloff_none audio_falloff_inverse_distance audio_falloff_inverse_distance_clamped audio_falloff_linear_distance audio_falloff_linear_distance_clamped audio_falloff_exponent_distance audio_falloff_exponent_distance_clamped",
    "audio_old_system=0 audio_new_system=1",
    "audio_mono=0 audio_stereo=1 audio_3d=2",
    "#0 ov_friends ov_community ov_players ov_settings ov_gamegroup ov_achievements",
    "#0 lb_sort_none lb_sort_ascending lb_sort_descending",
    "#0 lb_disp_none lb_disp_numeric lb_disp_time_sec lb_disp_time_ms",
    "ugc_result_success=1",
    "#0 ugc_filetype_community ugc_filetype_microtrans",
    "#0 ugc_visiblity_public ugc_visiblity_friends_only ugc_visiblity_private",
    "#0 ugc_query_RankedByVote ugc_query_RankedByPublicationDate ugc_query_AcceptedForGameRankedByAcceptanceDate ugc_query_RankedByTrend ugc_query_FavoritedByFriendsRankedByPublicationDate ugc_query_CreatedByFriendsRankedByPublicationDate ugc_query_RankedByNumTimesReported ugc_query_CreatedByFollowedUsersRankedByPublicationDate ugc_query_NotYetRated ugc_query_RankedByTotalVotesAsc ugc_query_RankedByVotesUp ugc_query_RankedByTextSearch",
    "#0 ugc_sortorder_CreationOrderDesc ugc_sortorder_CreationOrderAsc ugc_sortorder_TitleAsc ugc_sortorder_LastUpdatedDesc ugc_sortorder_SubscriptionDateDesc ugc_sortorder_VoteScoreDesc ugc_sortorder_ForModeration",
    "#0 ugc_list_Published ugc_list_VotedOn ugc_list_VotedUp ugc_list_VotedDown ugc_list_WillVoteLater ugc_list_Favorited ugc_list_Subscribed ugc_list_UsedOrPlayed ugc_list_Followed",
    "#0 ugc_match_Items ugc_match_Items_Mtx ugc_match_Items_ReadyToUse ugc_match_Collections ugc_match_Artwork ugc_match_Videos ugc_match_Screenshots ugc_match_AllGuides ugc_match_WebGuides ugc_match_IntegratedGuides ugc_match_UsableInGame ugc_match_ControllerBindings",
    "timezone_local=0 timezone_utc=1",};

// Splits one line of the table at its spaces and adds each constant in turn. "#0 fa_left fa_center
// fa_right" gives 0, 1 and 2, while "ev_gui=64" adds the single value 64.
void AddLine(const char* line)
{
    const char* p = line;
    if (std::strncmp(p, "?external ", 10) == 0)
    {
        // The whole line is dropped, so with external calls disabled dll_cdecl and dll_stdcall are
        // not added here.
        if (ExternalCallsDisabled) return;
        p += 10;
    }
    // The counter belongs to one line, so a run never carries over into the next group.
    double next = 0;
    while (*p)
    {
        while (*p == ' ') ++p;
        const char* start = p;
        while (*p && *p != ' ') ++p;
        std::string token(start, size_t(p - start));
        // Trailing blanks leave an empty token at the end of the line, which ends the loop.
        if (token.empty()) break;
        if (token[0] == '#')
        {
            // "#32769" adds nothing itself; the following gp_face1 takes 32769 and gp_face2 takes
            // 32770. A name=value entry in between would not advance the counter.
            next = std::strtod(token.c_str() + 1, nullptr);
            continue;
        }
        size_t eq = token.find('=');
        if (eq == std::string::npos)
            Constant_AddReal(token.c_str(), next++);
        else
            Constant_AddReal(token.substr(0, eq).c_str(), std::strtod(token.c_str() + eq + 1, nullptr));
    }
}

bool IsBlank(char c)
{
    // The cast matters where char is signed: bytes from 128 up, as in UTF-8 text, would otherwise
    // be negative and count as blanks. The terminator is blank by this test too, so loops that
    // skip blanks forwards must check for it themselves.
    return uint8_t(c) <= 32;
}

bool IsLetter(char c)
{
    // Plain ASCII ranges keep the answer independent of the C locale.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool EqualNoCase(const char* a, const char* b)
{
    // Only A to Z are folded. When one string ends first, its terminator differs from the other's
    // character, so a mere prefix never matches.
    for (;; ++a, ++b)
    {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
        if (!x) return true;
    }
}

// The value of a user constant: a number, or a text in double or single quotes. False when the
// text is neither.
bool ReadValueText(const char* text, Value& out)
{
    // Zero is the starting result, so a null, empty or all-blank text succeeds with the value 0.
    Value_SetReal(out, 0.0);
    if (!text) return true;
    while (*text && IsBlank(*text)) ++text;
    size_t n = std::strlen(text);
    while (n > 0 && IsBlank(text[n - 1])) --n;
    if (n == 0) return true;
    // The length test keeps a lone quote from serving as both opening and closing quote.
    // Mismatched quotes fall through to the number branch and fail there.
    if (n >= 2 && (text[0] == '"' || text[0] == '\'') && text[n - 1] == text[0])
    {
        // Everything between the outer quotes is taken as it stands, with no escape handling:
        // 'it's' yields it's.
        std::string inner(text + 1, n - 2);
        Value_SetString(out, inner.c_str());
        return true;
    }
    // The copy puts a terminator right after the trimmed text, so the check on end below is not
    // upset by trailing blanks. "$FF" and "0xFF" both read as 255; a bare "$" or "0x" is too short
    // for the hex branches and is then rejected.
    std::string number(text, n);
    const char* s = number.c_str();
    char* end = nullptr;
    double v;
    if (number.size() > 1 && number[0] == '$')
        v = double(std::strtoll(s + 1, &end, 16));
    else if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X'))
        v = double(std::strtoll(s + 2, &end, 16));
    else if (number == "true" || number == "false")
    {
        Value_SetReal(out, number == "true" ? 1.0 : 0.0);
        return true;
    }
    else
        v = std::strtod(s, &end);
    // The number must use up the whole text: "12abc" stops at the a and is refused instead of
    // reading as 12.
    if (!end || *end != '\0' || end == s) return false;
    Value_SetReal(out, v);
    return true;
}
} // namespace

// Appends an entry without looking for an earlier one of the same name, so duplicates each keep
// their own slot. Both arrays grow by one and may move, which makes pointers from
// Constant_GetValue and Constant_FindNoCase stale after any add.
void Constant_Add(const char* name, const Value& value)
{
    const int32_t n = g_constants.count + 1;
    g_constants.names = static_cast<char**>(MM_Realloc(g_constants.names, sizeof(char*) * size_t(n)));
    g_constants.values = static_cast<Value*>(MM_Realloc(g_constants.values, sizeof(Value) * size_t(n)));
    char* copy = nullptr;
    if (name)
    {
        size_t len = std::strlen(name) + 1;
        // The table owns its copy of the name, so the caller may pass a temporary string, as
        // AddLine does.
        copy = static_cast<char*>(MM_Alloc(len, false));
        std::memcpy(copy, name, len);
    }
    g_constants.names[n - 1] = copy;
    CodeNameIndex_AddName(g_constants.index, copy, n - 1);
    Value* slot = &g_constants.values[n - 1];
    // Memory gained by the reallocation holds leftover bytes. Clearing it and setting a real gives
    // Value_Copy a valid destination to overwrite.
    std::memset(static_cast<void*>(slot), 0, sizeof(Value));
    Value_SetReal(*slot, 0.0);
    Value_Copy(*slot, value);
    g_constants.count = n;
}

void Constant_AddReal(const char* name, double value)
{
    Value v;
    Value_SetReal(v, value);
    Constant_Add(name, v);
}

int32_t Constant_Count()
{
    return g_constants.count;
}

const char* Constant_GetName(int32_t i)
{
    return i >= 0 && i < g_constants.count ? g_constants.names[i] : nullptr;
}

// The pointer leads into the table itself: it is good only until the next add or Constant_Free. An
// index out of range answers null.
const Value* Constant_GetValue(int32_t i)
{
    return i >= 0 && i < g_constants.count ? &g_constants.values[i] : nullptr;
}

// Looks through the assets first and the constant table last, so an asset hides a constant of the
// same name. An asset resolves to its index as a real: a sprite with index 3 gives 3.0. On failure
// out holds 0.
bool Constant_Resolve(const char* name, Value& out)
{
    Value_SetReal(out, 0.0);
    if (!name) return false;
    // The order settles clashes between asset kinds: an object wins over a sprite of the same
    // name, and a room comes last.
    int32_t (*const finders[])(const char*) = {Object_Find,     Sprite_Find,  Sound_Find,    Audio_Find,  Background_Find,
                                              Path_Find,       Font_Find,    TimeLine_Find, Script_Find, Room_Find};
    for (auto find : finders)
    {
        int32_t index = find(name);
        // Index 0 is a valid asset, so only negative answers mean not found.
        if (index >= 0)
        {
            Value_SetReal(out, double(index));
            return true;
        }
    }
    // The index yields an entry number; the callback lets it read the name stored at a given
    // entry.
    const int32_t found = CodeNameIndex_FindName(
        g_constants.index, name, [](int32_t i) { return g_constants.names[i]; }, true);
    if (found < 0) return false;
    Value_Copy(out, g_constants.values[found]);
    return true;
}

// Scans the table linearly from its end, so among names equal apart from case the latest added
// wins. Unlike Constant_Resolve it does not consult the assets: "C_RED" finds c_red, but a
// sprite's name finds nothing.
const Value* Constant_FindNoCase(const char* name)
{
    if (!name) return nullptr;
    for (int32_t i = g_constants.count - 1; i >= 0; --i)
        if (g_constants.names[i] && EqualNoCase(g_constants.names[i], name)) return &g_constants.values[i];
    return nullptr;
}

// Accepts an ASCII letter or underscore followed by letters, digits or underscores: "x2" and "_a"
// pass, "2x", "a b" and the empty string do not.
bool Constant_IsValidName(const char* text)
{
    if (!text || !*text) return false;
    if (!IsLetter(text[0]) && text[0] != '_') return false;
    for (const char* p = text + 1; *p; ++p)
        if (!IsLetter(*p) && !(*p >= '0' && *p <= '9') && *p != '_') return false;
    return true;
}

// A bad name and a bad value are treated differently. An invalid name shows a message box, adds
// nothing and answers false; an unreadable value is only logged, and the constant is still added
// holding 0.
bool Constant_Define(const char* nameText, const char* valueText)
{
    // A null name becomes an empty one, which the validity check then refuses.
    const char* s = nameText ? nameText : "";
    while (*s && IsBlank(*s)) ++s;
    size_t n = std::strlen(s);
    while (n > 0 && IsBlank(s[n - 1])) --n;
    std::string name(s, n);
    if (!Constant_IsValidName(name.c_str()))
    {
        std::string message = "Constant name " + name + "  is not valid.";
        ShowMessageBox(message.c_str());
        return false;
    }
    Value value;
    Value_SetReal(value, 0.0);
    if (!ReadValueText(valueText, value))
    {
        // The value text cannot be null here, because ReadValueText accepts null as 0.
        DebugConsole->Output("Constant %s: the value \"%s\" cannot be read; it holds 0\n", name.c_str(), valueText);
        Value_SetReal(value, 0.0);
    }
    Constant_Add(name.c_str(), value);
    // Constant_Add has filled its own slot through Value_Copy, so the local value, which may hold
    // a string, is released here.
    Value_Release(value);
    return true;
}

// Stops at the first invalid name; constants defined before it stay in the table. Without a value
// array every user constant is defined as 0.
bool Code_Constant_Prepare()
{
    for (int32_t i = 0; i < UserConstantCount; ++i)
        if (!Constant_Define(UserConstantNames[i], UserConstantValues ? UserConstantValues[i] : nullptr)) return false;
    return true;
}

void Constant_RegisterBuiltins()
{
    for (const char* line : kBuiltinConstants) AddLine(line);
    PlatformConstants_Register();
}

void Constant_Free()
{
    for (int32_t i = 0; i < g_constants.count; ++i)
    {
        MemoryManager_Free(g_constants.names[i]);
        Value_Release(g_constants.values[i]);
    }
    MemoryManager_Free(g_constants.names);
    MemoryManager_Free(g_constants.values);
    CodeNameIndex_Free(g_constants.index);
    // Resetting comes last because it drops the only pointers to the arrays. It leaves an empty
    // table, so constants can be registered again from entry 0.
    g_constants = ConstantTable{};
}
