// Which driver-specific paths the GL device takes, by video driver, renderer string and the
// generic switch (no device needed).
#include "Linux/GraphicsM_Paths.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
bool AllRendererPaths(const GLRendererPaths& p, bool on)
{
    for (bool path : {p.guardBand, p.indexRangePieces, p.preBlend, p.screenLinear, p.surfaceFrameAlone, p.software})
        if (path != on) return false;
    return true;
}
} // namespace

TEST(GLPaths, TakenOnlyOnTheDriverTheyWereMeasuredOnAndNeverUnderTheGenericSwitch)
{
    const struct
    {
        const char *driver, *renderer;
        bool generic, rendererPaths, surfaceWindows;
    } cases[] = {
        {"offscreen", "llvmpipe (LLVM 15.0.6, 256 bits)", false, true, true},
        {"x11", "llvmpipe (LLVM 15.0.6, 256 bits)", false, true, false},
        // A GPU driver built on LLVM names it too: only llvmpipe is the software renderer.
        {"x11", "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false, false, false},
        {"wayland", "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false, false, false},
        {"offscreen", "llvmpipe (LLVM 15.0.6, 256 bits)", true, false, false},
        {"x11", "llvmpipe (LLVM 15.0.6, 256 bits)", true, false, false},
        {nullptr, nullptr, false, false, false},
    };
    for (const auto& c : cases)
    {
        const GLRendererPaths paths = GLDevice_PathsFor(c.driver, c.renderer, c.generic);
        const std::string what = std::string(c.driver ? c.driver : "(none)") + ", " +
                                 (c.renderer ? c.renderer : "(none)") + (c.generic ? ", generic" : "");
        EXPECT_TRUE(AllRendererPaths(paths, c.rendererPaths)) << what;
        EXPECT_EQ(paths.surfaceWindows, c.surfaceWindows) << what;
    }
    // The surface decision needs no renderer: it is made before the context exists.
    EXPECT_TRUE(GLDevice_PathsFor("offscreen", nullptr, false).surfaceWindows);
}

TEST(GLPaths, OnlyTheValueOneTurnsTheGenericSwitchOn)
{
    EXPECT_TRUE(GLDevice_GenericSwitch("1"));
    for (const char* value : {static_cast<const char*>(nullptr), "", "0", "yes", "10"})
        EXPECT_FALSE(GLDevice_GenericSwitch(value)) << (value ? value : "(unset)");
}
