// Steam_RemoteStorage: the user's Steam cloud files (write, read, delete, inspect), sharing a cloud
// file, and publishing a cloud file (with an optional preview) to the game's workshop. Cloud names
// go to Steam unchanged; local files go through the file layer's mapping. Sharing and publishing
// finish asynchronously and only log their outcome.
//
// Every operation runs only while Steam is initialised (the built-ins ask first). Main thread
// only: the handlers run inside "SteamAPI_RunCallbacks" during Steam_Tick.
#pragma once
#include <cstdint>

// Start and stop (Steam_Main).
void SteamRemoteStorage_Init();
void SteamRemoteStorage_Shutdown();

double SteamCloud_IsEnabledForApp();
double SteamCloud_IsEnabledForAccount();
double SteamCloud_FilePersisted(const char* name);
double SteamCloud_QuotaTotal();
double SteamCloud_QuotaFree();
// Writes `size` bytes of data (the caller keeps size within its data).
double SteamCloud_WriteFile(const char* name, const void* data, int32_t size);
// Writes a local file (save area first, then program area) whole.
double SteamCloud_WriteLocalFile(const char* name, const char* localFile);
// The file's text as a new managed block (the caller frees it), or null.
char* SteamCloud_ReadFile(const char* name);
double SteamCloud_DeleteFile(const char* name);
double SteamCloud_FileExists(const char* name);
double SteamCloud_FileSize(const char* name);
double SteamCloud_ShareFile(const char* name);
double Workshop_PublishFile(const char* file, const char* preview, const char* title, const char* description);
// Whether a publish is between its start and its outcome (tests).
bool Workshop_PublishBusy();
