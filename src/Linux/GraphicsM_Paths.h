// Which driver-specific paths the GL device takes: paths that paid on one renderer or video driver,
// measured there, and that rest on how it works inside rather than on GL's rules. Each is taken
// only where the driver it was measured on is the one running; every other driver draws the plain
// way, and VANTOR_GL_GENERIC=1 makes this one draw it too (so that benchmarks and CI can run what a
// GPU user runs). No GL here; src/Linux only.
#pragma once

struct GLRendererPaths
{
    // Mesa's llvmpipe (22.3): a vertex batch with one vertex outside the viewport went through its
    // clipper, which handed the triangles on one by one; sprites crossing a target's edges put
    // such a vertex in nearly every batch (CGLDevice::GuardBandFits).
    bool guardBand = false;
    // Mesa's llvmpipe (22.3): a draw of the index buffer of up to 4,096 indices, given its index
    // range, was taken as one piece; a larger one was cut into 1,023-index pieces, each index
    // looked up in a vertex cache and copied (kRangeQuads).
    bool indexRangePieces = false;
    // Mesa's llvmpipe (22.3): blending is per-pixel work on the CPU, so tiles over a known colour
    // drew faster from a copy blended once (CGLDevice::PreBlend).
    bool preBlend = false;
    // Mesa's llvmpipe (22.3): perspective interpolation divided by w at every pixel; at w exactly
    // 1 screen-space interpolation drew the same bytes without it (UnclippedAtUnitW).
    bool screenLinear = false;
    // Mesa's llvmpipe (22.3): each surface a frame drew into left a scene of its own queued in
    // the renderer, so a frame that drew into surfaces waits for every older frame at present
    // (CGLDevice::FenceStream).
    bool surfaceFrameAlone = false;
    // A software renderer allocates and frees its binning memory every frame (see
    // Memory_KeepHeapBetweenFrames).
    bool software = false;
    // SDL's offscreen video driver keeps a window's GL surface at its creation size: the context
    // moves to a hidden window of the back buffer's size, so that the back buffer is a window
    // surface and present copies nothing (CGLDevice::FitSurfaceToBackBuffer). Decided by the video
    // driver alone, so known before the context exists.
    bool surfaceWindows = false;
};

// True when the value of VANTOR_GL_GENERIC (null: not set) asks for the plain way everywhere.
bool GLDevice_GenericSwitch(const char* value);
// The paths for a video driver (SDL's name) and a GL_RENDERER string (either null when not known).
GLRendererPaths GLDevice_PathsFor(const char* videoDriver, const char* renderer, bool generic);
// The paths the live device takes (all off without a device).
GLRendererPaths GLDevice_LivePaths();
