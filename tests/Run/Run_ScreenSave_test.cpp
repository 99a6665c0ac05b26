// Saving the screen: the back buffer read through the device, written as a PNG of the drawing
// size with its colours in place; an empty name and an unreadable screen write nothing.
#include "Code/Code_Error.h"
#include "Graphics/FakeDevice.h"
#include "Graphics/Graphics_Image.h"
#include "Run/Run_Main.h"
#include "Support/FileTestRoot.h"

#include <vector>

namespace
{
class ScreenSave : public FileTestRoot
{
};

} // namespace

TEST_F(ScreenSave, WritesTheDrawingAreaAsPng)
{
    FakeDeviceScope scope;
    g_Graphics.drawWidth = 5;
    g_Graphics.drawHeight = 3;
    Run_ScreenSave("shot.png");
    std::string file = ReadText(save + "/shot.png");
    ASSERT_FALSE(file.empty());
    int w = 0, h = 0;
    const uint32_t* p = PNG_Load(file.data(), file.size(), &w, &h, false);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(w, 5);
    ASSERT_EQ(h, 3);
    // The fake screen holds 0xFF00yyxx (ARGB) at (x, y): green carries the row, blue the column.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(p[y * w + x], 0xFF000000u | uint32_t(y << 8) | uint32_t(x)) << x << "," << y;
    PNG_Free();
}

TEST_F(ScreenSave, EmptyNameOrNoDeviceWritesNothing)
{
    Error_ResetState();
    Error_SetTestCapture(true);
    ErrorDialogsEnabled = false;
    {
        FakeDeviceScope scope;
        Run_ScreenSave("");
        EXPECT_NE(
            std::string(Error_LastReportForTest()).find("Trying to save screen to empty image file name."),
            std::string::npos);
    }
    Run_ScreenSave("nodevice.png");
    EXPECT_FALSE(File_Exists((save + "/nodevice.png").c_str()));
    Error_SetTestCapture(false);
    Error_ResetState();
    ErrorDialogsEnabled = true;
}
