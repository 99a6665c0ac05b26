// Physics: what the runner's start-up and shutdown call in this area (physics).
// Bodies: Physics_Guard.cpp.
#pragma once
#include <cstdint>

// Installs the handler for failed physics assertions ("-debug", "Debug" option).
void Physics_InstallAssertHandler();
