// Runtime errors and error reports: what the player and the developer see when script code
// fails. Builds the report text (event, object or time line, action), prints it, shows the
// error dialog, records error_occurred / error_last and decides whether the process ends, the
// game ends or play goes on. Also records the first error of compiling a code object.
// Depends on: consoles, event names, Object_GetName, the graphics/input/frame-loop hooks named in
// Graphics_Device.h, IO_Main.h and Run_Global.h, and the remote debugger link.
// Main thread only.
#pragma once
#include <cstdint>

class CCode;
class CInstance;

// --- Process-wide state ---------------------------------------------------------------------
extern bool CodeErrorPending;    // the first error of the current execution or compile is recorded
extern char* CodeErrorText;      // managed text recorded by Code_CompileError (null when none)
extern bool ErrorDialogsEnabled; // see Error_SetDialogsEnabled
extern bool AbortOnAllErrors;    // game option: every shown error aborts
extern bool ErrorAborted;        // an abort happened: later Error_Show calls do nothing
extern bool DebugEvaluating;     // a remote-debugger watch expression is being evaluated
extern bool ReturnToExitGame;    // the game was started by another one ("-exit") and returns to it
extern bool ErrorOccurred;       // the built-in variable error_occurred
extern char* ErrorLast;          // the built-in variable error_last (managed text or null)
// "-noerrors" was given: error dialogs stay off for the whole run, whatever the game options say.
extern bool NoErrorsSwitch;

// Game-option defaults and the debugger turn dialogs on and off through here so that
// "-noerrors" keeps them off: enabling is refused while NoErrorsSwitch is set.
void Error_SetDialogsEnabled(bool enabled);
// The command line's "-noerrors": sets NoErrorsSwitch and turns dialogs off for the run.
void Error_SetNoErrorsSwitch();

// What the report names, written by the event performer (and by the time-line and shader code).
// eventType is 100000 while a time-line moment runs (objectIndex = time line index, eventNumber =
// the step, name = the time line's name) and -1 while a shader compiles (name = the shader's
// name, fragmentShader tells which stage).
struct ErrorContext
{
    int32_t objectIndex;
    int32_t eventType;
    int32_t eventNumber;
    int32_t actionIndex;
    const char* name;
    bool fragmentShader;
    CInstance* self; // the event's instance, whose variables the report dumps (may be null)
};
extern ErrorContext CurrentErrorContext;
constexpr int32_t ERROR_EVENT_TIMELINE = 100000;
constexpr int32_t ERROR_EVENT_SHADER = -1;

// --- Reporting ------------------------------------------------------------------------------
// The error routine of the runner and of compiled code. Formats (cut at 1023 characters),
// reports as fatal, then: in a game that returns to its "-exit" game requests the game end and
// returns (the caller completes in its documented error way); otherwise the process exits with
// code 1 at once (output flushed; no static destructors, since worker threads may still run). During a debugger evaluation it only sets CodeErrorPending.
void Script_RuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The byte-code interpreter's fatal report (message, then the stack text): reported as fatal,
// then a game that returns to its "-exit" game requests the game end; otherwise the process exits
// with code 255 (not under test capture).
void Error_VMReport(const char* text);
// Builds the report for `message` (head naming the event, object and action) and shows it.
// Non-fatal reports (built-ins' own messages) end nothing unless the player aborts.
void Error_ReportRuntime(const char* message, bool fatal);
// Shows a finished error text: dialog (when enabled), console line "ERROR!!! :: <text>",
// error_last / error_occurred; an abort sets ErrorAborted, RoomChangeState -400 and posts quit.
void Error_Show(const char* text, bool abort);
// The modal error dialog; true when the player chose Abort.
bool Error_ShowDialog(const char* text, bool canIgnore);
// Records the first error of compiling or tree-executing `code` at a source position.
void Code_CompileError(CCode* code, int32_t position, const char* message);
// Same, for callers that hold the source text and kind directly (statement code when
// `statement`, else an expression). Code_CompileError takes them from the code object.
void Code_CompileErrorText(const char* source, bool statement, int32_t position, const char* message);

// Texts built by the reporter, exposed so the formatting rules can be checked on their own.
// Both return managed texts the caller frees with MemoryManager_Free.
char* Error_BuildReport(const char* message, bool fatal);
char* Error_BuildDialogText(const char* text);

// --- Test support ---------------------------------------------------------------------------
// Clears ErrorAborted, ErrorOccurred, ErrorLast, CodeErrorPending, CodeErrorText and the
// captured report, and puts the error context back to "no event".
void Error_ResetState();
// With capture on, Script_RuntimeError records its report (readable through
// Error_LastReportForTest) and returns instead of ending the process, so tests can check messages
// and the error paths of their callers. Error_Show still runs (dialogs answer at once when
// unattended). Off by default; never turned on by the runner.
void Error_SetTestCapture(bool capture);
// The text of the last report built by Error_ReportRuntime while capture is on ("" when none).
const char* Error_LastReportForTest();
