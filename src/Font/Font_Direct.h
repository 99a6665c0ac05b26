// The direct entries of draw_set_font, draw_set_halign and draw_set_valign, which compiled game
// code calls without going through the built-in table.
#pragma once
#include <cstdint>

void DrawSetFont(int32_t font);
// 0 left, 1 centre, 2 right.
void DrawSetHAlign(int32_t align);
// 0 top, 1 middle, 2 bottom.
void DrawSetVAlign(int32_t align);
