// Placeholders for audio: each answers as the runner does while the feature is absent. Delete a
// body when its function is built for real.
#include "Sound/Sound_Startup.h"

void SoundSystem_InitStub() {}

bool SoundSystem_Quit()
{
    return true;
}

void Sound_FreeAll() {}
