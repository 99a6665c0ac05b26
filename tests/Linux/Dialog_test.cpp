// The dialogs on the offscreen driver, driven by SDL events: result maps and their order, the
// end of a pass closing what is open, the login's status, a prompt of three lines growing the
// dialog, the error dialog's buttons and Copy, the file dialog's filters and default extension,
// and, unattended, every kind answered without a window (and without a password on stderr).
#include "Runner/GameFixture.h"

#include "IO/IO_InputQuery.h"
#include "IO/IO_Main.h"
#include "Linux/Platform.h"
#include "Linux/Platform_Dialog.h"
#include "Networking/Networking_Async.h"
#include "Room/Room_Startup.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_Main.h"
#include "Support/DS_Common.h"
#include "Support/DS_Map.h"

#include <SDL.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// One line of text for each async dialog event, in the order the events ran. Tests compare the
// whole vector, so a missing, extra or misplaced event fails as surely as a wrong value.
std::vector<std::string> g_maps;

// Gives "key=value " with a trailing space, or nothing at all when the map lacks the key. An
// absent key and an empty string therefore read differently: a login with no name gives "username=
// ", while a message gives no username part.
std::string Entry(CDS_Map* map, const char* key)
{
    Value k;
    Value_SetString(k, key);
    DsMapEntry* e = map->Find(k);
    Value_Release(k);
    if (!e) return "";
    // A string value with a null pointer is written as empty, since a std::string cannot be built
    // from null.
    if (e->value.Kind() == VALUE_STRING) return std::string(key) + "=" + (e->value.str ? e->value.str : "") + " ";
    char number[64];
    // %g drops trailing zeros, so 1 prints as "1" and 12.5 as "12.5". It keeps six significant
    // digits, so an id of 1234567 would print as 1.23457e+06 and no longer match std::to_string.
    std::snprintf(number, sizeof number, "%s=%g ", key, e->value.real);
    return number;
}

// The dialog event: records the map the game sees.
void DialogEvent(CInstance*, CInstance*)
{
    // The map is turned into text while the event runs, so no test has to look it up afterwards.
    CDS_Map* map = DsMapTable.Get(Async_LoadMapId());
    if (!map) return;
    std::string line;
    // This fixed key order shapes the expected strings, whatever order the map itself holds its
    // entries in.
    for (const char* key : {"id", "result", "value", "username", "password", "status"})
        line += Entry(map, key);
    g_maps.push_back(line);
}
ScriptTableEntry g_table[] = {{"dialog_event", DialogEvent, nullptr}};

// Runs each test inside a small started game whose room holds one listener instance. A test
// requests a dialog, answers it with SDL events, then calls Async_ProcessRequests so that
// DialogEvent records the result map in g_maps.
class DialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The vector is global and outlives a test, so lines from the previous one must go first.
        g_maps.clear();
        FormWriter w = MinimalGame();
        w.AddObject("listener").events[EVENT_OTHER].push_back({63, 0});
        FormRoomInstance i;
        i.id = 100001;
        w.rooms[0]->instances = {i};
        CompiledGameDescriptor d{nullptr, 0, 0, 1, 1, nullptr, nullptr, g_table};
        // If loading fails, the assertion leaves SetUp and gtest skips the test body, but TearDown
        // still runs.
        ASSERT_TRUE(LoadContainer(w.Build(), &d));
        RunGlobal_Init();
        RunGlobal.framePacing = false;
        Run_Start();
        // Lets real dialog windows open on the test driver. The unattended test switches this off
        // again to get the answers given without a window.
        PlatformDialog_AllowUnderTest(true);
    }
    void TearDown() override
    {
        PlatformDialog_AllowUnderTest(false);
        // The hook is global too: left in place, it would play an old script in the next test's
        // modal dialogs.
        PlatformDialog_SetModalHook(nullptr);
        // Close what is still open: answer it.
        for (int k = 0; k < 8 && PlatformDialog_IsOpen(); ++k)
            Key(SDLK_ESCAPE);
        Async_Clear();
        DialogQueue_Clear();
        Run_FinishGame();
        Room_Free();
        ResetGameState();
        Runner_SetRunning(false);
    }

    // Pushes and pumps at once, so the dialog has handled the event when this returns. The Push
    // helpers further down only queue, because there the modal loop does the pumping.
    static void Send(SDL_Event& e)
    {
        SDL_PushEvent(&e);
        Platform_PumpEvents();
    }
    // Clicks the centre of a control, for example x = 47 for a control at 10 that is 75 wide. A
    // missing control fails the test, but the assertion leaves only this function and the test
    // goes on.
    static void Click(int control)
    {
        int x, y, w, h;
        ASSERT_TRUE(PlatformDialog_ControlRect(control, &x, &y, &w, &h)) << control;
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = PlatformDialog_WindowId();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x + w / 2, e.button.y = y + h / 2;
        Send(e);
    }
    static void Type(const char* text)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = PlatformDialog_WindowId();
        // SDL's text event has a small fixed buffer, and snprintf cuts longer text to fit, so keep
        // typed strings short.
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
        Send(e);
    }
    static void Key(SDL_Keycode key)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = PlatformDialog_WindowId();
        e.key.keysym.sym = key;
        Send(e);
    }
};
} // namespace

TEST_F(DialogTest, MessagesAnsweredInCallOrderOneAtATime)
{
    // Both calls return an id at once, though only the first dialog is open; the second request
    // waits its turn.
    int32_t first = Dialog_ShowMessageAsync("Game", "one");
    int32_t second = Dialog_ShowMessageAsync("Game", "two");
    EXPECT_EQ(DialogQueue_OpenId(), first);
    Click(1);
    // The second opens only after the first's event has run.
    EXPECT_FALSE(PlatformDialog_IsOpen());
    Async_ProcessRequests();
    EXPECT_EQ(DialogQueue_OpenId(), second);
    Key(SDLK_RETURN); // the default button
    Async_ProcessRequests();
    EXPECT_EQ(g_maps, (std::vector<std::string>{"id=" + std::to_string(first) + " status=1 ",
                                                "id=" + std::to_string(second) + " status=1 "}));
}

TEST_F(DialogTest, ResultMapsOfQueryQuestionAndLogin)
{
    int32_t query = Dialog_GetStringAsync("Game", "Amount?", "");
    Type("12.5");
    Click(1);
    // Requested while the first answer's event is still pending, so this dialog opens only during
    // Async_ProcessRequests. Clicking Cancel before that call would find no window. The default
    // "7" shows that cancelling returns an empty result and value 0, not the default.
    int32_t cancelled = Dialog_GetStringAsync("Game", "Amount?", "7");
    Async_ProcessRequests();
    Click(2);
    int32_t question = Dialog_ShowQuestionAsync("Game", "Sure?");
    Async_ProcessRequests();
    Click(1066);
    Async_ProcessRequests();
    // Nothing is pending here, so the login opens at once and can be typed into without processing
    // first.
    int32_t login = Dialog_GetLoginAsync("", "");
    Type("bob");
    // Focus starts in the user name, and Tab moves it to the password.
    Key(SDLK_TAB);
    Type("s3cret");
    Click(1);
    Async_ProcessRequests();
    Dialog_GetLoginAsync("", "");
    Key(SDLK_TAB); // a password without a user name
    Type("pw");
    Click(1);
    Async_ProcessRequests();
    auto id = [](int32_t n) { return "id=" + std::to_string(n) + " "; };
    // Fatal on purpose: the lines below index g_maps and would read past its end if an event were
    // missing.
    ASSERT_EQ(g_maps.size(), 5u);
    EXPECT_EQ(g_maps[0], id(query) + "result=12.5 value=12.5 status=1 ");
    EXPECT_EQ(g_maps[1], id(cancelled) + "result= value=0 status=0 ");
    EXPECT_EQ(g_maps[2], id(question) + "result=1 value=1 status=1 ");
    EXPECT_EQ(g_maps[3], id(login) + "username=bob password=s3cret status=4 ");
    // The space after "username=" matters: it matches only an empty name.
    EXPECT_NE(g_maps[4].find("username= "), std::string::npos) << g_maps[4];
    EXPECT_NE(g_maps[4].find("status=0"), std::string::npos) << g_maps[4];
}

// A game that ends with a message open and a question waiting: the end of the pass closes the
// window and forgets the queue, so the next game's first dialog (ids start again at 0) opens, and
// only its own window answers it.
TEST_F(DialogTest, TheEndOfAPassClosesItsDialogs)
{
    // Starts the ids afresh, so that the message below and the query after the second clear get
    // the same id.
    Async_Clear();
    const int32_t old = Dialog_ShowMessageAsync("Game", "old");
    Dialog_ShowQuestionAsync("Game", "waiting");
    ASSERT_TRUE(PlatformDialog_IsOpen());
    Async_Clear();
    EXPECT_FALSE(PlatformDialog_IsOpen());
    EXPECT_EQ(DialogQueue_OpenId(), -1);
    const int32_t next = Dialog_GetStringAsync("Game", "Name?", "");
    // With equal ids, a leftover answer to the old message would pass for an answer to the query,
    // which is what the final comparison rules out.
    EXPECT_EQ(next, old) << "the same id as the old game's message";
    EXPECT_EQ(DialogQueue_OpenId(), next);
    int x, y, w, h;
    ASSERT_TRUE(PlatformDialog_ControlRect(1061, &x, &y, &w, &h)) << "the query's own window is open";
    Type("ana");
    Click(1);
    Async_ProcessRequests();
    // "ana" is not a number, so value is 0. The single line also shows that neither the old
    // message nor the waiting question ever reached the game.
    EXPECT_EQ(g_maps, (std::vector<std::string>{"id=" + std::to_string(next) + " result=ana value=0 status=1 "}));
}

TEST_F(DialogTest, ThreeLinePromptGrowsTheQueryDialog)
{
    // Names ending in 1 hold the one-line layout and those ending in 3 the three-line layout.
    int w1, h1, okX, okY1, okW, okH, editY1, ex, ew, eh;
    Dialog_GetStringAsync("Game", "one line", "");
    ASSERT_TRUE(PlatformDialog_Size(&w1, &h1));
    ASSERT_TRUE(PlatformDialog_ControlRect(1, &okX, &okY1, &okW, &okH));
    ASSERT_TRUE(PlatformDialog_ControlRect(1061, &ex, &editY1, &ew, &eh));
    // The first query has to be answered and its event run, or the second would stay queued and
    // have no window to measure.
    Click(2);
    Async_ProcessRequests();

    int w3, h3, okY3, editY3, cancelY3, cx, cw, ch;
    Dialog_GetStringAsync("Game", "first\rsecond\rthird", "");
    ASSERT_TRUE(PlatformDialog_Size(&w3, &h3));
    ASSERT_TRUE(PlatformDialog_ControlRect(1, &okX, &okY3, &okW, &okH));
    ASSERT_TRUE(PlatformDialog_ControlRect(2, &cx, &cancelY3, &cw, &ch));
    ASSERT_TRUE(PlatformDialog_ControlRect(1061, &ex, &editY3, &ew, &eh));
    EXPECT_EQ(w3, w1);
    // All the extra height goes to the prompt: the edit field and both buttons move down by
    // exactly this much, and the width stays the same.
    const int grow = h3 - h1;
    EXPECT_GT(grow, 0);
    EXPECT_EQ(okY3 - okY1, grow);
    EXPECT_EQ(cancelY3, okY3);
    EXPECT_EQ(editY3 - editY1, grow);
}

namespace
{
int g_hookTurns = 0;
std::string g_clipboard;
// Starts true so that the test fails if the hook never runs.
bool g_ignoreShown = true;
void ErrorDialogHook()
{
    // The modal loop calls the hook repeatedly; only the first turn sends clicks, or they would
    // pile up.
    if (++g_hookTurns == 1)
    {
        int x, y, w, h;
        g_ignoreShown = PlatformDialog_ControlRect(4, &x, &y, &w, &h);
        SDL_Event e{};
        PlatformDialog_ControlRect(1063, &x, &y, &w, &h);
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = PlatformDialog_WindowId();
        e.button.x = x + w / 2, e.button.y = y + h / 2;
        // SDL copies the event into its queue, so the same struct can be reused for the second
        // click. Copy is queued first because Abort ends the dialog.
        SDL_PushEvent(&e); // Copy
        PlatformDialog_ControlRect(3, &x, &y, &w, &h);
        e.button.x = x + w / 2, e.button.y = y + h / 2;
        SDL_PushEvent(&e); // Abort
    }
}
} // namespace

TEST_F(DialogTest, ErrorDialogWithoutIgnoreCopiesAndAborts)
{
    // Emptied first, so text already on the clipboard cannot satisfy the check.
    SDL_SetClipboardText("");
    g_hookTurns = 0;
    PlatformDialog_SetModalHook(ErrorDialogHook);
    EXPECT_EQ(ShowErrorDialog("ERROR in action 1", false), 1);
    EXPECT_FALSE(g_ignoreShown);
    char* clip = SDL_GetClipboardText();
    EXPECT_STREQ(clip, "ERROR in action 1");
    // SDL hands ownership of the returned string to the caller, who frees it with SDL_free.
    SDL_free(clip);
}

TEST_F(DialogTest, UnattendedEveryKindAnswersWithoutAWindow)
{
    PlatformDialog_AllowUnderTest(false);
    testing::internal::CaptureStderr();
    Value v = Value_MakeUndefined();
    EXPECT_FALSE(InputQuery_Show("Game", "Name?", "x", v));
    EXPECT_FALSE(ShowQuestionDialog("Game", "Sure?"));
    // The unattended answer depends on the flag: 0 when ignoring is allowed, 1 when it is not.
    EXPECT_EQ(ShowErrorDialog("broken", true), 0);
    EXPECT_EQ(ShowErrorDialog("fatal", false), 1);
    int32_t message = Dialog_ShowMessageAsync("Game", "note");
    int32_t login = Dialog_GetLoginAsync("bob", "hunter2");
    Async_ProcessRequests();
    // Taken after the requests are processed, so the password check covers the async login as well
    // as the direct calls.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Name?"), std::string::npos);
    EXPECT_NE(err.find("Sure?"), std::string::npos);
    EXPECT_EQ(err.find("hunter2"), std::string::npos);
    EXPECT_FALSE(PlatformDialog_IsOpen());
    EXPECT_EQ(g_maps, (std::vector<std::string>{"id=" + std::to_string(message) + " status=1 ",
                                                "id=" + std::to_string(login) + " username= password= status=0 "}));
}

namespace
{
// A scripted modal session, run from the innermost modal loop.
std::vector<void (*)()> g_steps;
// Index of the next step; set it back to 0 whenever g_steps is replaced, or the new script starts
// partway through.
size_t g_step = 0;
void RunSteps()
{
    // The next step only once everything sent so far has been handled.
    SDL_PumpEvents();
    // With a null buffer, SDL_PeepEvents just counts the queued events and removes none. Waiting
    // for zero keeps a click from being aimed before the typing or window change ahead of it has
    // happened.
    if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
    if (g_step < g_steps.size()) g_steps[g_step++]();
}
// Looks the control up when the step runs, so it aims at the dialog open at that moment. A control
// that is not there is skipped without a failure.
void PushClick(int control)
{
    int x, y, w, h;
    if (!PlatformDialog_ControlRect(control, &x, &y, &w, &h)) return;
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = PlatformDialog_WindowId();
    e.button.x = x + w / 2, e.button.y = y + h / 2;
    SDL_PushEvent(&e);
}
void PushText(const char* text)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = PlatformDialog_WindowId();
    std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
    SDL_PushEvent(&e);
}
// Set from inside a step. The steps are plain function pointers, so their lambdas cannot capture
// locals and pass results through globals.
bool g_stillOpen = false;
} // namespace

TEST_F(DialogTest, FileDialogsOpenExistingFilesAndConfirmReplacing)
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/vantor_filedialog_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/notes.txt";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("hello", f);
    std::fclose(f);
    PlatformDialogSpec spec{PLATFORM_DIALOG_FILE, "", nullptr, "", nullptr, false};
    spec.filter = "Text|*.txt";
    spec.folder = folder;
    PlatformDialog_SetModalHook(RunSteps);

    // Open: a missing name keeps the dialog open; an existing file ends it.
    g_step = 0;
    g_steps = {[] { PushText("missing.txt"); },
               [] { PushClick(1); },
               [] {
                   g_stillOpen = PlatformDialog_IsOpen();
                   int x, y, w, h;
                   PlatformDialog_ControlRect(2003, &x, &y, &w, &h);
                   // Eleven backspaces remove the eleven characters of "missing.txt". They are
                   // queued together, and the next step waits until all have been handled.
                   for (int k = 0; k < 11; ++k)
                   {
                       SDL_Event e{};
                       e.type = SDL_KEYDOWN;
                       e.key.windowID = PlatformDialog_WindowId();
                       e.key.keysym.sym = SDLK_BACKSPACE;
                       SDL_PushEvent(&e);
                   }
               },
               [] { PushText("notes.txt"); },
               [] { PushClick(1); }};
    std::string path;
    ASSERT_TRUE(PlatformDialog_ChooseFile(spec, &path));
    EXPECT_TRUE(g_stillOpen);
    EXPECT_EQ(path, file);

    // Save over the existing file: the question comes first; Yes replaces.
    spec.save = true;
    // The name is filled in beforehand, so the script only has to press Save.
    spec.text1 = "notes.txt";
    g_step = 0;
    g_steps = {[] { PushClick(1); }, [] { PushClick(1066); }}; // Save, then Yes in the question
    // Cleared so that the path left by the open dialog cannot satisfy the check below.
    path.clear();
    ASSERT_TRUE(PlatformDialog_ChooseFile(spec, &path));
    EXPECT_EQ(path, file);

    // Cancel answers nothing.
    g_step = 0;
    g_steps = {[] { PushClick(2); }};
    EXPECT_FALSE(PlatformDialog_ChooseFile(spec, &path));

    // Save into a folder that does not exist: the dialog stays open.
    spec.text1 = "";
    // The first part of the test left this true.
    g_stillOpen = false;
    g_step = 0;
    g_steps = {[] { PushText("nofolder/new.txt"); },
               [] { PushClick(1); },
               [] {
                   g_stillOpen = PlatformDialog_IsOpen();
                   // Cancel is needed to end the modal loop, since the refused save leaves the
                   // dialog waiting.
                   PushClick(2);
               }};
    EXPECT_FALSE(PlatformDialog_ChooseFile(spec, &path));
    EXPECT_TRUE(g_stillOpen);
    std::system((std::string("rm -rf ") + folder).c_str());
}

namespace
{
// Clicks the first line of the file dialog's list.
void PushClickFirstEntry()
{
    int x, y, w, h;
    if (!PlatformDialog_ControlRect(2002, &x, &y, &w, &h)) return;
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = PlatformDialog_WindowId();
    // Aims just below the top edge of the list, because its centre would fall on a later line.
    e.button.x = x + w / 2, e.button.y = y + 5;
    SDL_PushEvent(&e);
}
// The name the current case types, held globally because the step that types it cannot capture it.
const std::string* g_typed = nullptr;
} // namespace

// Every pair of the filter can be picked (the button beside "Type:" steps through them), and a
// save dialog adds the picked pair's extension to a name typed without one.
TEST_F(DialogTest, FileDialogsOfferEveryFilterPairAndAddTheDefaultExtension)
{
    char folder[] = "/tmp/vantor_filetypes_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    for (const char* name : {"notes.txt", "picture.png"})
        std::fclose(std::fopen((std::string(folder) + "/" + name).c_str(), "w"));
    PlatformDialogSpec spec{PLATFORM_DIALOG_FILE, "", nullptr, "", nullptr, false};
    // Labels and patterns alternate between the bars, and a semicolon separates the patterns of
    // one pair.
    spec.filter = "Text|*.txt|Images|*.png;*.jpg";
    spec.folder = folder;
    PlatformDialog_SetModalHook(RunSteps);
    std::string path;

    // Open: the first pair lists the text file, the second the picture.
    g_step = 0;
    g_steps = {[] { PushClickFirstEntry(); }, [] { PushClick(1); }};
    ASSERT_TRUE(PlatformDialog_ChooseFile(spec, &path));
    EXPECT_EQ(path, std::string(folder) + "/notes.txt");
    g_step = 0;
    // One press of the button moves from the first pair to the second, so the first listed entry
    // becomes the picture.
    g_steps = {[] { PushClick(2006); }, [] { PushClickFirstEntry(); }, [] { PushClick(1); }};
    ASSERT_TRUE(PlatformDialog_ChooseFile(spec, &path));
    EXPECT_EQ(path, std::string(folder) + "/picture.png");

    // Save: the extension of the picked pair's first pattern joins a name without one.
    spec.save = true;
    // For the second pair, "*.png;*.jpg" gives its first pattern, so "foo" becomes "foo.png". A
    // name with its own extension, the pattern "*.*" and an empty filter all leave the name as
    // typed.
    const struct
    {
        const char* filter;
        bool secondPair;
        std::string typed, answer;
    } cases[] = {
        {"Text|*.txt|Images|*.png;*.jpg", false, "foo", "foo.txt"},
        {"Text|*.txt|Images|*.png;*.jpg", true, "foo", "foo.png"},
        {"Text|*.txt", false, "foo.dat", "foo.dat"},
        {"Everything|*.*", false, "foo", "foo"},
        {"", false, "foo", "foo"},
    };
    for (const auto& c : cases)
    {
        spec.filter = c.filter;
        // Points into the cases array, which outlives the modal call that reads it.
        g_typed = &c.typed;
        g_step = 0;
        g_steps = {[] { PushText(g_typed->c_str()); }, [] { PushClick(1); }};
        // Put in front, so the pair is already picked when the name is typed and saved.
        if (c.secondPair) g_steps.insert(g_steps.begin(), [] { PushClick(2006); });
        path.clear();
        ASSERT_TRUE(PlatformDialog_ChooseFile(spec, &path)) << c.filter;
        EXPECT_EQ(path, std::string(folder) + "/" + c.answer) << c.filter << " " << c.typed;
    }
    std::system((std::string("rm -rf ") + folder).c_str());
}
