// The ds_map and buffer services that asynchronous results use: build a map from (kind, key,
// value) triples, destroy a map by id (nothing when its slot is empty) and delete a buffer by id
// (the buffer id table's Buffer_Delete).
#pragma once
#include "Buffer/Buffer_Table.h"

#include <cstdint>

// count triples of (const char* key, double real, const char* text): a String entry when text is
// not null, else the Real; the new map's id.
extern "C" int DsMap_CreateFromTriples(int count, ...);
void DsMap_Destroy(int32_t id);
