// Debug_String: the string field of the remote debugger's reply buffers: a u32 holding the text's
// byte length plus one, then the text with its terminating zero. A null text is sent as "<null>".
// Depends on: IBuffer. Main thread only (the debugger link's buffers).
#pragma once

class IBuffer;

void Debug_WriteString(IBuffer* buffer, const char* text);
