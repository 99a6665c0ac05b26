// Input and dialogs: services used outside the input area.
#pragma once

// Clears all keyboard, mouse and keyboard-string state, current and pending.
void IO_Clear();
// The modal error dialog (Abort, and Ignore unless `canIgnore` is false); pumps window messages
// while open. Answers 1 for Abort, 0 for Ignore. Unattended runs answer Abort at once.
int ShowErrorDialog(const char* text, bool canIgnore);
