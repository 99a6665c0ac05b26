// Placeholders until the graphics device exists: there is no window to leave full screen.
#include "Graphics/Graphics_Device.h"

void Graphics_LeaveFullScreen() {}
