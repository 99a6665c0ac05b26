// Placeholders for the shaders and texture pages readers: each chunk is skipped (answered as read) and every
// load step succeeds with nothing loaded.
#include "Graphics/Graphics_Readers.h"

bool Shader_Load(uint8_t*, uint32_t, uint8_t*) { return true; }
bool TXTR_Load(uint8_t*, uint32_t, uint8_t*) { return true; }
