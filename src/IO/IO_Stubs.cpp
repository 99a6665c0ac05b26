// Placeholders until the dialogs exist: the error dialog falls back to the
// platform's button box (unattended: Abort at once).
#include "IO/IO_Input.h"
#include "IO/IO_Main.h"
#include "Linux/Platform.h"
#include "IO/IO_Startup.h"

int ShowErrorDialog(const char* text, bool canIgnore)
{
    static const char* const labels[] = {"Abort", "Ignore"};
    int hit = Platform_ShowButtonBox("Error", text, labels, canIgnore ? 2 : 1, 0);
    return hit == 0 ? 1 : 0;
}


// Start-up and shutdown calls into this area (IO_Startup.h).
void CreateScoreForm() {}

void CreateErrorForm() {}
