// Placeholders until the script resources exist: there are no scripts.
#include "Script/Script_Main.h"
#include "Script/Script_Startup.h"

int32_t Script_Find(const char*)
{
    return -1;
}

// Start-up and shutdown calls into this area (Script_Startup.h).
void Script_Shutdown() {}

void Library_FreeInitCode() {}
