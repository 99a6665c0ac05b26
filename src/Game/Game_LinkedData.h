// Game_LinkedData: the game data file linked into the program. The quenbo executable links the
// built data file (its bytes from the program's read-only data); vantor links none and reads the
// data from disk. The compiled game's descriptor takes its data field and length from here.
#pragma once
#include <cstdint>

struct LinkedGameData
{
    const uint8_t* data; // first byte of the linked data file ("FORM"), or null
    uint32_t length;     // its length in bytes; 0 with no data
};

// The data linked into this program. Lives as long as the program; never freed.
LinkedGameData Game_LinkedData();
