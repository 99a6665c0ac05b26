// Run-wide state of the frame loop read and written outside it.
#pragma once
#include <cstdint>

// The pending room change: -1 none, -100 end the game, -200 restart, -300 load a saved game,
// -400 quit, 0 and above go to that room.
extern int32_t RoomChangeState;
// Ends the running game (RoomChangeState -100); the relaunch step may return to an "-exit" game.
void RequestGameEnd();
// Posts a quit message to the main window's queue; the message pump then stops the main loop.
void Window_PostQuit();
