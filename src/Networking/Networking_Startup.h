// Networking: what the runner's start-up and shutdown call in this area (networking).
// Bodies that the area has not built yet are placeholders in Networking_Stubs.cpp.
#pragma once
#include <cstdint>

// Destroys every socket slot (shutdown).
void Network_Shutdown();
