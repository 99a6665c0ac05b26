// The legacy sound built-ins over the legacy sound table and its device, on the null back end:
// the guard and the lookup message, samples played, stopped and faded in ticks, the stored volume,
// device sounds made by the built-ins that change nothing, and MP3 music by its file name.
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Register.h"
#include "Linux/Platform_Audio.h"
#include "Linux/Platform_Mci.h"
#include "Sound/Audio_Main.h"
#include "Sound/AudioTestKit.h"
#include "Sound/Sound_Hardware.h"
#include "Sound/Sound_Main.h"
#include "Sound/Sound_Mp3.h"
#include "Sound/Sound_Readers.h"
#include "Sound/Sound_Startup.h"
#include "Support/Support_File.h"

#include <gtest/gtest.h>

using namespace audiotest;

namespace
{
class LegacyBuiltins : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Code_Function_Free();
        SoundFunctions_Register();
        Error_ResetState();
        Error_SetTestCapture(true);
        ErrorDialogsEnabled = false;
        area = TempDir() + "/legacy-builtins";
        ASSERT_TRUE(Directory_CreateTree(area.c_str()));
        FileArea_SetProgramArea(area.c_str());
        WriteFile(area + "/beep.wav", SineWav(8000, 1, 4000, 400, 0.5));
        NameAudioBackEnd();
        g_fNoAudio = false;
        g_UseNewAudio = false;
        Sound_Reset();
        SoundSystem_Init();
        beep = Sound_Add("beep.wav", 0, true);
        ASSERT_EQ(beep, 0);
    }
    void TearDown() override
    {
        MP3_Stop();
        SoundSystem_Quit();
        Sound_FreeAll();
        Sound_Reset();
        FileArea_SetProgramArea(nullptr);
        Code_Function_Free();
        Error_SetTestCapture(false);
        Error_ResetState();
        ErrorDialogsEnabled = true;
        g_fNoAudio = false;
    }

    static Value R(double d) { return Value_MakeReal(d); }
    // Calls as compiled code does: the result starts Undefined.
    static Value Call(const char* name, std::vector<Value> args)
    {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        std::vector<Value*> pointers;
        for (Value& v : args) pointers.push_back(&v);
        Value result = Value_MakeUndefined();
        if (id >= 0) Builtin_CallByIndex(nullptr, nullptr, result, int(args.size()), id, pointers.data());
        return result;
    }
    static std::string LastError() { return Error_LastReportForTest(); }
    SoundHardwareSample* Sample(int32_t index)
    {
        const SoundSlot* slot = SoundSystem_GetSlot(Sound_Data(index)->hardwareSound);
        return slot ? slot->sample : nullptr;
    }

    std::string area;
    int32_t beep = -1;
};

// Every legacy sound built-in with its argument count: index first, then reals.
struct Builtin
{
    const char* name;
    int args;
    bool guarded;
    bool looksUp;
};
const Builtin kBuiltins[] = {
    {"sound_play", 1, true, true},
    {"sound_loop", 1, true, true},
    {"sound_stop", 1, true, true},
    {"sound_stop_all", 0, true, false},
    {"sound_volume", 2, true, true},
    {"sound_fade", 3, true, true},
    {"sound_pan", 2, true, true},
    {"sound_background_tempo", 1, true, false},
    {"sound_global_volume", 1, true, false},
    {"sound_effect_set", 2, true, true},
    {"sound_effect_chorus", 8, true, true},
    {"sound_effect_compressor", 7, true, true},
    {"sound_effect_echo", 6, true, true},
    {"sound_effect_flanger", 8, true, true},
    {"sound_effect_gargle", 3, true, true},
    {"sound_effect_equalizer", 4, true, true},
    {"sound_effect_reverb", 5, true, true},
    {"sound_3d_set_sound_position", 4, true, true},
    {"sound_3d_set_sound_velocity", 4, false, true},
    {"sound_3d_set_sound_distance", 3, false, true},
    {"sound_3d_set_sound_cone", 7, false, true},
};
} // namespace

TEST_F(LegacyBuiltins, GuardAndLookupDecideWhatHappens)
{
    // Index 7 holds no sound. Under the audio engine or "-noaudio" the guarded built-ins do
    // nothing at all; the three unguarded 3D ones still report the missing sound.
    for (bool engine : {false, true})
        for (const Builtin& b : kBuiltins)
        {
            SCOPED_TRACE(std::string(b.name) + (engine ? " (engine)" : " (noaudio)"));
            g_UseNewAudio = engine;
            g_fNoAudio = !engine;
            Error_ResetState();
            std::vector<Value> args(size_t(b.args), R(1));
            if (b.args > 0) args[0] = R(7);
            Value r = Call(b.name, args);
            EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
            EXPECT_EQ(LastError().find("Sound does not exist.") != std::string::npos, !b.guarded);
        }
    g_UseNewAudio = false;
    g_fNoAudio = false;
    // The legacy system: every lookup of index 7 reports; sound_isplaying answers 0 silently.
    for (const Builtin& b : kBuiltins)
    {
        if (!b.looksUp) continue;
        SCOPED_TRACE(b.name);
        Error_ResetState();
        std::vector<Value> args(size_t(b.args), R(1));
        args[0] = R(7);
        EXPECT_EQ(Call(b.name, args).Kind(), VALUE_UNDEFINED);
        EXPECT_NE(LastError().find("Sound does not exist."), std::string::npos);
    }
    Error_ResetState();
    Value playing = Call("sound_isplaying", {R(7)});
    EXPECT_EQ(playing.Kind(), VALUE_REAL);
    EXPECT_EQ(playing.real, 0.0);
    EXPECT_EQ(LastError(), "");
}

TEST_F(LegacyBuiltins, SamplesPlayStopAndFadeInTicks)
{
    Call("sound_loop", {R(beep)});
    EXPECT_EQ(Call("sound_isplaying", {R(beep)}).real, 1.0);
    Call("sound_stop", {R(beep)});
    EXPECT_EQ(Call("sound_isplaying", {R(beep)}).real, 0.0);

    // sound_volume is kept by the sound: the next play starts at it within one tick.
    Call("sound_volume", {R(beep), R(0.25)});
    EXPECT_EQ(Sound_Data(beep)->volume, 0.25);
    SoundTick();
    EXPECT_FLOAT_EQ(Sample(beep)->volume, 0.25f);
    // sound_fade runs over whole ticks of the room speed (30 without a room: 33 ms) and leaves the
    // stored volume alone, so the next play is back at it.
    Call("sound_fade", {R(beep), R(1.0), R(1000)});
    EXPECT_EQ(Sample(beep)->stepsLeft, 30);
    for (int i = 0; i < 29; ++i) SoundTick();
    EXPECT_EQ(Sample(beep)->stepsLeft, 1);
    SoundTick();
    EXPECT_EQ(Sample(beep)->stepsLeft, 0);
    EXPECT_NEAR(Sample(beep)->volume, 1.0f, 1e-5);
    EXPECT_EQ(Sound_Data(beep)->volume, 0.25);
    Call("sound_play", {R(beep)});
    SoundTick();
    EXPECT_FLOAT_EQ(Sample(beep)->volume, 0.25f);
    Call("sound_stop_all", {});
    EXPECT_EQ(Call("sound_isplaying", {R(beep)}).real, 0.0);
}

TEST_F(LegacyBuiltins, BuiltinsThatChangeNothingStillMakeTheDeviceSound)
{
    int32_t later = Sound_Add("beep.wav", 0, false);
    ASSERT_GE(later, 0);
    EXPECT_EQ(Sound_Data(later)->hardwareSound, -1);
    Call("sound_effect_echo", {R(later), R(1), R(2), R(3), R(4), R(5)});
    EXPECT_GE(Sound_Data(later)->hardwareSound, 0);
    EXPECT_NE(Sample(later), nullptr);
    EXPECT_EQ(LastError(), "");
}

TEST_F(LegacyBuiltins, Mp3MusicPlaysByItsFileName)
{
    if (!HaveTool("lame")) GTEST_SKIP() << "lame is needed";
    WriteFile(area + "/tune.mp3", Mp3FromWav(SineWav(22050, 1, 22050 * 2, 330, 0.5), "legacy-tune"));
    int32_t tune = Sound_Add("tune.mp3", 1, true);
    ASSERT_GE(tune, 0);
    Call("sound_loop", {R(tune)});
    EXPECT_EQ(Call("sound_isplaying", {R(tune)}).real, 1.0);
    bool decoder = false, source = false;
    std::string alias = "MediaFile" + std::to_string(MP3_AliasNumber());
    ASSERT_TRUE(Mci_AliasHolds(alias.c_str(), &decoder, &source));
    EXPECT_TRUE(decoder && source);
    // A music sound's volume is the music volume, handed to the player over the ticks.
    Call("sound_volume", {R(tune), R(0.5)});
    SoundTick();
    EXPECT_FLOAT_EQ(SoundHardware_MusicVolume(), 0.5f);
    Call("sound_stop", {R(tune)});
    EXPECT_EQ(Call("sound_isplaying", {R(tune)}).real, 0.0);
    EXPECT_EQ(MP3_AliasNumber(), 0);
    EXPECT_FALSE(Mci_AliasHolds(alias.c_str(), nullptr, nullptr));
}
