// Platform services that the window code and the step call (pause events, the per-step platform
// update, Steam callbacks, in-app purchase and script-callback queues). Bodies: the platform
// built-ins (Function_PlatformLayer.cpp, Function_PlatformStubs.cpp), Steam_Main.cpp, IAP_Main.cpp.
#pragma once

// Requests the operating system's pause event for this frame (window deactivated).
void Platform_RegisterPauseEvent();
// Per-step update of the platform services, with the input update before the events.
void Platform_Tick();
// Steam callbacks and the store of changed stats (second stage of the step, Steam/Steam_Main.cpp);
// nothing without Steam.
void Steam_Tick();
// Asynchronous stage: queued in-app purchase events (subtype 66, performed by the service itself),
// the push-notification poll (empty on this platform) and the queued script callbacks.
void IAP_ProcessEvents();
void Push_Update();
void ScriptCallbacks_Process();
