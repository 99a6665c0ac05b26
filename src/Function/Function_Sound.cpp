// The sound built-ins and their registrar. Handlers are thin: they read their arguments by the
// rule each one has, call one audio-engine operation and turn its answer into the result.
//   plain real [p]: the payload as a double, whatever the argument's kind;
//   rounded [r]:    the plain real to int32, nearest with ties to even (NaN and out of range give
//                   -2147483648);
//   single [f]:     the plain real narrowed to float;
//   checked [i]:    Arg_GetInt32 (reals truncate; other kinds are a script error).
// A handler that answers nothing leaves the result as its caller prepared it. The buffer, queue,
// stream and recording built-ins check their calls; the sync-group and overlay built-ins live in
// Function_SoundSync.cpp. The legacy sound built-ins play through the legacy sound table and its
// device.
// Depends on the audio engine (Sound/), the call check and the console.
#include "Base/Convert.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_CheckArgs.h"
#include "Function/Function_Register.h"
#include "Function/Function_SoundSync.h"
#include "Linux/Platform_Mci.h"
#include "Sound/Audio_Controls.h"
#include "Sound/Audio_Group.h"
#include "Sound/Audio_BufferSound.h"
#include "Sound/Audio_Main.h"
#include "Sound/Audio_Record.h"
#include "Sound/Sound_CD.h"
#include "Sound/Sound_Hardware.h"
#include "Sound/Sound_Main.h"

#include <utility>

namespace
{
// The common handler signature, so that plain handlers and handler templates alike fit the handler
// field of the table below. The two CInstance pointers stay unnamed because no handler here uses
// them. Handlers that ignore result, argc or args cast them to void to avoid unused-parameter
// warnings.
#define SOUND_BUILTIN(name) void name(Value& result, CInstance*, CInstance*, int argc, Value* args)

double P(const Value* args, int k)
{
    // The kind is not tested and argc is not consulted, so k must stay below the argument count
    // registered for the built-in that calls this.
    return args[k].real;
}
int32_t R(const Value* args, int k)
{
    // Rounding lets an id that came out of script arithmetic as 6.9999999 still name 7. Exact
    // halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return Real_ToInt32Round(args[k].real);
}
float F(const Value* args, int k)
{
    // A float keeps about seven significant digits, so 0.1 leaves here as roughly 0.1000000015.
    return static_cast<float>(args[k].real);
}
void SetReal(Value& result, double d)
{
    Value_SetReal(result, d);
}
void SetString(Value& result, const char* text)
{
    // A null text becomes the empty string, so the name getters hand the script a String even when
    // the engine has no name to give.
    Value_SetString(result, text ? text : "");
}

// --- Playback, voices and sound properties ---------------------------------------------------------

SOUND_BUILTIN(F_AudioPlaySound)
{
    // The -1 has to be stored before the check, because a refused call returns at once and this is
    // then its answer.
    SetReal(result, -1);
    if (!CheckArgsReal(argc, args, 3)) return;
    // The middle argument goes on as a double, while the outer two are rounded to integers.
    SetReal(result, Audio_PlaySound(R(args, 0), P(args, 1), R(args, 2)));
}
SOUND_BUILTIN(F_AudioPlaySoundOn)
{
    (void)argc;
    // Nothing is checked here, unlike in F_AudioPlaySound, and there is no default: the engine's
    // answer is the result whatever was passed.
    SetReal(result, Audio_PlaySoundOn(R(args, 0), R(args, 1), R(args, 2), P(args, 3)));
}
SOUND_BUILTIN(F_AudioPlaySoundAt)
{
    (void)argc;
    // Arguments 0 and 7 are rounded and the others stay doubles. The highest index read is 8,
    // which is why the table registers this built-in with 9 arguments.
    SetReal(result, Audio_PlaySoundAt(R(args, 0), P(args, 1), P(args, 2), P(args, 3), P(args, 4), P(args, 5),
                                      P(args, 6), R(args, 7), P(args, 8)));
}
SOUND_BUILTIN(F_AudioStopSound)
{
    (void)result, (void)argc;
    Audio_StopSound(R(args, 0));
}
SOUND_BUILTIN(F_AudioPauseSound)
{
    (void)result, (void)argc;
    Audio_PauseSound(R(args, 0));
}
SOUND_BUILTIN(F_AudioResumeSound)
{
    (void)result, (void)argc;
    Audio_ResumeSound(R(args, 0));
}
SOUND_BUILTIN(F_AudioPauseAll)
{
    (void)result, (void)argc, (void)args;
    Audio_PauseAll();
}
SOUND_BUILTIN(F_AudioResumeAll)
{
    (void)result, (void)argc, (void)args;
    Audio_ResumeAll();
}
SOUND_BUILTIN(F_AudioStopAll)
{
    (void)result, (void)argc, (void)args;
    Audio_StopAll(false);
}
SOUND_BUILTIN(F_AudioIsPlaying)
{
    (void)argc;
    // A bool from the engine is turned into real 1 or 0, the form in which the yes-or-no getters
    // in this file answer.
    SetReal(result, Audio_IsPlaying(R(args, 0)) ? 1 : 0);
}
SOUND_BUILTIN(F_AudioIsPaused)
{
    (void)argc;
    SetReal(result, Audio_IsPaused(R(args, 0)) ? 1 : 0);
}
SOUND_BUILTIN(F_AudioExists)
{
    (void)argc;
    SetReal(result, Audio_Exists(R(args, 0)) ? 1 : 0);
}
SOUND_BUILTIN(F_AudioGetType)
{
    (void)argc;
    SetReal(result, Audio_GetType(R(args, 0)));
}
SOUND_BUILTIN(F_AudioSoundGain)
{
    (void)result, (void)argc;
    // The third argument is an integer to the engine, so fractions are lost: 0.5 becomes 0 and 1.5
    // becomes 2.
    Audio_SetGain(R(args, 0), F(args, 1), R(args, 2));
}
SOUND_BUILTIN(F_AudioSoundPitch)
{
    (void)result, (void)argc;
    Audio_SetPitch(R(args, 0), F(args, 1));
}
SOUND_BUILTIN(F_AudioSoundGetGain)
{
    (void)argc;
    SetReal(result, Audio_GetGain(R(args, 0)));
}
SOUND_BUILTIN(F_AudioSoundGetPitch)
{
    (void)argc;
    SetReal(result, Audio_GetPitch(R(args, 0)));
}
SOUND_BUILTIN(F_AudioSoundLength)
{
    (void)argc;
    SetReal(result, Audio_GetLength(R(args, 0)));
}
SOUND_BUILTIN(F_AudioGetName)
{
    (void)argc;
    SetString(result, Audio_GetName(R(args, 0)));
}
SOUND_BUILTIN(F_AudioSoundSetTrackPosition)
{
    (void)result, (void)argc;
    // The position narrows to float, whose steps grow with the value: near 12345 neighbouring
    // floats lie about 0.001 apart, so finer differences between two positions vanish there.
    Audio_SetTrackPos(R(args, 0), F(args, 1));
}
SOUND_BUILTIN(F_AudioSoundGetTrackPosition)
{
    (void)argc;
    SetReal(result, Audio_GetTrackPos(R(args, 0)));
}
SOUND_BUILTIN(F_AudioChannelNum)
{
    (void)result, (void)argc;
    Audio_SetChannelCount(R(args, 0));
}
SOUND_BUILTIN(F_AudioSystem)
{
    (void)argc, (void)args;
    SetReal(result, Audio_GetSystem());
}
SOUND_BUILTIN(F_AudioMasterGain)
{
    (void)result, (void)argc;
    // The engine call is the one audio_set_master_gain makes, with its first argument fixed at 0:
    // audio_master_gain(0.5) does the same as audio_set_master_gain(0, 0.5).
    Audio_SetMasterGain(0, P(args, 0));
}
SOUND_BUILTIN(F_AudioSetMasterGain)
{
    (void)result, (void)argc;
    Audio_SetMasterGain(R(args, 0), P(args, 1));
}
SOUND_BUILTIN(F_AudioGetMasterGain)
{
    (void)argc;
    SetReal(result, Audio_GetMasterGain(R(args, 0)));
}

// --- Emitters ---------------------------------------------------------------------------------------

SOUND_BUILTIN(F_AudioEmitterCreate)
{
    (void)argc, (void)args;
    SetReal(result, Audio_EmitterCreate());
}
SOUND_BUILTIN(F_AudioEmitterFree)
{
    (void)result, (void)argc;
    Audio_EmitterFree(R(args, 0));
}
SOUND_BUILTIN(F_AudioEmitterExists)
{
    (void)argc;
    SetReal(result, Audio_EmitterExists(R(args, 0)) ? 1 : 0);
}
SOUND_BUILTIN(F_AudioEmitterPosition)
{
    (void)result, (void)argc;
    // Only the emitter id is rounded; the three coordinates reach the engine as doubles, so this
    // layer costs them no precision.
    Audio_EmitterSetPosition(R(args, 0), P(args, 1), P(args, 2), P(args, 3));
}
SOUND_BUILTIN(F_AudioEmitterVelocity)
{
    (void)result, (void)argc;
    Audio_EmitterSetVelocity(R(args, 0), P(args, 1), P(args, 2), P(args, 3));
}
SOUND_BUILTIN(F_AudioEmitterGain)
{
    (void)result, (void)argc;
    Audio_EmitterSetGain(R(args, 0), P(args, 1));
}
SOUND_BUILTIN(F_AudioEmitterPitch)
{
    (void)result, (void)argc;
    Audio_EmitterSetPitch(R(args, 0), P(args, 1));
}
SOUND_BUILTIN(F_AudioEmitterFalloff)
{
    (void)result, (void)argc;
    Audio_EmitterSetFalloff(R(args, 0), P(args, 1), P(args, 2), P(args, 3));
}
SOUND_BUILTIN(F_AudioEmitterGetGain)
{
    (void)argc;
    SetReal(result, Audio_EmitterGetGain(R(args, 0)));
}
SOUND_BUILTIN(F_AudioEmitterGetPitch)
{
    (void)argc;
    SetReal(result, Audio_EmitterGetPitch(R(args, 0)));
}
SOUND_BUILTIN(F_AudioFalloffSetModel)
{
    (void)result, (void)argc;
    Audio_SetFalloffModel(R(args, 0));
}

// The six component getters: position (0..2) or velocity (3..5), one component each.
template <int Component> SOUND_BUILTIN(F_AudioEmitterComponent)
{
    (void)argc;
    // Both getters fill three floats at a time, so every instantiation fetches the whole vector
    // and keeps one part of it.
    float v[3];
    // Component is a compile-time constant, so each instantiation takes a fixed branch. The table
    // uses 0 to 5: 0 to 2 select the position and 3 to 5 the velocity.
    if (Component < 3)
        Audio_EmitterGetPosition(R(args, 0), &v[0], &v[1], &v[2]);
    else
        Audio_EmitterGetVelocity(R(args, 0), &v[0], &v[1], &v[2]);
    // The remainder maps both ranges onto the array: component 4, registered as
    // audio_emitter_get_vy, takes the velocity branch and reads v[1], since 4 % 3 is 1.
    SetReal(result, v[Component % 3]);
}

// --- The listener -----------------------------------------------------------------------------------

SOUND_BUILTIN(F_AudioListenerPosition)
{
    (void)result, (void)argc;
    // The short listener built-ins carry no index and always address listener 0.
    // audio_listener_position(x, y, z) makes the same engine call as
    // audio_listener_set_position(0, x, y, z).
    Audio_ListenerSetPosition(0, P(args, 0), P(args, 1), P(args, 2));
}
SOUND_BUILTIN(F_AudioListenerVelocity)
{
    (void)result, (void)argc;
    Audio_ListenerSetVelocity(0, P(args, 0), P(args, 1), P(args, 2));
}
SOUND_BUILTIN(F_AudioListenerOrientation)
{
    (void)result, (void)argc;
    // With no listener index in front, the six orientation values start at argument 0.
    Audio_ListenerSetOrientation(0, P(args, 0), P(args, 1), P(args, 2), P(args, 3), P(args, 4), P(args, 5));
}
SOUND_BUILTIN(F_AudioListenerSetPosition)
{
    (void)result, (void)argc;
    Audio_ListenerSetPosition(R(args, 0), P(args, 1), P(args, 2), P(args, 3));
}
SOUND_BUILTIN(F_AudioListenerSetVelocity)
{
    (void)result, (void)argc;
    Audio_ListenerSetVelocity(R(args, 0), P(args, 1), P(args, 2), P(args, 3));
}
SOUND_BUILTIN(F_AudioListenerSetOrientation)
{
    (void)result, (void)argc;
    // The listener index takes argument 0, so the six orientation values sit one place later than
    // in F_AudioListenerOrientation, at 1 to 6. Keep the two handlers in step when either changes.
    Audio_ListenerSetOrientation(R(args, 0), P(args, 1), P(args, 2), P(args, 3), P(args, 4), P(args, 5),
                                 P(args, 6));
}
SOUND_BUILTIN(F_AudioListenerGetData)
{
    (void)argc;
    // The index is rounded here but truncated in F_AudioGetListenerInfo: 1.6 asks for 2 in this
    // built-in and for 1 in that one.
    SetReal(result, Audio_ListenerGetData(R(args, 0)));
}
SOUND_BUILTIN(F_AudioGetListenerCount)
{
    (void)argc, (void)args;
    SetReal(result, Audio_GetListenerCount());
}
SOUND_BUILTIN(F_AudioGetListenerInfo)
{
    (void)argc;
    SetReal(result, Audio_GetListenerInfo(Arg_GetInt32(args, 0)));
}

// --- Listener masks (checked integers; the setters read the mask before the id) -----------------

SOUND_BUILTIN(F_AudioSoundGetListenerMask)
{
    (void)argc;
    SetReal(result, Audio_SoundGetListenerMask(Arg_GetInt32(args, 0)));
}
SOUND_BUILTIN(F_AudioSoundSetListenerMask)
{
    (void)result, (void)argc;
    // Taking the mask into a local first fixes the order. Inside one call expression C++ would
    // leave the evaluation order of the two reads open, and with two bad arguments it would be
    // unsettled which of them raises the script error.
    uint32_t mask = static_cast<uint32_t>(Arg_GetInt32(args, 1));
    // The mask is passed as unsigned bits: a script's -1 becomes 0xFFFFFFFF, with all 32 bits set.
    Audio_SoundSetListenerMask(Arg_GetInt32(args, 0), mask);
}
SOUND_BUILTIN(F_AudioEmitterGetListenerMask)
{
    (void)argc;
    SetReal(result, Audio_EmitterGetListenerMask(Arg_GetInt32(args, 0)));
}
SOUND_BUILTIN(F_AudioEmitterSetListenerMask)
{
    (void)result, (void)argc;
    // Read ahead of the id for the same reason as in F_AudioSoundSetListenerMask, so a bad mask is
    // the error raised when both arguments are bad.
    uint32_t mask = static_cast<uint32_t>(Arg_GetInt32(args, 1));
    Audio_EmitterSetListenerMask(Arg_GetInt32(args, 0), mask);
}
SOUND_BUILTIN(F_AudioGetListenerMask)
{
    (void)argc, (void)args;
    SetReal(result, Audio_GetListenerMask());
}
SOUND_BUILTIN(F_AudioSetListenerMask)
{
    (void)result, (void)argc;
    // There is a single argument and so no read order to keep; the cast carries the signed value's
    // bits over unchanged.
    Audio_SetListenerMask(static_cast<uint32_t>(Arg_GetInt32(args, 0)));
}

// --- Audio groups ----------------------------------------------------------------------------------

SOUND_BUILTIN(F_AudioGroupLoad)
{
    (void)argc;
    // The flag is the answer of the group list's Load call; how far the loading has come is asked
    // separately, through F_AudioGroupLoadProgress.
    SetReal(result, Audio_GroupList().Load(R(args, 0)) ? 1 : 0);
}
SOUND_BUILTIN(F_AudioGroupUnload)
{
    (void)argc;
    SetReal(result, Audio_GroupList().Unload(R(args, 0)) ? 1 : 0);
}
SOUND_BUILTIN(F_AudioGroupIsLoaded)
{
    (void)argc;
    SetReal(result, Audio_GroupList().IsLoaded(R(args, 0)) ? 1 : 0);
}
SOUND_BUILTIN(F_AudioGroupLoadProgress)
{
    (void)argc;
    SetReal(result, Audio_GroupList().GetProgress(R(args, 0)));
}
SOUND_BUILTIN(F_AudioGroupName)
{
    (void)argc;
    SetString(result, Audio_GroupList().GetName(R(args, 0)));
}
SOUND_BUILTIN(F_AudioGroupStopAll)
{
    (void)result, (void)argc;
    Audio_StopGroup(R(args, 0));
}
SOUND_BUILTIN(F_AudioGroupSetGain)
{
    (void)result;
    // No default is stored before this check, in contrast to the other checked audio built-ins
    // here, so a refused call leaves the result untouched.
    if (!CheckArgsReal(argc, args, 3)) return;
    Audio_SetGroupGain(R(args, 0), F(args, 1), R(args, 2));
}

// --- Deprecated music built-ins -------------------------------------------------------------------

template <const char* Line> SOUND_BUILTIN(F_Deprecated)
{
    (void)result, (void)argc, (void)args;
    // Line is a template argument because the handler signature has no room for extra data. Each
    // message therefore gets its own instantiation, and the arguments are never read.
    DebugConsole->Output(Line);
}
// These are named arrays because a string literal cannot be a template argument, whereas the
// address of a constant with static storage can.
constexpr char kPlayMusic[] = "audio_play_music :: deprecated function\n";
constexpr char kStopMusic[] = "audio_stop_music :: deprecated function\n";
constexpr char kPauseMusic[] = "audio_pause_music :: deprecated function\n";
constexpr char kResumeMusic[] = "audio_resume_music :: deprecated function\n";
constexpr char kMusicGain[] = "audio_music_gain :: deprecated function\n";
SOUND_BUILTIN(F_AudioMusicIsPlaying)
{
    (void)argc, (void)args;
    DebugConsole->Output("audio_music_is_playing :: deprecated function\n");
    // Unlike the other deprecated music built-ins this one is a question, so it needs a handler of
    // its own that answers 0 after printing its line.
    SetReal(result, 0);
}

// --- Buffer sounds, play queues, streams, recording, sync groups, debug overlays ------------------
// Each sets a Real result and checks its call where it does; a failed check leaves the default.

SOUND_BUILTIN(F_AudioCreateBufferSound)
{
    // A refused call answers -1, as with F_AudioCreatePlayQueue; the other checked built-ins of
    // this section start from 0.
    SetReal(result, -1);
    if (!CheckArgsReal(argc, args, 6)) return;
    SetReal(result, Audio_CreateBufferSound(R(args, 0), R(args, 1), R(args, 2), R(args, 3), R(args, 4), R(args, 5)));
}
SOUND_BUILTIN(F_AudioFreeBufferSound)
{
    (void)argc;
    // Neither checked nor given a default: the index is read directly, and the engine's answer is
    // the result in every case.
    SetReal(result, Audio_FreeBufferSound(R(args, 0)));
}
SOUND_BUILTIN(F_AudioCreatePlayQueue)
{
    // Stored first so that a call with a wrong count or a non-real argument answers -1 without
    // reaching the engine.
    SetReal(result, -1);
    if (!CheckArgsReal(argc, args, 3)) return;
    SetReal(result, Audio_CreatePlayQueue(R(args, 0), R(args, 1), R(args, 2)));
}
SOUND_BUILTIN(F_AudioFreePlayQueue)
{
    // The default is 0 here, not the -1 of the creating call.
    SetReal(result, 0);
    if (!CheckArgsReal(argc, args, 1)) return;
    SetReal(result, Audio_FreePlayQueue(R(args, 0)));
}
SOUND_BUILTIN(F_AudioQueueSound)
{
    SetReal(result, 0);
    if (!CheckArgsReal(argc, args, 4)) return;
    // All four arguments are rounded, but only after the check has shown that they exist and are
    // reals.
    SetReal(result, Audio_QueueSound(R(args, 0), R(args, 1), R(args, 2), R(args, 3)));
}
SOUND_BUILTIN(F_AudioCreateStream)
{
    SetReal(result, 0);
    // CheckArgs wants one expected kind per argument, whereas CheckArgsReal needs only the count.
    // The array must keep as many entries as the count passed beside it.
    static const uint32_t kString[1] = {VALUE_STRING};
    if (!CheckArgs(argc, args, 1, kString)) return;
    // The str field may be read only because the check has just established that argument 0 is a
    // String.
    SetReal(result, Audio_CreateStream(args[0].str));
}
SOUND_BUILTIN(F_AudioDestroyStream)
{
    SetReal(result, 0);
    if (!CheckArgsReal(argc, args, 1)) return;
    // This index is truncated although its neighbours round theirs: 5.9 means 5 here and would
    // mean 6 to F_AudioFreePlayQueue. The check before it has already refused other kinds, so
    // Arg_GetInt32 meets only reals.
    SetReal(result, Audio_DestroyStream(Arg_GetInt32(args, 0)));
}
// One body for the built-ins that take a single index and answer an int32: starting a recording,
// stopping one and asking for recorder details. The engine function is the template argument, so
// each gets a plain handler for the table.
template <int32_t (*Op)(int32_t)> SOUND_BUILTIN(F_CheckedIndexOp)
{
    SetReal(result, 0);
    if (!CheckArgsReal(argc, args, 1)) return;
    // Op runs only after the check has passed; otherwise the 0 stored above stands.
    SetReal(result, Op(R(args, 0)));
}
SOUND_BUILTIN(F_AudioGetRecorderCount)
{
    (void)argc, (void)args;
    SetReal(result, Audio_GetRecorderCount());
}

// --- Legacy sound, CD and MCI ----------------------------------------------------------------------
// The legacy sound built-ins work on the legacy sound table and its device. The guarded handlers
// return at once, reading nothing, while the audio engine is in use or audio is switched off; the
// three unguarded 3D handlers look their sound up in every case.

bool LegacyGuard()
{
    // Either flag alone is enough to make the guarded handlers do nothing. Those that answer a
    // value must store it after this test if the result is to stay as the caller prepared it.
    return g_UseNewAudio || g_fNoAudio;
}
// The record of the sound index in argument 0 and its device slot (made on first use); null, with
// the one message these built-ins have, when the index holds no sound.
CSound* LegacyLookup(const Value* args, int32_t* slot)
{
    // Only this lookup decides whether the index is valid; the rounded number goes to the sound
    // table without a range test here.
    CSound* sound = Sound_Data(R(args, 0));
    if (!sound)
    {
        // The message is given once, here, so callers just return on null and add no report of
        // their own.
        Error_ReportRuntime("Sound does not exist.", false);
        return nullptr;
    }
    *slot = sound->GetHardwareSound();
    // The slot is written only on this path. A caller has to test the returned pointer first, as
    // its local slot is uninitialised when the lookup fails.
    return sound;
}
// Serves sound_play and sound_loop, which differ only in the Loop flag handed to the device.
template <bool Loop> SOUND_BUILTIN(F_SoundPlay)
{
    (void)result, (void)argc;
    if (LegacyGuard()) return;
    int32_t slot;
    CSound* sound = LegacyLookup(args, &slot);
    if (!sound) return;
    // Playing is requested before the volume is set. The device needs both the file name from the
    // record and the slot from the lookup.
    SoundSystem_Play(sound->fileName, slot, Loop);
    // The sound's own volume, reached at the next tick.
    SoundSystem_SetVolume(slot, sound->volume, 1);
}
SOUND_BUILTIN(F_SoundStop)
{
    (void)result, (void)argc;
    if (LegacyGuard()) return;
    int32_t slot;
    // The lookup makes the device slot on first use, so even stopping a sound that was never
    // played creates one.
    if (CSound* sound = LegacyLookup(args, &slot)) SoundSystem_Stop(sound->fileName, slot);
}
SOUND_BUILTIN(F_SoundStopAll)
{
    (void)result, (void)argc, (void)args;
    if (LegacyGuard()) return;
    SoundSystem_StopAll();
}
SOUND_BUILTIN(F_SoundIsPlaying)
{
    (void)argc;
    if (LegacyGuard()) return;
    // Stored after the guard on purpose: a guarded call leaves the result alone, while past this
    // line both an empty index and a silent sound answer 0.
    SetReal(result, 0);
    // No message for an index without a sound: the answer is simply "not playing".
    CSound* sound = Sound_Data(R(args, 0));
    // Sound_Data is used directly instead of LegacyLookup to avoid its message, so the device slot
    // has to be fetched here, and only once the record is known to exist.
    if (sound) SetReal(result, SoundSystem_IsPlaying(sound->fileName, sound->GetHardwareSound()) ? 1 : 0);
}
SOUND_BUILTIN(F_SoundVolume)
{
    (void)result, (void)argc;
    if (LegacyGuard()) return;
    int32_t slot;
    CSound* sound = LegacyLookup(args, &slot);
    if (!sound) return;
    // Kept in the record, so the next play starts at it.
    sound->volume = P(args, 1);
    // The last argument is the time in ticks, so the 1 makes the change take effect at the next
    // tick, whereas F_SoundFade passes the script's own time there.
    SoundSystem_SetVolume(slot, sound->volume, 1);
}
SOUND_BUILTIN(F_SoundFade)
{
    (void)result, (void)argc;
    if (LegacyGuard()) return;
    // The slot is all this handler takes from the lookup; the record is tested for null and
    // otherwise left alone.
    int32_t slot;
    // Only what plays now fades: the record keeps its volume for the next play.
    if (LegacyLookup(args, &slot)) SoundSystem_SetVolume(slot, P(args, 1), R(args, 2));
}
SOUND_BUILTIN(F_SoundBackgroundTempo)
{
    (void)result, (void)argc;
    if (LegacyGuard()) return;
    SoundSystem_SetBackgroundTempo(P(args, 0));
}
SOUND_BUILTIN(F_SoundGlobalVolume)
{
    (void)result, (void)argc;
    if (LegacyGuard()) return;
    // Narrowed to float, while the per-sound volumes in F_SoundVolume and F_SoundFade stay
    // doubles.
    SoundSystem_SetMasterVolume(F(args, 0));
}
SOUND_BUILTIN(F_SoundSetSearchDirectory)
{
    (void)result, (void)argc;
    if (LegacyGuard()) return;
    // The kind is tested before str is read, since no argument check has run. Anything but a
    // String passes null to the device.
    SoundSystem_SetSearchDirectory(args[0].Kind() == VALUE_STRING ? args[0].str : nullptr);
}
SOUND_BUILTIN(F_SoundEffectSet)
{
    (void)result, (void)argc;
    if (LegacyGuard()) return;
    int32_t slot;
    // The effect setting is rounded to an integer, in contrast to the parameters of the individual
    // effects, which go through F_SoundDevice as plain reals.
    if (LegacyLookup(args, &slot)) SoundSystem_SetEffects(slot, R(args, 1));
}
// Pan, the effect parameters and 3D sound: the device offers and ignores them, but the lookup
// still makes the sound's device sound and reports an index without a sound.
template <typename... Reals, size_t... I>
void CallDevice(void (*op)(int32_t, Reals...), int32_t slot, const Value* args, std::index_sequence<I...>)
{
    // Argument 0 is the sound index, already turned into the slot, so the parameters begin at 1.
    // For an operation with two of them the pack expands to op(slot, P(args, 1), P(args, 2)),
    // which is why such a built-in is registered with 3 arguments.
    op(slot, P(args, int(I) + 1)...);
}
// Op is taken as auto because the device operations differ in their number of parameters. Guarded
// is false only for the velocity, distance and cone rows of the table; sound_3d_set_sound_position
// is guarded.
template <auto Op, bool Guarded> SOUND_BUILTIN(F_SoundDevice)
{
    (void)result, (void)argc;
    // When Guarded is false the test is skipped altogether, and the lookup with its message runs
    // even while the audio engine is in use.
    if (Guarded && LegacyGuard()) return;
    int32_t slot;
    if (!LegacyLookup(args, &slot)) return;
    // The generic lambda exists only to deduce Reals from the type of Op. The parameter count thus
    // follows the device function's own signature, and changing that signature also means changing
    // argCount in the table.
    [&]<typename... Reals>(void (*op)(int32_t, Reals...)) {
        // The index sequence has one entry per parameter after the slot, giving CallDevice the
        // offsets 0, 1 and so on.
        CallDevice(op, slot, args, std::index_sequence_for<Reals...>());
    }(Op);
}
// CD built-ins have no guard: they answer whatever the cdaudio device answers (0 without a drive).
template <bool (*Op)()> SOUND_BUILTIN(F_CdFlag)
{
    (void)argc, (void)args;
    SetReal(result, Op() ? 1 : 0);
}
template <int32_t (*Op)()> SOUND_BUILTIN(F_CdNumber)
{
    (void)argc, (void)args;
    SetReal(result, Op());
}
template <void (*Op)()> SOUND_BUILTIN(F_CdDo)
{
    (void)result, (void)argc, (void)args;
    Op();
}
template <void (*Op)(int32_t)> SOUND_BUILTIN(F_CdDoAt)
{
    (void)result;
    // A refused call does nothing and leaves no default, because these operations answer nothing.
    if (CheckArgsReal(argc, args, 1)) Op(R(args, 0));
}
SOUND_BUILTIN(F_CdTrackLength)
{
    // The answer for a refused call, and the same 0 that a missing drive gives.
    SetReal(result, 0);
    if (CheckArgsReal(argc, args, 1)) SetReal(result, CD_TrackLength(R(args, 0)));
}
SOUND_BUILTIN(F_CdPlay)
{
    (void)result;
    // Both arguments are rounded, and the drive is not touched unless exactly two reals were
    // passed.
    if (CheckArgsReal(argc, args, 2)) CD_Play(R(args, 0), R(args, 1));
}
SOUND_BUILTIN(F_MciCommand)
{
    // Only a String's text is ever sent; any other argument sends nothing and answers "".
    char reply[256] = {};
    // The buffer starts zeroed and one byte is held back from the length, so byte 255 stays zero
    // and the reply remains terminated even when it fills the other 255.
    if (argc >= 1 && args[0].Kind() == VALUE_STRING && args[0].str) Mci_SendString(args[0].str, reply, 255);
    // If nothing was sent the buffer is still empty, which gives the "" answer without a separate
    // branch.
    SetString(result, reply);
}
#undef SOUND_BUILTIN

// One row of the registration table. The handlers cannot see their own row, so nothing here ties a
// handler's argument reads to the count beside it; the two have to be kept in agreement by hand.
struct SoundBuiltin
{
    // The name under which scripts know the built-in; it need not match the C++ name, since one
    // handler template can serve many rows.
    const char* name;
    BuiltinHandler handler;
    // Must equal the count a checking handler demands, as 6 does for audio_create_buffer_sound,
    // and must exceed the highest index an unchecked handler reads. The deprecated music rows keep
    // their counts although their handler reads no argument.
    int32_t argCount;
};

// The registration order is fixed: scripts compiled against it call these by table index.
const SoundBuiltin kSoundBuiltins[] = {
    {"sound_play", F_SoundPlay<false>, 1},
    {"sound_loop", F_SoundPlay<true>, 1},
    {"sound_stop", F_SoundStop, 1},
    {"sound_stop_all", F_SoundStopAll, 0},
    {"sound_isplaying", F_SoundIsPlaying, 1},
    {"sound_volume", F_SoundVolume, 2},
    {"sound_fade", F_SoundFade, 3},
    {"sound_pan", F_SoundDevice<SoundSystem_SetPan, true>, 2},
    {"sound_background_tempo", F_SoundBackgroundTempo, 1},
    {"sound_global_volume", F_SoundGlobalVolume, 1},
    {"sound_set_search_directory", F_SoundSetSearchDirectory, 1},
    {"sound_effect_set", F_SoundEffectSet, 2},
    {"sound_effect_chorus", F_SoundDevice<SoundSystem_SetChorus, true>, 8},
    {"sound_effect_compressor", F_SoundDevice<SoundSystem_SetCompressor, true>, 7},
    {"sound_effect_echo", F_SoundDevice<SoundSystem_SetEcho, true>, 6},
    {"sound_effect_flanger", F_SoundDevice<SoundSystem_SetFlanger, true>, 8},
    {"sound_effect_gargle", F_SoundDevice<SoundSystem_SetGargle, true>, 3},
    {"sound_effect_equalizer", F_SoundDevice<SoundSystem_SetEqualizer, true>, 4},
    {"sound_effect_reverb", F_SoundDevice<SoundSystem_SetReverb, true>, 5},
    {"sound_3d_set_sound_position", F_SoundDevice<SoundSystem_Set3DPosition, true>, 4},
    {"sound_3d_set_sound_velocity", F_SoundDevice<SoundSystem_Set3DVelocity, false>, 4},
    {"sound_3d_set_sound_distance", F_SoundDevice<SoundSystem_Set3DDistance, false>, 3},
    {"sound_3d_set_sound_cone", F_SoundDevice<SoundSystem_Set3DCone, false>, 7},
    {"cd_init", F_CdDo<CD_Init>, 0},
    {"cd_present", F_CdFlag<CD_Present>, 0},
    {"cd_number", F_CdNumber<CD_TrackCount>, 0},
    {"cd_playing", F_CdFlag<CD_Playing>, 0},
    {"cd_paused", F_CdFlag<CD_Paused>, 0},
    {"cd_track", F_CdNumber<CD_Track>, 0},
    {"cd_length", F_CdNumber<CD_Length>, 0},
    {"cd_track_length", F_CdTrackLength, 1},
    {"cd_position", F_CdNumber<CD_Position>, 0},
    {"cd_track_position", F_CdNumber<CD_TrackPosition>, 0},
    {"cd_play", F_CdPlay, 2},
    {"cd_stop", F_CdDo<CD_Stop>, 0},
    {"cd_pause", F_CdDo<CD_Pause>, 0},
    {"cd_resume", F_CdDo<CD_Resume>, 0},
    {"cd_set_position", F_CdDoAt<CD_SetPosition>, 1},
    {"cd_set_track_position", F_CdDoAt<CD_SetTrackPosition>, 1},
    {"cd_open_door", F_CdDo<CD_OpenDoor>, 0},
    {"cd_close_door", F_CdDo<CD_CloseDoor>, 0},
    {"MCI_command", F_MciCommand, 1},
    {"audio_listener_position", F_AudioListenerPosition, 3},
    {"audio_listener_velocity", F_AudioListenerVelocity, 3},
    {"audio_listener_orientation", F_AudioListenerOrientation, 6},
    {"audio_emitter_position", F_AudioEmitterPosition, 4},
    {"audio_emitter_velocity", F_AudioEmitterVelocity, 4},
    {"audio_system", F_AudioSystem, 0},
    {"audio_emitter_create", F_AudioEmitterCreate, 0},
    {"audio_emitter_free", F_AudioEmitterFree, 1},
    {"audio_play_sound", F_AudioPlaySound, 3},
    {"audio_play_sound_on", F_AudioPlaySoundOn, 4},
    {"audio_play_sound_at", F_AudioPlaySoundAt, 9},
    {"audio_falloff_set_model", F_AudioFalloffSetModel, 1},
    {"audio_stop_sound", F_AudioStopSound, 1},
    {"audio_pause_sound", F_AudioPauseSound, 1},
    {"audio_resume_sound", F_AudioResumeSound, 1},
    {"audio_pause_all", F_AudioPauseAll, 0},
    {"audio_resume_all", F_AudioResumeAll, 0},
    {"audio_is_playing", F_AudioIsPlaying, 1},
    {"audio_is_paused", F_AudioIsPaused, 1},
    {"audio_exists", F_AudioExists, 1},
    {"audio_master_gain", F_AudioMasterGain, 1},
    {"audio_emitter_exists", F_AudioEmitterExists, 1},
    {"audio_get_type", F_AudioGetType, 1},
    {"audio_emitter_gain", F_AudioEmitterGain, 2},
    {"audio_emitter_pitch", F_AudioEmitterPitch, 2},
    {"audio_emitter_falloff", F_AudioEmitterFalloff, 4},
    {"audio_channel_num", F_AudioChannelNum, 1},
    {"audio_play_music", F_Deprecated<kPlayMusic>, 2},
    {"audio_stop_music", F_Deprecated<kStopMusic>, 0},
    {"audio_pause_music", F_Deprecated<kPauseMusic>, 0},
    {"audio_resume_music", F_Deprecated<kResumeMusic>, 0},
    {"audio_music_is_playing", F_AudioMusicIsPlaying, 0},
    {"audio_music_gain", F_Deprecated<kMusicGain>, 2},
    {"audio_sound_gain", F_AudioSoundGain, 3},
    {"audio_sound_pitch", F_AudioSoundPitch, 2},
    {"audio_stop_all", F_AudioStopAll, 0},
    {"audio_sound_length", F_AudioSoundLength, 1},
    {"audio_emitter_get_gain", F_AudioEmitterGetGain, 1},
    {"audio_emitter_get_pitch", F_AudioEmitterGetPitch, 1},
    {"audio_emitter_get_x", F_AudioEmitterComponent<0>, 1},
    {"audio_emitter_get_y", F_AudioEmitterComponent<1>, 1},
    {"audio_emitter_get_z", F_AudioEmitterComponent<2>, 1},
    {"audio_emitter_get_vx", F_AudioEmitterComponent<3>, 1},
    {"audio_emitter_get_vy", F_AudioEmitterComponent<4>, 1},
    {"audio_emitter_get_vz", F_AudioEmitterComponent<5>, 1},
    {"audio_listener_set_position", F_AudioListenerSetPosition, 4},
    {"audio_listener_set_velocity", F_AudioListenerSetVelocity, 4},
    {"audio_listener_set_orientation", F_AudioListenerSetOrientation, 7},
    {"audio_listener_get_data", F_AudioListenerGetData, 1},
    {"audio_set_master_gain", F_AudioSetMasterGain, 2},
    {"audio_get_master_gain", F_AudioGetMasterGain, 1},
    {"audio_sound_get_gain", F_AudioSoundGetGain, 1},
    {"audio_sound_get_pitch", F_AudioSoundGetPitch, 1},
    {"audio_get_name", F_AudioGetName, 1},
    {"audio_sound_set_track_position", F_AudioSoundSetTrackPosition, 2},
    {"audio_sound_get_track_position", F_AudioSoundGetTrackPosition, 1},
    {"audio_group_load", F_AudioGroupLoad, 1},
    {"audio_group_unload", F_AudioGroupUnload, 1},
    {"audio_group_is_loaded", F_AudioGroupIsLoaded, 1},
    {"audio_group_load_progress", F_AudioGroupLoadProgress, 1},
    {"audio_group_name", F_AudioGroupName, 1},
    {"audio_group_stop_all", F_AudioGroupStopAll, 1},
    {"audio_group_set_gain", F_AudioGroupSetGain, 3},
    {"audio_create_buffer_sound", F_AudioCreateBufferSound, 6},
    {"audio_free_buffer_sound", F_AudioFreeBufferSound, 1},
    {"audio_create_play_queue", F_AudioCreatePlayQueue, 3},
    {"audio_free_play_queue", F_AudioFreePlayQueue, 1},
    {"audio_queue_sound", F_AudioQueueSound, 4},
    {"audio_start_recording", F_CheckedIndexOp<Audio_StartRecording>, 1},
    {"audio_stop_recording", F_CheckedIndexOp<Audio_StopRecording>, 1},
    {"audio_get_recorder_count", F_AudioGetRecorderCount, 0},
    {"audio_get_recorder_info", F_CheckedIndexOp<Audio_GetRecorderInfo>, 1},
    {"audio_sound_get_listener_mask", F_AudioSoundGetListenerMask, 1},
    {"audio_sound_set_listener_mask", F_AudioSoundSetListenerMask, 2},
    {"audio_emitter_get_listener_mask", F_AudioEmitterGetListenerMask, 1},
    {"audio_emitter_set_listener_mask", F_AudioEmitterSetListenerMask, 2},
    {"audio_get_listener_mask", F_AudioGetListenerMask, 0},
    {"audio_set_listener_mask", F_AudioSetListenerMask, 1},
    {"audio_get_listener_info", F_AudioGetListenerInfo, 1},
    {"audio_get_listener_count", F_AudioGetListenerCount, 0},
    {"audio_create_sync_group", F_AudioCreateSyncGroup, 1},
    {"audio_destroy_sync_group", F_AudioDestroySyncGroup, 1},
    {"audio_play_in_sync_group", F_AudioPlayInSyncGroup, 2},
    {"audio_start_sync_group", F_AudioStartSyncGroup, 1},
    {"audio_pause_sync_group", F_AudioPauseSyncGroup, 1},
    {"audio_resume_sync_group", F_AudioResumeSyncGroup, 1},
    {"audio_stop_sync_group", F_AudioStopSyncGroup, 1},
    {"audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1},
    {"audio_sync_group_debug", F_AudioSyncGroupDebug, 1},
    {"audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1},
    {"audio_create_stream", F_AudioCreateStream, 1},
    {"audio_destroy_stream", F_AudioDestroyStream, 1},
    {"audio_debug", F_AudioDebug, 1},
};
// Catches a row that was added or dropped by accident. It cannot see two rows that changed places,
// which would shift table indices just as surely, so order still needs care.
static_assert(sizeof(kSoundBuiltins) / sizeof(kSoundBuiltins[0]) == 135, "135 sound built-ins");
} // namespace

// Adds the rows from first to last, because each built-in's index follows from when it is added.
// The sync-group handlers of Function_SoundSync.cpp go in with the rest, at their own places in
// the table.
void SoundFunctions_Register()
{
    for (const SoundBuiltin& b : kSoundBuiltins)
        Code_Function_Add(b.name, b.handler, b.argCount);
}
