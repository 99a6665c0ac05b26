// Placeholders for the extension packages readers: each chunk is skipped (answered as read) and every
// load step succeeds with nothing loaded.
#include "Extension/Extension_Readers.h"

bool Extension_Load(uint8_t*, uint32_t, uint8_t*) { return true; }
bool Extension_Prepare() { return true; }
