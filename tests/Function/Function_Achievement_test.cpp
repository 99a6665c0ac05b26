// The achievement cache: files made and read back with Python's struct, the cap, one write per
// load, a save cut short by the file-size limit, the one-at-a-time sender through a test back-end,
// and the achievement and cloud built-ins.
#include "BuiltinTestSupport.h"

#include "Function/Function_Achievement.h"
#include "Function/Function_Platform.h"
#include "Function/Function_DS.h"
#include "Networking/Networking_Async.h"
#include "Support/DS_Map.h"
#include "Support/Support_File.h"

#include <csignal>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Reads standard output in blocks until fread returns 0. When popen fails the result is empty,
// which the callers see as a mismatch with the text they expect.
std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// The value is a double because it holds both an int32_t and a float exactly, so one list can
// serve both callbacks.
struct Sent
{
    int32_t type;
    std::string name;
    double value;
};
// This has to be global: the callbacks in kRecorder capture nothing, so they have no other place
// to write to. SetUp empties it for each test.
std::vector<Sent> g_Sent;

// The first callback is given no type and records 1 itself; the second passes on the type it
// receives. A test can therefore tell from the type which way a post went.
const AchievementBackEnd kRecorder = {
    [](const char* name, int32_t value) { g_Sent.push_back({1, name, double(value)}); },
    [](int32_t type, const char* name, float value) { g_Sent.push_back({type, name, double(value)}); },
};

class AchievementTest : public BuiltinTest
{
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        // The process id keeps test runs that go on at the same time out of each other's folders,
        // and the removal below clears what an aborted run with the same id left.
        root = fs::temp_directory_path() / ("vantor_ach_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "save");
        fs::create_directories(root / "program");
        FileArea_SetSaveArea((root / "save").c_str());
        FileArea_SetProgramArea((root / "program").c_str());
        AchievementCache_Clear();
        g_Sent.clear();
    }
    void TearDown() override
    {
        AchievementCache_Clear();
        // The back-end, the login flag and the queue are global, so they are reset here or the
        // next test would start with a sender that is ready to post.
        AchievementCache_SetBackEnd(nullptr);
        AchievementCache_SetLoggedIn(false);
        FileArea_SetSaveArea(nullptr);
        FileArea_SetProgramArea(nullptr);
        fs::remove_all(root);
        BuiltinTest::TearDown();
    }
    fs::path CacheFile() const { return root / "save" / "playerachievementcache.dat"; }
    // Writes the cache file with a Python expression that yields its bytes (struct is imported).
    void MakeFile(const std::string& bytes)
    {
        // The expression sits inside double quotes in the shell, so it may use single quotes only,
        // and a backslash must be doubled once for C++ and once for the shell: four in the source
        // reach Python as one.
        const std::string command = "python3 -c \"import struct,sys; sys.stdout.buffer.write(" + bytes + ")\" > '" +
                                    CacheFile().string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // The saved file as Python's struct reads it: one "type name value" line per record.
    std::string ReadBack() const
    {
        // A record is a 4-byte type, a name ending in a zero byte and a 4-byte value. For "score"
        // at i = 0 the name starts at 4, the zero is at j = 9, the value at 10 and the next record
        // at j + 5 = 14. The value is printed unsigned.
        return RunCommand("python3 -c \"import struct\nd=open('" + CacheFile().string() +
                   "','rb').read(); i=0\nwhile i<len(d):\n t,=struct.unpack_from('<i',d,i); j=d.index(b'\\\\0',i+4)\n "
                   "v,=struct.unpack_from('<I',d,j+1); print(t,d[i+4:j].decode(),v); i=j+5\"");
    }
    std::vector<std::string> Queue() const
    {
        std::vector<std::string> names;
        // Walks the list from its head, so the names come out in sending order.
        for (const PendingPost* p = AchievementCache_Head(); p; p = p->next) names.push_back(p->name);
        return names;
    }
    fs::path root;
};

// Returns Python source, not bytes. Records are joined with "+", and MakeFile evaluates the whole
// expression.
std::string Record(int type, const std::string& name, uint32_t value)
{
    return "struct.pack('<i',"+ std::to_string(type) + ")+b'" + name + "\\\\0'+struct.pack('<I'," +
           std::to_string(value) + ")";
}
} // namespace

TEST_F(AchievementTest, LoadsRecordsAsTheFileHoldsThem)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::vector<std::string> names;
    };
    // In "cut value" the slice binds to the last struct.pack call alone, so the second record
    // keeps its name but has three of its four value bytes.
    const Case cases[] = {
        {"empty file", "b''", {}},
        {"empty name", Record(2, "", 1065353216), {""}},
        {"two records", Record(1, "score", 42) + "+" + Record(3, "ach", 0), {"score", "ach"}},
        {"cut value", Record(1, "a", 1) + "+" + Record(2, "b", 2) + "[:-1]", {"a"}},
        {"no terminator", Record(1, "a", 1) + "+struct.pack('<i',2)+b'open'", {"a"}},
        {"short type", "b'\\\\x01\\\\x00'", {}},
    };
    for (const Case& c : cases)
    {
        // The queue must be empty first, because a load does nothing while posts are held.
        AchievementCache_Clear();
        MakeFile(c.bytes);
        AchievementCache_Load();
        // A broken record ends the load, but the whole records before it stay: both damaged
        // two-record files still give "a".
        EXPECT_EQ(Queue(), c.names) << c.what;
    }
    // The last load kept nothing and wrote nothing back; an empty queue saves an empty file.
    AchievementCache_Save();
    // The last case left two bytes in the file, so size 0 shows that the save replaced them.
    EXPECT_EQ(fs::file_size(CacheFile()), 0u);

    AchievementCache_Clear();
    MakeFile(Record(2, "", 1065353216));
    AchievementCache_Load();
    ASSERT_EQ(AchievementCache_Count(), 1);
    EXPECT_EQ(AchievementCache_Head()->type, 2);
    // The cache keeps the value as raw 32 bits; these are the bits of 1.0f and are not converted
    // on loading.
    EXPECT_EQ(AchievementCache_Head()->value, 1065353216u);
    // The 9 bytes are 4 for the type, 1 for the zero that ends the empty name and 4 for the value.
    EXPECT_EQ(fs::file_size(CacheFile()), 9u);
    // A second load while the queue holds posts changes nothing.
    AchievementCache_Load();
    EXPECT_EQ(AchievementCache_Count(), 1);
}

TEST_F(AchievementTest, ThreeThousandRecordsKeepTheFirst2049WithOneWrite)
{
    MakeFile("b''.join(struct.pack('<i',1)+b'n%d\\\\0'%k+struct.pack('<I',k) for k in range(3000))");
    // Non-blocking, so that the read below returns at once when the load wrote nothing, instead of
    // hanging the test.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // The watch starts after MakeFile, so that write is not counted. Both kinds of event are
    // needed to notice a file written in place as well as one renamed into place.
    inotify_add_watch(watch, (root / "save").c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    AchievementCache_Load();
    char events[65536];
    // On no events this returns -1, the loop below does not run and the count stays 0.
    const ssize_t got = read(watch, events, sizeof events);
    int writes = 0;
    for (ssize_t at = 0; at > -1 && at < got;)
    {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        // A rename counts under any name, but a close counts only for the cache file itself.
        // Closing a temporary file and then renaming it is thus one write, not two.
        if ((e->mask & IN_MOVED_TO) || ((e->mask & IN_CLOSE_WRITE) && e->len && std::string(e->name) ==
                                                                                     CacheFile().filename().string()))
            ++writes;
        // Events vary in size: the name follows the fixed part and takes len bytes, padding
        // included.
        at += ssize_t(sizeof(inotify_event) + e->len);
    }
    close(watch);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(AchievementCache_Count(), ACHIEVEMENT_CACHE_MAX);
    const std::string back = ReadBack();
    // The kept records are n0 to n2048, which makes 2049 with the zeroth.
    EXPECT_EQ(std::count(back.begin(), back.end(), '\n'), 2049);
    EXPECT_EQ(back.substr(0, 9), "1 n0 0\n1 ");
    EXPECT_NE(back.find("1 n2048 2048\n"), std::string::npos);
    EXPECT_EQ(back.find("n2049"), std::string::npos);
    // Further posts are dropped silently.
    AchievementCache_Add(1, "late", 1);
    EXPECT_EQ(AchievementCache_Count(), ACHIEVEMENT_CACHE_MAX);
}

TEST_F(AchievementTest, SavesReadBackWithStruct)
{
    // Each Add saves the file by itself, so the test reads it back without calling Save. As an
    // unsigned value -7 is 4294967296 - 7 = 4294967289.
    AchievementCache_Add(1, "score", uint32_t(-7));
    AchievementCache_Add(2, "first", 1120403456); // 100.0f
    AchievementCache_Add(3, "", 0);
    EXPECT_EQ(ReadBack(), "1 score 4294967289\n2 first 1120403456\n3  0\n");
}

// A write cut by the file-size limit leaves the previous file whole (it is replaced atomically).
TEST_F(AchievementTest, ACutSaveKeepsTheOldFile)
{
    AchievementCache_Add(1, "kept", 5);
    const uintmax_t before = fs::file_size(CacheFile());
    // The limit set below would hold for the rest of the process, so it is applied in a child and
    // the parent can go on writing files.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // By default this signal kills the process. When it is ignored the write fails with an
        // error, and the saving code gets to handle it.
        std::signal(SIGXFSZ, SIG_IGN);
        // The old file has 4 + 4 + 1 + 4 = 13 bytes and fits. The first new record adds 4 + 30 + 1
        // + 4 = 39, so the save would need 52.
        rlimit limit{16, 16}; // room for the old file, not for the new one
        setrlimit(RLIMIT_FSIZE, &limit);
        for (int k = 0; k < 3; ++k) AchievementCache_Add(2, "a-rather-long-achievement-name", uint32_t(k));
        // Leaves without returning to the test framework, whose TearDown would delete the folder
        // that the parent still has to check.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(fs::file_size(CacheFile()), before);
    EXPECT_EQ(ReadBack(), "1 kept 5\n");
}

TEST_F(AchievementTest, SenderPostsOneAtATimeAndRetriesFailuresLast)
{
    AchievementCache_Add(1, "score", 250);
    AchievementCache_Add(2, "ach", 1056964608); // 0.5f
    // The sender handles no record of this type; it is here to be dropped at the end of the test.
    AchievementCache_Add(9, "odd", 0);
    AchievementCache_SetBackEnd(&kRecorder);
    // Not logged in: nothing moves.
    AchievementCache_Process();
    EXPECT_TRUE(g_Sent.empty());

    AchievementCache_SetLoggedIn(true);
    AchievementCache_Process();
    ASSERT_EQ(g_Sent.size(), 1u);
    EXPECT_EQ(g_Sent[0].name, "score");
    EXPECT_EQ(g_Sent[0].value, 250);
    // A post stays in flight until its outcome is reported, however often Process runs, so nothing
    // is sent twice.
    AchievementCache_Process(); // still in flight
    EXPECT_EQ(g_Sent.size(), 1u);
    // The report is followed by another Process call before the queue and the file are checked, as
    // the sender advances there.
    AchievementCache_ReportSent();
    AchievementCache_Process();
    EXPECT_EQ((std::vector<std::string>{"ach", "odd"}), Queue());
    EXPECT_EQ(ReadBack(), "2 ach 1056964608\n9 odd 0\n");

    AchievementCache_Process();
    ASSERT_EQ(g_Sent.size(), 2u);
    EXPECT_EQ(g_Sent[1].type, 2);
    // For this type the stored bits are read as a float, so 1056964608 arrives as 0.5, while the
    // type 1 value above arrived as the integer 250.
    EXPECT_EQ(g_Sent[1].value, 0.5);
    AchievementCache_ReportFailed();
    AchievementCache_Process();
    EXPECT_EQ(AchievementCache_State(), ACH_WAITING);
    // The failed post moves behind "odd" instead of being lost or blocking the head, and the file
    // is rewritten in the new order.
    EXPECT_EQ((std::vector<std::string>{"odd", "ach"}), Queue());
    EXPECT_EQ(ReadBack(), "9 odd 0\n2 ach 1056964608\n");
    // 600 steps of rest, then idle; then the record of another type is dropped with another rest.
    for (int k = 0; k < 600; ++k) AchievementCache_Process();
    // The wait is still on after 600 calls; it takes one more to become idle.
    EXPECT_EQ(AchievementCache_State(), ACH_WAITING);
    AchievementCache_Process();
    EXPECT_EQ(AchievementCache_State(), ACH_IDLE);
    AchievementCache_Process();
    EXPECT_EQ((std::vector<std::string>{"ach"}), Queue());
    EXPECT_EQ(AchievementCache_State(), ACH_WAITING);
    EXPECT_EQ(AchievementCache_Wait(), 600);
    // The count is unchanged, so "odd" was dropped without reaching the back-end.
    EXPECT_EQ(g_Sent.size(), 2u);
}

TEST_F(AchievementTest, AchievementAndCloudBuiltins)
{
    Use(PlatformBuiltins_Register);
    ConsoleCapture console;
    EXPECT_EQ(CallReal("achievement_available", {}), 0);
    EXPECT_EQ(CallReal("achievement_post", {S("a"), R(50)}), 0);
    // A string and a number are accepted without a report, so the error below is due to the second
    // argument being a string.
    EXPECT_EQ(TakeError(), "");
    CallReal("achievement_post", {S("a"), S("b")});
    EXPECT_NE(TakeError().find("Illegal argument type"), std::string::npos);
    CallReal("achievement_login", {R(1)});
    EXPECT_NE(TakeError().find("Illegal argument count"), std::string::npos);
    EXPECT_EQ(AchievementCache_Count(), 0); // posts never reach the cache here

    const double first = CallReal("cloud_string_save", {S("data"), S("desc")});
    EXPECT_EQ(first, AsyncRequestIdCounter);
    // The same id comes back, so these calls return the current request counter without advancing
    // it.
    EXPECT_EQ(CallReal("cloud_string_save", {S("data"), S("desc")}), first);
    CallReal("cloud_string_save", {R(1), R(2)});
    EXPECT_NE(TakeError().find("Illegal argument type"), std::string::npos);
    // Throws away what the earlier calls printed, because the next check compares the whole
    // captured text.
    console.Take();
    EXPECT_EQ(CallReal("cloud_file_save", {S("nowhere.txt"), S("d")}), 0);
    EXPECT_EQ(console.Take(), "ERROR!!! :: Failed to open file: nowhere.txt\n");
    // The file is put in the program area, not the save area, to show that the lookup reaches
    // there too.
    std::ofstream(root / "program" / "here.txt") << "x";
    EXPECT_EQ(CallReal("cloud_file_save", {S("here.txt"), S("d")}), first);
    CallReal("achievement_event", {S("e")});
    EXPECT_EQ(console.Take(), "Calling F_Tilbo_AchievementEvent\n");
}

// The registrars run before the save folder is known: the cache is read at the first step, and a
// shutdown before that leaves the file alone instead of writing an empty queue over it.
TEST_F(AchievementTest, ReadAtTheFirstStepAndKeptUntilThen)
{
    MakeFile(Record(1, "kept", 5));
    Use(PlatformBuiltins_Register);
    // Registering alone must not read the file, although it already exists here.
    EXPECT_EQ(AchievementCache_Count(), 0);
    PlatformBuiltins_Shutdown();
    EXPECT_EQ(ReadBack(), "1 kept 5\n");
    PlatformBuiltins_Tick();
    EXPECT_EQ((std::vector<std::string>{"kept"}), Queue());
    PlatformBuiltins_Tick(); // read once
    EXPECT_EQ(AchievementCache_Count(), 1);
    PlatformBuiltins_Shutdown();
    // This shutdown comes after the read, so the queue holds the record and the file keeps its
    // content either way.
    EXPECT_EQ(ReadBack(), "1 kept 5\n");
}

// The cloud completion routine's map by status: an error text, a description and result pair, or
// a result.
TEST_F(AchievementTest, CloudCompletionMaps)
{
    struct Case
    {
        int32_t status;
        std::string data;
        const char* error;
        const char* result;
        const char* description;
    };
    // Status 0 splits the data at the zero byte: the description comes before it and the result
    // after it. The length 11 (4 + 1 + 6) is given because a string built from the literal alone
    // would stop at that zero. Without a zero, all of it is the description and the result is
    // empty.
    const Case cases[] = {
        {-3, "no network", "no network", nullptr, nullptr},
        {0, std::string("desc\0result", 11), nullptr, "result", "desc"},
        {0, "only", nullptr, "", "only"},
        {2, "saved", nullptr, "saved", nullptr},
    };
    // Gives a text for each outcome, so a missing key, a real and a string can be told apart in
    // one comparison. The entry belongs to the map and must be read before the map is destroyed.
    auto text = [](int32_t map, const char* key) -> std::string {
        Value k;
        Value_SetString(k, key);
        const DsMapEntry* e = DsMap_GetById(map)->Find(k);
        Value_Release(k);
        if (!e) return "<absent>";
        return e->value.Kind() == VALUE_STRING ? e->value.str : "<real " + std::to_string(e->value.real) + ">";
    };
    for (const Case& c : cases)
    {
        // The record is filled by hand, so the routine runs without a network. Its buffer is made
        // for exactly the number of bytes copied below.
        auto* record = new HTTP_REQ_CONTEXT(nullptr, int32_t(c.data.size()), Cloud_OnComplete, nullptr, nullptr);
        std::memcpy(record->data, c.data.data(), c.data.size());
        record->received = int32_t(c.data.size());
        record->httpStatus = c.status;
        int32_t map = -1;
        EXPECT_EQ(Cloud_OnComplete(record, nullptr, &map), 67);
        // Keys that do not apply to a status are still present and hold the real 0, which differs
        // from an empty string and from "<absent>".
        const std::string zero = "<real 0.000000>";
        EXPECT_EQ(text(map, "errorString"), c.error ? c.error : zero) << c.status;
        EXPECT_EQ(text(map, "resultString"), c.result ? c.result : zero) << c.status;
        EXPECT_EQ(text(map, "description"), c.description ? c.description : zero) << c.status;
        EXPECT_EQ(text(map, "status"), "<real " + std::to_string(double(c.status)) + ">");
        // The map and the record are made anew for every case, so both are given up before the
        // next one.
        DsMap_Destroy(map);
        Async_RemoveRequest(record);
    }
}
