// The sync-group and audio-overlay built-ins (Function_SoundSync.cpp), registered in their place
// among the sound built-ins by SoundFunctions_Register.
#pragma once

struct Value;
class CInstance;

#define SOUND_SYNC_BUILTIN(name) void name(Value& result, CInstance*, CInstance*, int argc, Value* args)
SOUND_SYNC_BUILTIN(F_AudioCreateSyncGroup);
SOUND_SYNC_BUILTIN(F_AudioDestroySyncGroup);
SOUND_SYNC_BUILTIN(F_AudioPlayInSyncGroup);
SOUND_SYNC_BUILTIN(F_AudioStartSyncGroup);
SOUND_SYNC_BUILTIN(F_AudioPauseSyncGroup);
SOUND_SYNC_BUILTIN(F_AudioResumeSyncGroup);
SOUND_SYNC_BUILTIN(F_AudioStopSyncGroup);
SOUND_SYNC_BUILTIN(F_AudioSyncGroupGetTrackPos);
SOUND_SYNC_BUILTIN(F_AudioSyncGroupDebug);
SOUND_SYNC_BUILTIN(F_AudioSyncGroupIsPlaying);
SOUND_SYNC_BUILTIN(F_AudioDebug);
