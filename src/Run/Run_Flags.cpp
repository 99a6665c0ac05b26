// Run_Flags: see the header.
#include "Run/Run_Flags.h"

#include "Runner/Runner_CommandLine.h"
#include "Runner/Runner_Main.h"

uint8_t ExternalCallsDisabled = 0;

void RunFlags_DecideExternalCalls(uint32_t headerFlags)
{
    // Any one of the three conditions is enough; header flags of 0 leave the other two to decide.
    ExternalCallsDisabled = CommandLine_Switches().steam ||
                            (headerFlags & GAME_HEADER_NO_EXTERNAL_CALLS) != 0 || Runner_IsChildGame();
}
