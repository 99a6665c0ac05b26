// Game_LinkedData of the quenbo executable: the data file built from game/, embedded by the
// generated assembly file beside it in the build (quenbo_data.S, an .incbin of the file).
#include "Game/Game_LinkedData.h"

extern "C" const uint8_t quenbo_data_begin[];
extern "C" const uint8_t quenbo_data_end[];

LinkedGameData Game_LinkedData()
{
    return {quenbo_data_begin, static_cast<uint32_t>(quenbo_data_end - quenbo_data_begin)};
}
