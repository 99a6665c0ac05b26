// Run_Flags: byte flags of the run that start-up decides and several areas read.
// Main thread only.
#pragma once
#include <cstdint>

// The game header's flags bit that turns native library calls off for the game.
constexpr uint32_t GAME_HEADER_NO_EXTERNAL_CALLS = 0x1000;

// Set by "-steam", by the header bit above and for a game started by another one ("-exit").
// While set the external-call built-ins are not registered, nor the constants dll_cdecl and
// dll_stdcall (ty_real and ty_string always are). Decided anew on every pass.
extern uint8_t ExternalCallsDisabled;

// Decides ExternalCallsDisabled from the switches, the pass's child-game state and the game
// header's flags word (0 before the header is read).
void RunFlags_DecideExternalCalls(uint32_t headerFlags);
