// Placeholders until the platform services exist.
#include "Run/Run_Hooks.h"
#include "Run/Run_Startup.h"

void Platform_RegisterPauseEvent() {}
void Platform_Tick() {}
// No in-app purchases, push notifications or platform script callbacks on this platform yet: the
// queues they would drain stay empty.
void IAP_ProcessEvents() {}
void Push_Update() {}
void ScriptCallbacks_Process() {}
