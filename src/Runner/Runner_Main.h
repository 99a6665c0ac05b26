// The process: entry, subsystem initialisation, the start sequence, the main loop, the end of a
// run, the shutdown order and the relaunch loop that lets one process run a second game and
// come back to the first.
//
// Owns the pass state (game file name, running, relaunch, restarted and child-game flags, the
// next and return-to games, the recorded save folder, the touch tables), the cached paths
// (executable, program area, save area) and the order of every start-up and shutdown call.
// Depends on every area through their start-up headers (<Area>/<Area>_Startup.h). Main thread
// only.
#pragma once
#include <cstdint>

// --- Entry ---------------------------------------------------------------------------------
// The whole process: unpacks the "@" files beside the executable, then runs passes from argv.
// Returns the exit code: 0, or 1 when the last pass failed (load, preparation, window or
// graphics start failed, or the run ended by an error abort).
int Runner_Main(int argc, char** argv);
// The pass loop alone, from a first command line given as tokens (argv form, program path
// first). Returns the exit code as above.
int Runner_RunPasses(const char* const* tokens, int count);

// --- Steps of a pass -------------------------------------------------------------------------
bool Runner_InitSubsystems();
// Loads the game, opens the window and starts the run; false when a step failed (the running
// flag then stays clear and the main loop does not run).
bool Runner_StartSequence();
bool InitGraphics();
bool LoadAndStartGame();
void Runner_EndOfRun();
void Runner_Shutdown();
void Runner_PrepareRelaunch();
// Registers every built-in function, group by group (called by the header pass of the loader).
void InitVNSFunctions();
// Bounds-checked (flag set) or fast variants of ds_grid_set/get and the vertex writers.
void SetReleaseMode(bool boundsCheck);
bool GetReleaseMode();

// Display mode from the game options' codes (0 or unknown codes give -1: unchanged).
struct DisplayModeRequest
{
    int32_t width, height, frequency, colourDepth;
};
DisplayModeRequest DisplayMode_FromOptionCodes(int32_t depthCode, int32_t resolutionCode,
                                               int32_t frequencyCode);

// --- Pass state ------------------------------------------------------------------------------
// The data file of this pass (null when none is set yet). The setter copies; null clears.
const char* Runner_GetGameFileName();
void Runner_SetGameFileName(const char* name);
// The "-exit" game of this pass (the game to return to when this one ends).
const char* Runner_GetExitGame();
void Runner_SetExitGame(const char* name);

// The running flag: set by `Run_Start`, cleared by the message pump on quit and by the frame.
bool Runner_IsRunning();
void Runner_SetRunning(bool running);

// `tbg_player_restarted`: 0 in the first pass of the process, 1 in every later pass.
int Runner_PlayerRestarted();
// Number of passes begun in this process (the first pass is pass 0 while it runs).
int Runner_PassCount();
// True while this pass was started by another game that it returns to ("-exit").
bool Runner_IsChildGame();

// `tbg_player_run`: records the next game file and the save folder for it (both already mapped
// to file-system paths; the folder may be null). The frame then ends the run and the relaunch
// step starts the next game. A save folder outside the data root is refused (logged, not
// recorded) so a script cannot point the next game's writes elsewhere. Returns false when the
// game name is missing.
bool Runner_RequestGameChange(const char* nextGame, const char* saveFolder);
// True while a game change is pending (the frame turns it into a quit).
bool Runner_IsGameChangePending();
// The first game file name of the process (the return-to game), null before it is known.
const char* Runner_GetFirstGameFile();

// Touch tables: 128 records of 20 bytes; the window procedure writes the pending one, the main
// loop copies it into the current one before every frame.
struct TouchRecord
{
    int32_t words[5];
};
constexpr int TOUCH_RECORD_COUNT = 128;
TouchRecord* Runner_PendingTouchTable();
const TouchRecord* Runner_CurrentTouchTable();

// --- Paths (cached; strings owned here) --------------------------------------------------------
const char* GetExecutablePath();
// The data file's folder with a trailing "/" ("./" for a name without folder); null while no
// game file name is set.
const char* GetProgramAreaPath();
// The save area: the data root, the game's project name reduced to one safe path component,
// and "/"; created with mode 0700. Null when the project name is not known yet.
const char* GetSaveAreaPath();
// Value of an environment variable as a new managed string (caller frees), null when unset.
char* GetEnvironmentVariableUTF8(const char* name);
// Reduces a name to one safe path component: "/", "\\" and control bytes become "_", a name of
// dots only becomes underscores, the result is cut to 255 bytes on a character boundary.
// Returns false for an empty result.
bool SavePath_SafeComponent(const char* name, char* out, int size);

// --- Window utilities ----------------------------------------------------------------------
// Drains the window message queue; a quit clears the running flag. Returns 0.
int PumpMessages();
// The pump that long script loops run (a few times a second: see Code_Pump.h): PumpMessages, and
// once a quit was met (window closed, SIGTERM, SIGINT) the running code stops, as a quit between
// frames ends the game at the frame's end. Returns 1 then, else 0.
int PumpMessagesInScript();
// Modal message box (answers at once when unattended). Returns the dialog result (1 = OK).
int ShowMessageBox(const char* text);

// Test hook: called at the start of every pass after its command line was parsed, with the
// pass number and that pass's tokens. Null turns it off.
// Test support: frees the pass and process state (names, cached paths, pending relaunch) and
// makes the next pass the process's first again. Never called by the runner.
void Runner_ResetProcessState();

// Test support: replaces the cached executable path (null: asked of the system again), so a test
// can give the runner a folder of its own beside "the executable".
void Runner_SetExecutablePath(const char* path);

using RunnerPassObserver = void (*)(int pass, const char* const* tokens, int count);
void Runner_SetPassObserver(RunnerPassObserver observer);
