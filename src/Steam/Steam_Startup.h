// Steam: what the runner's start-up and shutdown call in this area (platform services).
// Bodies: Function/Function_PlatformLayer.cpp (Platform_Shutdown) and Steam_Main.cpp.
#pragma once
#include <cstdint>

// Saves the pending achievement posts (first shutdown step).
void Platform_Shutdown();
// Shuts Steam down (Steam_Main): the components, then the library.
void Steam_Shutdown();
