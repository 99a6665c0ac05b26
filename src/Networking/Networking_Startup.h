// Networking: what the runner's start-up and shutdown call in this area (networking).
// Bodies: Networking_Network.cpp.
#pragma once
#include <cstdint>

// Destroys every socket slot (shutdown).
void Network_Shutdown();
