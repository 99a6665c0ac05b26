// The remote debugger link: a TCP server of the socket layer whose clients are debugger links,
// a framed request and reply protocol, the commands (status, game structure, pause, resume, step,
// instances, breakpoints, watches, frame, arrays, containers, restart, picked instance, buffers,
// set value, textures, batch), the pause loop that holds the game, the service thread that keeps
// the link alive behind a modal dialog, and the console text kept for the debugger.
//
// The shipped runner never starts the link: Debug_InitRemoteInterface does nothing, so no
// debugger ever connects and every hook stays idle. Tests start it through Debug_StartRemote,
// which listens on 127.0.0.1 only (the link reads and changes the game and runs byte code it is
// sent, so nothing outside this machine may reach it).
//
// Request: u32 magic 0xBE11C0DE, u32 44, u32 total length, u32 command, data. Reply: u32 magic,
// u32 total length, u32 command, data. Counts and lengths in a request are checked against the
// frame; a request shorter than its data is logged and not answered.
// Depends on: the socket layer (CServer, CSocket), the interpreter's debugger support, the
// read-outs (Debug_Readout), the snapshot (Debug_Snapshot), the profiler, Thread and Mutex.
// Main thread, except the service thread while a modal dialog is up.
#pragma once
#include <cstdint>

class CSocket;
class IBuffer;

constexpr uint32_t DEBUG_REPLY_MAGIC = 0xBE11C0DEu;
// Console text kept for the debugger: a line that would pass this many characters is dropped.
constexpr int32_t DEBUG_CONSOLE_LIMIT = 32766;

extern bool DebugPaused; // the debugger holds the game

void Debug_InitRemoteInterface();
bool Debug_IsConnected();
void Debug_SetConnected(bool connected);
void Debug_SetPaused(bool paused);
// Services the link once (the frame loop after each frame; the interpreter during long runs).
void Debug_Update();
// Holds the game while the debugger has it paused: 1 when a step was asked for, 0 on resume.
int Debug_PauseLoop();
void Debug_AddConsoleText(const char* text);
void Debug_WriteConsoleText(IBuffer* reply);
// The runtime error that holds the game (sent once by the next frame reply); null clears it.
void Debug_SetErrorText(const char* text);
void Debug_WriteErrorText(IBuffer* reply);
// Around a modal dialog while a debugger is connected.
void Debug_StartServiceThread();
void Debug_StopServiceThread();
bool Debug_ServiceThreadRunning();
// The window's message pump for the pause loop (the runner sets it; none in tests).
void Debug_SetPumpHook(int (*pump)());

// Runs one request frame into `reply` (from its start). True when the reply holds a frame to
// send; false for commands without a reply, unknown commands and requests shorter than their data.
bool Debug_HandleRequest(IBuffer* reply, const uint8_t* frame, int32_t length);
// The link's frame hook: Debug_HandleRequest, then the reply goes out on the link in one piece.
void ProcessDebugPacket(CSocket* link, IBuffer* reply, const uint8_t* frame, int32_t length);

// The internal entry tests use: starts the debug server on 127.0.0.1 (port 0: any free one) and
// answers the port, or -1. Debug_StopRemote drops every link and the server.
int32_t Debug_StartRemote(int32_t port);
void Debug_StopRemote();
