// The two form steps of the start-up (IO_Startup.h): the score and error forms need no set-up on
// this platform, their dialogs are built when they open.
#include "IO/IO_Startup.h"

// "Create Score Form" and "Create Error Form": the dialogs are built when they open.
void CreateScoreForm() {}

void CreateErrorForm() {}
