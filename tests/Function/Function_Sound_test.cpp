// The sound built-ins on the null device: the registration order and counts, the argument rules
// (rounding with ties to even, NaN, truncation of checked integers, payloads of other kinds), the
// call checks, the results scripts see, and the controls behind them (fades, pitch limits,
// emitters, lengths, track positions, listener data).
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_DS.h"
#include "Function/Function_Register.h"
#include "Linux/Platform_Audio.h"
#include "Linux/Platform_Mci.h"
#include "Run/Run_Global.h"
#include "Sound/Audio_Controls.h"
#include "Sound/Audio_Emitter.h"
#include "Sound/Audio_Main.h"
#include "Sound/AudioTestKit.h"
#include "Support/DS_Map.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace audiotest;

namespace
{
// Drives the sound built-ins by name, as a script would, and checks both the returned Value and
// the engine state behind it: sounds, voices, emitters and device sources. For each fixture test
// SoundBuiltins registers the functions and starts an engine with three sounds, whose ids follow
// their place in the list. Call finds a function and passes it pointers to the arguments; Real and
// Text unwrap its result and release it. Fades and soft stops move on when a test calls SoundTick.
// Globals, emitters and the CD drive outlive a test, so they are put back by hand.
constexpr int kRate = 22050;
// Serves as a real argument in some tests and as a marker in the table of refused calls. NaN is
// unequal even to itself, so the marker has to be found with std::isnan.
const double kNaN = std::nan("");

class SoundBuiltins : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Code_Function_Free();
        SoundFunctions_Register();
        Error_ResetState();
        Error_SetTestCapture(true);
        ErrorDialogsEnabled = false;
        // Ids are 0 for "tone", 1 for "stereo" and 2 for "stream". The tests ask "stream" just for
        // its type and existence and never play it, so its file need not exist.
        engine = new EngineScope({{"tone", 101, SineWav(kRate, 1, kRate * 3 / 2, 440, 0.5)}, // 1.5 s
                                  {"stereo", 101, SineWav(kRate, 2, kRate, 440, 0.5)},       // 1 s
                                  {"stream", 100, {}, 1.0f, 0, "missing.ogg"}});
    }
    void TearDown() override
    {
        delete engine;
        Code_Function_Free();
        Error_SetTestCapture(false);
        Error_ResetState();
        ErrorDialogsEnabled = true;
        RoomChangeState = -1;
        // One test sets all 32 bits of the mask, and new emitters take the mask at creation, so
        // later tests need it back at 1.
        g_AudioListenerMask = 1;
        // Emitters live for the run; the next test starts from a fresh table.
        Audio_EmitterTable().SetLength(0);
    }

    static Value R(double d) { return Value_MakeReal(d); }
    // The Value holds a string that must be released. Passed to Call, it is released there.
    static Value S(const char* s)
    {
        Value v;
        Value_SetString(v, s);
        return v;
    }
    // Calls as compiled code does: the result starts Undefined.
    static Value Call(const char* name, std::vector<Value> args)
    {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        // The pointers lead into args, which is not resized after this, so they stay valid through
        // the call.
        std::vector<Value*> pointers;
        for (Value& v : args)
            pointers.push_back(&v);
        Value result = Value_MakeUndefined();
        // EXPECT_TRUE does not end the function, so an unknown name gets here with id -1 and must
        // not be used as an index.
        if (id >= 0)
            Builtin_CallByIndex(nullptr, nullptr, result, static_cast<int>(args.size()), id, pointers.data());
        // Arguments are released here, after the built-in has run; the result is left to the
        // caller, as Real and Text show.
        for (Value& v : args)
            Value_Release(v);
        return result;
    }
    static double Real(const char* name, std::vector<Value> args)
    {
        Value r = Call(name, std::move(args));
        EXPECT_EQ(r.Kind(), VALUE_REAL) << name;
        // A result of another kind becomes -12345, which no test expects, instead of a number read
        // from the wrong payload.
        double d = r.Kind() == VALUE_REAL ? r.real : -12345.0;
        Value_Release(r);
        return d;
    }
    static std::string Text(const char* name, std::vector<Value> args)
    {
        Value r = Call(name, std::move(args));
        // The text is copied before the release below, since r.str belongs to the Value. A result
        // that is not a String becomes a marker text, so the caller's comparison fails.
        std::string s = r.Kind() == VALUE_STRING ? r.str : "<not a string>";
        Value_Release(r);
        return s;
    }
    static std::string LastError() { return Error_LastReportForTest(); }

    // Held by pointer so that the engine starts after the functions are registered and ends before
    // their table is freed.
    EngineScope* engine = nullptr;
};
} // namespace

TEST_F(SoundBuiltins, RegisteredInTheirFixedOrderWithTheirCounts)
{
    // Offsets count from sound_play, so functions registered ahead of it would not disturb the
    // test.
    int32_t first = -1;
    ASSERT_TRUE(Code_Function_Find("sound_play", &first));
    struct Slot
    {
        int offset;
        const char* name;
        int32_t count;
    };
    // Sample points along the table: a function inserted or removed between two of them shifts
    // every later name and fails its row.
    const Slot slots[] = {{0, "sound_play", 1},
                          {12, "sound_effect_chorus", 8},
                          {22, "sound_3d_set_sound_cone", 7},
                          {41, "MCI_command", 1},
                          {50, "audio_play_sound", 3},
                          {52, "audio_play_sound_at", 9},
                          {69, "audio_play_music", 2},
                          {89, "audio_listener_set_orientation", 7},
                          {104, "audio_group_set_gain", 3},
                          {105, "audio_create_buffer_sound", 6},
                          {121, "audio_get_listener_count", 0},
                          {134, "audio_debug", 1}};
    for (const Slot& s : slots)
    {
        SCOPED_TRACE(s.name);
        EXPECT_STREQ(BuiltinFunctions[first + s.offset].name, s.name);
        EXPECT_EQ(BuiltinFunctions[first + s.offset].argCount, s.count);
    }
    // The last row, offset 134, is therefore the last function: 134 + 1 = 135. One appended after
    // audio_debug fails here.
    EXPECT_EQ(BuiltinFunctionCount - first, 135);
}

TEST_F(SoundBuiltins, IdsRoundToNearestWithTiesToEven)
{
    // Ids 0 to 4 all exist, so a wrongly rounded id such as 1 or 3 would change a neighbour and be
    // seen.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(Real("audio_emitter_create", {}), i);
    struct Case
    {
        double arg;
        int emitter; // -1: none
    };
    // Rounding halves up would send 0.5 to 1 and 2.5 to 3; ties to even send them to 0 and 2. NaN
    // and 1e10 in either direction fit no 32-bit id and must leave all five emitters alone.
    const Case cases[] = {{0.5, 0},  {1.5, 2},  {2.5, 2},   {3.5, 4},   {-0.5, 0},
                          {0.49, 0}, {1.51, 2}, {kNaN, -1}, {1e10, -1}, {-1e10, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arg);
        // Each case starts with every gain at 1, so a 0.25 left by the case before cannot pass for
        // a hit.
        for (int i = 0; i < 5; ++i)
            Audio_EmitterSetGain(i, 1.0);
        Call("audio_emitter_gain", {R(c.arg), R(0.25)});
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Audio_EmitterGetGain(i), i == c.emitter ? 0.25f : 1.0f) << i;
    }
    // Getters read their id the same way.
    Audio_EmitterSetPosition(2, 1, 2, 3);
    EXPECT_EQ(Real("audio_emitter_get_y", {R(2.5)}), 2.0);
    EXPECT_EQ(Real("audio_emitter_get_z", {R(kNaN)}), 0.0);
    // A String's payload is read as a double without conversion: its pointer bits make a tiny
    // positive double, id 0, never the 2 its text says.
    Call("audio_emitter_gain", {S("2"), R(0.75)});
    EXPECT_EQ(Audio_EmitterGetGain(0), 0.75f);
    // Emitter 2 still has the 1.0 set before the last case, which matched no emitter.
    EXPECT_EQ(Audio_EmitterGetGain(2), 1.0f);
    EXPECT_EQ(LastError(), "") << "plain reals raise nothing";
}

TEST_F(SoundBuiltins, CheckedIntegersTruncateAndMasksAreUnsigned)
{
    Real("audio_emitter_create", {});
    Real("audio_emitter_create", {});
    Real("audio_emitter_create", {});
    // Truncation gives emitter 2 and mask 6. Rounding would give emitter 3, which does not exist
    // yet, and mask 7.
    Call("audio_emitter_set_listener_mask", {R(2.9), R(6.7)});
    EXPECT_EQ(Audio_EmitterGetListenerMask(2), 6u);
    EXPECT_EQ(Real("audio_emitter_get_listener_mask", {R(2.9)}), 6.0);
    // There is no emitter 40, and the default mask is 1, not 0.
    EXPECT_EQ(Real("audio_emitter_get_listener_mask", {R(40)}), 1.0);

    int32_t voice = int32_t(Real("audio_play_sound", {R(0), R(0), R(1)}));
    // Voice ids start at this base, so the check also catches the -1 of a failed play before the
    // id is used below.
    ASSERT_GE(voice, AUDIO_VOICE_BASE);
    // voice + 0.9 truncates back to the voice itself; rounding would name the next id. The mask
    // 2.9 becomes 2.
    Call("audio_sound_set_listener_mask", {R(voice + 0.9), R(2.9)});
    EXPECT_EQ(Real("audio_sound_get_listener_mask", {R(voice)}), 2.0);
    EXPECT_EQ(Real("audio_sound_get_listener_mask", {R(0)}), 1.0) << "a sound id is no voice";

    // -1 turns into all 32 bits set and reads back as 2^32 - 1 = 4294967295, not as -1.
    Call("audio_set_listener_mask", {R(-1)});
    EXPECT_EQ(Real("audio_get_listener_mask", {}), 4294967295.0);
    EXPECT_EQ(Real("audio_emitter_create", {}), 3.0);
    EXPECT_EQ(Real("audio_emitter_get_listener_mask", {R(3)}), 4294967295.0) << "new emitters take the mask";
}

TEST_F(SoundBuiltins, CallChecksRefuseWithTheirDefaults)
{
    struct Case
    {
        const char* name;
        std::vector<double> reals; // arguments; NaN marks a String argument
        double expected;           // NaN: the result stays Undefined
        const char* error;
    };
    // Each row breaks either the argument count or one argument's type. The default differs by
    // function: -1, 0, or a result left Undefined.
    const Case cases[] = {
        {"audio_play_sound", {0, kNaN, 0}, -1, "Illegal argument type"},
        {"audio_play_sound", {0, 0}, -1, "Illegal argument count"},
        {"audio_group_set_gain", {1, kNaN, 0}, kNaN, "Illegal argument type"},
        {"audio_create_buffer_sound", {0, 0, 0, 0, 0}, -1, "Illegal argument count"},
        {"audio_create_play_queue", {kNaN, 0, 0}, -1, "Illegal argument type"},
        {"audio_create_stream", {1}, 0, "Illegal argument type"},
        {"audio_play_in_sync_group", {0, 0, 0, 0}, 0, "Illegal argument count"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without the reset, the message of an earlier row could satisfy the search below.
        Error_ResetState();
        std::vector<Value> args;
        for (double d : c.reals)
            args.push_back(std::isnan(d) ? S("x") : R(d));
        Value r = Call(c.name, std::move(args));
        if (std::isnan(c.expected))
            EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
        else
        {
            // An ASSERT, because r.real means something only when the kind is VALUE_REAL.
            ASSERT_EQ(r.Kind(), VALUE_REAL);
            EXPECT_EQ(r.real, c.expected);
        }
        Value_Release(r);
        EXPECT_NE(LastError().find(c.error), std::string::npos) << LastError();
    }
    // Two rows name the existing sound 0 in audio_play_sound, so a check made too late would leave
    // a voice here.
    EXPECT_EQ(Audio_VoiceTable().Length(), 0) << "no refused call played anything";
}

TEST_F(SoundBuiltins, AnswersScriptsSee)
{
    CaptureConsole console;
    // Unknown ids and listeners.
    EXPECT_EQ(Text("audio_get_name", {R(99)}), "<undefined>");
    EXPECT_EQ(Text("audio_get_name", {R(1)}), "stereo");
    EXPECT_EQ(Real("audio_emitter_get_vx", {R(99)}), 0.0);
    EXPECT_EQ(Real("audio_emitter_get_pitch", {R(99)}), 1.0);
    EXPECT_EQ(Real("audio_emitter_get_gain", {R(99)}), 0.0);
    EXPECT_EQ(Real("audio_listener_get_data", {R(1)}), -1.0);
    EXPECT_EQ(Real("audio_get_listener_info", {R(1)}), -1.0);
    EXPECT_EQ(Real("audio_get_listener_count", {}), 1.0);
    EXPECT_EQ(Real("audio_system", {}), 1.0);
    EXPECT_EQ(Real("audio_get_type", {R(0)}), 0.0);
    // The stream answers its type, and below its existence, although its file is missing: both
    // come from the sound's entry.
    EXPECT_EQ(Real("audio_get_type", {R(2)}), 1.0);
    EXPECT_EQ(Real("audio_get_type", {R(3)}), -1.0);
    EXPECT_EQ(Real("audio_exists", {R(2)}), 1.0);
    EXPECT_EQ(Real("audio_exists", {R(100000)}), 0.0);

    // The listener: stored values, index 0 only, master gain never below 0.
    Call("audio_listener_set_position", {R(1), R(5), R(5), R(5)});
    Call("audio_listener_position", {R(1), R(2), R(3)});
    // The answer is the id of a map that now belongs to the caller, so the test destroys it after
    // reading.
    int map = int(Real("audio_listener_get_data", {R(0)}));
    CDS_Map* m = DsMap_GetById(map);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Size(), 12);
    Value key;
    Value_SetString(key, "y");
    // 2 comes from the call without an index. A 5 would mean that the call for listener 1 had
    // written to listener 0.
    EXPECT_EQ(m->Find(key)->value.real, 2.0);
    Value_Release(key);
    Value_SetString(key, "up_y");
    // No orientation was set in this test, so this is the listener's starting up vector.
    EXPECT_EQ(m->Find(key)->value.real, 1.0);
    Value_Release(key);
    DsMap_Destroy(map);
    map = int(Real("audio_get_listener_info", {R(0)}));
    m = DsMap_GetById(map);
    ASSERT_NE(m, nullptr);
    Value_SetString(key, "name");
    // The text belongs to the map, so it is compared before the map is destroyed.
    EXPECT_STREQ(m->Find(key)->value.str, "default");
    Value_Release(key);
    DsMap_Destroy(map);
    Call("audio_set_master_gain", {R(0), R(-2)});
    EXPECT_EQ(Real("audio_get_master_gain", {R(0)}), 0.0);
    // This form takes no listener index and sets listener 0, as the next line reads back.
    Call("audio_master_gain", {R(0.5)});
    EXPECT_EQ(Real("audio_get_master_gain", {R(0)}), 0.5);
    EXPECT_EQ(Real("audio_get_master_gain", {R(1)}), 0.0);

    // Groups when the game declares none: only group 0 exists and is loaded.
    EXPECT_EQ(Real("audio_group_is_loaded", {R(0.5)}), 1.0);
    EXPECT_EQ(Real("audio_group_is_loaded", {R(1)}), 0.0);
    // Both loads answer 0: group 0 is loaded already and group 1 does not exist.
    EXPECT_EQ(Real("audio_group_load", {R(0)}), 0.0);
    EXPECT_EQ(Real("audio_group_load", {R(1)}), 0.0);
    EXPECT_EQ(Real("audio_group_load_progress", {R(0)}), 100.0);
    EXPECT_EQ(Real("audio_group_load_progress", {R(1)}), 0.0);
    EXPECT_EQ(Text("audio_group_name", {R(0)}), "<undefined>");

    // Deprecated music: a line each; only audio_music_is_playing answers.
    Value r = Call("audio_play_music", {R(0), R(0)});
    // Call is used instead of Real because this function leaves its result Undefined, which Real
    // would report as a failure.
    EXPECT_EQ(r.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Real("audio_music_is_playing", {}), 0.0);
    // Searching for both lines as one text also proves their order and that nothing was printed
    // between them.
    EXPECT_TRUE(console.Has(
        "audio_play_music :: deprecated function\naudio_music_is_playing :: deprecated function\n"));

    // The falloff model refuses numbers outside 0 to 6.
    Call("audio_falloff_set_model", {R(7)});
    EXPECT_TRUE(console.Has("Attempting to set audio falloff to unknown model\n"));
    // Legacy built-ins do nothing while the audio engine is in use, except the three unguarded 3D
    // ones, which look their sound up in the (here empty) legacy table.
    Error_ResetState();
    EXPECT_EQ(Call("sound_play", {R(0)}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("sound_3d_set_sound_position", {R(0), R(0), R(0), R(0)}).Kind(), VALUE_UNDEFINED);
    // The legacy table is empty, so an error here would mean that a guarded function had looked
    // its sound up before testing the guard.
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(Call("sound_3d_set_sound_cone", {R(0), R(0), R(0), R(0), R(0), R(0), R(0)}).Kind(),
              VALUE_UNDEFINED);
    EXPECT_NE(LastError().find("Sound does not exist."), std::string::npos);
}

TEST_F(SoundBuiltins, FadesCountTicksOfTheRoomSpeed)
{
    // Without a room the speed is 30: 33 ms a tick.
    const int32_t cases[][2] = {
        {1000, 30}, {65, 1}, {66, 2}, {1, 1}, {0, 1}, {-5, 1}, {2147483647, 65075262}};
    // The division drops the remainder and the result is at least 1: 1000 / 33 gives 30, 65 / 33
    // gives 1, 66 / 33 gives 2, and 1, 0 and -5 all give 1. The largest int still gives 65075262
    // without overflow.
    for (auto& c : cases)
        EXPECT_EQ(Audio_FadeSteps(c[0]), c[1]) << c[0];

    CSoundAsset* s = Audio_GetSound(0);
    int32_t voice = int32_t(Real("audio_play_sound", {R(0), R(0), R(1)}));
    Call("audio_sound_gain", {R(0), R(0.5), R(0)});
    EXPECT_EQ(s->gain, 0.5f);
    Call("audio_sound_gain", {R(0), R(0.5), R(0)});
    EXPECT_EQ(s->fadeSteps, 0) << "the same gain with time 0 changes nothing";
    Call("audio_sound_gain", {R(0), R(0.5), R(100)});
    // 100 / 33 gives 3 steps, each of (0.5 - 0.5) / 3 = 0.
    EXPECT_EQ(s->fadeSteps, 3) << "a fade to the same gain still runs";
    EXPECT_EQ(s->gainStep, 0.0f);
    // Time 0 stores a gain above 1 unchanged and pushes it at once; a later fade clamps.
    Call("audio_sound_gain", {R(0), R(2.0), R(0)});
    EXPECT_EQ(Real("audio_sound_get_gain", {R(0)}), 2.0);
    // The voice leads to its device source, whose values show what was really pushed. The voice
    // plays on through the test, so src stays the right source.
    uint32_t src = Audio_Source(Audio_FindVoice(voice)->sourceIndex);
    EXPECT_EQ(AudioDev_GetSourceFloat(src, AudioSourceFloat::Gain), 2.0f);
    Call("audio_sound_gain", {R(0), R(1.5), R(1000)});
    SoundTick();
    // The fade takes 30 steps. One small step down from 2.0 would still be well above 1, so
    // reading exactly 1 after the first tick shows the clamp.
    EXPECT_EQ(s->gain, 1.0f);
    EXPECT_EQ(s->fadeSteps, 29);
    // A voice fade: one step per tick, the pushed gain is voice x sound.
    Call("audio_sound_gain", {R(voice), R(0.0), R(330)});
    for (int i = 0; i < 5; ++i)
        SoundTick();
    // 330 / 33 gives 10 steps of 0.1 from 1 down to 0, so five ticks leave 0.5.
    EXPECT_NEAR(Audio_GetGain(voice), 0.5f, 1e-6);
    // The sound's own fade is still running, so the product uses its gain as it stands now instead
    // of a fixed number.
    EXPECT_NEAR(AudioDev_GetSourceFloat(src, AudioSourceFloat::Gain), double(s->gain) * 0.5, 1e-6);
}

TEST_F(SoundBuiltins, PitchLimitsAndEmitterPitch)
{
    // The low limit is written as a float because the pitch is kept as one: widened to double,
    // 0.0039f equals the answer exactly, while 0.0039 would not.
    const double cases[][2] = {{0.001, 0.0039f}, {1000, 256}, {1.5, 1.5}, {-3, 0.0039f}};
    for (auto& c : cases)
    {
        Call("audio_sound_pitch", {R(0), R(c[0])});
        EXPECT_EQ(Real("audio_sound_get_pitch", {R(0)}), c[1]) << c[0];
    }
    // The last case left the sound at the low limit, so its pitch is set again before the voice
    // starts.
    Call("audio_sound_pitch", {R(0), R(1.5)});
    int32_t e = int32_t(Real("audio_emitter_create", {}));
    int32_t voice = int32_t(Real("audio_play_sound_on", {R(e), R(0), R(1), R(0)}));
    ASSERT_GE(voice, AUDIO_VOICE_BASE);
    uint32_t src = Audio_Source(Audio_FindVoice(voice)->sourceIndex);
    Call("audio_emitter_pitch", {R(e), R(2)});
    // The change reaches a voice that is already playing: 2 x 1.5 = 3.
    EXPECT_EQ(AudioDev_GetSourceFloat(src, AudioSourceFloat::Pitch), 3.0f) << "emitter x sound";
    Call("audio_emitter_pitch", {R(e), R(-1)});
    Call("audio_emitter_pitch", {R(e), R(kNaN)});
    // A negative or NaN pitch is refused, not limited, so the 2 stays.
    EXPECT_EQ(Audio_EmitterGetPitch(e), 2.0f);
    Call("audio_emitter_gain", {R(e), R(-0.5)});
    // The negative gain is ignored and the starting 1 stays, unlike the master gain, which takes a
    // negative value as 0.
    EXPECT_EQ(Audio_EmitterGetGain(e), 1.0f);
    // A pitch on the voice replaces what the sound and emitter gave it.
    Call("audio_sound_pitch", {R(voice), R(0.75)});
    // Multiplying by the sound and the emitter would give 0.75 x 1.5 x 2 = 2.25.
    EXPECT_EQ(AudioDev_GetSourceFloat(src, AudioSourceFloat::Pitch), 0.75f);
    EXPECT_EQ(Real("audio_sound_get_pitch", {R(voice)}), 0.75);
    // Setting the voice's pitch leaves the sound's own pitch alone, so a later play still starts
    // from 1.5.
    EXPECT_EQ(Real("audio_sound_get_pitch", {R(0)}), 1.5);
}

TEST_F(SoundBuiltins, EmitterTableGrowsByEightAndReusesFreedSlots)
{
    EXPECT_EQ(Real("audio_emitter_create", {}), 0.0);
    // The first create already makes room for eight. This counts on a table of length 0, which
    // TearDown leaves behind.
    EXPECT_EQ(Audio_EmitterTable().Length(), 8);
    for (int i = 1; i < 8; ++i)
        Real("audio_emitter_create", {});
    // Ids 0 to 7 are taken, so the ninth emitter forces the second growth, from 8 to 16.
    EXPECT_EQ(Real("audio_emitter_create", {}), 8.0);
    EXPECT_EQ(Audio_EmitterTable().Length(), 16);

    Call("audio_emitter_position", {R(3), R(7), R(8), R(9)});
    Call("audio_emitter_gain", {R(3), R(0.3)});
    Call("audio_emitter_falloff", {R(3), R(10), R(20), R(3)});
    Call("audio_emitter_free", {R(3)});
    EXPECT_EQ(Real("audio_emitter_exists", {R(3)}), 0.0);
    EXPECT_EQ(Real("audio_emitter_get_gain", {R(3)}), 0.3f) << "a freed emitter keeps its settings";
    // The freed slot 3 is taken before the slots from 9 on, which were never filled.
    EXPECT_EQ(Real("audio_emitter_create", {}), 3.0);
    EXPECT_EQ(Real("audio_emitter_get_x", {R(3)}), 7.0) << "reused without a reset";
    // The factor 3 set before the free is still there, so whoever reuses an id must set every
    // value it relies on.
    EXPECT_EQ(Audio_EmitterTable().Get(3)->falloffFactor, 3.0f);

    // Slot 12 is in range but empty: setters do nothing, getters answer their defaults.
    Call("audio_emitter_gain", {R(12), R(0.5)});
    EXPECT_EQ(Real("audio_emitter_get_gain", {R(12)}), 0.0);
    // The default pitch is 1, whereas the default gain above is 0.
    EXPECT_EQ(Real("audio_emitter_get_pitch", {R(12)}), 1.0);
    EXPECT_EQ(Real("audio_emitter_exists", {R(12)}), 0.0);

    // Freeing an emitter stops its voices; an inactive emitter plays nothing.
    int32_t voice = int32_t(Real("audio_play_sound_on", {R(5), R(0), R(1), R(0)}));
    ASSERT_GE(voice, AUDIO_VOICE_BASE);
    Call("audio_emitter_free", {R(5)});
    EXPECT_EQ(Real("audio_is_playing", {R(voice)}), 0.0);
    // A freed emitter still holds its settings, so the refusal rests on its being inactive, not on
    // an empty slot.
    EXPECT_EQ(Real("audio_play_sound_on", {R(5), R(0), R(1), R(0)}), -1.0);
}

TEST_F(SoundBuiltins, LengthsTrackPositionsAndQueries)
{
    CaptureConsole console;
    // Played at 22050 frames a second, 22050 frames last 1 s. Counting single samples instead of
    // stereo frames would give 2 s.
    EXPECT_EQ(Real("audio_sound_length", {R(1)}), 1.0) << "16-bit stereo, 22050 frames at 22050 Hz";
    EXPECT_EQ(Audio_GetSound(1)->length, 1.0f) << "kept for later calls";
    EXPECT_NEAR(Real("audio_sound_length", {R(0)}), 1.5, 1e-6);
    EXPECT_EQ(Real("audio_sound_length", {R(77)}), -1.0);

    Call("audio_sound_set_track_position", {R(0), R(2.0)});
    // 2.0 s lies past the 1.5 s of "tone", so the request is dropped and the offset stays 0
    // instead of stopping at the end.
    EXPECT_EQ(Real("audio_sound_get_track_position", {R(0)}), 0.0) << "beyond the length";
    Call("audio_sound_set_track_position", {R(0), R(1.0)});
    EXPECT_EQ(Real("audio_sound_get_track_position", {R(0)}), 1.0);
    Call("audio_sound_set_track_position", {R(200000), R(1.0)});
    // This id is taken as a sound queue, so the call prints a line and sets nothing.
    EXPECT_TRUE(console.Has("Error: audio_sound_set_track_position not supported on sound queues.\n"));

    // A voice starts at the sound's start offset; pausing keeps it existing and playing.
    int32_t voice = int32_t(Real("audio_play_sound", {R(0), R(0), R(1)}));
    ASSERT_GE(voice, AUDIO_VOICE_BASE);
    // At least 1 rather than exactly 1, since the voice may have moved on from its start offset by
    // the time it is asked.
    EXPECT_GE(Real("audio_sound_get_track_position", {R(voice)}), 1.0);
    Call("audio_pause_sound", {R(voice)});
    EXPECT_EQ(Real("audio_is_paused", {R(voice)}), 1.0);
    // Asked by sound id, the answer comes from the sound's voice; in the same way the resume below
    // names the sound and reaches the voice.
    EXPECT_EQ(Real("audio_is_paused", {R(0)}), 1.0);
    EXPECT_EQ(Real("audio_is_playing", {R(voice)}), 1.0);
    EXPECT_EQ(Real("audio_exists", {R(voice)}), 1.0);
    Call("audio_resume_sound", {R(0)});
    EXPECT_EQ(Real("audio_is_paused", {R(voice)}), 0.0);
    // A soft stop: the voice id no longer answers, the sound still plays (muted) until the tick.
    Call("audio_stop_sound", {R(voice)});
    EXPECT_EQ(Real("audio_is_playing", {R(voice)}), 0.0);
    EXPECT_EQ(Real("audio_is_playing", {R(0)}), 1.0);
    // The tick completes the stop. Until then a script that asks by sound id and one that asks by
    // voice id get different answers.
    SoundTick();
    EXPECT_EQ(Real("audio_is_playing", {R(0)}), 0.0);
}

// Uses no fixture, because SoundBuiltins would start an engine, and here g_fNoAudio must be set
// before Audio_Init runs.
TEST(SoundBuiltinsWithoutEngine, AnswerTheirDefaults)
{
    // "-noaudio": preparing the engine clears its option, so audio_system reports the old system
    // and every engine operation answers its default without touching OpenAL.
    g_fNoAudio = true;
    // Set to true first, so that the 0 from Audio_GetSystem shows that Audio_Init cleared it.
    g_UseNewAudio = true;
    Audio_Init(nullptr);
    EXPECT_EQ(Audio_GetSystem(), 0);
    EXPECT_EQ(Audio_EmitterCreate(), -1);
    // Pitch and listener mask default to 1 while gains default to 0, so the defaults cannot be
    // replaced by one common value.
    EXPECT_EQ(Audio_EmitterGetPitch(0), 1.0f);
    EXPECT_EQ(Audio_EmitterGetListenerMask(0), 1u);
    EXPECT_EQ(Audio_GetMasterGain(0), 0.0f);
    EXPECT_EQ(Audio_ListenerGetData(0), -1);
    EXPECT_EQ(Audio_GetGain(0), 0.0f);
    EXPECT_EQ(Audio_GetPitch(0), 1.0f);
    EXPECT_EQ(Audio_GetLength(0), -1.0f);
    EXPECT_EQ(Audio_GetType(0), -1);
    EXPECT_FALSE(Audio_Exists(0));
    EXPECT_FALSE(Audio_IsPlaying(0));
    EXPECT_EQ(Audio_SoundGetListenerMask(400001), 1u);
    EXPECT_EQ(Audio_GetListenerCount(), 1);
    // No TearDown runs for a plain TEST, so the flag is put back here; left set, it would keep
    // later tests from starting the engine.
    g_fNoAudio = false;
}

TEST_F(SoundBuiltins, CdAndMciAnswerWhatTheDeviceSays)
{
    // No drive: every query answers 0, cd_paused included.
    for (const char* name : {"cd_present", "cd_number", "cd_playing", "cd_paused", "cd_track", "cd_length",
                             "cd_position", "cd_track_position"})
        EXPECT_EQ(Real(name, {}), 0.0) << name;
    EXPECT_EQ(Real("cd_track_length", {R(1)}), 0.0);
    EXPECT_EQ(Text("MCI_command", {S("status cdaudio mode")}), "");

    // A stopped disc of three tracks reads as paused; MCI_command returns the reply as it stands.
    std::vector<std::string> sent;
    Mci_SetCdDrive([&](const char* command, char* answer, int32_t size) {
        sent.push_back(command);
        const std::string c = command;
        const char* reply = c == "status cdaudio media present"      ? "true"
                            : c == "status cdaudio number of tracks" ? "3"
                            : c == "status cdaudio mode"             ? "stopped"
                                                                     : nullptr;
        if (reply) std::snprintf(answer, size_t(size), "%s", reply);
        return 0;
    });
    EXPECT_EQ(Real("cd_paused", {}), 1.0);
    EXPECT_EQ(Real("cd_playing", {}), 0.0);
    EXPECT_EQ(Real("cd_number", {}), 3.0);
    EXPECT_EQ(Text("MCI_command", {S("status cdaudio mode")}), "stopped");
    // The queries above filled the list; emptied here, its last entry can come only from cd_play.
    sent.clear();
    Call("cd_play", {R(1), R(2)});
    // Tracks 1 to 2 were asked for. The command's end is the start of the following track, 2 + 1 =
    // 3, so that track 2 plays to its end.
    EXPECT_EQ(sent.back(), "play cdaudio from 1 to 3");
    // Anything but a String sends nothing.
    sent.clear();
    EXPECT_EQ(Text("MCI_command", {R(5)}), "");
    EXPECT_TRUE(sent.empty());
    // The CD answer buffer is shared and never cleared: empty it before going back to no drive.
    Mci_SetCdDrive([](const char*, char* answer, int32_t) {
        answer[0] = 0;
        return 0;
    });
    // Setting a drive does not touch the buffer; this query makes the drive write its empty answer
    // there. Without it, the last reply could show up in a later test.
    Real("cd_present", {});
    Mci_SetCdDrive(nullptr);
}
