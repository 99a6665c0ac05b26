// Option_Main: reads the OPTN chunk into the option globals. Two layouts exist: the current one
// (first word negative) with a flags word, and an older one with one word per option.
#include "Option/Option_Main.h"
#include "Option/Option_Startup.h"

#include "Code/Code_Error.h"
#include "Platform/MemoryManager.h"
#include "Runner/Runner_CommandLine.h"
#include "Runner/Runner_Form.h"
#include "Support/Support_File.h"
#include "Support/Support_Ini.h"

#include <cstdlib>
#include <cstring>

// Turns the OPTN chunk into one global options record. A pass begins with Options_SetDefaults,
// which resets the record but carries four fields over; OPTN_Load then overwrites fields from
// whichever layout it finds. Both layouts share one form of constants list, whose texts are copied
// into memory owned here and given back through Options_Free. AbortOnAllErrors mirrors a field of
// the record, so the two are written together. The ini reader works apart from the chunk and sets
// orientation permissions and command-line switches.
GameOptions Options = {};
bool Options_ForceWindowed = false;
bool OrientationPermissions[4] = {true, true, true, true};
IniFile* OptionsIni = nullptr;
// The slot count of both tables below. ResizeConstantTables changes all three together, and loops
// over the tables rely on them agreeing.
int32_t UserConstantCount = 0;
char** UserConstantNames = nullptr;
char** UserConstantValues = nullptr;

namespace
{
// Copies text into a slot, reusing the slot's block when it is large enough; null frees it.
void StoreText(char*& slot, const char* text)
{
    if (text == nullptr)
    {
        if (slot) MemoryManager_Free(slot);
        slot = nullptr;
        return;
    }
    // Counts the terminating zero, which the memcpy below copies too: "abc" needs 4 bytes.
    size_t need = strlen(text) + 1;
    if (slot == nullptr || MemoryManager_GetSize(slot) < need)
    {
        // The old text is not needed, so the block is freed before the new one is allocated. The
        // text passed in must therefore not lie inside the slot's own block.
        if (slot) MemoryManager_Free(slot);
        slot = static_cast<char*>(MM_Alloc(need, false));
    }
    memcpy(slot, text, need);
}

// Keeps the rule that each slot below UserConstantCount is either null or a text owned by the
// table.
void ResizeConstantTables(int32_t count)
{
    // Texts past the new end go first, while the tables still hold their pointers. Going from 5
    // slots to 3 frees the texts of slots 3 and 4.
    for (int32_t i = count; i < UserConstantCount; ++i)
    {
        StoreText(UserConstantNames[i], nullptr);
        StoreText(UserConstantValues[i], nullptr);
    }
    if (count == 0)
    {
        if (UserConstantNames) MemoryManager_Free(UserConstantNames);
        if (UserConstantValues) MemoryManager_Free(UserConstantValues);
        UserConstantNames = nullptr;
        UserConstantValues = nullptr;
    }
    else
    {
        // Growth zero-fills, so new slots start empty.
        UserConstantNames = static_cast<char**>(MM_Realloc(UserConstantNames, sizeof(char*) * count));
        UserConstantValues = static_cast<char**>(MM_Realloc(UserConstantValues, sizeof(char*) * count));
        // StoreText asks for the block size of a non-null slot, so a new slot has to be null
        // before its first use.
        for (int32_t i = UserConstantCount; i < count; ++i)
            UserConstantNames[i] = UserConstantValues[i] = nullptr;
    }
    UserConstantCount = count;
}

// The constants list: count pairs of {name offset, value offset}. False when it does not fit.
bool ReadUserConstants(uint8_t* body, uint32_t length, uint32_t countAt)
{
    if (countAt + 4 > length) return false;
    uint32_t count = Form_U32(body + countAt);
    uint32_t listAt = countAt + 4;
    // A pair takes 8 bytes. Dividing the space left instead of multiplying the count avoids
    // overflow with a huge count: 20 bytes left admit at most 2 pairs. The bound also makes the
    // cast to int32_t below fit.
    if (count > (length - listAt) / 8) return false;
    // Check every reference before changing the tables, so a bad chunk leaves them as they were.
    for (uint32_t i = 0; i < count; ++i)
    {
        bool ok = true;
        Form_String(Form_U32(body + listAt + i * 8), &ok);
        Form_String(Form_U32(body + listAt + i * 8 + 4), &ok);
        if (!ok) return false;
    }
    ResizeConstantTables(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        // The first loop has already accepted these references, so the result is not looked at
        // again.
        bool ok = true;
        const char* name = Form_String(Form_U32(body + listAt + i * 8), &ok);
        const char* value = Form_String(Form_U32(body + listAt + i * 8 + 4), &ok);
        StoreText(UserConstantNames[i], name);
        StoreText(UserConstantValues[i], value);
        if (name && value)
        {
            // The version constants stay in the tables as well. strtol stops at the first
            // character that is not part of the number, so "2b" gives 2 and "x" gives 0. With a
            // repeated name the last entry wins.
            if (strcmp(name, "VersionMajor") == 0)
                Options.versionMajor = static_cast<int32_t>(strtol(value, nullptr, 10));
            if (strcmp(name, "VersionMinor") == 0)
                Options.versionMinor = static_cast<int32_t>(strtol(value, nullptr, 10));
        }
    }
    return true;
}
} // namespace

// Leaves the user constants alone: the tables of an earlier load stay until OPTN_Load replaces
// them or Options_Free runs.
void Options_SetDefaults()
{
    GameOptions kept = Options;
    Options = {};
    Options.newAudioEngine = kept.newAudioEngine; // 0 before the first load (static zero)
    Options.flag23 = kept.flag23;
    Options.flag24 = kept.flag24;
    Options.flag25 = kept.flag25;
    Options.showCursor = true;
    Options.scale = 100;
    Options.windowColour = 0xFFFFFF;
    Options.altEnterFullScreen = true;
    for (bool& f : Options.flags10to14)
        f = true;
    Options.flag16 = true;
    Options.flag18 = true;
    Options.valueAt56 = 255;
    // "-noerrors" keeps dialogs off: the error module refuses to enable them then.
    Error_SetDialogsEnabled(true);
    // Read back rather than set to true, so the field shows what the error module settled on.
    Options.errorDialogs = ErrorDialogsEnabled;
    AbortOnAllErrors = false;
    Options.versionMajor = -1;
    Options.versionMinor = -1;
}

// A false from the length or version checks leaves Options as it was. A false from
// ReadUserConstants comes after the option fields are written, and then only the constants are
// unchanged.
bool OPTN_Load(uint8_t* body, uint32_t length, uint8_t*)
{
    if (length < 4) return false;
    // Neither helper checks its offset. The length test ahead of each layout has to cover the
    // highest offset read there.
    auto word = [&](uint32_t at) { return Form_U32(body + at); };
    auto flag = [&](uint32_t at) { return Form_U32(body + at) != 0; };

    if (static_cast<int32_t>(word(0)) < 0)
    {
        // Covers the fixed words up to offset 56 and the constant count at 60.
        if (length < 64) return false;
        if (word(4) != 2) return false;
        uint32_t f = word(8); // the high word of the u64 holds nothing
        // The shift binds tighter than the mask: with f = 0x10, bit(4) is true and bit(0) is
        // false.
        auto bit = [f](int n) { return (f >> n & 1u) != 0; };
        Options.fullScreen = bit(0);
        Options.flag1 = bit(1);
        Options.newAudioEngine = bit(2);
        Options.flag3 = bit(3);
        Options.showCursor = bit(4);
        Options.flag5 = bit(5);
        Options.flag6 = bit(6);
        Options.changeDisplayMode = bit(7);
        Options.flag8 = bit(8);
        Options.altEnterFullScreen = bit(9);
        for (int i = 0; i < 5; ++i)
            Options.flags10to14[i] = bit(10 + i);
        Options.pauseWhileInactive = bit(15);
        Options.flag16 = bit(16);
        Options.flag17 = bit(17);
        Options.flag18 = bit(18);
        Options.flag20 = bit(20);
        Options.abortOnAllErrors = bit(21);
        AbortOnAllErrors = Options.abortOnAllErrors;
        Options.unsetVariableErrors = bit(22);
        // For an older format the field keeps the value that Options_SetDefaults carried over.
        if (GameLoad.formatVersion >= 6) Options.flag23 = bit(23);
        Options.flag24 = bit(24);
        Options.flag25 = bit(25);
        Options.scale = static_cast<int32_t>(word(16));
        Options.windowColour = static_cast<int32_t>(word(20));
        Window_SetColour(Options.windowColour);
        Options.colourDepth = static_cast<int32_t>(word(24));
        Options.resolution = static_cast<int32_t>(word(28));
        Options.frequency = static_cast<int32_t>(word(32));
        Options.valueAt36 = static_cast<int32_t>(word(36));
        Options.valueAt40 = static_cast<int32_t>(word(40));
        Options.dataOffset = word(52);
        Options.valueAt56 = word(56) != 0 ? 1 : 0;
        // Has to follow the read of bit 0, which would otherwise bring the stored setting back.
        if (Options_ForceWindowed) Options.fullScreen = false;
        return ReadUserConstants(body, length, 60);
    }

    // Older layout: one word per option.
    if (length < 144) return false;
    Options.fullScreen = flag(0);
    Options.flag1 = flag(4);
    Options.newAudioEngine = flag(8);
    Options.flag3 = flag(12);
    Options.showCursor = flag(16);
    Options.scale = static_cast<int32_t>(word(20));
    Options.flag5 = flag(24);
    Options.flag6 = flag(28);
    Options.windowColour = static_cast<int32_t>(word(32));
    Window_SetColour(Options.windowColour);
    Options.changeDisplayMode = flag(36);
    Options.colourDepth = static_cast<int32_t>(word(40));
    Options.resolution = static_cast<int32_t>(word(44));
    Options.frequency = static_cast<int32_t>(word(48));
    Options.flag8 = flag(52);
    Options.valueAt36 = static_cast<int32_t>(word(56));
    Options.altEnterFullScreen = flag(60);
    for (int i = 0; i < 5; ++i)
        Options.flags10to14[i] = flag(64 + 4 * i);
    Options.valueAt40 = static_cast<int32_t>(word(84));
    Options.pauseWhileInactive = flag(88);
    // This layout stores neither flag, so both are cleared here instead of keeping their
    // carried-over values.
    Options.flag24 = false;
    Options.flag25 = false;
    Options.flag16 = flag(92);
    Options.dataOffset = word(104);
    Options.flag17 = flag(108);
    Options.valueAt56 = word(112) != 0 ? 1 : 0;
    Options.flag18 = flag(116);
    Options.flag20 = flag(124);
    Options.abortOnAllErrors = flag(128);
    AbortOnAllErrors = Options.abortOnAllErrors;
    // Word 132 says uninitialised variables read as 0: the opposite of the error option.
    Options.unsetVariableErrors = !flag(132);
    if (GameLoad.formatVersion >= 6) Options.flag23 = flag(136);
    if (Options_ForceWindowed) Options.fullScreen = false;
    return ReadUserConstants(body, length, 140);
}

// Also leaves the table pointers null, so a second call finds nothing to free and a later load can
// start again.
void Options_Free()
{
    ResizeConstantTables(0);
}

bool Options_GetDisplayModeChange(int32_t* colourDepthCode, int32_t* resolutionCode, int32_t* frequencyCode)
{
    *colourDepthCode = Options.colourDepth;
    *resolutionCode = Options.resolution;
    *frequencyCode = Options.frequency;
    return Options.changeDisplayMode;
}

void Options_ReadIni(IniFile* ini)
{
    Options_PlatformHook(ini);
    // A missing key allows the orientation; a key that is present and reads as 0 forbids it.
    auto allowed = [ini](const char* key)
    { return ini->FindKey("DEFAULT", key) == nullptr || ini->ReadInt("DEFAULT", key, 0) != 0; };
    OrientationPermissions[0] = allowed("OrientLandscape");
    OrientationPermissions[1] = allowed("OrientPortrait");
    OrientationPermissions[2] = allowed("OrientLandscapeFlipped");
    OrientationPermissions[3] = allowed("OrientPortraitFlipped");
    RunnerSwitches& switches = CommandLine_Switches();
    // As "-debug" does; there is no physics assertion handler to install in this build.
    if (ini->FindKey("DEFAULT", "Debug") && ini->ReadInt("DEFAULT", "Debug", 0) != 0)
        switches.debugOverlayFlags = 2;
    // A key that is present decides either way, so a Trace of 0 switches tracing off, while a
    // Debug of 0 above leaves its switch untouched.
    if (ini->FindKey("DEFAULT", "Trace")) switches.trace = ini->ReadInt("DEFAULT", "Trace", 0) != 0;
}
