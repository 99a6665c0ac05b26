// Workshop items against the fake client library: request ids and event keys, queries (released,
// their result lists, texts read within their arrays), tags, installed items opened to the file
// layer, download destinations kept inside the save area, and the item info built-ins.
#include "Steam/SteamTestKit.h"

#include <cstring>

namespace
{
using SteamWorkshop = SteamTest;

// The top bit of the low word is set, so the account id reads as 2147483649 unsigned and
// -2147483647 signed. The query test meets both forms.
constexpr uint64_t kOwner = 76561200107749377ull; // low word 0x80000001

// Builds a script array from the values and takes them over: each item is released once it has
// been stored, so the caller must not release it again. An empty list gives back undefined, not an
// empty array.
Value MakeArray(std::vector<Value> items)
{
    Value array = Value_MakeUndefined();
    for (size_t i = 0; i < items.size(); ++i)
    {
        Value_SetElement(array, items[i], static_cast<int32_t>(i));
        Value_Release(items[i]);
    }
    return array;
}

// Three requests are open at once and are answered together. The id each built-in returned is what
// lets a script match an event to its request.
TEST_F(SteamWorkshop, CallsTakeConsecutiveIdsAndTheirEventsCarryThem)
{
    InstallFake();
    Start();
    double create = Real("steam_ugc_create_item", {R(480), R(0)});
    // Read straight after the built-in, because the next request replaces the last call.
    uint64_t createCall = FakeSteam_LastCall();
    double subscribe = Real("steam_ugc_subscribe_item", {I64(555)});
    uint64_t subscribeCall = FakeSteam_LastCall();
    double unsubscribe = Real("steam_ugc_unsubscribe_item", {I64(556)});
    EXPECT_EQ(subscribe, create + 1);
    EXPECT_EQ(unsubscribe, create + 2);
    EXPECT_EQ(Count(Calls(), "UGC.CreateItem(480,0)"), 1);

    Answer(createCall, CreateItemResult_t{STEAM_RESULT_OK, 4242, 1});
    Answer(subscribeCall, RemoteStorageSubscribePublishedFileResult_t{STEAM_RESULT_OK, 555});
    Answer(FakeSteam_LastCall(), RemoteStorageUnsubscribePublishedFileResult_t{STEAM_RESULT_OK, 556}, true);
    Steam_Tick();
    std::vector<SteamEvent> events = Deliver(); // newest first
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["event_type"].text, "ugc_unsubscribe_item");
    EXPECT_EQ(events[0]["result"].real, 0); // an IO failure
    EXPECT_EQ(events[0]["id"].real, unsubscribe);
    EXPECT_EQ(events[1]["event_type"].text, "ugc_subscribe_item");
    EXPECT_EQ(events[1]["id"].real, subscribe);
    // Published ids travel as 64-bit integers; a real holds whole numbers exactly only up to 2 to
    // the power 53.
    EXPECT_EQ(events[1]["published_file_id"].kind, VALUE_INT64);
    EXPECT_EQ(events[1]["published_file_id"].i64, 555);
    EXPECT_EQ(events[2]["event_type"].text, "ugc_create_item");
    EXPECT_EQ(events[2]["id"].real, create);
    EXPECT_EQ(events[2]["result"].real, 1);
    EXPECT_EQ(events[2]["legal_agreement_required"].real, 1);
    EXPECT_EQ(events[2]["published_file_id"].i64, 4242);
}

// Follows two queries from creation to event, one without results and one with two. Each handle
// must be released exactly once after its completion, with or without results.
TEST_F(SteamWorkshop, QueriesListTheirResultsAndAreAlwaysReleased)
{
    InstallFake();
    FakeSteam_SetSteamId(kOwner);
    Start();
    Value& empty = Call("steam_ugc_create_query_user", {R(0), R(1), R(2), R(3)});
    ASSERT_EQ(empty.kind, VALUE_INT64);
    uint64_t emptyQuery = static_cast<uint64_t>(empty.i64);
    // The account id is the low word of the user's Steam id, passed unsigned. The script's 0, 1, 2
    // and 3 arrive as the second, third, fourth and last arguments, and 480 is the running app id.
    EXPECT_EQ(Count(Calls(), "UGC.CreateQueryUserUGCRequest(2147483649,0,1,2,0,480,3)"), 1);
    Real("steam_ugc_send_query", {I64(int64_t(emptyQuery))});
    Answer(FakeSteam_LastCall(), SteamUGCQueryCompleted_t{emptyQuery, STEAM_RESULT_OK, 0, 0, 0});
    Steam_Tick();
    std::vector<SteamEvent> events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["result"].real, 1);
    EXPECT_EQ(events[0]["num_results"].real, 0);
    // count is used because indexing the map would create the missing key.
    EXPECT_EQ(events[0].count("results_list"), 0u);
    EXPECT_EQ(Count(Calls(), "UGC.ReleaseQueryUGCRequest(" + std::to_string(emptyQuery) + ")"), 1);

    // Two results; the second one's texts fill their arrays without a terminator.
    static SteamUGCDetails_t details[2] = {};
    details[0].publishedFileId = 11;
    details[0].result = STEAM_RESULT_OK;
    std::strcpy(details[0].title, "First");
    details[1].publishedFileId = 12;
    details[1].owner = kOwner;
    details[1].score = 0.75f;
    // With no terminator in the array, the reader has to stop at the array's size; a plain string
    // read would run on into the following fields.
    std::memset(details[1].title, 'x', sizeof details[1].title);
    std::memset(details[1].url, 'u', sizeof details[1].url);
    FakeSteam_SetQueryResults(details, 2);
    Value& all = Call("steam_ugc_create_query_all", {R(1), R(2), R(1)});
    uint64_t query = static_cast<uint64_t>(all.i64);
    Real("steam_ugc_send_query", {I64(int64_t(query))});
    // 2 results were returned out of 7 that match, and the event reports these numbers separately.
    // The 1 marks the data as cached.
    Answer(FakeSteam_LastCall(), SteamUGCQueryCompleted_t{query, STEAM_RESULT_OK, 2, 7, 1});
    Steam_Tick();
    events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    SteamEvent& e = events[0];
    EXPECT_EQ(e["total_matching"].real, 7);
    EXPECT_EQ(e["cached_data"].real, 1);
    EXPECT_EQ(e["ugc_query_handle"].i64, int64_t(query));
    ASSERT_EQ(e["results_list"].list.size(), 2u);
    SteamEvent& first = e["results_list"].list[0];
    SteamEvent& second = e["results_list"].list[1];
    EXPECT_EQ(first["title"].text, "First");
    EXPECT_EQ(first["published_file_id"].i64, 11);
    EXPECT_EQ(second["title"].text, std::string(sizeof details[1].title, 'x'));
    EXPECT_EQ(second["url"].text, std::string(sizeof details[1].url, 'u'));
    EXPECT_EQ(second["steam_id_owner"].i64, int64_t(kOwner));
    EXPECT_EQ(second["account_id_owner"].real, -2147483647.0); // the low word, signed
    EXPECT_EQ(second["score"].real, 0.75);
    EXPECT_EQ(Count(Calls(), "UGC.ReleaseQueryUGCRequest(" + std::to_string(query) + ")"), 1);
}

// Elements that are not strings are skipped: "maps", 3, "hard" sends maps and hard. If no string
// is left, the built-in returns 0 and the library is not called, so the count stays at 1.
TEST_F(SteamWorkshop, TagsAreTheStringsOfTheArray)
{
    InstallFake();
    Start();
    Value& update = Call("steam_ugc_start_item_update", {R(480), I64(9)});
    ASSERT_EQ(update.kind, VALUE_INT64);
    int64_t handle = update.i64;
    EXPECT_EQ(Real("steam_ugc_set_item_tags", {I64(handle), MakeArray({S("maps"), R(3), S("hard")})}), 1);
    EXPECT_EQ(Count(Calls(), "UGC.SetItemTags(" + std::to_string(handle) + ",maps|hard)"), 1);
    EXPECT_EQ(Real("steam_ugc_set_item_tags", {I64(handle), MakeArray({R(1), R(2)})}), 0);
    EXPECT_EQ(Count(Calls(), "SetItemTags"), 1);
}

TEST_F(SteamWorkshop, InstalledItemsOpenTheirFoldersToTheFileLayer)
{
    std::string subscribed = root + "/items/7", installed = root + "/items/42";
    std::filesystem::create_directories(subscribed);
    std::filesystem::create_directories(installed);
    WriteText(installed + "/level.txt", "level");
    InstallFake();
    // Added before Start, since start-up is when the subscribed items are listed. The opened path
    // is the folder holding old.bin, not the file.
    FakeSteam_AddItem(7, (subscribed + "/old.bin").c_str(), 1); // a legacy item names its file
    Start();
    EXPECT_TRUE(InOrder(Console(), {"Found 1 subscribed items\n", "Workshop Item path: " + subscribed + "\n"}));

    int32_t size = 0;
    std::string file = installed + "/level.txt";
    // The file exists on disk, but its folder is not yet open to the file layer, so the read gives
    // null. The same read succeeds after the install callback has been handled.
    EXPECT_EQ(SaveArea_ReadFile(file.c_str(), &size), nullptr);
    FakeSteam_AddItem(42, installed.c_str(), 0);
    Callback(ItemInstalled_t{999, 42}); // another app's item: ignored
    Callback(ItemInstalled_t{480, 42});
    Steam_Tick();
    // Two callbacks were delivered but only the one for app 480 counts. The item id is printed in
    // hexadecimal: 42 is 2a.
    EXPECT_EQ(Count(Console(), "SteamUGC - an item was installed (2a)\n"), 1);
    std::vector<SteamEvent> events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["event_type"].text, "ugc_item_installed");
    EXPECT_EQ(events[0]["published_file_id"].i64, 42);
    uint8_t* bytes = SaveArea_ReadFile(file.c_str(), &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size_t(size)), "level");
    MemoryManager_Free(bytes);

    int32_t list = DsList_Create();
    EXPECT_EQ(Real("steam_ugc_get_subscribed_items", {R(list)}), 2);
    CDS_List* items = DsListTable.Get(list);
    ASSERT_EQ(items->Size(), 2);
    EXPECT_EQ(items->GetItem(1)->kind, VALUE_INT64);
    EXPECT_EQ(items->GetItem(1)->i64, 42);
    int32_t map = DsMap_Create();
    EXPECT_EQ(Real("steam_ugc_get_item_install_info", {I64(42), R(map)}), 1);
    EXPECT_EQ(SteamSnapshot(map)["folder"].text, installed);
    EXPECT_EQ(Real("steam_ugc_get_item_install_info", {I64(43), R(map)}), 0);
    // The map still held item 42's info from the call before, so a failed lookup must also empty
    // it.
    EXPECT_TRUE(SteamSnapshot(map).empty());
    // -1 is no map; the status is returned all the same and only the details are dropped.
    EXPECT_EQ(Real("steam_ugc_get_item_update_progress", {I64(1), R(-1)}), 1);
    EXPECT_EQ(Real("steam_ugc_get_item_update_progress", {I64(1), R(map)}), 1);
    SteamEvent progress = SteamSnapshot(map);
    EXPECT_EQ(progress["status_string"].text, "UploadingContent");
    // Larger than 32 bits can hold; cut to 32 bits it would read 1705032704.
    EXPECT_EQ(progress["bytes_total"].real, 6000000000.0);
}

// A destination is refused when it climbs out of the save area, is absolute or is empty.
// "a/../../escape.dat" goes down one folder and up two, and backslashes count as separators too. A
// refusal returns -1 before the library is called.
TEST_F(SteamWorkshop, DownloadsStayInsideTheSaveArea)
{
    InstallFake();
    Start();
    for (const char* refused : {"../escape.dat", "/tmp/escape.dat", "a/../../escape.dat", "a\\..\\..\\x", ""})
    {
        SCOPED_TRACE(refused);
        EXPECT_EQ(Real("steam_ugc_download", {I64(99), S(refused)}), -1);
    }
    EXPECT_EQ(Count(Calls(), "UGCDownloadToLocation"), 0);
    EXPECT_EQ(Count(Console(), "steam_ugc_download: refused destination"), 5);

    double id = Real("steam_ugc_download", {I64(99), S("sub/file.dat")});
    EXPECT_GE(id, 0);
    // The library gets the full path, with the save area in front, while the event below gives
    // back the name just as the script passed it.
    EXPECT_EQ(Count(Calls(), "UGCDownloadToLocation(99," + std::string(FileArea_GetSaveArea()) + "sub/file.dat,0)"), 1);
    RemoteStorageDownloadUGCResult_t result{STEAM_RESULT_OK, 99, 480, 10, {}, kOwner};
    std::memset(result.fileName, 'y', sizeof result.fileName); // no terminator
    Answer(FakeSteam_LastCall(), result);
    Steam_Tick();
    std::vector<SteamEvent> events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["id"].real, id);
    EXPECT_EQ(events[0]["dest_filename"].text, "sub/file.dat");
    EXPECT_EQ(events[0]["original_filename"].text, std::string(sizeof result.fileName, 'y'));
    EXPECT_EQ(events[0]["ugc_handle"].i64, 99);
}

TEST_F(SteamWorkshop, ItemDetailsCarryTheDetailsOnlyOnSuccess)
{
    InstallFake();
    Start();
    static SteamUGCRequestUGCDetailsResult_t result = {};
    result.details.publishedFileId = 31;
    result.details.result = STEAM_RESULT_OK;
    // Above the signed 32-bit range: read as signed it would become -294967296, so the event must
    // carry it as unsigned.
    result.details.votesUp = 4000000000u;
    std::strcpy(result.details.description, "A \"long\" one");
    result.cachedData = 1;
    double id = Real("steam_ugc_request_item_details", {I64(31), R(60)});
    EXPECT_EQ(Count(Calls(), "UGC.RequestUGCDetails(31,60)"), 1);
    Answer(FakeSteam_LastCall(), result);
    Real("steam_ugc_request_item_details", {I64(32), R(0)});
    // Changing the shared struct here must not alter the answer queued above, whose event still
    // has to carry a description. This second call itself completes without an IO failure; only
    // the result inside the details is an error.
    result.details.result = 9;
    Answer(FakeSteam_LastCall(), result);
    Steam_Tick();
    std::vector<SteamEvent> events = Deliver();
    ASSERT_EQ(events.size(), 2u);
    // Events come newest first, so this is item 32, the failed one: it carries the error code but
    // no detail keys.
    EXPECT_EQ(events[0]["result"].real, 9);
    EXPECT_EQ(events[0].count("description"), 0u);
    SteamEvent& e = events[1];
    EXPECT_EQ(e["id"].real, id);
    EXPECT_EQ(e["cached_data"].real, 1);
    EXPECT_EQ(e["description"].text, "A \"long\" one");
    EXPECT_EQ(e["votes_up"].real, 4000000000.0);
    EXPECT_EQ(e["published_file_id"].i64, 31);
}
} // namespace
