// The file layer: every file name that a script, a loader or a saver hands to the runner passes
// through here. Reading is confined to the program area (the folder of the game data file) and
// writing to the save area (a per-game folder under the user's data folder), with an escape for
// files the player picked in a file dialog (the read and write lists).
//
// Names are normalised before any area test: backslashes become "/", "." and ".." are resolved
// lexically against the current directory, and prefix tests stop on separator boundaries, so
// nothing a script passes can climb out of an area. Area folders may be symbolic links; below the
// save area a link (which only another program can plant there) is followed only when it leads to
// a place inside the area, checked each time a name is mapped.
//
// The mapping logic lives in Support_File.cpp; everything that touches the operating system
// (files, folders, processes, the temporary folder) lives in Linux/Support_FileM.cpp.
// Strings returned as char* are new blocks of the memory manager owned by the caller.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

// The longest mapped path the layer produces; longer names are refused (empty result).
constexpr int kFilePathMax = 4096;

// --- Areas (set by start-up once the game data file is known) ----------------------------------
// Each is an absolute folder; a trailing separator is optional. Null or empty clears the area,
// and every mapping into a cleared area is refused.
void FileArea_SetProgramArea(const char* folder);
void FileArea_SetSaveArea(const char* folder);
// The value of working_directory: the game data file's folder (null or empty: unset).
void FileArea_SetWorkingDirectory(const char* folder);
// The areas as the mapping uses them: normalised, always ending in "/"; "" when unset.
const char* FileArea_GetProgramArea();
const char* FileArea_GetSaveArea();
const char* FileArea_GetWorkingDirectory();

// --- Allowed files (chosen by the player in file dialogs) --------------------------------------
struct AllowedFileNode
{
    AllowedFileNode* next;
    char* name;
    bool prefix;
};
struct AllowedFileList
{
    AllowedFileNode* head;
};
extern AllowedFileList AllowedReadFiles;
extern AllowedFileList AllowedWriteFiles;
// Puts a node at the head; the name is normalised first (a name that cannot be is ignored).
void AllowedFiles_Add(AllowedFileList& list, const char* name, bool prefix);
// A prefix node matches on a separator boundary; an exact node the whole path. ASCII case ignored.
bool AllowedFiles_Contains(const AllowedFileList& list, const char* path);
bool AllowedFiles_InFolder(const AllowedFileList& list, const char* path);
void AllowedFiles_Clear(AllowedFileList& list);

// --- Path mapping ---------------------------------------------------------------------------------
// Lexical absolute form of a name: relative names are resolved against `base` (the current
// directory when null). False (and out empty) for a null or empty name, a name that does not fit,
// or a base that is not absolute.
bool Path_Normalise(char* out, int outSize, const char* name, const char* base = nullptr);
// True when `path` is `folder` itself or lies inside it (folder may end in "/").
bool Path_IsInside(const char* path, const char* folder);

// Maps a name for reading / writing. Writes the mapped absolute path, or "" when refused; the
// result says which. A refused write prints "Error! not allowing save with filename '%s'".
bool MapReadPath(char* out, int outSize, const char* name);
bool MapWritePath(char* out, int outSize, const char* name);

// --- Whole files -----------------------------------------------------------------------------------
// Reads the whole file at an already mapped path: a block of max(size, 1) zero-filled bytes,
// size stored through `sizeOut` when given; null when the file cannot be opened.
uint8_t* LoadSave_ReadFile(const char* path, int32_t* sizeOut);
// The size of the regular file at an already mapped path; -1 when there is none.
int64_t LoadSave_FileSize(const char* path);
// Reads the first `count` bytes of the file at an already mapped path; false when it holds fewer
// or cannot be opened.
bool LoadSave_ReadHead(const char* path, void* out, size_t count);
// True when the path names a regular file that can be opened for reading.
bool LoadSave_FileExists(const char* path);
uint8_t* ProgramArea_ReadFile(const char* name, int32_t* sizeOut);
uint8_t* SaveArea_ReadFile(const char* name, int32_t* sizeOut);
bool ProgramArea_FileExists(const char* name);
bool SaveArea_FileExists(const char* name);
// Maps the name for writing, creates the missing folders and replaces the file atomically (a
// temporary file in the same folder renamed over the old one). False when refused, when the file
// cannot be created, or when the write comes up short; the old file then stays as it was.
bool SaveArea_WriteFile(const char* name, const void* data, int32_t size);
// Writes a block to an already mapped path, atomically; false (with the system error on stderr)
// when the file cannot be written whole.
bool _WriteFile(const char* path, const void* data, int32_t size);
// A file written piece by piece and put in place whole, as _WriteFile does with one block: the
// pieces go to a temporary beside the path, which File_CommitWrite renames over it. Aborting, or a
// commit that fails, removes the temporary and leaves any old file as it was. Begin answers null
// (errno set) when the temporary cannot be made; a failed piece answers false (errno set) and the
// write must then be aborted. Commit and abort free the write. One thread uses a write at a time;
// writes on different threads are independent.
struct FileWrite;
FileWrite* File_BeginWrite(const char* path);
bool File_WritePiece(FileWrite* write, const void* data, size_t size);
bool File_CommitWrite(FileWrite* write);
void File_AbortWrite(FileWrite* write); // null: nothing
// Removes the temporaries that writes cut short (the process killed mid-save) left in the folder
// and below it; a write still in progress keeps its temporary.
void SaveArea_RemoveStaleTemporaries(const char* folder);

// --- Folders and paths ---------------------------------------------------------------------------
bool Directory_Exists(const char* path);
bool File_Exists(const char* path); // a regular file (not a folder, device or fifo)
bool Directory_Create(const char* path);
bool Directory_CreateTree(const char* path);
void File_CreateParentDirectories(const char* path);
// Deletes a folder and everything in it; symbolic links are removed, never followed.
bool Directory_DeleteTree(const char* path);
bool File_Delete(const char* path);
bool File_Rename(const char* from, const char* to);
char* Directory_GetCurrent();
// The current directory into a caller's buffer; false when it does not fit or is unknown.
bool Directory_GetCurrentInto(char* out, int outSize);
// The system's resolution of a path with every symbolic link followed; false when it fails.
bool Path_Resolve(char* out, int outSize, const char* path);
// What a path names, its last component not followed.
enum PathEntry : int32_t
{
    PATH_MISSING,
    PATH_LINK, // a symbolic link (dangling or not)
    PATH_PRESENT,
};
PathEntry Path_Lookup(const char* path);
char* FilePath_GetDirectory(const char* path);
char* FilePath_GetName(const char* path);
char* FilePath_GetDrive(const char* path);
char* FilePath_GetExtension(const char* path);
void FilePath_StripTrailingBackslash(char* path);

// Entry attributes as scripts see them (fa_readonly 1, fa_hidden 2, fa_directory 16, fa_archive 32).
enum FileAttribute : int32_t
{
    FILE_ATTR_READONLY = 1,
    FILE_ATTR_HIDDEN = 2,
    FILE_ATTR_SYSTEM = 4,
    FILE_ATTR_DIRECTORY = 16,
    FILE_ATTR_ARCHIVE = 32,
};
// -1 when the entry does not exist.
int32_t File_GetAttributes(const char* path);
// Calls `visit` with each entry name (no "." or "..") of `folder` whose name matches `mask`
// (shell wildcards * and ?) and its attributes. False when the folder cannot be listed.
bool Directory_List(const char* folder, const char* mask,
                    void (*visit)(const char* name, int32_t attributes, void* user), void* user);

// --- Processes and the shell ---------------------------------------------------------------------
// Splits the command line "program arguments" into words (quotes group, a backslash escapes the
// next character) and starts it without a shell. With `wait` set it polls every 50 ms, running the
// wait hook (message pumping) before each sleep, until the process ends.
bool Process_Run(const char* program, const char* arguments, const char* folder, bool wait);
void Process_SetWaitHook(void (*hook)());
// Opens the target with xdg-open (the target as one argument); parameters are not passed on.
bool Shell_Open(const char* file, const char* parameters, const char* folder);

// --- Temporary folder ------------------------------------------------------------------------------
// Made with mode 0700 under $TMPDIR (else "temp", "tmp", else /tmp); removed at shutdown.
bool TempDirectory_Create();
char* TempDirectory_Get(); // a copy ending in "/", or null when none was made
void TempDirectory_Remove();

// --- Game file at start -------------------------------------------------------------------------
// Asks for the game file with the open dialog ("All Files"): a managed copy of its path, or null
// when cancelled or unattended (a run without a game then ends with the missing-game message).
char* ChooseGameFile();
class IniFile;
void RunnerLoadGame_DataHook(const void* data, int32_t size);
void RunnerLoadGame_IniHook(IniFile* ini);
void Options_PlatformHook(IniFile* ini);
