// Function_Steam: the steam_* built-ins and their registration. One table holds, per built-in,
// its name, argument kinds, failure value and the body that converts the arguments and calls the
// operation; one handler template per table row runs the shared steps (failure value, CheckArgs,
// the initialised test) and then the body.
//
// Conversions: a real taken as an integer is rounded to nearest, halves to even (the overlay page
// is cut towards zero instead); Int64 arguments pass their 64-bit value; handles and item ids come
// back as Int64.
#include "Function/Function_Steam.h"

#include "Base/Convert.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Function/Function_CheckArgs.h"
#include "Function/Function_Register.h"
#include "Steam/Steam_Main.h"
#include "Steam/Steam_Overlay.h"
#include "Steam/Steam_RemoteStorage.h"
#include "Steam/Steam_UGC.h"
#include "Steam/Steam_UserStats.h"

#include <array>
#include <cstring>
#include <utility>

namespace
{
using SteamBody = void (*)(Value& result, Value* args);

// A table row: the descriptive part, which SteamFunctions_Table also hands out, and the code to
// run. Keeping info as a separate struct lets the outside see names and kinds without the bodies.
struct SteamBuiltin
{
    // The kinds string drives both the argument check and the registered argument count, so it has
    // to cover every a[i] the body reads.
    SteamBuiltinInfo info;
    // A lambda without captures, stored as a plain function pointer. Dispatch calls it after the
    // shared tests, so it may read its arguments by the declared kinds without testing them again.
    SteamBody body;
};

// --- Argument and result conversions ----------------------------------------------------------------

inline const char* Str(const Value& v)
{
    // Operations always receive a valid C string, even for a String value whose pointer is null.
    return v.str ? v.str : "";
}
inline int32_t Int(const Value& v)
{
    // For example 2.5 gives 2 and 3.5 gives 4.
    return Real_ToInt32Round(v.real);
}
inline uint64_t Handle(const Value& v)
{
    // Reads the integer field, so it fits only arguments declared 'I'. The cast keeps all 64 bits:
    // -1 turns into 18446744073709551615.
    return static_cast<uint64_t>(v.i64);
}
inline bool Flag(const Value& v)
{
    // Rounds before comparing, so 0.5 counts as false because it rounds to the even 0, while 0.6
    // counts as true.
    return Int(v) != 0;
}
inline void Real(Value& result, double d)
{
    Value_SetReal(result, d);
}
inline void Int64(Value& result, uint64_t handle)
{
    // The inverse of Handle: the bits pass through unchanged, so a handle with its top bit set
    // looks negative to the script yet converts back to the same handle when it is passed in
    // again.
    Value_SetInt64(result, static_cast<int64_t>(handle));
}
// Takes a managed text; null gives the empty string.
void Text(Value& result, char* text)
{
    // The built-ins that answer through here have STEAM_FAIL_STRING, so the result already holds
    // the string stored by SetFailure. It is released before the new value overwrites it.
    Value_Release(result);
    if (text)
        Value_TakeString(result, text);
    else
        Value_SetString(result, "");
}

// steam_file_write: at most the string's own bytes, none for a negative size.
double WriteCloudFile(const Value* a)
{
    // The script's size is only a request. With the text "hello", 10 is cut to 5, 3 stays 3 and -1
    // becomes 0. Without the upper limit the write could read past the end of the string.
    int32_t size = Int(a[2]);
    // The length counts bytes up to the terminating zero, not characters, so a smaller size can
    // cut a multi-byte UTF-8 character in two.
    auto length = static_cast<int32_t>(std::strlen(Str(a[1])));
    if (size < 0) size = 0;
    if (size > length) size = length;
    return SteamCloud_WriteFile(Str(a[0]), Str(a[1]), size);
}

// clang-format off
constexpr SteamBuiltin kSteamBuiltins[] = {
    {{"steam_activate_overlay", "R", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, SteamOverlay_Activate(Real_TruncToInt32OrMin(a[0].real))); }},
    {{"steam_is_overlay_enabled", "", STEAM_FAIL_REAL}, [](Value& r, Value*) { Real(r, SteamOverlay_IsEnabled()); }},
    {{"steam_is_overlay_activated", "", STEAM_FAIL_REAL}, [](Value& r, Value*) { Real(r, SteamOverlay_IsActivated()); }},
    {{"steam_get_persona_name", "", STEAM_FAIL_STRING}, [](Value& r, Value*) { Text(r, Steam_GetPersonaName()); }},
    {{"steam_initialised", nullptr, STEAM_FAIL_REAL}, [](Value& r, Value*) { Real(r, Steam_IsInitialised() ? 1 : 0); }},
    {{"steam_is_cloud_enabled_for_app", "", STEAM_FAIL_REAL}, [](Value& r, Value*) { Real(r, SteamCloud_IsEnabledForApp()); }},
    {{"steam_is_cloud_enabled_for_account", "", STEAM_FAIL_REAL}, [](Value& r, Value*) { Real(r, SteamCloud_IsEnabledForAccount()); }},
    {{"steam_file_persisted", "S", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, SteamCloud_FilePersisted(Str(a[0]))); }},
    {{"steam_get_quota_total", "", STEAM_FAIL_REAL}, [](Value& r, Value*) { Real(r, SteamCloud_QuotaTotal()); }},
    {{"steam_get_quota_free", "", STEAM_FAIL_REAL}, [](Value& r, Value*) { Real(r, SteamCloud_QuotaFree()); }},
    {{"steam_file_write", "SSR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, WriteCloudFile(a)); }},
    {{"steam_file_write_file", "SS", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, SteamCloud_WriteLocalFile(Str(a[0]), Str(a[1]))); }},
    {{"steam_file_read", "S", STEAM_FAIL_STRING}, [](Value& r, Value* a) { Text(r, SteamCloud_ReadFile(Str(a[0]))); }},
    {{"steam_file_delete", "S", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, SteamCloud_DeleteFile(Str(a[0]))); }},
    {{"steam_file_exists", "S", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, SteamCloud_FileExists(Str(a[0]))); }},
    {{"steam_file_size", "S", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, SteamCloud_FileSize(Str(a[0]))); }},
    {{"steam_file_share", "S", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, SteamCloud_ShareFile(Str(a[0]))); }},
    {{"steam_publish_workshop_file", "SSSS", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_PublishFile(Str(a[0]), Str(a[1]), Str(a[2]), Str(a[3]))); }},
    {{"steam_is_screenshot_requested", "", STEAM_FAIL_REAL}, [](Value& r, Value*) { Real(r, SteamScreenshots_IsRequested()); }},
    {{"steam_send_screenshot", "SRR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, SteamScreenshots_Send(Str(a[0]), Int(a[1]), Int(a[2]))); }},
    {{"steam_is_user_logged_on", "", STEAM_FAIL_REAL}, [](Value& r, Value*) { Real(r, SteamUser_IsLoggedOn()); }},
    // An Int64, not a real: every Steam id lies above 2^53 and would lose digits.
    {{"steam_get_user_steam_id", "", STEAM_FAIL_REAL}, [](Value& r, Value*) { Int64(r, SteamUser_GetSteamId()); }},
    {{"steam_set_achievement", "S", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, SteamStats_SetAchievement(Str(a[0]))); }},
    {{"steam_get_achievement", "S", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, SteamStats_GetAchievement(Str(a[0]))); }},
    {{"steam_clear_achievement", "S", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, SteamStats_ClearAchievement(Str(a[0]))); }},
    {{"steam_set_stat_int", "SR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, SteamStats_SetStatInt(Str(a[0]), Int(a[1]))); }},
    {{"steam_set_stat_float", "SR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, SteamStats_SetStatFloat(Str(a[0]), a[1].real)); }},
    {{"steam_set_stat_avg_rate", "SRR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, SteamStats_UpdateAvgRate(Str(a[0]), a[1].real, a[2].real)); }},
    {{"steam_get_stat_int", "S", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, SteamStats_GetStatInt(Str(a[0]))); }},
    {{"steam_get_stat_float", "S", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, SteamStats_GetStatFloat(Str(a[0]))); }},
    {{"steam_get_stat_avg_rate", "S", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, SteamStats_GetStatAvgRate(Str(a[0]))); }},
    {{"steam_reset_all_stats", "", STEAM_FAIL_REAL}, [](Value& r, Value*) { Real(r, SteamStats_ResetAll()); }},
    {{"steam_reset_all_stats_achievements", "", STEAM_FAIL_REAL}, [](Value& r, Value*) { Real(r, SteamStats_ResetAllWithAchievements()); }},
    {{"steam_stats_ready", "", STEAM_FAIL_REAL}, [](Value& r, Value*) { Real(r, SteamStats_Ready()); }},
    {{"steam_create_leaderboard", "SRR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Leaderboard_Create(Str(a[0]), Int(a[1]), Int(a[2]))); }},
    {{"steam_upload_score", "SR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Leaderboard_UploadScore(Str(a[0]), Int(a[1]), -1)); }},
    {{"steam_download_scores_around_user", "SRR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Leaderboard_DownloadAroundUser(Str(a[0]), Int(a[1]), Int(a[2]))); }},
    {{"steam_download_scores", "SRR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Leaderboard_DownloadGlobal(Str(a[0]), Int(a[1]), Int(a[2]))); }},
    {{"steam_download_friends_scores", "S", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Leaderboard_DownloadFriends(Str(a[0]))); }},
    {{"steam_upload_score_buffer", "SRR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Leaderboard_UploadScore(Str(a[0]), Int(a[1]), Int(a[2]))); }},
    {{"steam_get_app_id", "", STEAM_FAIL_REAL}, [](Value& r, Value*) { Real(r, Steam_GetAppId()); }},
    {{"steam_get_user_account_id", "", STEAM_FAIL_REAL}, [](Value& r, Value*) { Real(r, SteamUser_GetAccountId()); }},
    {{"steam_ugc_download", "IS", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_Download(Handle(a[0]), Str(a[1]))); }},
    {{"steam_ugc_create_item", "RR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_CreateItem(Int(a[0]), Int(a[1]))); }},
    {{"steam_ugc_start_item_update", "RI", STEAM_FAIL_INT64}, [](Value& r, Value* a) { Int64(r, Workshop_StartItemUpdate(Int(a[0]), Handle(a[1]))); }},
    {{"steam_ugc_set_item_title", "IS", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_SetItemTitle(Handle(a[0]), Str(a[1]))); }},
    {{"steam_ugc_set_item_description", "IS", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_SetItemDescription(Handle(a[0]), Str(a[1]))); }},
    {{"steam_ugc_set_item_visibility", "IR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_SetItemVisibility(Handle(a[0]), Int(a[1]))); }},
    {{"steam_ugc_set_item_tags", "IA", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_SetItemTags(Handle(a[0]), a[1])); }},
    {{"steam_ugc_set_item_content", "IS", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_SetItemContent(Handle(a[0]), Str(a[1]))); }},
    {{"steam_ugc_set_item_preview", "IS", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_SetItemPreview(Handle(a[0]), Str(a[1]))); }},
    {{"steam_ugc_submit_item_update", "IS", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_SubmitItemUpdate(Handle(a[0]), Str(a[1]))); }},
    {{"steam_ugc_get_item_update_progress", "IR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_GetUpdateProgress(Handle(a[0]), Int(a[1]))); }},
    {{"steam_ugc_subscribe_item", "I", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_SubscribeItem(Handle(a[0]))); }},
    {{"steam_ugc_unsubscribe_item", "I", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_UnsubscribeItem(Handle(a[0]))); }},
    {{"steam_ugc_num_subscribed_items", "", STEAM_FAIL_REAL}, [](Value& r, Value*) { Real(r, Workshop_NumSubscribedItems()); }},
    {{"steam_ugc_get_subscribed_items", "R", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_GetSubscribedItems(Int(a[0]))); }},
    {{"steam_ugc_get_item_install_info", "IR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_GetItemInstallInfo(Handle(a[0]), Int(a[1]))); }},
    {{"steam_ugc_get_item_update_info", "IR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_GetItemUpdateInfo(Handle(a[0]), Int(a[1]))); }},
    {{"steam_ugc_request_item_details", "IR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_RequestItemDetails(Handle(a[0]), Int(a[1]))); }},
    {{"steam_ugc_create_query_user", "RRRR", STEAM_FAIL_INT64}, [](Value& r, Value* a) { Int64(r, Workshop_CreateQueryUser(Int(a[0]), Int(a[1]), Int(a[2]), Int(a[3]))); }},
    {{"steam_ugc_create_query_user_ex", "RRRRRRR", STEAM_FAIL_INT64}, [](Value& r, Value* a) { Int64(r, Workshop_CreateQueryUserEx(Int(a[0]), Int(a[1]), Int(a[2]), Int(a[3]), Int(a[4]), Int(a[5]), Int(a[6]))); }},
    {{"steam_ugc_create_query_all", "RRR", STEAM_FAIL_INT64}, [](Value& r, Value* a) { Int64(r, Workshop_CreateQueryAll(Int(a[0]), Int(a[1]), Int(a[2]))); }},
    {{"steam_ugc_create_query_all_ex", "RRRRR", STEAM_FAIL_INT64}, [](Value& r, Value* a) { Int64(r, Workshop_CreateQueryAllEx(Int(a[0]), Int(a[1]), Int(a[2]), Int(a[3]), Int(a[4]))); }},
    {{"steam_ugc_query_set_cloud_filename_filter", "IS", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_QuerySetCloudFilenameFilter(Handle(a[0]), Str(a[1]))); }},
    {{"steam_ugc_query_set_match_any_tag", "IR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_QuerySetMatchAnyTag(Handle(a[0]), Flag(a[1]))); }},
    {{"steam_ugc_query_set_search_text", "IS", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_QuerySetSearchText(Handle(a[0]), Str(a[1]))); }},
    {{"steam_ugc_query_set_ranked_by_trend_days", "IR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_QuerySetRankedByTrendDays(Handle(a[0]), Int(a[1]))); }},
    {{"steam_ugc_query_add_required_tag", "IS", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_QueryAddRequiredTag(Handle(a[0]), Str(a[1]))); }},
    {{"steam_ugc_query_add_excluded_tag", "IS", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_QueryAddExcludedTag(Handle(a[0]), Str(a[1]))); }},
    {{"steam_ugc_query_set_return_long_description", "IR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_QuerySetReturnLongDescription(Handle(a[0]), Flag(a[1]))); }},
    {{"steam_ugc_query_set_return_total_only", "IR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_QuerySetReturnTotalOnly(Handle(a[0]), Flag(a[1]))); }},
    {{"steam_ugc_query_set_allow_cached_response", "IR", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_QuerySetAllowCachedResponse(Handle(a[0]), Int(a[1]))); }},
    {{"steam_ugc_send_query", "I", STEAM_FAIL_REAL}, [](Value& r, Value* a) { Real(r, Workshop_SendQuery(Handle(a[0]))); }},
};
// clang-format on
constexpr size_t kSteamBuiltinCount = std::size(kSteamBuiltins);
// Makes a change in the number of rows deliberate. Handlers and registration both take their size
// from the table, so this number is the only one to adjust when a row is added.
static_assert(kSteamBuiltinCount == 74, "the Steam library has 74 built-ins");

// Translates one letter of a row's kinds string into the kind CheckArgs expects: "SSR" stands for
// two strings followed by a real.
uint32_t KindOf(char letter)
{
    switch (letter)
    {
    case 'S': return VALUE_STRING;
    case 'A': return VALUE_ARRAY;
    case 'I': return VALUE_INT64;
    // Covers 'R' and also any letter not listed above, so a mistyped letter in a row silently asks
    // for a real.
    default: return VALUE_REAL;
    }
}

// Stores what a script gets when the body is not reached: "" or -1, the latter as an Int64 or a
// real. The choice follows the row's failure field, not the kind the body would answer with.
void SetFailure(Value& result, SteamFailure failure)
{
    if (failure == STEAM_FAIL_STRING)
        Value_SetString(result, "");
    else if (failure == STEAM_FAIL_INT64)
        Value_SetInt64(result, -1);
    else
        Value_SetReal(result, -1);
}

// The steps every steam_* built-in shares.
void Dispatch(const SteamBuiltin& builtin, Value& result, int argc, Value* args)
{
    // A null string and an empty one mean different things: null skips the shared tests, while ""
    // still demands a call without arguments and an initialised Steam.
    const char* kinds = builtin.info.kinds;
    // Only steam_initialised has null kinds. It must be able to answer 0 before Steam is up;
    // through the normal path it would answer -1 in exactly the case it exists to report.
    if (!kinds)
    {
        builtin.body(result, args);
        return;
    }
    // Has to come before the tests, since a refused call simply returns and leaves this value as
    // its answer. A body that runs replaces it.
    SetFailure(result, builtin.info.failure);
    // A row with more than 8 letters would overrun this array, so enlarge it before adding one.
    uint32_t expected[8] = {}; // the longest row has 7 arguments
    // The number of letters is the number of arguments: "SRR" requires exactly 3, and "" requires
    // none.
    int count = static_cast<int>(std::strlen(kinds));
    for (int i = 0; i < count; ++i)
        expected[i] = KindOf(kinds[i]);
    // The arguments are examined first, so a wrong call is refused by CheckArgs whether or not
    // Steam is initialised. The Steam test is repeated on each call, because registration goes
    // ahead without looking at the outcome of Steam_Init.
    if (!CheckArgs(argc, args, count, expected) || !Steam_IsInitialised()) return;
    // From here on every argument the row names is present and of its declared kind, which is what
    // lets the bodies index the array directly.
    builtin.body(result, args);
}

// A handler is called without any hint of which table row it belongs to. Making the row number a
// template argument gives each row its own function address, and that function passes the right
// row to Dispatch.
template <size_t N> void F_Steam(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Dispatch(kSteamBuiltins[N], result, argc, args);
}

// Expands the sequence 0, 1, 2 and so on into the addresses of F_Steam<0>, F_Steam<1>, F_Steam<2>,
// so that element N of the array serves row N.
template <size_t... N> constexpr std::array<BuiltinHandler, sizeof...(N)> MakeHandlers(std::index_sequence<N...>)
{
    return {&F_Steam<N>...};
}
// Built at compile time from the table's own size, so handlers and rows cannot drift apart when
// rows are added, removed or moved.
constexpr auto kSteamHandlers = MakeHandlers(std::make_index_sequence<kSteamBuiltinCount>());
} // namespace

// Gives other code the descriptive part of the rows, in table order. The array is static, so the
// pointer stays valid after the call and the caller must not free it.
const SteamBuiltinInfo* SteamFunctions_Table(int32_t* count)
{
    // Filled once, on the first call. The copy is needed because in kSteamBuiltins each info is
    // followed by a body pointer, so the infos do not lie next to each other as a plain array
    // would.
    static std::array<SteamBuiltinInfo, kSteamBuiltinCount> table = [] {
        std::array<SteamBuiltinInfo, kSteamBuiltinCount> infos{};
        for (size_t i = 0; i < kSteamBuiltinCount; ++i)
            infos[i] = kSteamBuiltins[i].info;
        return infos;
    }();
    // A caller that does not want the number of rows may pass null.
    if (count) *count = static_cast<int32_t>(kSteamBuiltinCount);
    return table.data();
}

// Starts Steam and then adds the built-ins in table order, with each row's handler taken from the
// same index of kSteamHandlers.
void SteamFunctions_Register()
{
    // The outcome is not examined here. If Steam does not come up, the built-ins are registered
    // all the same; Dispatch then answers with their failure values, and steam_initialised answers
    // 0.
    Steam_Init();
    for (size_t i = 0; i < kSteamBuiltinCount; ++i)
    {
        const SteamBuiltinInfo& info = kSteamBuiltins[i].info;
        // The count comes from the kinds string, so it always agrees with what Dispatch checks.
        // The null test is needed for steam_initialised, because strlen must not be given a null
        // pointer; that row registers 0 arguments.
        Code_Function_Add(info.name, kSteamHandlers[i], info.kinds ? static_cast<int32_t>(std::strlen(info.kinds)) : 0);
    }
}
