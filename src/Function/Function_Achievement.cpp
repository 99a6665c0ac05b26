// Function_Achievement: see the header.
#include "Function/Function_Achievement.h"

#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Networking/Networking_Async.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"
#include "Support/DS_Map.h"
#include "Support/Support_File.h"

#include <cstdio>
#include <cstring>

namespace
{
// The achievement player name on this platform.
constexpr const char* kPlayerName = "player";

// Holds the doubly linked list of waiting posts together with the state of the sender that works
// through it. The list owns its nodes; a post being sent stays linked until its outcome is
// handled.
struct Queue
{
    PendingPost* head = nullptr;
    PendingPost* tail = nullptr;
    // Kept equal to the number of linked nodes by Append and Unlink, so the cap can be tested
    // without walking the list.
    int32_t count = 0;
    bool changed = false;
    bool loaded = false;
    bool loggedIn = false;
    AchievementSenderState state = ACH_IDLE;
    // The node last handed to the back-end, still part of the list. It must be nulled whenever
    // that node is freed.
    PendingPost* sending = nullptr;
    // Counts calls of AchievementCache_Process, not time.
    int32_t wait = 0;
    const AchievementBackEnd* backEnd = nullptr;
} g_Cache;

// A static local is built on the first call, so the mutex exists before its first use whatever the
// order of static initialisation.
Mutex& CacheMutex()
{
    static Mutex m("comsachievementcache");
    return m;
}

// Patches each neighbour, or head and tail where there is none. The node is not freed: the caller
// either frees it or appends it again, and must not read its next pointer afterwards.
void Unlink(PendingPost* p)
{
    (p->prev ? p->prev->next : g_Cache.head) = p->next;
    (p->next ? p->next->prev : g_Cache.tail) = p->prev;
    p->next = p->prev = nullptr;
    --g_Cache.count;
    g_Cache.changed = true;
}

// The first node becomes both head and tail. New posts go to the tail and the sender takes from
// the head, so posts leave in the order they came.
void Append(PendingPost* p)
{
    p->prev = g_Cache.tail;
    p->next = nullptr;
    (g_Cache.tail ? g_Cache.tail->next : g_Cache.head) = p;
    g_Cache.tail = p;
    ++g_Cache.count;
    g_Cache.changed = true;
}

// The name lies in the node's own block, so one free releases both. The save that follows keeps a
// finished post from coming back at the next load.
void Remove(PendingPost* p)
{
    Unlink(p);
    MemoryManager_Free(p);
    AchievementCache_Save();
}

// Appends without saving; false when the queue is full.
bool Insert(int32_t type, const char* name, uint32_t value)
{
    // With 2048 posts queued one more is accepted; at 2049 the post is refused before anything is
    // allocated.
    if (g_Cache.count >= ACHIEVEMENT_CACHE_MAX) return false;
    const size_t length = std::strlen(name);
    // One block holds the struct, the text and its NUL: the name "abc" asks for the struct's size
    // plus 4 bytes.
    auto* p = static_cast<PendingPost*>(MM_Alloc(sizeof(PendingPost) + length + 1, true));
    p->type = type;
    // The address just past the struct, where the copied name begins.
    p->name = reinterpret_cast<char*>(p + 1);
    std::memcpy(p->name, name, length + 1);
    p->value = value;
    Append(p);
    return true;
}

// Builds the number from single bytes, lowest first, so the file reads the same on any byte order
// and from unaligned offsets. The bytes 1, 2, 0, 0 give 513.
uint32_t ReadU32(const uint8_t* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void WriteU32(uint8_t* b, uint32_t v)
{
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}

// Copies the bits instead of casting a pointer, which would break the aliasing rules. The bits
// 0x3F800000 come back as 1.0.
float FloatOf(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
} // namespace

// Only the pointer is kept, so the back-end's table must outlive its use here.
void AchievementCache_SetBackEnd(const AchievementBackEnd* backEnd)
{
    g_Cache.backEnd = backEnd;
}

void AchievementCache_SetLoggedIn(bool loggedIn)
{
    g_Cache.loggedIn = loggedIn;
}

// Only marks the outcome; the next AchievementCache_Process call removes the post. A report that
// arrives in any state but ACH_SENDING is ignored, so a late or repeated one cannot drop another
// post.
void AchievementCache_ReportSent()
{
    if (g_Cache.state == ACH_SENDING) g_Cache.state = ACH_SENT;
}

void AchievementCache_ReportFailed()
{
    if (g_Cache.state == ACH_SENDING) g_Cache.state = ACH_FAILED;
}

// Leaves the file, the login flag and the back-end as they are.
void AchievementCache_Clear()
{
    while (PendingPost* p = g_Cache.head)
    {
        Unlink(p);
        MemoryManager_Free(p);
    }
    // Reset after the loop, because each Unlink sets the flag again.
    g_Cache.changed = false;
    g_Cache.loaded = false;
    g_Cache.state = ACH_IDLE;
    g_Cache.sending = nullptr;
    g_Cache.wait = 0;
}

// The text sits in one static buffer that each call rewrites, so callers must not free it.
const char* AchievementCache_FileName()
{
    static char name[128];
    std::snprintf(name, sizeof name, "%s%s", kPlayerName, "achievementcache.dat");
    return name;
}

bool AchievementCache_Loaded()
{
    return g_Cache.loaded;
}

bool AchievementCache_Load()
{
    // Set before any test, so a missing file or a queue already in use still counts as loaded.
    g_Cache.loaded = true;
    // Reading into a queue that holds posts would put older records behind newer ones and could
    // double them.
    if (g_Cache.count != 0) return false;
    int32_t size = 0;
    uint8_t* data = SaveArea_ReadFile(AchievementCache_FileName(), &size);
    if (data == nullptr) return false;
    bool readAny = false;
    int32_t at = 0;
    // A record is type (4), name and its NUL, value (4); one that runs past the end ends the load.
    while (at < size && g_Cache.count < ACHIEVEMENT_CACHE_MAX)
    {
        if (size - at < 4) break;
        const auto* nameStart = reinterpret_cast<const char*>(data + at + 4);
        // The search stops at the end of the data, so a name without its NUL ends the load instead
        // of reading past the buffer.
        const void* nul = std::memchr(nameStart, 0, size_t(size - at - 4));
        if (nul == nullptr) break;
        const int32_t nameLength = int32_t(static_cast<const char*>(nul) - nameStart);
        // With a record at 0 and the name "abc", the value starts at 4 + 3 + 1 = 8 and the next
        // record at 12.
        const int32_t valueAt = at + 4 + nameLength + 1;
        if (size - valueAt < 4) break;
        // The name is copied into the node, so the file's buffer can be freed after the loop. The
        // loop condition has already checked the cap.
        Insert(int32_t(ReadU32(data + at)), nameStart, ReadU32(data + valueAt));
        readAny = true;
        at = valueAt + 4;
    }
    MemoryManager_Free(data);
    // One write for the whole load (not one per record): the content equals what was kept.
    if (readAny) AchievementCache_Save();
    return false;
}

void AchievementCache_Add(int32_t type, const char* name, uint32_t value)
{
    if (name == nullptr || !Insert(type, name, value)) return;
    AchievementCache_Save();
}

void AchievementCache_Save()
{
    size_t total = 0;
    // Each record takes its name plus 9 bytes: 4 for the type, 1 for the NUL and 4 for the value.
    // This must match the offsets written below and those read by AchievementCache_Load.
    for (const PendingPost* p = g_Cache.head; p; p = p->next) total += std::strlen(p->name) + 9;
    // An empty queue still gets a one-byte block, while the length written stays 0.
    auto* block = static_cast<uint8_t*>(MM_Alloc(total > 0 ? total : 1, false));
    size_t at = 0;
    for (const PendingPost* p = g_Cache.head; p; p = p->next)
    {
        const size_t n = std::strlen(p->name);
        WriteU32(block + at, uint32_t(p->type));
        std::memcpy(block + at + 4, p->name, n + 1);
        WriteU32(block + at + 5 + n, p->value);
        at += n + 9;
    }
    (void)SaveArea_WriteFile(AchievementCache_FileName(), block, int32_t(total));
    MemoryManager_Free(block);
    g_Cache.changed = false;
}

// Takes at most one step of the sender per call, so it has to be called repeatedly. A post goes
// from ACH_IDLE to ACH_SENDING, then by a report to ACH_SENT or ACH_FAILED. Calls made while
// logged out or with an empty queue change nothing, not even the wait counter.
void AchievementCache_Process()
{
    if (!g_Cache.loggedIn || g_Cache.head == nullptr) return;
    Mutex& mutex = CacheMutex();
    mutex.Lock();
    switch (g_Cache.state)
    {
    case ACH_IDLE:
    {
        PendingPost* p = g_Cache.head;
        g_Cache.sending = p;
        // Set before the back-end is called, so that a report made from inside that call is
        // already accepted.
        g_Cache.state = ACH_SENDING;
        if (p->type == 1)
        {
            if (g_Cache.backEnd && g_Cache.backEnd->postScore) g_Cache.backEnd->postScore(p->name, int32_t(p->value));
        }
        else if (p->type == 2 || p->type == 3)
        {
            if (g_Cache.backEnd && g_Cache.backEnd->post) g_Cache.backEnd->post(p->type, p->name, FloatOf(p->value));
        }
        else
        {
            // A post of unknown type can never be sent, so it is dropped. The pointer is cleared
            // first because Remove frees the node.
            g_Cache.sending = nullptr;
            Remove(p);
            g_Cache.wait = ACHIEVEMENT_RETRY_STEPS;
            g_Cache.state = ACH_WAITING;
        }
        break;
    }
    // Nothing is done here until a report or AchievementCache_Clear changes the state.
    case ACH_SENDING:
        break;
    case ACH_SENT:
        if (g_Cache.sending) Remove(g_Cache.sending);
        g_Cache.sending = nullptr;
        g_Cache.state = ACH_IDLE;
        break;
    case ACH_FAILED:
        g_Cache.wait = ACHIEVEMENT_RETRY_STEPS;
        g_Cache.state = ACH_WAITING;
        // The failed post moves to the tail so that it does not hold up the others: A, B, C
        // becomes B, C, A. The new order is saved as well.
        if (g_Cache.sending)
        {
            Unlink(g_Cache.sending);
            Append(g_Cache.sending);
            AchievementCache_Save();
        }
        g_Cache.sending = nullptr;
        break;
    case ACH_WAITING:
        // After a failure 600 calls count down to 0, the next one returns to ACH_IDLE and the one
        // after that sends.
        if (g_Cache.wait <= 0) g_Cache.state = ACH_IDLE;
        else --g_Cache.wait;
        break;
    }
    mutex.Unlock();
}

// Points into the live list; a node is gone once it is removed or the queue is cleared.
const PendingPost* AchievementCache_Head()
{
    return g_Cache.head;
}

int32_t AchievementCache_Count()
{
    return g_Cache.count;
}

AchievementSenderState AchievementCache_State()
{
    return g_Cache.state;
}

int32_t AchievementCache_Wait()
{
    return g_Cache.wait;
}

int32_t Cloud_OnComplete(HTTP_REQ_CONTEXT* record, void*, int32_t* outMapId)
{
    // Two terminating zeros: a status-0 text holds two NUL-separated parts.
    const int32_t received = record->received > 0 && record->data ? record->received : 0;
    // The buffer is the received length plus 2, so data without any NUL still yields a valid,
    // empty second part.
    auto* text = static_cast<char*>(MM_Alloc(size_t(received) + 2, true));
    if (received > 0) std::memcpy(text, record->data, size_t(received));
    text[received] = text[received + 1] = '\0';
    const int32_t status = record->httpStatus;
    const char* none = nullptr;
    // A negative status fills errorString, a positive one resultString, and 0 both description and
    // resultString. For status 0 the bytes "ok", NUL, "body" give the description "ok" and the
    // result "body".
    const char* error = status < 0 ? text : none;
    const char* description = status == 0 ? text : none;
    const char* resultText = status > 0 ? text : (status == 0 ? text + std::strlen(text) + 1 : none);
    *outMapId = DsMap_CreateFromTriples(5, "id", double(record->id), none, "errorString", 0.0, error, "resultString",
                                        0.0, resultText, "status", double(status), none, "description", 0.0,
                                        description);
    MemoryManager_Free(text);
    return 67;
}

// --- Built-ins -------------------------------------------------------------------------------------
namespace
{
void Zero(Value& result)
{
    Value_SetReal(result, 0);
}

// Reports the error itself, so callers only have to return. Handlers set their result first, which
// leaves 0 after a wrong count.
bool CountIs(int argc, int expected)
{
    if (argc == expected) return true;
    Error_ReportRuntime("Illegal argument count", false);
    return false;
}

// (name, number) with the name a String and the number a Real.
bool NameAndNumber(int argc, const Value* args)
{
    // The count is tested first because both arguments are read next.
    if (!CountIs(argc, 2)) return false;
    if (args[0].kind == VALUE_STRING && args[1].kind == VALUE_REAL) return true;
    Error_ReportRuntime("Illegal argument type", false);
    return false;
}

// Login, logout and the service calls without results: nothing to reach on this platform.
void F_NoService(Value& result, CInstance*, CInstance*, int, Value*)
{
    Zero(result);
}

void F_CountedNoService(Value& result, CInstance*, CInstance*, int argc, Value*)
{
    Zero(result);
    CountIs(argc, 0);
}

void F_AchievementAvailable(Value& result, CInstance*, CInstance*, int argc, Value*)
{
    Zero(result);
    if (CountIs(argc, 0)) Value_SetReal(result, g_Cache.loggedIn ? 1 : 0);
}

// achievement_post and achievement_increment go to the service as type 2 and 3 posts, the score as
// type 1; with no service logged in nothing is sent.
template <int32_t Type> void F_AchievementPost(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Zero(result);
    // Posts go straight to the back-end and do not pass through the saved queue.
    if (!NameAndNumber(argc, args) || !g_Cache.loggedIn || g_Cache.backEnd == nullptr) return;
    if (Type == 1)
    {
        const double d = args[1].real;
        // The bounds lie one outside the int32 range because the cast drops the fraction:
        // 2147483647.9 still gives 2147483647. Anything beyond them, and NaN, becomes 0 instead of
        // an undefined cast.
        const int32_t score = d > -2147483649.0 && d < 2147483648.0 ? int32_t(d) : 0;
        if (g_Cache.backEnd->postScore) g_Cache.backEnd->postScore(args[0].str, score);
    }
    else if (g_Cache.backEnd->post)
    {
        g_Cache.backEnd->post(Type, args[0].str, float(args[1].real));
    }
}

void F_AchievementEvent(Value& result, CInstance*, CInstance*, int, Value*)
{
    Zero(result);
    DebugConsole->Output("Calling F_Tilbo_AchievementEvent\n");
}

// One string among the two arguments is enough, so a caller cannot assume that the first is one.
bool CloudArgs(int argc, const Value* args)
{
    if (!CountIs(argc, 2)) return false;
    if (args[0].kind == VALUE_STRING || args[1].kind == VALUE_STRING) return true;
    Error_ReportRuntime("Illegal argument type", false);
    return false;
}

// The id the next asynchronous record will get; the cloud back-end (none here) would post it.
void F_CloudStringSave(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Zero(result);
    if (!CloudArgs(argc, args)) return;
    // The counter is read but not advanced, so repeated calls can answer the same id.
    Value_SetReal(result, AsyncRequestIdCounter);
}

void F_CloudFileSave(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Zero(result);
    if (!CloudArgs(argc, args)) return;
    // A first argument that is no string, or a string without text, is treated as an empty name.
    const char* name = args[0].kind == VALUE_STRING && args[0].str ? args[0].str : "";
    char path[kFilePathMax] = {};
    bool mapped = false;
    // The save area wins over the program area. If the file exists there but its path cannot be
    // mapped, the program area is not tried.
    if (SaveArea_FileExists(name)) mapped = MapWritePath(path, sizeof path, name);
    else if (ProgramArea_FileExists(name)) mapped = MapReadPath(path, sizeof path, name);
    if (!mapped)
    {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", name);
        return;
    }
    // Opened only to prove that the file can be read; on failure the result stays 0.
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr)
    {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", path);
        return;
    }
    std::fclose(f); // the content would go to the cloud back-end, which this platform lacks
    Value_SetReal(result, AsyncRequestIdCounter);
}

void F_CloudSynchronise(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetReal(result, AsyncRequestIdCounter);
}

struct Entry
{
    const char* name;
    BuiltinHandler handler;
    // The argument count given to Code_Function_Add; several handlers test the count again
    // themselves.
    int32_t args;
};

// Several names may share a handler. The three posting names differ only in the type given as
// template argument.
const Entry kAchievementBuiltins[] = {
    {"Tilbo_LoginAchievements", F_CountedNoService, 0},
    {"Tilbo_LogoutAchievements", F_CountedNoService, 0},
    {"Tilbo_PostAchievement", F_AchievementPost<2>, 2},
    {"Tilbo_PostScore", F_AchievementPost<1>, 2},
    {"Tilbo_AchievementsAvailable", F_AchievementAvailable, 0},
    {"achievement_available", F_AchievementAvailable, 0},
    {"achievement_post_score", F_AchievementPost<1>, 2},
    {"achievement_post", F_AchievementPost<2>, 2},
    {"achievement_increment", F_AchievementPost<3>, 2},
    {"achievement_event", F_AchievementEvent, 1},
    {"achievement_login", F_CountedNoService, 0},
    {"achievement_logout", F_CountedNoService, 0},
    {"achievement_reset", F_NoService, 0},
    {"achievement_show_achievements", F_NoService, 0},
    {"achievement_show", F_NoService, 2},
    {"achievement_show_leaderboards", F_NoService, 0},
    {"achievement_load_friends", F_NoService, 0},
    {"achievement_load_leaderboard", F_NoService, 4},
    {"achievement_get_pic", F_NoService, 1},
    {"achievement_get_info", F_NoService, 1},
    {"achievement_load_progress", F_NoService, 0},
    {"achievement_send_challenge", F_NoService, 5},
    {"achievement_get_challenges", F_NoService, 0},
    {"achievement_show_challenge_notifications", F_NoService, 3},
    {"cloud_file_save", F_CloudFileSave, 2},
    {"cloud_string_save", F_CloudStringSave, 2},
    {"cloud_synchronise", F_CloudSynchronise, 0},
};
// Adding or removing an entry must be matched here, or the build stops.
static_assert(sizeof(kAchievementBuiltins) / sizeof(kAchievementBuiltins[0]) == 27);
} // namespace

void AchievementFunctions_Register()
{
    for (const Entry& e : kAchievementBuiltins) Code_Function_Add(e.name, e.handler, e.args);
}
