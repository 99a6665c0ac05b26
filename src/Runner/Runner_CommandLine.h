// Command line: the tokenizer, the switches and the parameter list that scripts read.
//
// Owns: the token buffer, the parameter list (every token of the pass's command line, program
// path first on the first pass) and the switch flags of the run (`RunnerSwitches`).
// Depends on: the runner's pass state (Runner_Main.h: game file name, "-exit" game), the
// consoles (log files) and the areas that the switches reach (physics' assert handler).
//
// On Linux the first pass gets argv as tokens and a relaunched pass gets the token vector that
// the relaunch step built; the text form (`CommandLine_Parse`) keeps the byte rules of the
// original command line for callers that only have one string. Main thread only.
#pragma once
#include <cstdint>

constexpr int COMMANDLINE_TOKEN_MAX = 4096;    // bytes of the token buffer, NUL included
constexpr int COMMANDLINE_PARAMETER_MAX = 100; // entries kept in the parameter list

// The switch flags. The areas named beside each field read them; the parser writes them.
struct RunnerSwitches
{
    bool externalCallsOff = false;   // "-ext": native extension calls return at once (extensions)
    bool oldExec = false;            // "-oldexec": text code runs on the tree interpreter
    bool noAudio = false;            // "-noaudio" (audio)
    bool inAWindow = false;          // "-inawindow": forces the full-screen option off (options)
    bool trace = false;              // "-trace": every byte-code run is logged (interpreter)
    bool noErrors = false;           // "-noerrors": no error dialogs, for the whole run
    bool record = false;             // "-record" (input)
    bool playback = false;           // "-playback" (input)
    bool steam = false;              // "-steam" (platform services)
    bool softwareVertices = false;   // "-software" (graphics device)
    bool intelWorkarounds = false;   // "-intel": manual clears and the batch work-around (graphics)
    bool vanillaGfx = false;         // "-vanillaGFX": no automatic switch to the work-arounds
    bool networkDebug = false;       // "-networkdebug" (networking)
    int32_t debugOverlayFlags = 0;   // "-debug" sets 2, "-audiodebug" adds 0x10 (debug overlay)
    char* recordFile = nullptr;      // shared by "-record" and "-playback"
    char* directory = nullptr;       // "-dir": stored, read by nothing
    char* profileDumpFile = nullptr; // "-profiledump" file
    int32_t profileDumpSeconds = 0;  // "-profiledump" report interval in seconds
};

// The run's switches; other areas read them and the options reader may change them ("Debug",
// "Trace" in "options.ini").
RunnerSwitches& CommandLine_Switches();

// Scans the next token of `text` from byte `position`: skips separators (bytes that are at most
// 32 as signed 8-bit numbers: space, control characters and every byte from 0x80 up), then
// copies bytes up to the end or a separator outside double quotes; a quote toggles the quoted
// state and is not copied. The token is left in the token buffer (cut at 4095 bytes) and
// appended to the parameter list. Returns the position after the token; when only separators
// were left the token is empty, nothing is appended and the position is the end of the text.
int CommandLine_NextToken(const char* text, int position);
// The token buffer: the last token that `CommandLine_NextToken` scanned.
const char* CommandLine_Token();

// Parses a command line given as one UTF-8 text (null: only the flags are reset).
void CommandLine_Parse(const char* text);
// Parses a command line given as tokens (argv, or the relaunch step's token vector).
void CommandLine_ParseTokens(const char* const* tokens, int count);

// The parameter list of the last parse (`parameter_count`, `parameter_string`); strings owned
// here, valid until the next parse. Out of range: null.
int CommandLine_ParameterCount();
const char* CommandLine_Parameter(int index);

// The launch argument of a "vnplayer:" token (`tbg_player_launch_args`); null when none.
const char* CommandLine_LaunchArgs();

// Frees the parameter list, the launch argument and the switch strings (process end; tests).
void CommandLine_Free();

// Unpacking of "@" files, once per process before the first parse. A name such as "a@b@f.txt"
// in `folder` becomes "a/b/f.txt" inside it. Only regular, writable, non-hidden files of that
// one folder are moved; a name with an empty, ".", ".." or absolute part is refused, and no
// symbolic link is followed. Returns the number of files moved.
int UnpackAtSignFiles(const char* folder);
// Moves one "@" file of `folder` into the folders its name names; false when it was refused or
// could not be moved (an existing target is never replaced).
bool MoveAtSignFile(const char* folder, const char* name);
// Checks one "@" name and gives its relative target ("a/b/f.txt"); false when the name holds no
// "@" or is refused. `out` receives at most `size` bytes.
bool AtSignName_Target(const char* name, char* out, int size);
