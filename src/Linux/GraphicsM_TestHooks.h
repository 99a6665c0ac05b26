// The GL device's test hooks, all in one place: switches that let a test turn off one path the
// device takes where it can, so that the same scene can be drawn with and without it and the
// pictures compared, and counts of how often each path was taken. Nothing but tests sets a
// switch; the device reads them as it draws. Main thread only.
#pragma once
#include <cstdint>

struct GLDeviceTestHooks
{
    // Switches, on by default: the device takes the path wherever it may.
    bool cachedPrograms = true;          // off: every draw goes through the reference program
    bool leaveOutUnchanged = true;       // off: every pixel of every draw is drawn, those that cannot
                                         // change included (no draw is left out, narrowed or drawn
                                         // in one fixed colour)
    bool guardBand = true;               // triangle draws may take the guard-band viewport
    bool blendOffForOpaqueTexels = true; // quads reading only opaque texels draw with blending off
    bool screenSpaceInterpolation = true; // draws at w exactly 1, unclipped, interpolate in screen space
    bool preBlend = true;                 // quads over a known colour may draw from a pre-blended copy
    bool alphaOneFactors = true;          // draws whose every fragment has alpha 1 take those factors
    bool untexturedKnownSurfaces = true;  // a surface of one known colour draws untextured in it
    bool indexRangePieces = true;         // quad draws go in pieces the renderer takes whole
    bool surfaceFrameAlone = true;        // a frame that drew into surfaces waits for every older one

    // Counts since the process started. Production counts every qualifying draw, so they are
    // 64-bit: no run is long enough to wrap them.
    uint64_t leftOut = 0;          // draws left out: they could change no pixel
    uint64_t narrowed = 0;         // draws narrowed to the pixels they can change
    uint64_t fixedColourDraws = 0; // untextured draws drawn with blending off in the one colour they give
    uint64_t opaqueTexelDraws = 0; // draws of opaque texels drawn with blending off
    uint64_t screenLinearDraws = 0;
    uint64_t preBlendedQuads = 0;
    uint64_t knownTexelDraws = 0;  // surfaces of one known colour drawn untextured
    uint64_t rangePieces = 0;      // GL draws of the index buffer cut short to the renderer's piece
    uint64_t framesAlone = 0;      // presents that waited for every older frame
    uint64_t presentedFramesFinished = 0; // waits for the presented frames before a paced sleep
    uint64_t samplerBinds = 0;     // sampler objects bound to a stage
};

// The one set of hooks the device reads.
GLDeviceTestHooks& GLDevice_TestHooks();
