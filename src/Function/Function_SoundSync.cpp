// The sync-group and audio-overlay built-ins. Each sets a real result first, checks its call
// (exact count, every argument a Real) and leaves that default when the check fails; group ids
// and flags are rounded to the nearest integer (a flag is true when not 0).
#include "Function/Function_SoundSync.h"
#include "Base/Convert.h"
#include "Code/Code_Value.h"
#include "Function/Function_CheckArgs.h"
#include "Sound/Audio_BufferSound.h"
#include "Sound/Audio_Sync.h"

namespace
{
int32_t R(const Value* args, int k)
{
    return Real_ToInt32Round(args[k].real);
}

// The shared front: result `initial`, then the check; false when the call was refused.
bool Checked(Value& result, double initial, int argc, const Value* args, int count)
{
    Value_SetReal(result, initial);
    return CheckArgsReal(argc, args, count);
}

// The five group requests answer real 0 whether or not the group exists.
template <void (*Operation)(int32_t)> void GroupRequest(Value& result, int argc, Value* args)
{
    if (Checked(result, 0, argc, args, 1)) Operation(R(args, 0));
}
} // namespace

SOUND_SYNC_BUILTIN(F_AudioCreateSyncGroup)
{
    if (Checked(result, 0, argc, args, 1)) Value_SetReal(result, Audio_CreateSyncGroup(R(args, 0) != 0));
}
SOUND_SYNC_BUILTIN(F_AudioDestroySyncGroup)
{
    GroupRequest<Audio_DestroySyncGroup>(result, argc, args);
}
SOUND_SYNC_BUILTIN(F_AudioPlayInSyncGroup)
{
    if (Checked(result, 0, argc, args, 2)) Value_SetReal(result, Audio_PlayInSyncGroup(R(args, 0), R(args, 1)));
}
SOUND_SYNC_BUILTIN(F_AudioStartSyncGroup)
{
    GroupRequest<Audio_StartSyncGroup>(result, argc, args);
}
SOUND_SYNC_BUILTIN(F_AudioPauseSyncGroup)
{
    GroupRequest<Audio_PauseSyncGroup>(result, argc, args);
}
SOUND_SYNC_BUILTIN(F_AudioResumeSyncGroup)
{
    GroupRequest<Audio_ResumeSyncGroup>(result, argc, args);
}
SOUND_SYNC_BUILTIN(F_AudioStopSyncGroup)
{
    GroupRequest<Audio_StopSyncGroup>(result, argc, args);
}
SOUND_SYNC_BUILTIN(F_AudioSyncGroupGetTrackPos)
{
    if (Checked(result, 0, argc, args, 1)) Value_SetReal(result, Audio_GetSyncGroupTrackPos(R(args, 0)));
}
SOUND_SYNC_BUILTIN(F_AudioSyncGroupDebug)
{
    GroupRequest<Audio_SetSyncGroupDebug>(result, argc, args);
}
SOUND_SYNC_BUILTIN(F_AudioSyncGroupIsPlaying)
{
    if (Checked(result, 0, argc, args, 1)) Value_SetReal(result, Audio_IsSyncGroupPlaying(R(args, 0)) ? 1 : 0);
}
SOUND_SYNC_BUILTIN(F_AudioDebug)
{
    if (Checked(result, 0, argc, args, 1)) Audio_SetDebug(R(args, 0) != 0);
}
