// Platform_Services: what the platform built-ins ask of the operating system: its version, the
// user's language and territory, the network state, the process priority, the text clipboard
// and the GL strings of the current context (PlatformServicesM.cpp). Main thread only.
#pragma once
#include <string>

// major * 65536 + minor of the kernel release (uname), -1 when it cannot be read.
double PlatformOS_Version();
// The language and territory of the first set of LC_ALL, LC_MESSAGES and LANG ("da_DK.UTF-8"
// gives "da" and "DK"); both empty for "C", "POSIX" or nothing set.
void PlatformOS_Locale(std::string& language, std::string& territory);
// True when an interface other than loopback is up and has an address.
bool PlatformOS_NetworkConnected();
// Nice value of the calling (main) thread for a priority -3 .. 3 (19 for -3 .. -15 for 3; 0 for
// anything else). Never a real-time class; a refused raise is ignored.
void PlatformOS_SetPriority(int priority);
int PlatformOS_NiceForPriority(int priority);

// The clipboard as UTF-8 text (SDL); empty and false without a video subsystem.
bool PlatformClipboard_HasText();
std::string PlatformClipboard_GetText();
void PlatformClipboard_SetText(const char* text);

// GL_VENDOR, GL_RENDERER and GL_VERSION of the current context; false without one.
bool PlatformGL_Strings(std::string& vendor, std::string& renderer, std::string& version);
