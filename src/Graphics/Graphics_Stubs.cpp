// Placeholders until the graphics device exists: there is no window to leave full screen, and the
// SHDR and TXTR chunks are skipped.
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Readers.h"

void Graphics_LeaveFullScreen() {}

bool Shader_Load(uint8_t*, uint32_t, uint8_t*) { return true; }
bool TXTR_Load(uint8_t*, uint32_t, uint8_t*) { return true; }
