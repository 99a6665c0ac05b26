// Placeholders for the frame loop's calls into services this platform does not have yet.
#include "Run/Run_Hooks.h"
#include "Run/Run_Startup.h"

// No in-app purchases or push notifications on this platform yet: the queues they would drain
// stay empty.
void IAP_ProcessEvents() {}
void Push_Update() {}
