// Placeholders until the frame loop and the platform services exist.
#include "Run/Run_Global.h"
#include "Run/Run_Hooks.h"

int32_t RoomChangeState = -1;

void RequestGameEnd()
{
    RoomChangeState = -100;
}

void Platform_RegisterPauseEvent() {}
