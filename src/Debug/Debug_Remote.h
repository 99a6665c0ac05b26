// The remote debugger link. This build has no remote debugger: the link is never connected
// and the start-up step does nothing.
#pragma once

bool Debug_IsConnected();
void Debug_AddConsoleText(const char* text);
void Debug_InitRemoteInterface();
void Debug_Update();
extern bool DebugPaused;
