// The buffer-sound, play-queue, stream and recording built-ins as scripts call them: a sound made
// from a script buffer holds that buffer against buffer_delete until freed, ids round or truncate
// by each built-in's rule, call checks answer their defaults, and the recorders' index refusals
// on a machine without capture devices (the null device lists none).
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Register.h"
#include "Run/Run_Global.h"
#include "Sound/Audio_Main.h"
#include "Sound/AudioTestKit.h"
#include "Support/FileTestRoot.h"

#include <gtest/gtest.h>

using namespace audiotest;

namespace
{
// Calls the sound and buffer built-ins by name against a running audio engine. SetUp builds a
// function table of just these two groups, captures errors as text and starts the engine last;
// TearDown takes it down first. Tests read answers through Real, errors through TakeReport, and
// look into the sound and buffer tables directly to see what a call really changed.
class SoundBufferBuiltins : public FileTestRoot
{
  protected:
    void SetUp() override
    {
        FileTestRoot::SetUp();
        // Clears rows left by an earlier test before registering, so that each name is found in
        // this table only.
        Code_Function_Free();
        SoundFunctions_Register();
        BufferFunctions_Register();
        Error_ResetState();
        Error_SetTestCapture(true);
        ErrorDialogsEnabled = false;
        engine = new EngineScope({});
    }
    void TearDown() override
    {
        // Goes before Buffer_FreeAll because a buffer sound holds its buffer; the sounds must be
        // gone before the memory under them is.
        delete engine;
        Buffer_FreeAll();
        Code_Function_Free();
        Error_SetTestCapture(false);
        Error_ResetState();
        ErrorDialogsEnabled = true;
        RoomChangeState = -1;
        FileTestRoot::TearDown();
    }

    static Value R(double d) { return Value_MakeReal(d); }
    static Value S(const char* s)
    {
        Value v;
        Value_SetString(v, s);
        return v;
    }
    // Calls as compiled code does; the result as a real (-12345 when it is not one).
    static double Real(const char* name, std::vector<Value> args)
    {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        // Points into args, which is not resized afterwards; the values are released once the call
        // has returned.
        std::vector<Value*> pointers;
        for (Value& v : args) pointers.push_back(&v);
        Value result = Value_MakeUndefined();
        if (id >= 0) Builtin_CallByIndex(nullptr, nullptr, result, static_cast<int>(args.size()), id, pointers.data());
        for (Value& v : args) Value_Release(v);
        double d = result.Kind() == VALUE_REAL ? result.real : -12345.0;
        Value_Release(result);
        return d;
    }
    // Clears the report after reading it, so an empty string later means no new error since this
    // call.
    static std::string TakeReport()
    {
        std::string r = Error_LastReportForTest();
        Error_ResetState();
        RoomChangeState = -1;
        return r;
    }
    EngineScope* engine = nullptr;
};
} // namespace

TEST_F(SoundBufferBuiltins, ABufferSoundHoldsItsBufferUntilFreed)
{
    // The numbers make exactly one second: 64000 bytes at 16000 frames a second leave 4 bytes a
    // frame, two 16-bit samples.
    const double buffer = Real("buffer_create", {R(64000), R(BUFFER_FIXED), R(1)});
    // Nothing is written into the buffer, so its used size is set by hand to cover all 64000
    // bytes.
    Buffer_Get(int32_t(buffer))->SetUsedSize(64000);
    const double sound = Real("audio_create_buffer_sound", {R(buffer), R(BUFFER_S16), R(16000), R(0), R(0), R(1)});
    EXPECT_EQ(sound, 100000);
    EXPECT_EQ(Real("audio_sound_length", {R(sound)}), 1.0);
    Real("buffer_delete", {R(buffer)});
    EXPECT_NE(TakeReport().find("Cannot delete buffer, it's in use"), std::string::npos);
    // The refused delete must leave the buffer in the table, not just report.
    EXPECT_NE(Buffer_Get(int32_t(buffer)), nullptr);
    EXPECT_EQ(Real("audio_free_buffer_sound", {R(sound)}), 1);
    // Freeing the same sound again answers 0 without a report; the empty report checked below
    // covers this call too.
    EXPECT_EQ(Real("audio_free_buffer_sound", {R(sound)}), 0);
    // The same delete that was refused now succeeds, which shows that freeing the sound gave up
    // its hold.
    Real("buffer_delete", {R(buffer)});
    EXPECT_EQ(TakeReport(), "");
    EXPECT_EQ(Buffer_Get(int32_t(buffer)), nullptr);
}

// Two queues and two streams are made so that the survivor shows which id a fractional argument
// reached: 200000.7 rounds to 200001, while 300000.7 is cut to 300000.
TEST_F(SoundBufferBuiltins, QueueIdsRoundAndStreamIdsTruncate)
{
    // One letter is no Ogg data, yet creating a stream from it succeeds: the file has to exist,
    // but its content is not refused at this point. The missing b.ogg answers -1.
    WriteText(prog + "/a.ogg", "x");
    CaptureConsole console;
    EXPECT_EQ(Real("audio_create_play_queue", {R(BUFFER_S16), R(22050), R(0)}), 200000);
    EXPECT_EQ(Real("audio_create_play_queue", {R(BUFFER_S16), R(22050), R(0)}), 200001);
    EXPECT_EQ(Real("audio_free_play_queue", {R(200000.7)}), 1);
    EXPECT_NE(Audio_GetSound(200000), nullptr);
    EXPECT_EQ(Audio_GetSound(200001), nullptr);

    EXPECT_EQ(Real("audio_create_stream", {S("a.ogg")}), 300000);
    EXPECT_EQ(Real("audio_create_stream", {S("a.ogg")}), 300001);
    EXPECT_EQ(Real("audio_destroy_stream", {R(300000.7)}), 1);
    EXPECT_EQ(Audio_GetSound(300000), nullptr);
    EXPECT_NE(Audio_GetSound(300001), nullptr);
    EXPECT_EQ(Real("audio_create_stream", {S("b.ogg")}), -1);
}

// An argument of the wrong type must raise the error and still return a value: -1 from the
// built-in that creates a sound, 0 from the others listed.
TEST_F(SoundBufferBuiltins, FailedChecksAnswerTheirDefaults)
{
    struct Case
    {
        const char* name;
        std::vector<double> reals; // NaN marks a String argument
        double expected;
        const char* error;
    };
    const double s = std::nan("");
    // Queue 200000 does not exist in this test, but the type check comes first, so the type error
    // is what gets reported.
    const Case cases[] = {
        {"audio_create_buffer_sound", {s, 1, 8000, 0, 0, 0}, -1, "Illegal argument type"},
        {"audio_queue_sound", {200000, s, 0, 0}, 0, "Illegal argument type"},
        {"audio_free_play_queue", {s}, 0, "Illegal argument type"},
        {"audio_destroy_stream", {s}, 0, "Illegal argument type"},
        {"audio_start_recording", {s}, 0, "Illegal argument type"},
        {"audio_get_recorder_info", {s}, 0, "Illegal argument type"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Value> args;
        // NaN compares unequal even to itself, so the marker has to be found with isnan.
        for (double d : c.reals) args.push_back(std::isnan(d) ? S("x") : R(d));
        EXPECT_EQ(Real(c.name, std::move(args)), c.expected);
        EXPECT_NE(TakeReport().find(c.error), std::string::npos);
    }
}

// The same index is refused in different words by each built-in: with no devices, 0 is "not
// available" to start but "no longer attached" to query, and 1 is "out of range" to start but "not
// available" to query. All of them answer -1.
TEST_F(SoundBufferBuiltins, RecorderIndexesWithoutDevices)
{
    CaptureConsole console;
    struct Case
    {
        const char* name;
        double index;
        const char* message;
    };
    const Case before[] = {
        {"audio_start_recording", 0, "audio_start_recording: device 0 not available\n"},
        {"audio_get_recorder_info", 0, "audio_get_recorder_info: device 0 no longer attached\n"},
        {"audio_start_recording", 1, "audio_start_recording: device 1 out of range\n"},
        {"audio_get_recorder_info", 1, "audio_get_recorder_info: device 1 not available\n"},
        {"audio_start_recording", -1, "audio_start_recording: device -1 out of range\n"},
        {"audio_stop_recording", 0, "audio_stop_recording : recorder 0 is not currently recording\n"},
    };
    for (const Case& c : before)
    {
        // Cleared before each call because the whole text is compared, so an extra line or one
        // left from the previous row would fail.
        console.text.clear();
        EXPECT_EQ(Real(c.name, {R(c.index)}), -1) << c.name;
        EXPECT_EQ(console.text, c.message);
    }
    EXPECT_EQ(Real("audio_get_recorder_count", {}), 0);
}
