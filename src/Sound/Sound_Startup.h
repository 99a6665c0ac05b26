// Sound: what the runner's start-up and shutdown call in this area (audio).
// Bodies that the area has not built yet are placeholders in Sound_Stubs.cpp.
#pragma once
#include <cstdint>

// Initialisation step of the legacy sound system (does nothing).
void SoundSystem_InitStub();
// Closes the legacy sound device (end of run); the answer is not used.
bool SoundSystem_Quit();
// Deletes every legacy sound (shutdown).
void Sound_FreeAll();
