// The "mpegvideo" device of the in-process media control interface (MciM.cpp): MP3 files opened
// under aliases, decoded by libmpg123 on a thread of their own into one OpenAL source of the
// current context. MciM.cpp has already split and matched the command; these carry it out and
// return 0 or an MciError. Main thread only (each alias's own thread takes its lock).
#pragma once
#include <cstdint>
#include <string>

// `path` has been through the file layer's read mapping ("" when refused).
int32_t MciMp3_Open(const std::string& path, const std::string& alias);
int32_t MciMp3_Play(const std::string& alias, bool repeat);
int32_t MciMp3_SeekToStart(const std::string& alias);
int32_t MciMp3_Stop(const std::string& alias);
int32_t MciMp3_Close(const std::string& alias);
// "playing" or "stopped" into the answer.
int32_t MciMp3_Mode(const std::string& alias, char* answer, int32_t answerSize);
int32_t MciMp3_SetVolume(const std::string& alias, int64_t level);
// Settings the player keeps to anyway (milliseconds, exact seeking): known aliases only.
int32_t MciMp3_Accept(const std::string& alias);
