// Extension: the chunk reader and load step of extension packages that the game data loader
// calls (Runner_Form).
#pragma once
#include <cstdint>

// Reads the EXTN chunk. The loader does not use the answer; a chunk that breaks the container's
// bounds (or names a function id below 0 or from 2^20 up) is remembered, so that
// Extension_Prepare fails and the load stops.
bool Extension_Load(uint8_t* body, uint32_t length, uint8_t* base);
// Binds every function: native ones are defined through the native-call layer. False when the
// chunk was broken.
bool Extension_Prepare();
