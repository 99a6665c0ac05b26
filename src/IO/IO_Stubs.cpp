// Placeholders until the input layer and its dialogs exist. The error dialog falls back to the
// platform's button box (unattended: Abort at once).
#include "IO/IO_Main.h"
#include "Linux/Platform.h"
#include "IO/IO_Startup.h"

void IO_Clear() {}

int ShowErrorDialog(const char* text, bool canIgnore)
{
    static const char* const labels[] = {"Abort", "Ignore"};
    int hit = Platform_ShowButtonBox("Error", text, labels, canIgnore ? 2 : 1, 0);
    return hit == 0 ? 1 : 0;
}

// Start-up and shutdown calls into this area (IO_Startup.h).
void IO_Init() {}

void IO_Quit() {}

void CreateScoreForm() {}

void CreateErrorForm() {}
