// Stats, achievements and leaderboards against the fake client library: the stats gate and the
// store retried each step, integer stats rounded half to even, the leaderboard find and its queue
// (newest first, one find per board, retries, a missing board), uploads with buffer details,
// downloads cut to 100 entries, and the "entries" text read back by Python's json and base64, with
// each persona name copied as the library answers it.
#include "Steam/SteamTestKit.h"

#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"
#include "Steam/Steam_Results.h"
#include "Steam/Steam_UserStats.h"

#include <cstdio>
#include <memory>
#include <sys/wait.h>

namespace
{
using SteamStats = SteamTest;

// The handle AnswerFind gives to a found board. It comes back as the first argument of logged
// board calls, as in UploadLeaderboardScore(77,1,10,[],0).
constexpr SteamLeaderboard_t kBoard = 77;

// Answers the last find with the board found (or missing) and runs the tick that delivers it.
void AnswerFind(SteamTest& t, bool found, const char* name = "Board")
{
    // The name goes in before the tick, so a GetLeaderboardName call made while the result is
    // being handled already finds it.
    t.FakeSteam_SetBoard(kBoard, name);
    // A missing board is answered with handle 0 and a found flag of 0.
    LeaderboardFindResult_t result{found ? kBoard : 0, static_cast<uint8_t>(found ? 1 : 0)};
    // The result is tied to the newest handle the fake gave out, so the find must be the latest
    // handle-returning call when this helper runs.
    t.FakeSteam_QueueResult(t.FakeSteam_LastCall(), LeaderboardFindResult_t::k_callbackId, &result, sizeof result, 0);
    Steam_Tick();
}

TEST_F(SteamStats, StatsWaitForTheirArrivalAndAStoreIsRetriedEachStep)
{
    InstallFake();
    Start();
    // No UserStatsReceived_t has arrived yet, so the builtins answer 0 and, as the call log shows,
    // SetAchievement does not reach the library.
    EXPECT_EQ(Real("steam_reset_all_stats"), 0);
    EXPECT_EQ(Real("steam_set_achievement", {S("WIN")}), 0);
    EXPECT_EQ(Count(Calls(), "SetAchievement"), 0);
    // App id 999 differs from the fake's default of 480, so this arrival must not open the gate.
    UserStatsReceived_t otherGame{999, STEAM_RESULT_OK};
    Callback(otherGame);
    Steam_Tick();
    EXPECT_EQ(Real("steam_stats_ready"), 0);
    UserStatsReceived_t received{480, STEAM_RESULT_OK};
    Callback(received);
    Steam_Tick();
    EXPECT_EQ(Real("steam_stats_ready"), 1);
    EXPECT_EQ(Count(Console(), "Received stats and achievements from Steam\n"), 1);

    // While StoreStats answers false the request stays pending, so three ticks give three
    // attempts.
    FakeSteam_SetStoreStatsResult(0);
    EXPECT_EQ(Real("steam_reset_all_stats"), 1);
    for (int step = 0; step < 3; ++step)
        Steam_Tick();
    EXPECT_EQ(Count(Console(), "StoreStats called\n"), 3);
    FakeSteam_SetStoreStatsResult(1);
    // The first of these ticks makes the fourth attempt, which succeeds and clears the request.
    // The second must add nothing, so the count stays at 4.
    Steam_Tick();
    Steam_Tick();
    EXPECT_EQ(Count(Console(), "StoreStats called\n"), 4);
    EXPECT_EQ(Count(Calls(), "UserStats.StoreStats()"), 4);

    // The three results take three different paths: success, a stat that failed to validate, and
    // the general error line for any code such as 2.
    UserStatsStored_t stored[] = {{480, STEAM_RESULT_OK}, {480, STEAM_RESULT_INVALID_PARAM}, {480, 2}};
    for (const UserStatsStored_t& s : stored)
        Callback(s);
    Steam_Tick();
    EXPECT_TRUE(InOrder(Console(), {"StoreStats - success\n", "StoreStats - some failed to validate\n",
                                    "Error storing stats\n"}));
}

TEST_F(SteamStats, StatValuesConvertAsTheBuiltinsSay)
{
    StartWithStats();
    struct Case
    {
        double value;
        const char* logged;
    };
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. 7.49 is no tie
    // and goes to the nearest integer, 7.
    const Case cases[] = {{2.5, "SetStat(S,2)"}, {3.5, "SetStat(S,4)"}, {-2.5, "SetStat(S,-2)"}, {7.49, "SetStat(S,7)"}};
    for (const Case& c : cases)
    {
        // Clearing the log leaves one SetStat line to count for the current case.
        FakeSteam_ClearLog();
        EXPECT_EQ(Real("steam_set_stat_int", {S("S"), R(c.value)}), 1);
        EXPECT_EQ(Count(Calls(), c.logged), 1) << c.value;
    }
    // The last case left 7 in the fake's integer map under S.
    EXPECT_EQ(Real("steam_get_stat_int", {S("S")}), 7);
    EXPECT_EQ(Real("steam_set_stat_float", {S("F"), R(1.25)}), 1);
    // 1.25 is exact in a float, so the trip through float and back to double can be compared for
    // equality.
    EXPECT_EQ(Real("steam_get_stat_float", {S("F")}), 1.25);
    // The fake's GetStat returns false for a name that was not set, and the builtin turns that
    // into 0.
    EXPECT_EQ(Real("steam_get_stat_int", {S("missing")}), 0);
    EXPECT_EQ(Real("steam_set_achievement", {S("WIN")}), 1);
    EXPECT_EQ(Real("steam_get_achievement", {S("WIN")}), 1);
    EXPECT_EQ(Real("steam_clear_achievement", {S("WIN")}), 1);
    EXPECT_EQ(Real("steam_get_achievement", {S("WIN")}), 0);
}

// Follows one upload from the request through the find and the queued post to the event the game
// receives.
TEST_F(SteamStats, AnUploadToANewBoardWaitsForItsFind)
{
    StartWithStats();
    EXPECT_EQ(Real("steam_upload_score", {S("Board"), R(10)}), 1); // the post id, at once
    EXPECT_EQ(Count(Calls(), "UserStats.FindLeaderboard(Board)"), 1);
    EXPECT_EQ(Count(Calls(), "UploadLeaderboardScore"), 0);
    // Delivering the find result sends the queued upload within the same tick.
    AnswerFind(*this, true);
    EXPECT_TRUE(InOrder(Console(), {"found leaderboard: Board\n", "Sending queued LB post: Board, 10 \n"}));
    // The arguments are board 77, method 1, score 10, no detail words and a count of 0. CallOf
    // yields the handle to answer, with 0 meaning the line is absent.
    uint64_t upload = CallOf(Calls(), "UserStats.UploadLeaderboardScore(77,1,10,[],0)");
    ASSERT_NE(upload, 0u) << Calls();

    // The answer names the board by handle; the event checked below gives the name "Board" and the
    // post id 1 returned at the start.
    Answer(upload, LeaderboardScoreUploaded_t{1, kBoard, 10, 1, 3, 9});
    Steam_Tick();
    std::vector<SteamEvent> events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    SteamEvent& e = events[0];
    EXPECT_EQ(e["event_type"].text, "leaderboard_upload");
    EXPECT_EQ(e["lb_name"].text, "Board");
    EXPECT_EQ(e["post_id"].real, 1);
    EXPECT_EQ(e["success"].real, 1);
    EXPECT_EQ(e["updated"].real, 1);
    EXPECT_EQ(e["score"].real, 10);
    EXPECT_EQ(Count(Console(), "uploaded score 10 to lb Board - score was updated\n"), 1);

    // The board is known now: the next upload goes straight out, with the next post id.
    EXPECT_EQ(Real("steam_upload_score", {S("Board"), R(11)}), 2);
    // The total is still one find, because the handle from the first answer is reused.
    EXPECT_EQ(Count(Calls(), "FindLeaderboard"), 1);
    EXPECT_EQ(Count(Calls(), "UploadLeaderboardScore(77,1,11,"), 1);
}

TEST_F(SteamStats, OneFindServesQueuedRequestsNewestFirst)
{
    StartWithStats();
    Real("steam_upload_score", {S("Board"), R(1)});
    Real("steam_upload_score", {S("Board"), R(2)});
    // The id is kept because the console line for the queued download must repeat it.
    double download = Real("steam_download_scores", {S("Board"), R(1), R(10)});
    EXPECT_EQ(Count(Calls(), "FindLeaderboard"), 1);
    EXPECT_EQ(Leaderboard_QueuedCount(), 3);
    // With the earlier calls gone, the order check below sees what the find's answer sets off.
    FakeSteam_ClearLog();
    AnswerFind(*this, true);
    // The queue runs from the newest request back: the download made last, then score 2, then
    // score 1.
    EXPECT_TRUE(InOrder(Calls(), {"DownloadLeaderboardEntries(77,0,1,10)", "UploadLeaderboardScore(77,1,2,",
                                  "UploadLeaderboardScore(77,1,1,"}))
        << Calls();
    EXPECT_EQ(Leaderboard_QueuedCount(), 0);
    // The line holds the board, the download's id, request type 0 and the range 1 to 10.
    EXPECT_EQ(Count(Console(), "Sending queued LB get: Board, " + std::to_string(int(download)) + ", 0, 1, 10 \n"), 1);
}

TEST_F(SteamStats, AFindIsRetriedOnIOFailureAndAMissingBoardDropsItsQueue)
{
    StartWithStats();
    // Two kinds of request wait on one find here, because they end differently when the board
    // turns out to be missing.
    double download = Real("steam_download_friends_scores", {S("Board")});
    Real("steam_upload_score", {S("Board"), R(5)});
    // The last argument marks the answer as an IO failure. That says nothing about whether the
    // board exists, so the find is sent again and the queue is kept.
    Answer(FakeSteam_LastCall(), LeaderboardFindResult_t{0, 0}, true);
    Steam_Tick();
    EXPECT_EQ(Count(Console(), "IO Error finding leaderboard \"Board\" - retrying\n"), 1);
    EXPECT_EQ(Count(Calls(), "FindLeaderboard(Board)"), 2);

    // The retry took a new handle, which is now the last call, so this answer reaches the second
    // find.
    AnswerFind(*this, false);
    EXPECT_EQ(Count(Console(), "Failed to find leaderboard \"Board\"\n"), 1);
    // The slot is given up along with the queue, which is why the upload at the end of the test
    // needs a third find.
    EXPECT_EQ(Leaderboard_SlotCount(), 0);
    std::vector<SteamEvent> events = Deliver(); // the download fails, the upload vanishes
    ASSERT_EQ(events.size(), 1u);
    SteamEvent& e = events[0];
    EXPECT_EQ(e["event_type"].text, "leaderboard_download");
    EXPECT_EQ(e["id"].real, download);
    // Status -1 marks the failed download, and the id lets the game match it to its request.
    EXPECT_EQ(e["status"].real, -1);
    for (const char* key : {"lb_name", "num_entries", "entries"})
    {
        // After a failure these keys read as the real number 0, even those that hold text after a
        // success.
        EXPECT_EQ(e[key].kind, VALUE_REAL) << key;
        EXPECT_EQ(e[key].real, 0) << key;
    }
    Real("steam_upload_score", {S("Board"), R(6)});
    EXPECT_EQ(Count(Calls(), "FindLeaderboard(Board)"), 3);
}

TEST_F(SteamStats, BufferDetailsAreTheBytesUpToThePosition)
{
    StartWithStats();
    // This first upload makes the board known, so the uploads in the loop go out at once and can
    // be read from the log.
    Real("steam_upload_score", {S("Board"), R(0)});
    AnswerFind(*this, true);
    // The detail words the fake logs: the first and the last of the call.
    struct Case
    {
        int32_t position;
        const char* first;
        const char* last;
    };
    // Five bytes 00 to 04 make two little-endian words, 03020100 and 00000004, the second padded
    // with zeros. A position of 300 is cut to 256 bytes, or 64 words, and the last one, from bytes
    // fc fd fe ff, reads fffefdfc. Position 0 sends no details.
    const Case cases[] = {
        {5, "UploadLeaderboardScore(77,1,7,[03020100 00000004]", ",2)"},
        {300, "UploadLeaderboardScore(77,1,7,[03020100 07060504 ", " fffefdfc],64)"},
        {0, "UploadLeaderboardScore(77,1,7,[]", ",0)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.position);
        FakeSteam_ClearLog();
        int32_t id = Buffer_Create(512, 0, 1);
        IBuffer* buffer = Buffer_Get(id);
        // Byte i holds i modulo 256, so a logged word shows which offset it was read from.
        for (int i = 0; i < 512; ++i)
            buffer->GetData()[i] = static_cast<uint8_t>(i);
        // The position, not the buffer's size of 512, sets how many bytes are uploaded.
        buffer->Seek(0, c.position);
        Real("steam_upload_score_buffer", {S("Board"), R(7), R(id)});
        EXPECT_TRUE(InOrder(Calls(), {c.first, c.last})) << Calls();
        Buffer_Delete(id);
    }
    // Of the three positions only 300 passes the limit, so the warning appears once.
    EXPECT_EQ(Count(Console(), "steam_upload_score_buffer: requested upload of 300 bytes was truncated to max of "
                               "256 bytes\n"),
              1);
    // A missing buffer costs the details but not the score, which is still uploaded with an empty
    // list.
    Real("steam_upload_score_buffer", {S("Board"), R(8), R(999)});
    EXPECT_EQ(Count(Console(), "buffer index 999 does not exist - no data will be uploaded\n"), 1);
    EXPECT_EQ(Count(Calls(), "UploadLeaderboardScore(77,1,8,[],0)"), 1);
}

TEST_F(SteamStats, CreatingTwiceBeforeTheAnswerSendsOneCall)
{
    StartWithStats();
    EXPECT_EQ(Real("steam_create_leaderboard", {S("New"), R(1), R(2)}), 1);
    // The second create reports success as well, though the find-or-create already under way
    // serves both.
    EXPECT_EQ(Real("steam_create_leaderboard", {S("New"), R(1), R(2)}), 1);
    EXPECT_EQ(Count(Calls(), "FindOrCreateLeaderboard(New,1,2)"), 1);
    // A plain find under way for another name still gets its find-or-create.
    Real("steam_download_scores", {S("Other"), R(1), R(2)});
    Real("steam_create_leaderboard", {S("Other"), R(0), R(0)});
    EXPECT_EQ(Count(Calls(), "FindOrCreateLeaderboard(Other,0,0)"), 1);
}

TEST_F(SteamStats, LeaderboardsNeedALoggedOnUser)
{
    StartWithStats();
    // Stats have arrived by now, so being logged off is what makes the three calls fail.
    FakeSteam_SetLoggedOn(0);
    // The failure values differ: creating a board answers 0, while calls that would return a
    // request id answer -1.
    EXPECT_EQ(Real("steam_create_leaderboard", {S("B"), R(1), R(1)}), 0);
    EXPECT_EQ(Real("steam_upload_score", {S("B"), R(1)}), -1);
    EXPECT_EQ(Real("steam_download_scores", {S("B"), R(1), R(2)}), -1);
    EXPECT_TRUE(InOrder(Console(), {"Create leaderboard failed: must be logged on\n",
                                    "Upload score failed: must be logged on\n",
                                    "Download scores failed: must be logged on\n"}));
    // "Leaderboard" is part of the find, create, upload and download names alike, so a count of 0
    // rules all of them out.
    EXPECT_EQ(Count(Calls(), "Leaderboard"), 0);
    // A refused request must not leave an entry in the async list, since no answer would ever come
    // for it.
    EXPECT_EQ(Async_ListHead(), nullptr);
}

TEST_F(SteamStats, ADownloadKeepsAtMostAHundredEntries)
{
    StartWithStats();
    double id = Real("steam_download_scores", {S("Board"), R(1), R(250)});
    AnswerFind(*this, true);
    std::vector<LeaderboardEntry_t> rows(250);
    // Row i has rank i + 1, score 5000 - i and the name "P" plus i, so row 99 is P99 with score
    // 4901 and rank 100.
    for (int i = 0; i < 250; ++i)
    {
        rows[size_t(i)] = {1000u + uint64_t(i), i + 1, 5000 - i, 0, 0};
        FakeSteam_SetPersona(1000u + uint64_t(i), ("P" + std::to_string(i)).c_str());
    }
    FakeSteam_SetEntries(900, rows.data(), nullptr, 250);
    // AnswerFind sent the queued download, so the last call is now the download and not the find.
    Answer(FakeSteam_LastCall(), LeaderboardScoresDownloaded_t{kBoard, 900, 250});
    Steam_Tick();
    EXPECT_EQ(Count(Console(), "got scores for lb:Board 100 entries\n"), 1);
    std::vector<SteamEvent> events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    SteamEvent& e = events[0];
    EXPECT_EQ(e["id"].real, id);
    EXPECT_EQ(e["status"].real, 0);
    EXPECT_EQ(e["lb_name"].text, "Board");
    EXPECT_EQ(e["num_entries"].real, 100);
    EXPECT_EQ(Count(e["entries"].text, "{ \"name\":"), 100);
    // The closing "\n]}" right after P99 shows that the list ends there and is still well formed
    // after the cut.
    EXPECT_EQ(Count(e["entries"].text, "\"name\":\"P99\" , \"score\":4901 , \"rank\":100 }\n]}"), 1);
}

// The entries text through Python: names come back byte for byte, "data" is the base64 of the
// detail words as little-endian int32s.
TEST_F(SteamStats, EntriesTextParsesInPythonAndGivesTheNamesBack)
{
    StartWithStats();
    Real("steam_download_scores", {S("Board"), R(1), R(4)});
    AnswerFind(*this, true);
    // The names cover a quote, a backslash, control characters and UTF-8 of two and four bytes.
    // The space after \x07 matters: a hex escape takes all the hex digits that follow, and the "e"
    // of "end" is one.
    const char* names[] = {"He said \"hi\"", "back\\slash", "tab\tbell\x07 end\x1f", "Zo\xC3\xAB \xF0\x9F\x98\x80"};
    LeaderboardEntry_t rows[4];
    // The fake expects a full block of STEAM_LEADERBOARD_DETAILS_MAX words for each row, used or
    // not, so row 1 starts at that index.
    std::vector<int32_t> details(4 * STEAM_LEADERBOARD_DETAILS_MAX, 0);
    for (int i = 0; i < 4; ++i)
    {
        // Row 1 alone has a detail count, 2, so one entry should carry "data" and the others
        // should leave it out.
        rows[i] = {2000u + uint64_t(i), i + 1, 100 * i, i == 1 ? 2 : 0, 0};
        FakeSteam_SetPersona(2000u + uint64_t(i), names[i]);
    }
    details[STEAM_LEADERBOARD_DETAILS_MAX] = 7;
    details[STEAM_LEADERBOARD_DETAILS_MAX + 1] = -2;
    FakeSteam_SetEntries(901, rows, details.data(), 4);
    Answer(FakeSteam_LastCall(), LeaderboardScoresDownloaded_t{kBoard, 901, 4});
    Steam_Tick();
    std::vector<SteamEvent> events = Deliver();
    ASSERT_EQ(events.size(), 1u);
    std::string entries = events[0]["entries"].text;
    EXPECT_EQ(Count(entries, "\"data\":\""), 1);

    std::string textFile = root + "/entries.json", script = root + "/check.py";
    WriteText(textFile, entries);
    // Names are printed as hex, which keeps the output plain ASCII whatever the locale. A missing
    // "data" prints as "-", and the last line is Python's own base64 of the words 7 and -2.
    WriteText(script, "import json, base64, struct, sys\n"
                      "doc = json.load(open(sys.argv[1], 'rb'))\n"
                      "for e in doc['entries']:\n"
                      "    print(e['name'].encode('utf-8').hex(), e['score'], e['rank'], e.get('data', '-'))\n"
                      "print(base64.b64encode(struct.pack('<2i', 7, -2)).decode())\n");
    // The single quotes keep a path with spaces together as one shell argument.
    FILE* pipe = popen(("python3 '" + script + "' '" + textFile + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    int status = pclose(pipe);
    // The shell exits with 127 when it cannot find a command, so a machine without python3 skips
    // the test instead of failing it.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) GTEST_SKIP() << "no python3";
    EXPECT_EQ(status, 0) << out;

    auto hex = [](const char* s) {
        std::string h;
        char two[3];
        // Reading the bytes as unsigned keeps 0xC3 from being sign-extended to ffffffc3 when it is
        // printed.
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p)
        {
            std::snprintf(two, sizeof two, "%02x", *p);
            h += two;
        }
        return h;
    };
    std::string expected;
    // The output ends in a newline, so the search starts one character before it and finds the
    // break ahead of the last line. That line is the reference base64, and its newline is dropped
    // next.
    std::string data = out.substr(out.rfind('\n', out.size() - 2) + 1);
    data.pop_back();
    for (int i = 0; i < 4; ++i)
        expected += hex(names[i]) + " " + std::to_string(100 * i) + " " + std::to_string(i + 1) + " " +
                    (i == 1 ? data : "-") + "\n";
    // Row 1 must show the same base64 that Python computed, so the runner's encoding is checked
    // against a second implementation.
    EXPECT_EQ(out, expected + data + "\n");
    // Eight bytes fill three base64 groups of four characters, padding included.
    EXPECT_EQ(data.size(), 12u); // two detail words
}
} // namespace

// A client library answers a persona name in one buffer that its next call overwrites: each name
// is copied when read, so every entry keeps its own.
TEST(SteamResults, PersonaNamesAreCopiedWhenRead)
{
    auto block = std::make_unique<LeaderboardDownloadBlock>();
    block->entryCount = 3;
    const char* names[] = {"Ana", "Bartholomew", "Cy"};
    for (int i = 0; i < 3; ++i)
        block->entries[i] = {uint64_t(i), i + 1, 30 - i, 0, 0};
    // The lambda below captures nothing, so the buffer and the name table must be static for it to
    // reach them.
    static char s_buffer[32];
    static const char* const* s_names = names;
    auto personaName = [](SteamID_t user, void*) -> const char*
    {
        // Each call overwrites the previous answer. A builder that kept the pointers would write
        // "Cy" for all three entries.
        std::snprintf(s_buffer, sizeof s_buffer, "%s", s_names[user]);
        return s_buffer;
    };
    char* text = Leaderboard_BuildEntriesText(block.get(), personaName, nullptr);
    EXPECT_STREQ(text, "{\n\"entries\": [\n"
                       "{ \"name\":\"Ana\" , \"score\":30 , \"rank\":1 },\n"
                       "{ \"name\":\"Bartholomew\" , \"score\":29 , \"rank\":2 },\n"
                       "{ \"name\":\"Cy\" , \"score\":28 , \"rank\":3 }\n]}");
    // The returned text belongs to the caller and comes from the memory manager, so it is freed
    // there.
    MemoryManager_Free(text);
}
