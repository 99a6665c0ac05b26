// libFuzzer target over the FONT reader and the text layer: the input is a FONT body (placed
// after a 4-byte head so that offsets of 0 stay "none"), then every loaded font measures and
// lays out a fixed text with and without wrapping. Glyph tables from the data may be unsorted,
// empty or huge; nothing may read outside the container.
#include "Font/Font_Class.h"
#include "Font/Font_Main.h"
#include "Font/Font_Text.h"
#include "Runner/Runner_Form.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> container(4 + size);
    std::memcpy(container.data(), "HEAD", 4);
    if (size) std::memcpy(container.data() + 4, data, size);
    Game_SetData(container.data(), uint32_t(container.size()));
    Font_Init();
    if (Font_Load(GameLoad.base + 4, uint32_t(size), GameLoad.base))
    {
        static const char* const texts[] = {"Ab c#d\\#e\r\nf", "  wide words here ", ""};
        for (int32_t i = 0; i < Font_Count(); ++i)
        {
            if (!Font_Exists(i)) continue;
            Text_SetFont(i);
            for (const char* t : texts)
                for (int32_t wrap : {-1, 0, 7, 40})
                {
                    (void)Text_Width(t, -1, wrap);
                    (void)Text_Height(t, -1, wrap);
                }
        }
        for (int32_t c = -1; c <= 300; ++c)
            (void)Font_MapChar(c);
    }
    Text_Quit();
    Font_Init();
    return 0;
}
