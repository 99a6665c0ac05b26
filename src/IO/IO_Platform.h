// What the input code needs of the platform (src/Linux/InputM.cpp): the system cursor, the
// direct key state, num lock, and key events posted to our own window's event queue.
#pragma once

// The system cursor in screen pixels (0, 0 without a video system).
void IOPlatform_GetCursor(int* x, int* y);
// True when the platform reports the virtual key as physically down now.
bool IOPlatform_KeyDirect(int virtualKey);
bool IOPlatform_GetNumLock();
// Posts a key-down or key-up event for a virtual key to our window's queue; false when the key
// has no platform scan code or there is no event queue.
bool IOPlatform_PostKey(int virtualKey, bool down);
