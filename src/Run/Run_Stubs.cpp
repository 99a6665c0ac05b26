// Placeholders for the frame loop's calls into services this platform does not have yet.
#include "Run/Run_Hooks.h"
#include "Run/Run_Startup.h"

// No in-app purchases on this platform yet: the queue they would drain stays empty.
void IAP_ProcessEvents() {}
