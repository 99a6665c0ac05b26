#include "Debug/Debug_Remote.h"

bool DebugPaused = false;

bool Debug_IsConnected()
{
    return false;
}
void Debug_AddConsoleText(const char*) {}
void Debug_InitRemoteInterface() {}
void Debug_Update() {}
