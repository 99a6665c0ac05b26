// Function_PlatformStubs: built-ins of services that exist only on other platforms (advertising,
// badges, clickables, store ratings, a leaderboard-and-challenge service, picture pickers, a social
// network, an online save service, analytics, phone live tiles, vibration effects, extension and
// console placeholders). Each checks its arguments, answers a fixed result or prints a fixed line,
// so that games written for those platforms load and run. Main thread only.
#pragma once

enum class PlatformStubGroup
{
    Advertising,
    DevicePictures,
    LeaderboardService,
    SocialNetwork,
    AnalyticsTilesEffects,
    Placeholders,
};
void PlatformStubs_Register(PlatformStubGroup group);
