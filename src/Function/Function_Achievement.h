// Function_Achievement: the achievement cache (a persistent queue of achievement and score posts
// waiting for the platform's achievement service, kept in "<player>achievementcache.dat" in the
// save area), its one-at-a-time sender, and the achievement and cloud built-ins of the platform
// layer. On this platform the service never logs in: posts go nowhere, the sender never starts
// and the cache is only read at start and written back.
// Depends on the save area (Support_File), the asynchronous request list and the ds_map builders.
// Main thread only.
#pragma once
#include <cstdint>

constexpr int32_t ACHIEVEMENT_CACHE_MAX = 2049;
constexpr int32_t ACHIEVEMENT_RETRY_STEPS = 600;

enum AchievementSenderState : int32_t
{
    ACH_IDLE = 0,
    ACH_SENDING = 1,
    ACH_SENT = 2,
    ACH_FAILED = 3,
    ACH_WAITING = 4,
};

// One queued post; the name lives in the same block, behind the fields.
struct PendingPost
{
    PendingPost* next;
    PendingPost* prev;
    int32_t type; // 1 score (value an int32), 2 and 3 achievements (value the bits of a float)
    char* name;
    uint32_t value;
};

// The achievement service's back-end: the sender hands it one post at a time and learns the
// outcome through AchievementCache_ReportSent / ReportFailed. None on this platform.
struct AchievementBackEnd
{
    void (*postScore)(const char* name, int32_t value);
    void (*post)(int32_t type, const char* name, float value);
};
void AchievementCache_SetBackEnd(const AchievementBackEnd* backEnd);
void AchievementCache_SetLoggedIn(bool loggedIn);
void AchievementCache_ReportSent();
void AchievementCache_ReportFailed();

// Empties the queue and resets the sender; the cache counts as not read (start-up and tests).
void AchievementCache_Clear();
// True once AchievementCache_Load has run since the last clear.
bool AchievementCache_Loaded();
// Reads the file (nothing when the queue is not empty); adds its records in order up to the cap
// and writes the file back once when it read any. Answers false, as the platform layer expects.
bool AchievementCache_Load();
// Appends a post and saves; refused silently once the queue holds ACHIEVEMENT_CACHE_MAX posts.
void AchievementCache_Add(int32_t type, const char* name, uint32_t value);
// Writes the whole queue (an empty queue writes an empty file); a failed write is not reported:
// the queue stays in memory and is written again at the next change or at shutdown.
void AchievementCache_Save();
void AchievementCache_Process();
// The queue from head to tail, its length, and the sender's state and wait counter.
const PendingPost* AchievementCache_Head();
int32_t AchievementCache_Count();
AchievementSenderState AchievementCache_State();
int32_t AchievementCache_Wait();
// The file name: the achievement player name joined to "achievementcache.dat".
const char* AchievementCache_FileName();

struct HTTP_REQ_CONTEXT;
// The completion routine a cloud back-end hangs on its asynchronous record (none exists on this
// platform): builds the cloud event's map ("id", "errorString", "resultString", "status",
// "description") from the record's data, whose status is its httpStatus; answers subtype 67.
int32_t Cloud_OnComplete(HTTP_REQ_CONTEXT* record, void* userData, int32_t* outMapId);

// Registers the achievement and cloud group of the platform built-ins in its order.
void AchievementFunctions_Register();
