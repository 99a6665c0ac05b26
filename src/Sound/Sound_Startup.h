// Sound: what the runner's start-up and shutdown call in this area (audio).
#pragma once
#include <cstdint>

// Initialisation step of the legacy sound system (does nothing).
void SoundSystem_InitStub();
// Closes the legacy sound device (end of run); the answer is not used.
bool SoundSystem_Quit();
// Deletes every legacy sound (shutdown).
void Sound_FreeAll();
