// Networking: the asynchronous request list as its producers use it. A producer that has built its
// ds_map posts it with its "other" event subtype; the next step's asynchronous stage delivers it
// as async_load and then destroys the map.
#pragma once
#include <cstdint>

void Async_PostEvent(int32_t mapId, int32_t subtype);
