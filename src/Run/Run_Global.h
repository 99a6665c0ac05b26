// Run_Global: run-wide state of the frame loop that other areas read.
#pragma once
#include <cstdint>

// The pending room change: -1 none, -100 end the game, -200 restart, -300 load, -400 quit,
// a room index at or above 0 goes to that room.
extern int32_t RoomChangeState;
