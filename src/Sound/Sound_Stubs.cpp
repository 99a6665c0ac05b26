// Placeholders of the audio area until their parts are built: the play-queue poll and the
// recording step of the audio tick have nothing to do, and a voice of a sound that is no play
// queue has no pieces to finish.
#include "Sound/Audio_Main.h"

void Audio_ProcessQueue(CAudioVoice*, int32_t, bool) {}
void Audio_PollQueues() {}
void Audio_RecordingTick() {}
