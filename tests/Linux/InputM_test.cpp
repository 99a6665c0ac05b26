// The scan-code table: the keys scripts test by number, and the keys that must stay unmapped.
#include "IO/IO_Input.h"

#include <SDL2/SDL_scancode.h> // scan-code numbers only
#include <gtest/gtest.h>

// Both Enter keys share 13, while Shift and Control keep their left or right codes. The last three
// rows probe the edges: the unknown code, -1 below the table and SDL_NUM_SCANCODES one past its
// end must all give 0, so the lookup has to check the range before it indexes.
TEST(ScancodeTable, KeysScriptsUse)
{
    const struct
    {
        int scancode, vk;
    } rows[] = {
        {SDL_SCANCODE_KP_MINUS, 109}, {SDL_SCANCODE_KP_PLUS, 107}, {SDL_SCANCODE_A, 65},
        {SDL_SCANCODE_Z, 90},         {SDL_SCANCODE_0, 48},        {SDL_SCANCODE_9, 57},
        {SDL_SCANCODE_SPACE, 32},     {SDL_SCANCODE_RETURN, 13},   {SDL_SCANCODE_ESCAPE, 27},
        {SDL_SCANCODE_LEFT, 37},      {SDL_SCANCODE_UP, 38},       {SDL_SCANCODE_RIGHT, 39},
        {SDL_SCANCODE_DOWN, 40},      {SDL_SCANCODE_F1, 112},      {SDL_SCANCODE_F12, 123},
        {SDL_SCANCODE_KP_0, 96},      {SDL_SCANCODE_KP_9, 105},    {SDL_SCANCODE_KP_ENTER, 13},
        {SDL_SCANCODE_LSHIFT, 160},   {SDL_SCANCODE_RCTRL, 163},   {SDL_SCANCODE_BACKSPACE, 8},
        {SDL_SCANCODE_DELETE, 46},    {SDL_SCANCODE_MINUS, 189},   {SDL_SCANCODE_EQUALS, 187},
        {SDL_SCANCODE_UNKNOWN, 0},    {-1, 0},                     {SDL_NUM_SCANCODES, 0},
    };
    // The scan code is printed on failure because every row shares this one line.
    for (const auto& r : rows) EXPECT_EQ(IO_ScancodeToVirtualKey(r.scancode), r.vk) << r.scancode;
}
