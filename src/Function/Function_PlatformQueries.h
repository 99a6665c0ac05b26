// Function_PlatformQueries: the platform built-ins that ask the system, the window and the input
// devices about the machine (OS version, language and region, video adapters, timer, network),
// change how the runner presents itself (GUI size, application surface, release mode), read the
// multi-device mouse, manage virtual keys, open URLs, and start another game in the process.
// Registered group by group by PlatformBuiltins_Register. Main thread only.
#pragma once
#include <string>

// The platform built-in groups this module owns, by their place in the platform table.
enum class PlatformQueryGroup
{
    VirtualKeys,
    Urls,
    System,
    DeviceInput,
    Focus,
    DeviceState,
    RunnerModes,
};
void PlatformQueries_Register(PlatformQueryGroup group);

// The two-letter (or longer) code os_get_language answers for a locale language ("da", "hsb"):
// the Windows primary language id the language has, then the first code of that id; "--" when
// the language has none.
std::string Platform_LanguageCode(const std::string& language);
