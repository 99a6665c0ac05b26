// Function_Interaction: the interaction built-ins: splash and show settings, messages and
// questions, input dialogs, the high-score table and its display settings, file dialogs, and
// the keyboard, mouse and io tests.
// Depends on: the input state (IO_Main), the platform's key services (IO_Platform), the
// high-score table, the message box of the runner, the window caption, the platform's dialogs,
// the file layer's allowed lists, the debugger link (served during modal dialogs) and the consoles.
#include "Function/Function_Register.h"
#include "Base/Base_Common.h"
#include "Base/Convert.h"
#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Debug/Debug_Remote.h"
#include "Graphics/Graphics_Startup.h"
#include "IO/IO_Gamepad.h"
#include "IO/IO_InputQuery.h"
#include "IO/IO_Main.h"
#include "IO/IO_Platform.h"
#include "Linux/Platform.h"
#include "Linux/Platform_Dialog.h"
#include "Linux/Platform_Pad.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"
#include "Run/Run_HighScore.h"
#include "Run/Run_Score.h"
#include "Graphics/Graphics_WindowSupport.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_Main.h"
#include "Support/Support_File.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Splash settings: stored for the splash and show built-ins; nothing on this platform reads them.
struct SplashSettings
{
    // Owned copy, replaced through ReplaceText; null until a caption is set, and null again after
    // a value without text.
    char* caption = nullptr;
    bool fullScreen = false, border = true;
    int32_t width = 640, height = 480;
    bool adapt = true, top = true;
    int32_t colour = 0;
    // show_image and show_text keep this the opposite of fullScreen, while the splash setters
    // change the two independently.
    bool main = true;
    double scale = -1.0;
    bool cursor = true, interrupt = true, stopKey = true, stopMouse = true;
} s_Splash;

// High-score display settings: stored, not drawn (the table display is empty here).
struct HighScoreSettings
{
    int32_t background = -1;
    int32_t backgroundColour = 0xF0FBFF, newColour = 0xFF, otherColour = 0;
    char* fontName = nullptr; // null: "Times New Roman"
    int32_t fontSize = 12;
    bool border = true;
    char* caption = nullptr; // null: "Top Ten Players"
    char* escape = nullptr;  // null: "press <Escape> to close"
} s_HighScore;

bool s_DoubleClick = false;

// Gives a handler the signature that registration expects. The two instance parameters have no
// name, so a handler built with it cannot use them. A handler that does not write result leaves
// what the caller put there.
#define BUILTIN(name)                                                                                  \
    void name([[maybe_unused]] Value& result, CInstance*, CInstance*, [[maybe_unused]] int argc,              \
              [[maybe_unused]] Value* args)
// A comma expression without its semicolon, which the place of use supplies. It covers argc and
// args; result needs its own cast.
#define UNUSED_ARGS (void)argc, (void)args

// Does not check k against the argument count. The handler relies on the count in its table row,
// or tests argc itself first.
int32_t ArgRound(const Value* args, int k)
{
    return Real_ToInt32Round(Value_AsReal(args[k]));
}

// 0.7 rounds to 1 and is true; 0.3 rounds to 0 and negative values stay at or below 0, so both are
// false.
bool ArgFlag(const Value* args, int k) // > 0 after rounding
{
    return ArgRound(args, k) > 0;
}

// Compares the real itself without rounding, so exactly 0.5 is true.
bool ArgHalf(const Value* args, int k) // >= 0.5
{
    return Value_AsReal(args[k]) >= 0.5;
}

// The slot owns its copy. The old one is freed before the new one is made, so text must not point
// into the slot's own string. Null text empties the slot, which stands for the default.
void ReplaceText(char** slot, const char* text)
{
    if (*slot) MemoryManager_Free(*slot);
    *slot = text ? String_Duplicate(text) : nullptr;
}

// Null for a value that is not a String and also for a String without a buffer, so callers need a
// single test. The pointer is borrowed from the value.
const char* TextOf(const Value& v)
{
    return v.Kind() == VALUE_STRING ? v.str : nullptr;
}

// Handles waiting window messages. The clear built-ins call it first, so that input already queued
// is taken in before the clear and does not turn up after it.
void PumpWindow()
{
    PumpMessages();
}

// Modal dialogs run without a debugger service thread: the remote debugger never connects on
// this platform.
void ConsoleNote(const char* text)
{
    // The text goes through "%s", so a percent sign in it is printed and not read as a format.
    DebugConsole->Output("%s", text);
}

// --- Splash and show ------------------------------------------------------------------------

BUILTIN(F_SplashSetCaption) { UNUSED_ARGS; ReplaceText(&s_Splash.caption, TextOf(args[0])); }
BUILTIN(F_SplashSetFullscreen) { UNUSED_ARGS; s_Splash.fullScreen = ArgFlag(args, 0); }
BUILTIN(F_SplashSetBorder) { UNUSED_ARGS; s_Splash.border = ArgFlag(args, 0); }
// The sizes are rounded one by one: 640.4 by 480.6 is stored as 640 by 481.
BUILTIN(F_SplashSetSize) { UNUSED_ARGS; s_Splash.width = ArgRound(args, 0), s_Splash.height = ArgRound(args, 1); }
BUILTIN(F_SplashSetAdapt) { UNUSED_ARGS; s_Splash.adapt = ArgFlag(args, 0); }
BUILTIN(F_SplashSetTop) { UNUSED_ARGS; s_Splash.top = ArgFlag(args, 0); }
BUILTIN(F_SplashSetColor) { UNUSED_ARGS; s_Splash.colour = ArgRound(args, 0); }
BUILTIN(F_SplashSetMain) { UNUSED_ARGS; s_Splash.main = ArgFlag(args, 0); }
BUILTIN(F_SplashSetScale) { UNUSED_ARGS; s_Splash.scale = Value_AsReal(args[0]); }
BUILTIN(F_SplashSetCursor) { UNUSED_ARGS; s_Splash.cursor = ArgFlag(args, 0); }
BUILTIN(F_SplashSetInterrupt) { UNUSED_ARGS; s_Splash.interrupt = ArgFlag(args, 0); }
BUILTIN(F_SplashSetStopKey) { UNUSED_ARGS; s_Splash.stopKey = ArgFlag(args, 0); }
BUILTIN(F_SplashSetStopMouse) { UNUSED_ARGS; s_Splash.stopMouse = ArgFlag(args, 0); }
// The splash and show operations do nothing on this platform and report success.
BUILTIN(F_SplashShowVideo) { UNUSED_ARGS; (void)result; IO_Clear(); }
BUILTIN(F_SplashShowImage) { UNUSED_ARGS; (void)result; IO_Clear(); }
BUILTIN(F_SplashShowText) { UNUSED_ARGS; (void)result; IO_Clear(); }
// Also serves show_video. It shows nothing: it updates the settings and clears the input.
// Arguments 0 and 2 are not read.
BUILTIN(F_ShowImage)
{
    (void)argc, (void)result;
    s_Splash.fullScreen = ArgFlag(args, 1);
    s_Splash.main = !s_Splash.fullScreen;
    IO_Clear();
}
// Like show_image, but argument 2 is stored as the colour. Arguments 0 and 3 are not read.
BUILTIN(F_ShowText)
{
    (void)argc, (void)result;
    s_Splash.fullScreen = ArgFlag(args, 1);
    s_Splash.main = !s_Splash.fullScreen;
    s_Splash.colour = ArgRound(args, 2);
    IO_Clear();
}

// --- Messages, questions and input -----------------------------------------------------------

// The text a value shows as: whole reals "%d", others "%.2f", texts as they are (hashed).
// Null when the value has no text.
char* MessageText(const Value& v)
{
    // Large enough for usual numbers. A huge real, such as 1e100 in "%.2f", is cut to 63
    // characters by snprintf.
    char buffer[64];
    if (v.Kind() == VALUE_REAL)
    {
        const double d = Value_AsReal(v);
        // 3.0 shows as "3" and 3.5 as "3.50". 3000000000 is whole but does not fit an int, so it
        // takes the other branch and shows as "3000000000.00".
        if (d == double(int64_t(d)) && d >= -2147483648.0 && d <= 2147483647.0)
            std::snprintf(buffer, sizeof buffer, "%d", int(d));
        else
            std::snprintf(buffer, sizeof buffer, "%.2f", d);
        return String_Duplicate(buffer);
    }
    const char* t = TextOf(v);
    if (!t) return nullptr;
    // The conversion of "#" edits the text in place, so it works on a copy and the script's string
    // stays as it was. The caller frees the returned text.
    char* copy = String_Duplicate(t);
    String_HashToNewline(copy);
    return copy;
}

// Answers 1 whether or not a box was shown. A value without text returns early, with no box and
// with the input left alone.
BUILTIN(F_ShowMessage)
{
    (void)argc;
    Value_SetReal(result, 1.0);
    char* text = MessageText(args[0]);
    if (!text) return;
    ShowMessageBox(text);
    MemoryManager_Free(text);
    // Drops the key or click that closed the box, so the game does not react to it as well.
    IO_Clear();
}

BUILTIN(F_ShowMessageAsync)
{
    (void)argc;
    Value_SetReal(result, 1.0);
    char* text = MessageText(args[0]);
    if (!text) return;
    // Replaces the 1 set above, which remains the answer for a value without text.
    Value_SetReal(result, Dialog_ShowMessageAsync(Window_GetCaption(), text));
    // Freed as soon as the call returns, so the dialog layer cannot count on this pointer while
    // the message is still open.
    MemoryManager_Free(text);
    IO_Clear();
}

// Around a modal dialog: a connected debugger stays served while the dialog holds the main thread
// (show_message's box does the same in ShowMessageBox).
struct ModalWrap
{
    // Read once, when the object is made. Start and stop stay paired even if the debugger connects
    // or leaves while the dialog is open.
    const bool serve = Debug_IsConnected();
    ModalWrap()
    {
        if (serve) Debug_StartServiceThread();
    }
    // Runs at the end of the enclosing block, so each dialog call sits in braces of its own and
    // the service ends before the clean-up after it.
    ~ModalWrap()
    {
        if (serve) Debug_StopServiceThread();
    }
    // A copy would stop the service thread a second time, so copying is ruled out.
    ModalWrap(const ModalWrap&) = delete;
    ModalWrap& operator=(const ModalWrap&) = delete;
};

// A text argument with "#" turned into line breaks (an empty text for a value without one).
char* HashedText(const Value& v)
{
    // Unlike MessageText this does not return null for a value without text, and it does not
    // format numbers: a Real 5 gives "". The caller frees the result.
    char* text = String_Duplicate(TextOf(v) ? TextOf(v) : "");
    String_HashToNewline(text);
    return text;
}

BUILTIN(F_ShowQuestion)
{
    (void)argc;
    char* text = HashedText(args[0]);
    bool yes = false;
    {
        // The braces limit the wrapper to the dialog itself; freeing the text and clearing the
        // input come after the service thread has stopped.
        ModalWrap wrap;
        yes = ShowQuestionDialog(Window_GetCaption(), text);
    }
    MemoryManager_Free(text);
    Value_SetReal(result, yes ? 1.0 : 0.0);
    IO_Clear();
}

BUILTIN(F_ShowQuestionAsync)
{
    (void)argc;
    char* text = HashedText(args[0]);
    // Passes on the number from the dialog layer, not a yes or no worked out here. The text is
    // freed right after the call.
    Value_SetReal(result, Dialog_ShowQuestionAsync(Window_GetCaption(), text));
    MemoryManager_Free(text);
    IO_Clear();
}

// The message goes out as written: "#" is not turned into line breaks here, and a value without
// text gives "". The second argument counts as set from 0.5 upward.
BUILTIN(F_ShowError)
{
    (void)argc, (void)result;
    Error_ReportRuntime(TextOf(args[0]) ? TextOf(args[0]) : "", ArgHalf(args, 1));
}

// The default text of an input dialog: its text, or the real as "%.2f" (get_string) or "%d" of
// the nearest integer (the others); null when the value has neither.
char* DefaultText(const Value& v, bool asInteger)
{
    char buffer[64];
    if (v.Kind() == VALUE_REAL)
    {
        // A default of 2.7 becomes "3" as an integer and "2.70" otherwise.
        if (asInteger)
            std::snprintf(buffer, sizeof buffer, "%d", Real_ToInt32Round(Value_AsReal(v)));
        else
            std::snprintf(buffer, sizeof buffer, "%.2f", Value_AsReal(v));
        return String_Duplicate(buffer);
    }
    if (!TextOf(v)) return nullptr;
    char* copy = String_Duplicate(TextOf(v));
    String_HashToNewline(copy);
    return copy;
}

// get_string: the entered text; "" when cancelled.
BUILTIN(F_GetString)
{
    (void)argc;
    // Set before anything can fail. A default without text returns with this answer, and no dialog
    // is opened.
    Value_SetString(result, "");
    char* def = DefaultText(args[1], false);
    if (!def) return;
    char* prompt = HashedText(args[0]);
    {
        ModalWrap wrap;
        // The dialog writes straight into result, so the returned flag is not needed here.
        InputQuery_Show(Window_GetCaption(), prompt, def, result);
    }
    MemoryManager_Free(prompt);
    MemoryManager_Free(def);
    IO_Clear();
}

BUILTIN(F_GetInteger)
{
    (void)argc;
    // The answer when the dialog is cancelled: the default rounded to an integer, or 0 when the
    // default is a text.
    Value_SetReal(result, args[1].Kind() == VALUE_REAL ? ArgRound(args, 1) : 0);
    char* def = DefaultText(args[1], true);
    if (!def) return;
    char* prompt = HashedText(args[0]);
    // The entered text goes into a value of its own, so a cancelled dialog leaves the number
    // already in result untouched.
    Value answer = Value_MakeUndefined();
    bool ok = false;
    {
        ModalWrap wrap;
        ok = InputQuery_Show(Window_GetCaption(), prompt, def, answer);
    }
    if (ok && answer.Kind() == VALUE_STRING)
    {
        char* end = nullptr;
        // Reads the number at the start of the text and ignores the rest: "12abc" gives 12. The
        // number is not rounded, so "3.7" answers 3.7.
        double d = std::strtod(answer.str ? answer.str : "", &end);
        // An end equal to the start means that no number was read, as for "abc"; the answer is
        // then 0.
        Value_SetReal(result, end == answer.str ? 0.0 : d);
    }
    // Released after the parse, which reads the string that this value holds.
    Value_Release(answer);
    MemoryManager_Free(prompt);
    MemoryManager_Free(def);
    IO_Clear();
}

// Serves get_integer_async and get_string_async alike, so a Real default appears as a whole number
// in both: 2.7 becomes "3". A default without text answers 0 and opens nothing. The input is not
// cleared here.
BUILTIN(F_GetAsync)
{
    (void)argc;
    Value_SetReal(result, 0.0);
    char* def = DefaultText(args[1], true);
    if (!def) return;
    char* prompt = HashedText(args[0]);
    Value_SetReal(result, Dialog_GetStringAsync(Window_GetCaption(), prompt, def));
    MemoryManager_Free(prompt);
    MemoryManager_Free(def);
}

BUILTIN(F_GetLoginAsync)
{
    (void)argc;
    // Both arguments must be Strings; otherwise no dialog opens and result stays as the caller
    // passed it. The texts go on as they are, with "#" left alone.
    if (args[0].Kind() == VALUE_STRING && args[1].Kind() == VALUE_STRING)
        Value_SetReal(result, Dialog_GetLoginAsync(args[0].str ? args[0].str : "", args[1].str ? args[1].str : ""));
}

// --- Console-only built-ins -----------------------------------------------------------------

#define CONSOLE_ONLY(fname, text, res, clear)                                                                  \
    BUILTIN(fname)                                                                                             \
    {                                                                                                          \
        UNUSED_ARGS;                                                                                           \
        ConsoleNote(text);                                                                                     \
        res;                                                                                                   \
        if (clear) IO_Clear();                                                                                 \
    }

// Each of these prints its note and gives a fixed answer. The third macro argument is a statement
// pasted into the body, (void)result where there is no answer to set. The last one says whether
// the input is cleared afterwards, as the working dialogs do.
CONSOLE_ONLY(F_ShowInfo, "show_info(str) not supported\n", (void)result, true)
CONSOLE_ONLY(F_LoadInfo, "load_info(str) not supported\n", Value_SetReal(result, 0), false)
CONSOLE_ONLY(F_ShowMessageExt, "show_message_ext(str,but1,but2,but3) not impleneted\n", Value_SetReal(result, 1), true)
CONSOLE_ONLY(F_MessageBackground, "message_background(back) not impleneted\n", (void)result, false)
CONSOLE_ONLY(F_MessageButton, "message_button(spr) not impleneted\n", (void)result, false)
CONSOLE_ONLY(F_MessageTextFont, "message_text_font(name,size,color,style) not impleneted\n", (void)result, false)
CONSOLE_ONLY(F_MessageButtonFont, "message_button_font(name,size,color,style) not impleneted\n", (void)result, false)
CONSOLE_ONLY(F_MessageInputFont, "message_input_font(name,size,color,style) not impleneted\n", (void)result, false)
CONSOLE_ONLY(F_MessageAlpha, "message_alpha(alpha) not impleneted\n", (void)result, false)
CONSOLE_ONLY(F_MessageMouseColor, "message_mouse_color(col) not impleneted\n", (void)result, false)
CONSOLE_ONLY(F_MessageInputColor, "message_input_color(col) not impleneted\n", (void)result, false)
CONSOLE_ONLY(F_MessagePosition, "message_position(x,y) not impleneted\n", (void)result, false)
CONSOLE_ONLY(F_MessageSize, "message_size(w,h)not impleneted\n", (void)result, false)
CONSOLE_ONLY(F_MessageCaption, "message_caption(show,str) not impleneted\n", (void)result, false)
CONSOLE_ONLY(F_ShowMenu, "show_menu(str,default) not implemented.\n", Value_SetReal(result, 0), true)
CONSOLE_ONLY(F_ShowMenuPos, "show_menu_pos(X,Y,str,default) not implemented.\n", Value_SetReal(result, 0), true)
CONSOLE_ONLY(F_GetColor, "get_color(def) is not implemented\n", Value_SetReal(result, 0), true)
CONSOLE_ONLY(F_GetDirectory, "get_directory(dname) not implemented.\n", Value_SetString(result, ""), true)
CONSOLE_ONLY(F_GetDirectoryAlt, "get_directory_alt(capt,root) not implemented.\n", Value_SetString(result, ""), true)

// --- High-score table -----------------------------------------------------------------------

BUILTIN(F_HighscoreShow) { UNUSED_ARGS; (void)result; HighScore_Show(ArgRound(args, 0)); IO_Clear(); }
// The settings are stored before the show call and stay for later calls. The background colour is
// not among the arguments and keeps its value.
BUILTIN(F_HighscoreShowExt)
{
    (void)argc, (void)result;
    s_HighScore.background = ArgRound(args, 1);
    s_HighScore.border = ArgHalf(args, 2);
    s_HighScore.newColour = ArgRound(args, 3);
    s_HighScore.otherColour = ArgRound(args, 4);
    // A value without text puts the font back to its default here, while highscore_set_font
    // ignores such a call.
    ReplaceText(&s_HighScore.fontName, TextOf(args[5]));
    s_HighScore.fontSize = ArgRound(args, 6);
    HighScore_Show(ArgRound(args, 0));
    IO_Clear();
}
BUILTIN(F_HighscoreSetBackground) { UNUSED_ARGS; (void)result; s_HighScore.background = ArgRound(args, 0); }
BUILTIN(F_HighscoreSetBorder) { UNUSED_ARGS; (void)result; s_HighScore.border = ArgHalf(args, 0); }
BUILTIN(F_HighscoreSetColors)
{
    UNUSED_ARGS;
    (void)result;
    s_HighScore.backgroundColour = ArgRound(args, 0);
    s_HighScore.newColour = ArgRound(args, 1);
    s_HighScore.otherColour = ArgRound(args, 2);
}
BUILTIN(F_HighscoreSetFont)
{
    UNUSED_ARGS;
    (void)result;
    // Without a font name the whole call is dropped, so the size does not change either. Argument
    // 2 is not read.
    if (!TextOf(args[0])) return;
    ReplaceText(&s_HighScore.fontName, TextOf(args[0]));
    s_HighScore.fontSize = ArgRound(args, 1);
    ConsoleNote("Function F_HighscoreSetFont has no implementation.\n\n");
}
BUILTIN(F_HighscoreSetStrings)
{
    UNUSED_ARGS;
    (void)result;
    ReplaceText(&s_HighScore.caption, TextOf(args[0]));
    // The name for empty places belongs to the high-score table, not to the settings here. The
    // caption and the escape text go back to their defaults when given a value without text.
    HighScore_SetNobodyName(TextOf(args[1]));
    ReplaceText(&s_HighScore.escape, TextOf(args[2]));
}
BUILTIN(F_HighscoreClear) { UNUSED_ARGS; (void)result; HighScore_Clear(); }
BUILTIN(F_HighscoreAdd)
{
    UNUSED_ARGS;
    (void)result;
    HighScore_Add(TextOf(args[0]), ArgRound(args, 1));
}
BUILTIN(F_HighscoreAddCurrent)
{
    UNUSED_ARGS;
    (void)result;
    // The entry gets this fixed name, since the script passes none. The score is rounded: 99.6 is
    // entered as 100.
    HighScore_Add("DEFAULT", Real_ToInt32Round(Score_Get()));
    IO_Clear();
}
BUILTIN(F_HighscoreValue) { UNUSED_ARGS; Value_SetReal(result, HighScore_GetValue(ArgRound(args, 0))); }
BUILTIN(F_HighscoreName)
{
    UNUSED_ARGS;
    // The table may answer null, which the script sees as "".
    const char* name = HighScore_GetName(ArgRound(args, 0));
    Value_SetString(result, name ? name : "");
}
BUILTIN(F_DrawHighscore)
{
    UNUSED_ARGS;
    (void)result;
    HighScore_Draw(Value_AsReal(args[0]), Value_AsReal(args[1]), Value_AsReal(args[2]), Value_AsReal(args[3]));
}

// --- File dialogs ---------------------------------------------------------------------------

// A file dialog; the chosen path joins the file layer's read (open) or write (save) list as an
// exact name, so that one path is let through. Arguments of the wrong kind or count: "".
void FileDialog(Value& result, int argc, const Value* args, int expected, bool save)
{
    // The answer for each failure below: a wrong count, a wrong kind or a cancelled dialog.
    Value_SetString(result, "");
    bool strings = argc == expected;
    // Starts with the count test and stops at the first argument that is not a String, so the
    // fields below can read str directly.
    for (int k = 0; strings && k < argc; ++k)
        strings = args[k].Kind() == VALUE_STRING;
    if (strings)
    {
        // Arguments 2 and 3 exist in the _ext forms alone, so both are read under the test on
        // expected. The short forms leave those fields null.
        PlatformDialogSpec spec{PLATFORM_DIALOG_FILE, expected == 4 ? args[3].str : nullptr, nullptr, args[1].str,
                                nullptr, false};
        spec.save = save;
        spec.filter = args[0].str;
        spec.folder = expected == 4 ? args[2].str : nullptr;
        std::string path;
        if (PlatformDialog_ChooseFile(spec, &path))
        {
            // Added before the path is handed back, so the script can use the file at once. A path
            // picked for opening joins the read list alone and does not gain write access from
            // this.
            AllowedFiles_Add(save ? AllowedWriteFiles : AllowedReadFiles, path.c_str(), false);
            Value_SetString(result, path.c_str());
        }
    }
    // Reached on each path, so the input is cleared even when bad arguments kept the dialog from
    // opening.
    IO_Clear();
}
// The four forms differ in two things: the number of arguments they demand and whether the path is
// for reading or writing.
BUILTIN(F_GetOpenFilename) { FileDialog(result, argc, args, 2, false); }
BUILTIN(F_GetSaveFilename) { FileDialog(result, argc, args, 2, true); }
BUILTIN(F_GetOpenFilenameExt) { FileDialog(result, argc, args, 4, false); }
BUILTIN(F_GetSaveFilenameExt) { FileDialog(result, argc, args, 4, true); }

// --- Keyboard, mouse and input state --------------------------------------------------------

BUILTIN(F_KeyboardGetNumlock) { UNUSED_ARGS; Value_SetReal(result, IOPlatform_GetNumLock() ? 1 : 0); }
BUILTIN(F_KeyboardSetNumlock)
{
    UNUSED_ARGS;
    (void)result;
    // Num Lock is a toggle, so one press and release of its key flips the state. When the state is
    // already the wanted one no key is sent, since that would flip it away.
    if (ArgHalf(args, 0) != IOPlatform_GetNumLock())
    {
        IOPlatform_PostKey(144, true);
        IOPlatform_PostKey(144, false);
    }
}
BUILTIN(F_KeyboardKeyPress) { UNUSED_ARGS; (void)result; IOPlatform_PostKey(ArgRound(args, 0), true); }
BUILTIN(F_KeyboardKeyRelease) { UNUSED_ARGS; (void)result; IOPlatform_PostKey(ArgRound(args, 0), false); }
BUILTIN(F_KeyboardSetMap) { UNUSED_ARGS; (void)result; Keyboard_SetMap(ArgRound(args, 0), ArgRound(args, 1)); }
BUILTIN(F_KeyboardGetMap) { UNUSED_ARGS; Value_SetReal(result, Keyboard_GetMap(ArgRound(args, 0))); }
// Takes no key: the whole map is reset, not a single entry.
BUILTIN(F_KeyboardUnsetMap) { UNUSED_ARGS; (void)result; Keyboard_ResetMap(); }
BUILTIN(F_KeyboardCheck) { UNUSED_ARGS; Value_SetReal(result, Keyboard_Check(ArgRound(args, 0)) ? 1 : 0); }
BUILTIN(F_KeyboardCheckPressed) { UNUSED_ARGS; Value_SetReal(result, Keyboard_CheckPressed(ArgRound(args, 0)) ? 1 : 0); }
BUILTIN(F_KeyboardCheckReleased) { UNUSED_ARGS; Value_SetReal(result, Keyboard_CheckReleased(ArgRound(args, 0)) ? 1 : 0); }
BUILTIN(F_KeyboardCheckDirect)
{
    UNUSED_ARGS;
    // Truncates where the other key tests round: 65.7 asks for key 65 here, but for key 66 in
    // keyboard_check.
    Value_SetReal(result, IOPlatform_KeyDirect(Real_TruncToInt32OrMin(Value_AsReal(args[0]))) ? 1 : 0);
}
BUILTIN(F_MouseCheckButton) { UNUSED_ARGS; Value_SetReal(result, Mouse_CheckButton(ArgRound(args, 0), 0)); }
BUILTIN(F_MouseCheckButtonPressed) { UNUSED_ARGS; Value_SetReal(result, Mouse_CheckButtonPressed(ArgRound(args, 0), 0)); }
BUILTIN(F_MouseCheckButtonReleased) { UNUSED_ARGS; Value_SetReal(result, Mouse_CheckButtonReleased(ArgRound(args, 0), 0)); }
BUILTIN(F_MouseWheelUp) { UNUSED_ARGS; Value_SetReal(result, Mouse_WheelUp(0) ? 1 : 0); }
BUILTIN(F_MouseWheelDown) { UNUSED_ARGS; Value_SetReal(result, Mouse_WheelDown(0) ? 1 : 0); }
BUILTIN(F_KeyboardClear)
{
    UNUSED_ARGS;
    (void)result;
    // Comes before the clear. A press still waiting in the window queue could otherwise set the
    // key again straight afterwards.
    PumpWindow();
    Keyboard_ClearKey(ArgRound(args, 0));
}
BUILTIN(F_MouseClear)
{
    UNUSED_ARGS;
    (void)result;
    PumpWindow();
    const int b = ArgRound(args, 0);
    // -1 stands for buttons 1 to 3, cleared one by one. Other values go to the input layer as a
    // single button.
    if (b == -1)
        for (int i = 1; i <= 3; ++i) Mouse_ClearButton(i, 0);
    else
        Mouse_ClearButton(b, 0);
}
BUILTIN(F_IoClear) { UNUSED_ARGS; (void)result; PumpWindow(); IO_Clear(); }
// Takes in waiting window events but, unlike io_clear, keeps the input state.
BUILTIN(F_IoHandle) { UNUSED_ARGS; (void)result; PumpWindow(); }
BUILTIN(F_DeviceMouseDbclickEnable)
{
    (void)result;
    // Registered with a count of -1, so it checks the count and kind itself and ignores a call
    // that does not fit. Exactly 0.5 is off here, unlike in ArgHalf.
    if (argc == 1 && args[0].Kind() == VALUE_REAL) s_DoubleClick = Value_AsReal(args[0]) > 0.5;
}
BUILTIN(F_KeyboardWait)
{
    UNUSED_ARGS;
    (void)result;
    // Forgets the key from before the call, which would otherwise end the wait without a new
    // press.
    Keyboard_SetLastKey(0);
    // An unattended run has nobody to press a key.
    while (!Platform_IsUnattended())
    {
        // The order matters: window events are taken in, the input frame is started, and then the
        // last key is tested. The commas keep all three in one condition.
        if (PumpWindow(), IO_StartFrame(), Keyboard_GetLastKey() != 0) break;
        // About 20 checks a second, so the wait does not keep a processor core busy.
        Platform_SleepMillis(50);
    }
}
BUILTIN(F_MouseWait)
{
    UNUSED_ARGS;
    (void)result;
    Mouse_SetLastButton(0, 0);
    // The stored last button is reset as well as the one set through the call above, so an earlier
    // click does not end the wait.
    g_Mouse.lastbutton[0] = 0;
    while (!Platform_IsUnattended())
    {
        if (PumpWindow(), IO_StartFrame(), Mouse_GetLastButton(0) != 0) break;
        Platform_SleepMillis(50);
    }
}
// For browser_input_capture, which has no effect here but stays callable.
BUILTIN(F_Nothing) { UNUSED_ARGS; (void)result; }

// Joysticks: id 2 is the second joystick, any other value the first; a joystick that does not
// answer leaves the default result.
bool JoystickOf(int argc, const Value* args, PlatformJoystickState* s)
{
    // A missing argument counts as 0, the first joystick. The state is declared without initial
    // values by the callers, so they read it after a true answer and not otherwise.
    return Joystick_Query(argc > 0 ? ArgRound(args, 0) : 0, s);
}
BUILTIN(F_JoystickExists)
{
    PlatformJoystickState s;
    Value_SetReal(result, JoystickOf(argc, args, &s) ? 1 : 0);
}
// The numeric-keypad key of the stick's direction (97..105), 101 (centre) without a joystick.
BUILTIN(F_JoystickDirection)
{
    PlatformJoystickState s;
    if (!JoystickOf(argc, args, &s))
    {
        Value_SetReal(result, 101);
        return;
    }
    // The axes are centred near 32767. Below 20000 is the left column, 20000 to 44000 the middle
    // and 44001 upward the right.
    int column = s.axes[0] < 20000 ? 0 : (s.axes[0] < 44001 ? 1 : 2);
    // A small vertical value means up, and the keypad's top row has the highest keys, so it adds
    // 6.
    int row = s.axes[1] < 20000 ? 6 : (s.axes[1] < 44001 ? 3 : 0);
    // A centred stick gives 97 + 1 + 3 = 101. One pushed right and up, with axes 60000 and 1000,
    // gives 97 + 2 + 6 = 105, the keypad 9.
    Value_SetReal(result, 97 + column + row);
}
BUILTIN(F_JoystickName)
{
    PlatformJoystickState s;
    Value_SetString(result, JoystickOf(argc, args, &s) ? s.name : "");
}
BUILTIN(F_JoystickAxes)
{
    PlatformJoystickState s;
    Value_SetReal(result, JoystickOf(argc, args, &s) ? s.axisCount : 0);
}
BUILTIN(F_JoystickButtons)
{
    PlatformJoystickState s;
    Value_SetReal(result, JoystickOf(argc, args, &s) ? s.buttonCount : 0);
}
// 1 only for a joystick with a point-of-view hat.
BUILTIN(F_JoystickHasPov)
{
    PlatformJoystickState s;
    Value_SetReal(result, JoystickOf(argc, args, &s) && s.hasPov ? 1 : 0);
}
BUILTIN(F_JoystickCheckButton)
{
    PlatformJoystickState s;
    // A missing button number becomes 0, which the range test below turns into "not pressed".
    int32_t n = argc > 1 ? ArgRound(args, 1) : 0;
    // Buttons count from 1 and bits from 0, so button 3 tests mask 4. The range test comes first:
    // it keeps the shift within 0 to 31 and saves the joystick query for a number that cannot
    // match.
    bool down = n >= 1 && n <= 32 && JoystickOf(argc, args, &s) && (s.buttons & (1u << (n - 1))) != 0;
    Value_SetReal(result, down ? 1 : 0);
}
// One body for six built-ins; the template argument picks the axis, 0 to 5 for x, y, z, r, u and
// v.
template <int Axis> BUILTIN(F_JoystickPos)
{
    PlatformJoystickState s;
    Value_SetReal(result, 0);
    // Maps the raw range to -1 to 1: 0 gives -1, 32767 gives 0 and 65534 gives 1. A joystick that
    // does not answer leaves 0, which looks the same as a centred axis.
    if (JoystickOf(argc, args, &s)) Value_SetReal(result, double(static_cast<float>(s.axes[Axis])) / 32767.0 - 1.0);
}
BUILTIN(F_JoystickPov)
{
    PlatformJoystickState s;
    Value_SetReal(result, -1);
    if (!JoystickOf(argc, args, &s)) return;
    // The hat reports hundredths of a degree, so 9000 becomes 90. Read as unsigned, a negative
    // value turns into a huge angle, which the next line catches.
    double degrees = static_cast<uint32_t>(s.pov) / 100.0;
    // Anything above 360 answers -1, the same as no joystick; 36000 is still let through as 360.
    Value_SetReal(result, degrees > 360.0 ? -1.0 : degrees);
}

} // namespace

// Must run once the game's display name has been loaded, since the caption is taken from it here.
void InteractionFunctions_Register()
{
    // The window caption starts as the game's display name; the dialogs use it as their title.
    Window_SetCaption(GameLoad.displayName);
    struct Entry
    {
        const char* name;
        BuiltinHandler handler;
        // Most handlers index args without testing argc, so this number must cover the highest
        // index the handler reads. -1 marks the one that checks its count itself.
        int32_t args;
    };
    // Several names may share a handler, as show_image and show_video do. When a handler starts to
    // read another argument, its row has to change with it.
    static const Entry entries[] = {
        {"splash_set_caption", F_SplashSetCaption, 1},
        {"splash_set_fullscreen", F_SplashSetFullscreen, 1},
        {"splash_set_border", F_SplashSetBorder, 1},
        {"splash_set_size", F_SplashSetSize, 2},
        {"splash_set_adapt", F_SplashSetAdapt, 1},
        {"splash_set_top", F_SplashSetTop, 1},
        {"splash_set_color", F_SplashSetColor, 1},
        {"splash_set_main", F_SplashSetMain, 1},
        {"splash_set_scale", F_SplashSetScale, 1},
        {"splash_set_cursor", F_SplashSetCursor, 1},
        {"splash_set_interrupt", F_SplashSetInterrupt, 1},
        {"splash_set_stop_key", F_SplashSetStopKey, 1},
        {"splash_set_stop_mouse", F_SplashSetStopMouse, 1},
        {"splash_show_video", F_SplashShowVideo, 2},
        {"splash_show_image", F_SplashShowImage, 2},
        {"splash_show_text", F_SplashShowText, 2},
        {"show_image", F_ShowImage, 3},
        {"show_video", F_ShowImage, 3},
        {"show_text", F_ShowText, 4},
        {"show_message", F_ShowMessage, 1},
        {"show_question", F_ShowQuestion, 1},
        {"show_message_async", F_ShowMessageAsync, 1},
        {"show_question_async", F_ShowQuestionAsync, 1},
        {"show_error", F_ShowError, 2},
        {"show_info", F_ShowInfo, 0},
        {"load_info", F_LoadInfo, 1},
        {"highscore_show", F_HighscoreShow, 1},
        {"highscore_set_background", F_HighscoreSetBackground, 1},
        {"highscore_set_border", F_HighscoreSetBorder, 1},
        {"highscore_set_font", F_HighscoreSetFont, 3},
        {"highscore_set_strings", F_HighscoreSetStrings, 3},
        {"highscore_set_colors", F_HighscoreSetColors, 3},
        {"highscore_show_ext", F_HighscoreShowExt, 7},
        {"highscore_clear", F_HighscoreClear, 0},
        {"highscore_add", F_HighscoreAdd, 2},
        {"highscore_add_current", F_HighscoreAddCurrent, 0},
        {"highscore_value", F_HighscoreValue, 1},
        {"highscore_name", F_HighscoreName, 1},
        {"draw_highscore", F_DrawHighscore, 4},
        {"show_message_ext", F_ShowMessageExt, 4},
        {"message_background", F_MessageBackground, 1},
        {"message_button", F_MessageButton, 1},
        {"message_alpha", F_MessageAlpha, 1},
        {"message_text_font", F_MessageTextFont, 4},
        {"message_button_font", F_MessageButtonFont, 4},
        {"message_input_font", F_MessageInputFont, 4},
        {"message_mouse_color", F_MessageMouseColor, 1},
        {"message_input_color", F_MessageInputColor, 1},
        {"message_position", F_MessagePosition, 2},
        {"message_size", F_MessageSize, 2},
        {"message_caption", F_MessageCaption, 2},
        {"show_menu", F_ShowMenu, 2},
        {"show_menu_pos", F_ShowMenuPos, 4},
        {"get_integer", F_GetInteger, 2},
        {"get_integer_async", F_GetAsync, 2},
        {"get_string", F_GetString, 2},
        {"get_string_async", F_GetAsync, 2},
        {"get_login_async", F_GetLoginAsync, 2},
        {"get_color", F_GetColor, 1},
        {"get_open_filename", F_GetOpenFilename, 2},
        {"get_save_filename", F_GetSaveFilename, 2},
        {"get_open_filename_ext", F_GetOpenFilenameExt, 4},
        {"get_save_filename_ext", F_GetSaveFilenameExt, 4},
        {"get_directory", F_GetDirectory, 1},
        {"get_directory_alt", F_GetDirectoryAlt, 2},
        {"keyboard_get_numlock", F_KeyboardGetNumlock, 0},
        {"keyboard_set_numlock", F_KeyboardSetNumlock, 1},
        {"keyboard_key_press", F_KeyboardKeyPress, 1},
        {"keyboard_key_release", F_KeyboardKeyRelease, 1},
        {"keyboard_set_map", F_KeyboardSetMap, 2},
        {"keyboard_get_map", F_KeyboardGetMap, 1},
        {"keyboard_unset_map", F_KeyboardUnsetMap, 0},
        {"keyboard_check", F_KeyboardCheck, 1},
        {"keyboard_check_pressed", F_KeyboardCheckPressed, 1},
        {"keyboard_check_released", F_KeyboardCheckReleased, 1},
        {"keyboard_check_direct", F_KeyboardCheckDirect, 1},
        {"mouse_check_button", F_MouseCheckButton, 1},
        {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1},
        {"mouse_check_button_released", F_MouseCheckButtonReleased, 1},
        {"mouse_wheel_up", F_MouseWheelUp, 0},
        {"mouse_wheel_down", F_MouseWheelDown, 0},
        {"joystick_exists", F_JoystickExists, 1},
        {"joystick_direction", F_JoystickDirection, 1},
        {"joystick_name", F_JoystickName, 1},
        {"joystick_axes", F_JoystickAxes, 1},
        {"joystick_buttons", F_JoystickButtons, 1},
        {"joystick_has_pov", F_JoystickHasPov, 1},
        {"joystick_check_button", F_JoystickCheckButton, 2},
        {"joystick_xpos", F_JoystickPos<0>, 1},
        {"joystick_ypos", F_JoystickPos<1>, 1},
        {"joystick_zpos", F_JoystickPos<2>, 1},
        {"joystick_rpos", F_JoystickPos<3>, 1},
        {"joystick_upos", F_JoystickPos<4>, 1},
        {"joystick_vpos", F_JoystickPos<5>, 1},
        {"joystick_pov", F_JoystickPov, 1},
        {"keyboard_clear", F_KeyboardClear, 1},
        {"mouse_clear", F_MouseClear, 1},
        {"io_clear", F_IoClear, 0},
        {"io_handle", F_IoHandle, 0},
        {"device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, -1},
        {"keyboard_wait", F_KeyboardWait, 0},
        {"mouse_wait", F_MouseWait, 0},
        {"browser_input_capture", F_Nothing, 1},
    };
    // Stops the build when a row is added or lost without this number being changed, so a built-in
    // cannot drop out of the table unnoticed.
    static_assert(sizeof entries / sizeof entries[0] == 103, "the interaction group has 103 built-ins");
    for (const Entry& e : entries) Code_Function_Add(e.name, e.handler, e.args);
}
