// Cloud files, sharing and workshop publishing against the fake client library.
#include "Steam/SteamTestKit.h"

#include "Steam/Steam_RemoteStorage.h"

namespace
{
using SteamCloud = SteamTest;

// The stored length is the requested size held between 0 and the string's length: 3 keeps "hel",
// 10 stops at the 5 bytes of "hello", -1 stores nothing and 2.5 stores 2 bytes. A write of no
// bytes still succeeds.
TEST_F(SteamCloud, AWriteStoresAtMostTheStringsBytes)
{
    InstallFake();
    Start();
    struct Case
    {
        double size;
        const char* stored;
    };
    const Case cases[] = {{3, "hel"}, {10, "hello"}, {-1, ""}, {2.5, "he"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(Real("steam_file_write", {S("f.txt"), S("hello"), R(c.size)}), 1);
        // All rows write the same name, so each one also shows that a shorter text fully replaces
        // a longer one: after "hello" the size drops to 0, then becomes 2.
        EXPECT_EQ(Real("steam_file_size", {S("f.txt")}), double(std::strlen(c.stored)));
        EXPECT_EQ(Text("steam_file_read", {S("f.txt")}), c.stored);
    }
    EXPECT_TRUE(InOrder(Calls(), {"FileForget(f.txt)", "FileWrite(f.txt,3)", "SetSyncPlatforms(f.txt,ffffffff)"}));
    EXPECT_EQ(Real("steam_file_exists", {S("f.txt")}), 1);
    EXPECT_EQ(Real("steam_file_delete", {S("f.txt")}), 1);
    EXPECT_EQ(Real("steam_file_exists", {S("f.txt")}), 0);
    EXPECT_EQ(Text("steam_file_read", {S("f.txt")}), "");
    // One line in total, although two reads gave an empty string. Reading the existing empty file
    // in the -1 row is not a failure; reading the deleted file is.
    EXPECT_EQ(Count(Console(), "File read failed: file does not exist\n"), 1);
}

TEST_F(SteamCloud, ALocalFileIsTakenFromTheSaveAreaFirst)
{
    InstallFake();
    Start();
    WriteText(save + "/both.txt", "from save");
    WriteText(prog + "/both.txt", "from program");
    WriteText(prog + "/program.txt", "program only");
    // The first argument is the cloud name, the second the local file. both.txt exists in both
    // areas with different text, so the text read back tells which area was used.
    EXPECT_EQ(Real("steam_file_write_file", {S("a"), S("both.txt")}), 1);
    EXPECT_EQ(Text("steam_file_read", {S("a")}), "from save");
    EXPECT_EQ(Real("steam_file_write_file", {S("b"), S("program.txt")}), 1);
    EXPECT_EQ(Text("steam_file_read", {S("b")}), "program only");
    EXPECT_EQ(Real("steam_file_write_file", {S("c"), S("none.txt")}), 0);
    EXPECT_EQ(Count(Console(), "Failed to find local file none.txt\n"), 1);
}

TEST_F(SteamCloud, ASharedFileMustBeInTheCloud)
{
    InstallFake();
    Start();
    EXPECT_EQ(Real("steam_file_share", {S("nope")}), 0);
    EXPECT_EQ(Count(Console(), "File share failed: \"nope\" does not exist, must write first\n"), 1);
    Real("steam_file_write", {S("s.txt"), S("x"), R(1)});
    EXPECT_EQ(Real("steam_file_share", {S("s.txt")}), 1);
    EXPECT_EQ(Count(Console(), "Uploading s.txt to cloud...\n"), 1);
    // The last argument marks an IO failure, which is reported as such without looking at the
    // result fields.
    Answer(FakeSteam_LastCall(), RemoteStorageFileShareResult_t{0, 0, {}}, true);
    Steam_Tick();
    EXPECT_EQ(Count(Console(), "File share failed : IO Failure\n"), 1);
    // s.txt is still in the cloud, so this refusal can only come from the missing logon.
    FakeSteam_SetLoggedOn(0);
    EXPECT_EQ(Real("steam_file_share", {S("s.txt")}), 0);
    EXPECT_EQ(Count(Console(), "File share failed: must be logged on\n"), 1);
}

// A publish runs over several ticks: the built-in starts the shares, their answers lead to the
// publish call, and its answer ends the job. The busy state spans all of it, and both success and
// failure must clear it.
TEST_F(SteamCloud, APublishSharesItsFilesThenPublishesOneAtATime)
{
    InstallFake();
    Start();
    Real("steam_file_write", {S("item.bin"), S("data"), R(4)});
    Real("steam_file_write", {S("preview.png"), S("png"), R(3)});
    EXPECT_EQ(Real("steam_publish_workshop_file", {S("missing"), S(""), S("T"), S("D")}), 0);
    EXPECT_EQ(Count(Console(), "Write file \"missing\" to remote storage first\n"), 1);

    // Without a preview only the file is shared; a second publish waits for the outcome.
    EXPECT_EQ(Real("steam_publish_workshop_file", {S("item.bin"), S(""), S("Title"), S("Text")}), 1);
    EXPECT_EQ(Count(Calls(), "FileShare("), 1);
    EXPECT_EQ(Real("steam_publish_workshop_file", {S("item.bin"), S(""), S("Title"), S("Text")}), 0);
    EXPECT_EQ(Count(Console(), "Workshop publish already in progress...\n"), 1);
    // The last call is still the file's share, because the refused second publish made no call.
    // After the tick the last call is the publish itself, which the next answer relies on.
    Answer(FakeSteam_LastCall(), RemoteStorageFileShareResult_t{STEAM_RESULT_OK, 5, {}});
    Steam_Tick();
    EXPECT_EQ(Count(Calls(), "PublishWorkshopFile(item.bin,,480,Title,Text,0,null,0)"), 1);
    EXPECT_TRUE(Workshop_PublishBusy());
    Answer(FakeSteam_LastCall(), RemoteStoragePublishFileResult_t{STEAM_RESULT_OK, 123, 0});
    Steam_Tick();
    EXPECT_EQ(Count(Console(), "workshop publish success\n"), 1);
    EXPECT_FALSE(Workshop_PublishBusy());

    // A failed preview share ends the publish once both shares answered; no publish call.
    FakeSteam_ClearLog();
    EXPECT_EQ(Real("steam_publish_workshop_file", {S("item.bin"), S("preview.png"), S("T"), S("D")}), 1);
    // Two shares are now open and the last call would give only one of them, so each handle is
    // looked up in the log by its file name.
    uint64_t fileShare = CallOf(Calls(), "RemoteStorage.FileShare(item.bin)");
    uint64_t previewShare = CallOf(Calls(), "RemoteStorage.FileShare(preview.png)");
    Answer(fileShare, RemoteStorageFileShareResult_t{STEAM_RESULT_OK, 6, {}});
    Answer(previewShare, RemoteStorageFileShareResult_t{2, 0, {}});
    Steam_Tick();
    EXPECT_TRUE(InOrder(Console(), {"File share success\n", "File share failed with error: 2\n"}));
    EXPECT_EQ(Count(Calls(), "PublishWorkshopFile"), 0);
    EXPECT_FALSE(Workshop_PublishBusy());
    // A new publish is accepted, which shows that the failed one left nothing behind that blocks
    // the next.
    EXPECT_EQ(Real("steam_publish_workshop_file", {S("item.bin"), S(""), S("T"), S("D")}), 1);
}
} // namespace
