// The ds_map and buffer services that asynchronous results use: build a map from (kind, key,
// value) triples, destroy a map by id (nothing when its slot is empty) and delete a buffer by id.
// The containers area owns them; until it lands the placeholders make no map and delete nothing.
#pragma once
#include <cstdint>

// count triples of (int kind: 0 real / 1 string, const char* key, double or const char* value);
// the new map's id, -1 when no map could be made.
extern "C" int DsMap_CreateFromTriples(int count, ...);
void DsMap_Destroy(int32_t id);
void Buffer_Delete(int32_t id);
