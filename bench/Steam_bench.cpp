// Steam: leaderboard downloads delivered per second (a 100-entry block turned into the
// "leaderboard_download" map with its "entries" text; bench/python/steam_entries.py builds the
// same text with Python's json and base64), and Steam_Tick with the fake client library loaded
// and nothing pending, beside an empty call.
#include "Code/Code_Console.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_Main.h"
#include "Run/Run_Hooks.h"
#include "Steam/Steam_Main.h"
#include "Steam/Steam_Results.h"
#include "Steam/Steam_Startup.h"
#include "Support/Support_DsHooks.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// The scene both sides build: 100 entries, every third with 2 detail words, every seventh with 64,
// names with quotes, backslashes and UTF-8 (bench/python/steam_entries.py holds the same rules).
struct LeaderboardScene
{
    LeaderboardDownloadBlock block{};
    std::vector<std::string> names;

    LeaderboardScene()
    {
        const char* forms[] = {"Player %d", "He said \"hi\" %d", "back\\slash %d", "Zo\xC3\xAB %d"};
        std::memcpy(block.name, "Board", 6);
        block.entryCount = LB_MAX_ENTRIES;
        for (int i = 0; i < LB_MAX_ENTRIES; ++i)
        {
            char name[64];
            std::snprintf(name, sizeof name, forms[i % 4], i);
            names.push_back(name);
            block.entries[i] = {static_cast<SteamID_t>(i), i + 1, 100000 - 37 * i, 0, 0};
            int32_t words = i % 7 == 0 ? 64 : i % 3 == 0 ? 2 : 0;
            block.details[i].count = words;
            for (int w = 0; w < words; ++w)
                block.details[i].words[w] = i * 1000 + w - 50;
        }
    }
    static const char* Name(SteamID_t user, void* scene)
    {
        return static_cast<LeaderboardScene*>(scene)->names[static_cast<size_t>(user)].c_str();
    }
};

void BM_SteamLeaderboardDownload(benchmark::State& state)
{
    static LeaderboardScene scene;
    for (auto _ : state)
        DsMap_Destroy(Leaderboard_BuildDownloadMap(1, &scene.block, false, LeaderboardScene::Name, &scene));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SteamLeaderboardDownload);

void BM_SteamTickIdle(benchmark::State& state)
{
    char folder[] = "/tmp/vantor_steam_bench_XXXXXX";
    if (!mkdtemp(folder))
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::filesystem::copy_file(FAKE_STEAM_FULL, std::string(folder) + "/libsteam_api.so");
    Runner_SetExecutablePath((std::string(folder) + "/vantor").c_str());
    Console_SetStdoutEnabled(false);
    GameLoad.steamAppId = 480;
    Steam_Init();
    if (!Steam_IsInitialised()) state.SkipWithError("the fake library did not start");
    for (auto _ : state)
        Steam_Tick();
    Steam_ResetProcessState();
    Console_SetStdoutEnabled(true);
    Runner_SetExecutablePath(nullptr);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SteamTickIdle);

__attribute__((noinline)) void EmptyCall()
{
    asm volatile("");
}

void BM_SteamTickEmptyCall(benchmark::State& state)
{
    for (auto _ : state)
        EmptyCall();
}
BENCHMARK(BM_SteamTickEmptyCall);
} // namespace
