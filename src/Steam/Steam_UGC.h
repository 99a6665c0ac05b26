// Steam_UGC: workshop items. Creates and updates items, subscribes and unsubscribes, reports
// subscribed and installed items and their install and update state, downloads user content into
// the save area, requests item details and runs item queries. The folders of installed items are
// opened to the file layer (the save-side allowed list). Asynchronous calls answer a request id at
// once and deliver an event of subtype 69 ("ugc_download", "ugc_create_item", "ugc_update_item",
// "ugc_subscribe_item", "ugc_unsubscribe_item", "ugc_item_details", "ugc_query",
// "ugc_item_installed"). Item ids and handles are 64-bit.
//
// Every operation runs only while Steam is initialised (the built-ins ask first). Main thread
// only: callbacks and handlers run inside "SteamAPI_RunCallbacks" during Steam_Tick.
#pragma once
#include "Code/Code_Value.h"

#include <cstdint>

// Start and stop (Steam_Main).
void SteamUGC_Init();
void SteamUGC_Shutdown();
// Opens an installed item's folder to the file layer.
void SteamUGC_RegisterItemFolder(uint64_t item);

// Asynchronous: the request id (Workshop_Download: -1 for a destination outside the save area).
double Workshop_Download(uint64_t ugcHandle, const char* destination);
double Workshop_CreateItem(int32_t consumerApp, int32_t fileType);
double Workshop_SubmitItemUpdate(uint64_t update, const char* changeNote);
double Workshop_SubscribeItem(uint64_t item);
double Workshop_UnsubscribeItem(uint64_t item);
double Workshop_RequestItemDetails(uint64_t item, int32_t maxAgeSeconds);
double Workshop_SendQuery(uint64_t query);

// Item updates: the handle, then the setters (1 or 0).
uint64_t Workshop_StartItemUpdate(int32_t consumerApp, uint64_t item);
double Workshop_SetItemTitle(uint64_t update, const char* title);
double Workshop_SetItemDescription(uint64_t update, const char* description);
double Workshop_SetItemVisibility(uint64_t update, int32_t visibility);
// The String elements of the array's first row; 0 without any.
double Workshop_SetItemTags(uint64_t update, const Value& tags);
double Workshop_SetItemContent(uint64_t update, const char* folder);
double Workshop_SetItemPreview(uint64_t update, const char* file);
double Workshop_GetUpdateProgress(uint64_t update, int32_t mapId);

// Subscribed and installed items.
double Workshop_NumSubscribedItems();
double Workshop_GetSubscribedItems(int32_t listId);
double Workshop_GetItemInstallInfo(uint64_t item, int32_t mapId);
double Workshop_GetItemUpdateInfo(uint64_t item, int32_t mapId);

// Queries: the handle, then the setters (1 or 0).
uint64_t Workshop_CreateQueryUser(int32_t listType, int32_t matchingType, int32_t sortOrder, int32_t page);
uint64_t Workshop_CreateQueryUserEx(int32_t listType, int32_t matchingType, int32_t sortOrder, int32_t page,
                                    int32_t account, int32_t creatorApp, int32_t consumerApp);
uint64_t Workshop_CreateQueryAll(int32_t queryType, int32_t matchingType, int32_t page);
uint64_t Workshop_CreateQueryAllEx(int32_t queryType, int32_t matchingType, int32_t page, int32_t creatorApp,
                                   int32_t consumerApp);
double Workshop_QuerySetCloudFilenameFilter(uint64_t query, const char* text);
double Workshop_QuerySetMatchAnyTag(uint64_t query, bool flag);
double Workshop_QuerySetSearchText(uint64_t query, const char* text);
double Workshop_QuerySetRankedByTrendDays(uint64_t query, int32_t days);
double Workshop_QueryAddRequiredTag(uint64_t query, const char* tag);
double Workshop_QueryAddExcludedTag(uint64_t query, const char* tag);
double Workshop_QuerySetReturnLongDescription(uint64_t query, bool flag);
double Workshop_QuerySetReturnTotalOnly(uint64_t query, bool flag);
double Workshop_QuerySetAllowCachedResponse(uint64_t query, int32_t maxAgeSeconds);
