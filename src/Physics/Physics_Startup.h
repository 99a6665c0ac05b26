// Physics: what the runner's start-up and shutdown call in this area (physics).
// Bodies that the area has not built yet are placeholders in Physics_Stubs.cpp.
#pragma once
#include <cstdint>

// Installs the handler for failed physics assertions ("-debug", "Debug" option).
void Physics_InstallAssertHandler();
