// Graphics device services used outside the graphics area.
#pragma once

// Before a modal dialog or message box: shows the main window and leaves full screen.
void Graphics_LeaveFullScreen();
