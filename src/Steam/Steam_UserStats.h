// Steam_UserStats: stats, achievements and leaderboards. Asks Steam for the user's stats at
// start-up, reads and changes them for the built-ins, stores changed stats once per step, and runs
// the leaderboards: a table of the boards asked for (their handles arrive by an asynchronous find)
// and a queue of uploads and downloads waiting for their board. Upload and download results reach
// the game as asynchronous events of subtype 69 ("leaderboard_upload", "leaderboard_download").
//
// Every operation runs only while Steam is initialised (the built-ins ask first). Main thread
// only: the handlers run inside "SteamAPI_RunCallbacks" during Steam_Tick.
#pragma once
#include <cstdint>

struct HTTP_REQ_CONTEXT;

// Start, tick, stop (Steam_Main).
void SteamUserStats_Init();
void SteamUserStats_Tick();
void SteamUserStats_Shutdown();
// Test support: the post counter back to 1 and the table capacity back to 64.
void SteamUserStats_ResetProcessState();

// Stats and achievements: each answers 0 and calls nothing before the stats have arrived.
double SteamStats_SetAchievement(const char* name);
double SteamStats_GetAchievement(const char* name);
double SteamStats_ClearAchievement(const char* name);
double SteamStats_SetStatInt(const char* name, int32_t value);
double SteamStats_SetStatFloat(const char* name, double value);
double SteamStats_UpdateAvgRate(const char* name, double countThisSession, double sessionLength);
double SteamStats_GetStatInt(const char* name);
double SteamStats_GetStatFloat(const char* name);
double SteamStats_GetStatAvgRate(const char* name);
double SteamStats_ResetAll();
double SteamStats_ResetAllWithAchievements();
double SteamStats_Ready();

// Leaderboards. Create: 1 when logged on, else 0. Upload: the post id (buffer id below 0: no
// details). Downloads: the request id. Both answer -1 when not logged on.
double Leaderboard_Create(const char* name, int32_t sortMethod, int32_t displayType);
double Leaderboard_UploadScore(const char* name, int32_t score, int32_t bufferId);
double Leaderboard_DownloadGlobal(const char* name, int32_t start, int32_t end);
double Leaderboard_DownloadAroundUser(const char* name, int32_t start, int32_t end);
double Leaderboard_DownloadFriends(const char* name);

// The completion of a download's request record: builds the "leaderboard_download" map.
int32_t Leaderboard_BuildDownloadEvent(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncMapId);
// Number of boards in the table and of queued requests (tests).
int32_t Leaderboard_SlotCount();
int32_t Leaderboard_QueuedCount();
