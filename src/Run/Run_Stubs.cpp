// Placeholders for frame-loop services until the game loop lands.
#include "Run/Run_Hooks.h"

void RequestGameEnd() {}
void Platform_RegisterPauseEvent() {}
