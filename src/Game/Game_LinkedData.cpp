// Game_LinkedData for programs without linked data (vantor, the tests): no data, so the runner
// reads a file. The definition is weak: the quenbo executable links its own strong one, which
// points at the embedded data file.
#include "Game/Game_LinkedData.h"

__attribute__((weak)) LinkedGameData Game_LinkedData()
{
    return {nullptr, 0};
}
