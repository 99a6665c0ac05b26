// Audio CD through the media control interface (see Sound_CD.h). Every command shares one answer
// buffer of 20 characters that is never cleared, so a failed query reads the previous answer.
#include "Sound/Sound_CD.h"

#include "Linux/Platform_Mci.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Drives the CD device with text commands and reads its replies from one shared buffer. A typical
// query opens the device, asks CD_Present, sends a status command and parses the answer through
// AnswerIs, AnswerNumber or Field. A successful CD_Present leaves "true" in the buffer, so if the
// next query writes nothing, the parsers yield 0 or false. The time format is state held by the
// device: functions that switch it to milliseconds put tmsf back before they return.
char g_answer[21];

void Send(const char* command)
{
    // The 21st byte is not offered to the call, so it keeps its initial zero and ends a full
    // answer.
    Mci_SendString(command, g_answer, 20);
}

bool AnswerIs(const char* text)
{
    return std::strcmp(g_answer, text) == 0;
}

int32_t AnswerNumber()
{
    return static_cast<int32_t>(std::atoi(g_answer));
}

// The number in answer characters [from, from + 1], when the answer has at least `need` characters.
int32_t Field(size_t from, size_t need)
{
    // Characters past the end of a short answer may be left over from a longer one, hence the
    // length test.
    if (std::strlen(g_answer) < need) return 0;
    char part[3] = {g_answer[from], g_answer[from + 1], 0};
    return static_cast<int32_t>(std::atoi(part));
}

void SendNumber(const char* format, int32_t a)
{
    char command[256];
    std::snprintf(command, sizeof command, format, a);
    Send(command);
}
} // namespace

void CD_Init()
{
    // Closing first drops a device left open earlier, so the open starts afresh.
    Send("close cdaudio");
    Send("open cdaudio");
}

bool CD_Present()
{
    Send("open cdaudio");
    Send("status cdaudio media present");
    return AnswerIs("true");
}

int32_t CD_TrackCount()
{
    Send("open cdaudio");
    if (!CD_Present()) return 0;
    Send("status cdaudio number of tracks");
    return AnswerNumber();
}

bool CD_Playing()
{
    Send("open cdaudio");
    if (!CD_Present()) return false;
    Send("status cdaudio mode");
    return AnswerIs("playing");
}

bool CD_Paused()
{
    Send("open cdaudio");
    if (!CD_Present()) return false;
    Send("status cdaudio mode");
    return AnswerIs("paused") || AnswerIs("stopped");
}

int32_t CD_Track()
{
    Send("open cdaudio");
    // The track number is the first field only in tmsf; in milliseconds the same two characters
    // would be digits of a time.
    Send("set cdaudio time format tmsf wait");
    if (!CD_Present()) return 0;
    Send("status cdaudio position");
    return Field(0, 0);
}

int32_t CD_Length()
{
    Send("open cdaudio");
    Send("set cdaudio time format ms wait");
    int32_t length = 0;
    if (CD_Present())
    {
        Send("status cdaudio length wait");
        length = AnswerNumber();
    }
    Send("set cdaudio time format tmsf wait");
    return length;
}

int32_t CD_TrackLength(int32_t track)
{
    Send("open cdaudio");
    // Without a disc the count is 0, so every track number is refused here.
    if (track <= 0 || track > CD_TrackCount()) return 0;
    Send("set cdaudio time format milliseconds wait");
    int32_t length = 0;
    if (CD_Present())
    {
        SendNumber("status cdaudio length track %d", track);
        length = AnswerNumber();
    }
    Send("set cdaudio time format tmsf wait");
    return length;
}

int32_t CD_Position()
{
    Send("open cdaudio");
    Send("set cdaudio time format milliseconds wait");
    int32_t position = 0;
    if (CD_Present())
    {
        Send("status cdaudio position");
        position = AnswerNumber();
    }
    Send("set cdaudio time format tmsf wait");
    return position;
}

int32_t CD_TrackPosition()
{
    Send("open cdaudio");
    Send("set cdaudio time format tmsf wait");
    if (!CD_Present()) return 0;
    Send("status cdaudio position");
    // "03:02:15:40" gives 2 * 60000 + 15 * 1000 = 135000; the frames are dropped.
    return Field(3, 5) * 60000 + Field(6, 8) * 1000;
}

void CD_Play(int32_t first, int32_t last)
{
    if (!CD_Present()) return;
    Send("set cdaudio time format tmsf wait");
    if (last < first) return;
    if (first < 1) first = 1;
    // The last track has no following track to name as the end, so the command leaves the end out.
    // On a 10-track disc, tracks 2 to 3 become "from 2 to 4", while 2 to 10 becomes "from 2".
    if (last >= CD_TrackCount())
    {
        SendNumber("play cdaudio from %d", first);
        return;
    }
    // In tmsf the end position is the start of the next track, so the last track plays whole.
    char command[256];
    std::snprintf(command, sizeof command, "play cdaudio from %d to %d", first, last + 1);
    Send(command);
}

void CD_Stop()
{
    if (CD_Present()) Send("stop cdaudio");
}

void CD_Pause()
{
    if (CD_Present()) Send("pause cdaudio");
}

void CD_Resume()
{
    if (CD_Present()) Send("play cdaudio");
}

void CD_SetPosition(int32_t ms)
{
    if (!CD_Present()) return;
    Send("set cdaudio time format milliseconds wait");
    // Play from the new place keeps a running disc running; seek moves a silent one without
    // starting it. CD_Playing sends commands of its own, but none that changes the time format.
    SendNumber(CD_Playing() ? "play cdaudio from %d" : "seek cdaudio to %d", ms);
    Send("set cdaudio time format tmsf");
}

void CD_SetTrackPosition(int32_t ms)
{
    if (!CD_Present() || CD_Track() <= 0) return;
    char position[256];
    // For track 3 and 135900 ms this gives "3:2:15"; the part below a second is lost.
    std::snprintf(position, sizeof position, "%d:%d:%d", CD_Track(), ms / 60000, (ms % 60000) / 1000);
    Send("set cdaudio time format tmsf wait");
    char command[300];
    std::snprintf(command, sizeof command, "%s%s", CD_Playing() ? "play cdaudio from " : "seek cdaudio to ", position);
    Send(command);
    Send("set cdaudio time format tmsf");
}

void CD_OpenDoor()
{
    // There is no CD_Present test here, since an empty drive has to open too.
    Send("open cdaudio");
    Send("set cdaudio door open");
}

void CD_CloseDoor()
{
    Send("open cdaudio");
    Send("set cdaudio door closed");
}
