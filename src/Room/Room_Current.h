// The current room as other areas ask about it.
#pragma once
#include <cstdint>

// The current room's speed in steps per second; 0 when there is no current room.
int32_t Room_CurrentSpeed();
