// The text state's direct entries, which compiled game code calls without going through the
// built-in table: they forward to the text layer.
#include "Font/Font_Direct.h"
#include "Font/Font_Text.h"

void DrawSetFont(int32_t font)
{
    Text_SetFont(font);
}
void DrawSetHAlign(int32_t align)
{
    Text_SetHAlign(align);
}
void DrawSetVAlign(int32_t align)
{
    Text_SetVAlign(align);
}
