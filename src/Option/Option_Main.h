// Option_Main: the game options of the OPTN chunk, held in run-wide globals. Options_SetDefaults
// runs at the start of every full pass over the game data; OPTN_Load reads the chunk.
// Depends on: Runner_Form (bounds-checked container access).
#pragma once
#include <cstdint>

struct GameOptions
{
    bool fullScreen;
    bool flag1;
    bool newAudioEngine; // keeps its value across Options_SetDefaults
    bool flag3;
    bool showCursor;
    int32_t scale;
    bool flag5;
    bool flag6;
    int32_t windowColour;
    bool changeDisplayMode;
    int32_t colourDepth;
    int32_t resolution;
    int32_t frequency;
    bool flag8;
    int32_t valueAt36;
    bool altEnterFullScreen;
    bool flags10to14[5];
    int32_t valueAt40;
    bool pauseWhileInactive;
    bool flag16;
    bool flag17;
    bool flag18;
    bool flag20;
    bool abortOnAllErrors;    // every error is fatal
    bool unsetVariableErrors; // reading an absent variable fails with 12345678.9
    bool flag23;              // keeps its value across Options_SetDefaults
    bool flag24;              // keeps its value across Options_SetDefaults
    bool flag25;              // keeps its value across Options_SetDefaults
    uint32_t dataOffset;
    int32_t valueAt56;
    bool errorDialogs;
    int32_t versionMajor; // -1 until a "VersionMajor" user constant sets it
    int32_t versionMinor;
};
extern GameOptions Options;

// Set by "-inawindow": the stored full-screen option is forced off.
extern bool Options_ForceWindowed;

// User constants of the OPTN chunk: owned name and value texts (null for an absent entry).
extern int32_t UserConstantCount;
extern char** UserConstantNames;
extern char** UserConstantValues;

void Options_SetDefaults();
// Reads the chunk. False when a new-layout chunk has a version other than 2 (nothing is read) or
// when the chunk is too short or a reference lies outside the container.
bool OPTN_Load(uint8_t* body, uint32_t length, uint8_t* base);
// Frees the user-constant tables (shutdown).
void Options_Free();
// Passes the window colour on when it is read (the window layer picks it up).
void Window_SetColour(int32_t colour);
