// Placeholders until the frame loop and the main window exist.
#include "Run/Run_Global.h"

int32_t RoomChangeState = -1;

void RequestGameEnd()
{
    RoomChangeState = -100;
}

void Window_PostQuit() {}
