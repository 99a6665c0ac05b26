// Start-up steps of this area whose forms need no set-up on this platform (IO_Startup.h).
#include "IO/IO_Startup.h"

// "Create Score Form" and "Create Error Form": the dialogs are built when they open.
void CreateScoreForm() {}

void CreateErrorForm() {}
