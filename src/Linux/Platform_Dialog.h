// Platform_Dialog: the runner's own dialog windows (DialogM.cpp): a second SDL window, on top and
// centred, drawn by SDL's software renderer with FreeType, laid out from the dialog resources in
// dialog units of its font. Modal dialogs run their own event loop; a modeless one is served by
// the main message pump (PlatformDialog_OwnsEvent / PlatformDialog_HandleEvent). Unattended,
// nothing opens: the dialog is reported as one that could not be created. Main thread only.
#pragma once
#include <string>

enum PlatformDialogKind
{
    PLATFORM_DIALOG_QUERY = 0,
    PLATFORM_DIALOG_QUESTION = 1,
    PLATFORM_DIALOG_MESSAGE = 2,
    PLATFORM_DIALOG_LOGIN = 3,
    PLATFORM_DIALOG_ERROR = 4,
    PLATFORM_DIALOG_FILE = 5,
};

struct PlatformDialogSpec
{
    int kind;
    const char* caption;
    const char* prompt; // the text shown above or in the dialog; a carriage return starts a line
    const char* text1;  // query default; login user name; error text
    const char* text2;  // login password
    bool canIgnore;     // error dialog: offer Ignore
    // File dialogs: text1 is the default name.
    bool save = false;            // save: the file may be new; an existing one is replaced only when confirmed
    const char* folder = nullptr; // the first folder shown (null: the current directory)
    // "description|pattern;pattern|description|..."; the player picks a pair (the first at start)
    // whose patterns filter the list. A save dialog adds the extension of the picked pair's first
    // pattern ("txt" of "*.txt") to a name typed without one.
    const char* filter = nullptr;
};

// The button that ended a dialog and what its edit fields held.
struct PlatformDialogAnswer
{
    int button; // query: 1 OK, 0 Cancel; question: 1 Yes, 0 No; message 1; login 1 / 0; error 1 Abort, 0 Ignore
    std::string text1, text2;
};

// Runs a dialog until a button ends it; false when it could not be created (unattended, no video).
bool PlatformDialog_RunModal(const PlatformDialogSpec& spec, PlatformDialogAnswer* out);
// Opens a modeless dialog; `done` runs (from the main pump) when a button ends it, after which the
// window is destroyed. False when it could not be created.
using PlatformDialogDone = void (*)(int id, const PlatformDialogAnswer& answer);
bool PlatformDialog_Open(const PlatformDialogSpec& spec, int id, PlatformDialogDone done);
bool PlatformDialog_IsOpen();
// Destroys the open modeless dialog without answering it (its request is gone: the game ended).
void PlatformDialog_CloseModeless();

// A file dialog (modal): the chosen file's absolute path in *path; false when cancelled or when
// no dialog could be created. Open needs an existing file; save asks before replacing one.
bool PlatformDialog_ChooseFile(const PlatformDialogSpec& spec, std::string* path);

// Test and tool hooks: the open (or running modal) dialog's button and field rectangles in its
// window, by resource id; false when it has no such control.
bool PlatformDialog_ControlRect(int controlId, int* x, int* y, int* w, int* h);
// The open dialog's window size.
bool PlatformDialog_Size(int* w, int* h);
// Called for each modal loop turn (tests drive a modal dialog from here); null for none.
void PlatformDialog_SetModalHook(void (*hook)());
// Tests on the offscreen driver open real dialog windows although the run counts as unattended.
void PlatformDialog_AllowUnderTest(bool allow);
// The SDL window id of the open dialog (0 when none), for events a test sends it.
unsigned PlatformDialog_WindowId();
