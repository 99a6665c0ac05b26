// Buffered files and the script file slots. A BufferedFile holds a whole file in a growable
// Buffer_Standard from the moment it is opened; reads and writes go to memory and a file opened
// for writing is written back in one piece (atomically, into the save area) when it is closed.
//
// Scripts reach files through small ids: binary slots (file_bin_*) and text slots (file_text_*),
// 1 to 31 each, plus one legacy C-library stream (file_open_* and companions) that opens the path
// exactly as the script gives it. Wrong ids are reported through Error_ReportRuntime, not fatal.
// Depends on the file layer, Buffer_Standard and the runtime-error reporter. Main thread only.
#pragma once
#include "Buffer/IBuffer.h"

#include <cstdint>

struct BufferedFile
{
    Buffer_Standard* buffer; // the file's bytes: size = length, position = file position
    bool text;               // opened in text mode (a leading UTF-8 mark is skipped)
    char* writeBackName;     // where the content goes at close (owned), or null
    bool writable;
};

// Mode letters: "t" text, "r" read, "w" write, "a" write + append + read, "+" write. Reads load
// the program area first, then the save area. Null only for a read-only mode and a missing file.
BufferedFile* BufferedFile_Open(const char* path, const char* mode);
// A readable file over a copy of `length` bytes (no write-back name, every byte kept).
BufferedFile* BufferedFile_OpenFromMemory(const void* data, int32_t length);
// Writes back a writable, named file, then frees it. False when the write-back failed.
bool BufferedFile_Close(BufferedFile* file);
int32_t BufferedFile_Tell(BufferedFile* file);
int32_t BufferedFile_Seek(BufferedFile* file, int32_t offset, int32_t origin);
int32_t BufferedFile_Read(void* data, int32_t itemSize, int32_t count, BufferedFile* file);
int32_t BufferedFile_Write(const void* data, int32_t itemSize, int32_t count, BufferedFile* file);
bool BufferedFile_Eof(BufferedFile* file);
bool BufferedFile_Eoln(BufferedFile* file);
// The next byte, or -1 at the end (the position still moves one on).
int32_t BufferedFile_ReadByte(BufferedFile* file);
// Skips white space and parses a decimal number in the C locale; characters consumed (0 and
// *out = 0 when no number is there).
int32_t BufferedFile_ReadReal(BufferedFile* file, double* out);
// Writes the text with every LF not preceded by CR turned into CR LF; bytes written.
int32_t BufferedFile_WriteText(BufferedFile* file, const char* text);

// --- Script file slots ---------------------------------------------------------------------------
// Empties both slot tables and the legacy stream, writing nothing back (at registration, and at
// shutdown after a quit signal).
void FileSlots_Reset();
// Shutdown: closes every binary and text slot (writing back what was opened for writing) and the
// legacy stream.
void FileBin_CloseAll();

int32_t FileBin_Open(const char* name, int32_t mode);
void FileBin_Rewrite(int32_t id);
void FileBin_Close(int32_t id);
// The following answer false (after the report) for a wrong id; the value goes to *out.
bool FileBin_Position(int32_t id, int32_t* out);
bool FileBin_Size(int32_t id, int32_t* out);
bool FileBin_Seek(int32_t id, int32_t position);
bool FileBin_ReadByte(int32_t id, int32_t* out);
bool FileBin_WriteByte(int32_t id, int32_t value);

// Text slots; strings returned are new managed blocks. A line longer than TEXT_LENGTH_MAX is the
// text bound's runtime error and reads as "" (the read moves past it).
int32_t FileText_OpenRead(const char* name);
int32_t FileText_OpenFromString(const char* text);
int32_t FileText_OpenWrite(const char* name);
int32_t FileText_OpenAppend(const char* name);
void FileText_Close(int32_t id);
char* FileText_ReadString(int32_t id);
char* FileText_ReadLine(int32_t id);
bool FileText_ReadReal(int32_t id, double* out);
bool FileText_Eof(int32_t id, bool* out);
bool FileText_Eoln(int32_t id, bool* out);
void FileText_WriteString(int32_t id, const char* text);
void FileText_WriteReal(int32_t id, double value);
void FileText_WriteLine(int32_t id);

// The legacy single file (the path as given, no area mapping).
void FileLegacy_OpenRead(const char* name);
void FileLegacy_OpenWrite(const char* name);
void FileLegacy_OpenAppend(const char* name);
void FileLegacy_Close();
bool FileLegacy_Eof(bool* out);
char* FileLegacy_ReadString();
char* FileLegacy_ReadLine();
bool FileLegacy_ReadReal(double* out);
void FileLegacy_WriteString(const char* text);
void FileLegacy_WriteReal(double value);
void FileLegacy_WriteLine();
