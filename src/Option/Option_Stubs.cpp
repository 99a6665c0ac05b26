// Placeholders for game options: each answers as the runner does while the feature is absent.
// Delete a body when its function is built for real.
#include "Option/Option_Startup.h"

bool Options_GetDisplayModeChange(int32_t* colourDepthCode, int32_t* resolutionCode, int32_t* frequencyCode)
{
    *colourDepthCode = *resolutionCode = *frequencyCode = 0;
    return false;
}
