// Placeholders until the platform services and the high-score table exist.
#include "Run/Run_Hooks.h"
#include "Run/Run_Startup.h"

void Platform_RegisterPauseEvent() {}

void HighScore_Init() {}

void HighScore_Load() {}

void HighScore_Save() {}
