// What the older sound system is heard to play: scenes run in a child process of this test binary
// on OpenAL Soft's wave writer, and the capture is measured against sox's own decode of the same
// MP3 files (made with lame): the music's length, loudness and pitch, the music volume 0.5 heard
// 6 dB down, and a written game of the older system that plays a WAV effect and then MP3 music.
#include "Code/Code_Function.h"
#include "Object/Object_Event.h"
#include "Run/Run_Global.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_FormWriter.h"
#include "Runner/Runner_Main.h"
#include "Sound/Audio_Main.h"
#include "Sound/AudioMeasure.h"
#include "Sound/AudioTestKit.h"
#include "Sound/Sound_Hardware.h"
#include "Sound/Sound_Mp3.h"
#include "Sound/Sound_Readers.h"
#include "Support/Support_File.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace audiotest;
using namespace audiomeasure;

namespace
{
constexpr int kRate = 22050;
constexpr double kMusicSeconds = 1.0;

std::string MusicPath()
{
    return TempDir() + "/heard-music.mp3";
}

// --- Child side ---------------------------------------------------------------------------------

bool WaitWhileMusicPlays()
{
    for (int t = 0; t < 20000 && MP3_IsPlaying(); t += 10) usleep(10000);
    return !MP3_IsPlaying();
}

// The music twice: at full volume, then at music volume 0.5; the first has ended (its alias left
// open), so the second opens under the next number.
void MusicScene()
{
    CaptureConsole console;
    NameAudioBackEnd();
    g_fNoAudio = false;
    g_UseNewAudio = false;
    FileArea_SetProgramArea(TempDir().c_str());
    SoundSystem_Init();
    usleep(150000);
    MP3_Play("heard-music.mp3", false);
    EXPECT_EQ(MP3_AliasNumber(), 1);
    EXPECT_TRUE(WaitWhileMusicPlays());
    usleep(300000);
    SoundSystem_Hardware()->SetMusicVolume(0.5f, 0);
    SoundTick();
    MP3_Play("heard-music.mp3", false);
    EXPECT_EQ(MP3_AliasNumber(), 2);
    EXPECT_TRUE(WaitWhileMusicPlays());
    usleep(300000);
    SoundSystem_Quit();
    FileArea_SetProgramArea(nullptr);
    EXPECT_EQ(console.text.find("error"), std::string::npos) << console.text;
}

// The written game, compiled as the runner's games are: its room's creation code plays the WAV
// effect; its one object's step event waits a little, plays the music, and ends the game once the
// music has been heard to its end. Both call the built-ins by name, as compiled code does.
int g_steps = 0;
int g_quietSteps = 0;
double CallSoundBuiltin(const char* name, double sound)
{
    int32_t id = -1;
    if (!Code_Function_Find(name, &id)) return -1;
    Value arg = Value_MakeReal(sound), result = Value_MakeReal(0);
    Value* args[] = {&arg};
    Builtin_CallByIndex(nullptr, nullptr, result, 1, id, args);
    return result.real;
}
void GameStep(CInstance*, CInstance*)
{
    ++g_steps;
    if (g_steps == 20) CallSoundBuiltin("sound_play", 1);
    if (g_steps > 20 && CallSoundBuiltin("sound_isplaying", 1) < 0.5) ++g_quietSteps;
    // Ten quiet steps after the music, or a generous limit.
    if (g_quietSteps == 10 || g_steps == 30 * 60) RequestGameEnd();
}
void RoomStart(CInstance*, CInstance*)
{
    CallSoundBuiltin("sound_play", 0);
}
ScriptTableEntry g_gameTable[] = {{"step_music", GameStep, nullptr}, {"room_effect", RoomStart, nullptr}};
void FillGameDescriptor(CompiledGameDescriptor* d)
{
    *d = {nullptr, 0, 0, 0, 2, nullptr, nullptr, g_gameTable};
}

// A game of the older sound system (the audio-engine option clear): SOND with the effect (its
// WAV in AUDO) and the music (kind 1, its MP3 file beside the game). Built twice: the first build
// tells where the chunks' bodies lie.
std::vector<uint8_t> LegacyGame(const std::vector<uint8_t>& beep)
{
    std::vector<uint8_t> data;
    uint32_t sondAt = 0, audoAt = 0;
    for (int pass = 0; pass < 2; ++pass)
    {
        FormWriter w;
        w.header.roomOrder = {0};
        w.AddRoom("room0");
        FormRoom& room = *w.rooms[0];
        room.creationCode = 1;
        w.AddObject("player").events[EVENT_STEP].push_back({0, 0});
        FormRoomInstance instance;
        instance.id = 100001;
        room.instances.push_back(instance);
        SoundEntryDesc sounds[2];
        sounds[0].name = "beep";
        sounds[0].kind = 0;
        sounds[0].fileName = "beep.wav";
        sounds[0].audioId = 0;
        sounds[0].volume = 1.0f;
        sounds[1].name = "music";
        sounds[1].kind = 1;
        sounds[1].extension = ".mp3";
        sounds[1].fileName = "heard-music.mp3";
        sounds[1].audioId = -1;
        sounds[1].volume = 1.0f;
        const AudioEntryDesc audio = {beep.data(), uint32_t(beep.size())};
        ChunkOut out;
        Audio_WriteSOND(out, sondAt, sounds, 2);
        w.AddRawChunk("SOND", std::vector<uint8_t>(out.data, out.data + out.size));
        ChunkOut_Free(out);
        Audio_WriteAUDO(out, audoAt, &audio, 1);
        w.AddRawChunk("AUDO", std::vector<uint8_t>(out.data, out.data + out.size));
        ChunkOut_Free(out);
        data = w.Build();
        for (size_t pos = 8; pos + 8 <= data.size();)
        {
            uint32_t length;
            std::memcpy(&length, &data[pos + 4], 4);
            if (!std::memcmp(&data[pos], "SOND", 4)) sondAt = uint32_t(pos + 8);
            if (!std::memcmp(&data[pos], "AUDO", 4)) audoAt = uint32_t(pos + 8);
            pos += 8 + length;
        }
    }
    return data;
}

void GameScene()
{
    NameAudioBackEnd();
    std::string game = TempDir() + "/legacy-game.win";
    WriteFile(game, LegacyGame(SineWav(kRate, 1, kRate / 4, 880, 0.5)));
    Runner_FillDescriptor = FillGameDescriptor;
    const char* argv[] = {"vantor", "-game", game.c_str()};
    EXPECT_EQ(Runner_RunPasses(argv, 3), 0);
    Runner_FillDescriptor = nullptr;
    EXPECT_EQ(g_quietSteps, 10) << "the music was heard to its end";
}

// --- Parent side --------------------------------------------------------------------------------

class Mp3Heard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!HaveTool("sox") || !HaveTool("lame")) GTEST_SKIP() << "sox and lame are needed";
        Mp3FromWav(SineWav(kRate, 1, int(kRate * kMusicSeconds), 440, 0.5), "heard-music");
        ASSERT_GT(ReadFile(MusicPath()).size(), 1000u);
    }

    bool Capture(const std::string& scene, Wav& w)
    {
        std::string dir = TempDir();
        std::string conf = dir + "/alsoft-mp3-" + scene + ".conf";
        path = dir + "/heard-mp3-" + scene + ".wav";
        std::string text = "[general]\ndrivers=wave\nfrequency=" + std::to_string(kRate) +
                           "\nchannels=mono\nsample-type=int16\ndither=false\nhrtf=false\n[wave]\nfile=" + path + "\n";
        WriteFile(conf, std::vector<uint8_t>(text.begin(), text.end()));
        int status = 0;
        std::string log = RunCommand("ALSOFT_CONF='" + conf + "' ALSOFT_DRIVERS=wave VANTOR_AUDIO_DIR='" + dir +
                                         "' VANTOR_MP3_SCENE=" + scene + " /proc/" + std::to_string(getpid()) +
                                         "/exe --gtest_filter=Mp3HeardScene.Child",
                                     &status);
        EXPECT_EQ(status, 0) << log;
        return ParseWav(ReadFile(path), w) && w.rate == kRate;
    }
    std::string path;
};
} // namespace

TEST(Mp3HeardScene, Child)
{
    const char* scene = std::getenv("VANTOR_MP3_SCENE");
    if (!scene) GTEST_SKIP() << "runs only as the child of an Mp3Heard test";
    if (std::string(scene) == "music") MusicScene();
    if (std::string(scene) == "game") GameScene();
}

TEST_F(Mp3Heard, MusicMatchesTheReferenceDecodeAndHalfVolumeIsSixDecibelsDown)
{
    Wav w;
    ASSERT_TRUE(Capture("music", w));
    std::vector<Span> s = Spans(w, 0, 1000);
    ASSERT_EQ(s.size(), 2u);
    // The reference: sox's decode of the same file, measured over the same stretch.
    double refLength = SoxStat(MusicPath(), 0, 30, "Length (seconds)");
    double refRms = SoxStat(MusicPath(), 0.2, 0.5, "RMS     amplitude");
    double refPitch = SoxStat(MusicPath(), 0.2, 0.5, "Rough   frequency");
    ASSERT_GT(refRms, 0);
    // Encoders pad the start and end a little; the decoders differ in what they drop.
    EXPECT_NEAR(s[0].end - s[0].start, refLength, 0.1);
    EXPECT_NEAR(s[1].end - s[1].start, refLength, 0.1);
    double rms = SoxStat(path, s[0].start + 0.2, 0.5, "RMS     amplitude");
    EXPECT_NEAR(20 * std::log10(rms / refRms), 0.0, 0.5);
    EXPECT_NEAR(SoxStat(path, s[0].start + 0.2, 0.5, "Rough   frequency") / refPitch, 1.0, 0.03);
    double half = SoxStat(path, s[1].start + 0.2, 0.5, "RMS     amplitude");
    EXPECT_NEAR(20 * std::log10(half / rms), -6.02, 0.3);
}

TEST_F(Mp3Heard, ALegacyGamePlaysItsEffectThenItsMusic)
{
    Wav w;
    ASSERT_TRUE(Capture("game", w));
    std::vector<Span> s = Spans(w, 0, 1000);
    ASSERT_EQ(s.size(), 2u);
    // The effect: a quarter second at 880 Hz; then the music, whole, at 440 Hz.
    EXPECT_NEAR(s[0].end - s[0].start, 0.25, 0.03);
    EXPECT_NEAR(SoxStat(path, s[0].start + 0.05, 0.15, "Rough   frequency"), 880, 30);
    EXPECT_NEAR(s[1].end - s[1].start, SoxStat(MusicPath(), 0, 30, "Length (seconds)"), 0.1);
    EXPECT_NEAR(SoxStat(path, s[1].start + 0.2, 0.5, "Rough   frequency"), 440, 15);
}
