// Function_DS: the 128 ds_* built-ins and the container operations engine code uses to build and
// drain maps, lists and queues for scripts. The engine operations go through the same handlers
// as the scripts' calls, so ids are checked and reported alike.
// Depends on: the containers (Support/DS_*), the built-in registry and runtime errors (Code).
// Main thread only.
#pragma once
#include "Code/Code_Function.h"
#include "Support/DS_Map.h"

#include <cstdint>

// Registers the ds_* built-ins in their fixed order (the "DS.." group).
void DSFunctions_Register();
// Binds ds_grid_set / ds_grid_get to the checked handlers (true) or to the release-mode ones,
// which skip the id and bounds reports but still never touch memory outside a grid.
void DsGrid_SetChecked(bool checked);

// One registration: name, handler and registered argument count (-1 any).
struct DsBuiltinEntry
{
    const char* name;
    BuiltinHandler handler;
    int32_t argCount;
};
// The registration table in its order (for the registrar and for tests).
const DsBuiltinEntry* DSFunctions_Table(int32_t* count);

// The message of every bad container id.
extern const char* const kDsBadIdMessage;

// --- Maps -----------------------------------------------------------------------------------
int32_t DsMap_Create();                 // 4,096 buckets
void DsMap_Destroy(int32_t id);         // as ds_map_destroy
void DsMap_Clear(int32_t id);           // bad id reported; nested containers destroyed
CDS_Map* DsMap_GetById(int32_t id);     // null for a bad id, nothing reported
// These run ds_map_add: an existing key keeps its value. Key and text are only lent.
void DsMap_AddInt(int32_t id, const char* key, int32_t value);
void DsMap_AddReal(int32_t id, const char* key, double value);
void DsMap_AddInt64(int32_t id, const char* key, int64_t value);
void DsMap_AddString(int32_t id, const char* key, const char* text);
// Runs ds_map_add_list: the map then owns the list ("Invalid list index for value" otherwise).
void DsMap_AddList(int32_t id, const char* key, int32_t listId);

// --- Lists ----------------------------------------------------------------------------------
int32_t DsList_Create();
void DsList_Clear(int32_t id);
void DsList_AddInt64(int32_t id, int64_t value);
// Appends the map id and marks it, so the list owns the map (the map id is not checked).
void DsList_AddMap(int32_t id, int32_t mapId);

// --- Queues (negative ids are skipped silently) ---------------------------------------------
int32_t DsQueue_Create();
// n pairs of (double, const char*): a String copy when the text is not null, else the Real.
void DsQueue_EnqueueValues(int32_t id, int32_t n, ...);
// out receives the oldest value (Real 0 when empty).
void DsQueue_Dequeue(int32_t id, Value& out);
int32_t DsQueue_Size(int32_t id);
void DsQueue_Clear(int32_t id);
