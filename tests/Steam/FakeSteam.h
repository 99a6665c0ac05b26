// The control interface of the fake Steam client library that the Steam tests build from
// Steam_API.h (tests/Steam/fake/FakeSteam.cpp). The library logs every call the runner makes, one
// line each ("UserStats.FindLeaderboard(Board) -> 3", "RegisterCallback(1101)"), hands out
// increasing handles, and delivers the callbacks and call results a test queued only inside
// "SteamAPI_RunCallbacks", through the raw vtable slots and field offsets of the runner's objects.
// Layout disagreements (an id or size that does not match, an unregistered flag) are collected in
// FakeSteam_Errors instead of being delivered.
#pragma once
#include "Steam/Steam_API.h"

#include <cstdint>

#define FAKE_STEAM_CONTROL(X)                                                                                         \
    X(void, FakeSteam_Reset, ())                                                                                     \
    X(void, FakeSteam_SetInitResult, (int ok))                                                                       \
    X(void, FakeSteam_SetLoggedOn, (int on))                                                                         \
    X(void, FakeSteam_SetAppId, (uint32_t app))                                                                      \
    X(void, FakeSteam_SetSteamId, (uint64_t id))                                                                     \
    X(void, FakeSteam_SetInterfaces, (int32_t version))                                                              \
    X(void, FakeSteam_SetStoreStatsResult, (int ok))                                                                 \
    X(const char*, FakeSteam_Log, ())                                                                                \
    X(void, FakeSteam_ClearLog, ())                                                                                  \
    X(const char*, FakeSteam_Errors, ())                                                                             \
    X(uint64_t, FakeSteam_LastCall, ())                                                                              \
    X(void, FakeSteam_QueueCallback, (int32_t id, const void* data, int32_t size))                                   \
    X(void, FakeSteam_QueueResult, (uint64_t call, int32_t id, const void* data, int32_t size, int ioFailure))       \
    X(void, FakeSteam_SetBoard, (uint64_t board, const char* name))                                                  \
    X(void, FakeSteam_SetEntries,                                                                                    \
      (uint64_t entries, const LeaderboardEntry_t* rows, const int32_t* details, int32_t count))                     \
    X(void, FakeSteam_SetPersona, (uint64_t user, const char* name))                                                 \
    X(void, FakeSteam_AddItem, (uint64_t item, const char* folder, int legacy))                                      \
    X(void, FakeSteam_SetQueryResults, (const SteamUGCDetails_t* results, int32_t count))                            \
    X(void, FakeSteam_Warn, (int32_t severity, const char* text))

// The library defines these; the tests look them up by name.
#define FAKE_STEAM_DECLARE(ret, name, params) extern "C" ret name params;
FAKE_STEAM_CONTROL(FAKE_STEAM_DECLARE)
#undef FAKE_STEAM_DECLARE
