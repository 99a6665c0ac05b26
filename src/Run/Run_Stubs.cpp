// Placeholder for the frame loop's state until the frame loop lands.
#include "Run/Run_Global.h"

int32_t RoomChangeState = -1;
