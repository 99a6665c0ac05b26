// The media control interface as the legacy sound device and the CD operations see it: command
// strings in, 0 or an error code out. There is no such service on Linux, so MciM.cpp interprets
// exactly the commands the MP3 player and the CD operations send, in process: nothing reaches a
// shell or another process. "mpegvideo" plays MP3 files with libmpg123 into one OpenAL source of
// the current context (MciM_Mp3.cpp); the path of an open goes through the file layer's read
// mapping, so a file outside the areas is "not found" whether it exists or not. "cdaudio" answers
// as a machine without a drive. Any other command gets MCI_ERR_UNRECOGNISED and leaves the answer
// as it was. A failed command never touches the answer. Main thread only.
#pragma once
#include <cstdint>
#include <functional>

enum MciError : int32_t
{
    MCI_OK = 0,
    MCI_ERR_UNRECOGNISED = 1,
    MCI_ERR_UNKNOWN_ALIAS = 2,
    MCI_ERR_FILE_NOT_FOUND = 3,
    MCI_ERR_UNDECODABLE = 4,
    MCI_ERR_NO_DRIVE = 5,
    MCI_ERR_NO_CONTEXT = 6,
    MCI_ERR_OUT_OF_RANGE = 7,
    MCI_ERR_ALIAS_IN_USE = 8,
    MCI_ERR_TOO_MANY = 9,
    MCI_ERR_DEVICE = 10,
};

// `answer` may be null (then `answerSize` is ignored); an answer is cut to answerSize - 1 characters.
int32_t Mci_SendString(const char* command, char* answer, int32_t answerSize);
// The code's text into `buffer` (cut to fit); false for a code that is no MCI error.
bool Mci_GetErrorString(int32_t code, char* buffer, int32_t size);

// Test seam: a scripted CD drive that answers every recognised cdaudio command instead of the
// missing one (an empty function restores the machine without a drive). It writes the answer
// itself and returns the code.
using MciCdDrive = std::function<int32_t(const char* command, char* answer, int32_t answerSize)>;
void Mci_SetCdDrive(MciCdDrive drive);

// Before the OpenAL context goes away: every alias stops and gives back its source and decoder
// (it stays open, answering "stopped"). Mci_CloseAll also forgets every alias.
void Mci_StopAll();
void Mci_CloseAll();
// Test seam: whether an open alias holds a decoder and a source; false for an unknown alias.
bool Mci_AliasHolds(const char* alias, bool* decoder, bool* source);
