// Steam_Overlay: the small Steam services without events: the overlay (opening a page, whether it
// is enabled and showing), the persona name, screenshots (noticing a request, handing a file to
// Steam), and the user and app queries.
//
// The overlay and screenshot objects live from their Init to their Shutdown (Steam_Main). Every
// operation runs only while Steam is initialised (the built-ins ask first). Main thread only.
#pragma once
#include <cstdint>

void SteamOverlay_Init();
void SteamOverlay_Shutdown();
void SteamScreenshots_Init();
void SteamScreenshots_Shutdown();

// Pages 0 .. 5 (friends, community, players, settings, official game group, achievements).
double SteamOverlay_Activate(int32_t page);
double SteamOverlay_IsEnabled();
double SteamOverlay_IsActivated();
// A new managed copy of the persona name ("Unknown" without the interface).
char* Steam_GetPersonaName();
// 1 when a screenshot request came since the last poll (the poll clears it).
double SteamScreenshots_IsRequested();
// The screenshot handle as an unsigned 32-bit value, or -1 when the file is in neither area.
double SteamScreenshots_Send(const char* file, int32_t width, int32_t height);
double SteamUser_IsLoggedOn();
uint64_t SteamUser_GetSteamId();
double SteamUser_GetAccountId();
double Steam_GetAppId();
