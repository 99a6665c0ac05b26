// Script: what the runner's start-up and shutdown call in this area (scripts).
// Bodies: Script_Main.cpp.
#pragma once
#include <cstdint>

// Deletes every script (shutdown).
void Script_Shutdown();
// Frees the library initialisation code (shutdown).
void Library_FreeInitCode();
