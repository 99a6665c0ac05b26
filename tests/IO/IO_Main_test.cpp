// Input state: the per-step latch driven through the message handlers, keyboard_string, the key
// map, the mouse tests, IO_Clear, and recording and playback files.
#include "IO/IO_Input.h"
#include "IO/IO_Main.h"
#include "IO/IO_Startup.h"
#include "Runner/Runner_CommandLine.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// SetUp spends the first latch before the test body runs, so a script's events count from its
// first '|'. A test that restarts the input layer itself has to spend that latch again.
class InputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CommandLine_Parse(nullptr); // no -record / -playback
        IO_Init();
        IO_StartFrame(); // the first latch, which drops what came before it
    }
    void TearDown() override { IO_Quit(); }
};

// Plays a script of messages: "d65" key down, "r65" auto-repeat, "u65" key up, "m1" button
// down, "n1" button up, "w+" / "w-" wheel, "|" a step.
void Play(const char* script)
{
    // The loop takes one event at a time: a letter, then its decimal digits. "d65d66u66|" becomes
    // key 65 down, key 66 down, key 66 up and one step, so several events can share a step.
    for (const char* p = script; *p;)
    {
        const char c = *p++;
        // Stays 0 for an event without digits.
        int n = 0;
        while (*p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
        // Starts false so that the check after a wheel event proves the handler itself set it.
        bool handled = false;
        switch (c)
        {
        case 'd': Keyboard_OnKeyDown(n, false); break;
        case 'r': Keyboard_OnKeyDown(n, true); break;
        case 'u': Keyboard_OnKeyUp(n); break;
        case 'm': Mouse_OnButtonDown(n, 5, 6); break;
        case 'n': Mouse_OnButtonUp(n, 5, 6); break;
        case 'w':
            if (*p++ == '+') Mouse_OnWheelUp(0, 0, 0, &handled);
            else Mouse_OnWheelDown(0, 0, 0, &handled);
            EXPECT_TRUE(handled);
            break;
        case '|': IO_StartFrame(); break;
        default: break;
        }
    }
}

TEST_F(InputTest, KeyboardLatchRules)
{
    struct Row
    {
        const char* script;
        int key, down, pressed, released, keyboardKey, lastKey;
    };
    // In "d65|d66|u65|" key 66 is pressed in the second step, so by the third it is down without
    // the pressed latch, and releasing 65 leaves the current key at 66. The last key outlives a
    // release, while the current key falls back to 0 once nothing is held.
    const Row rows[] = {
        {"d65|", 65, 1, 1, 0, 65, 65},              // first step of a hold: down and pressed
        {"d65|r65|", 65, 1, 0, 0, 65, 65},          // later steps: down only, repeats add nothing
        {"d65|r65|r65|", 65, 1, 0, 0, 65, 65},
        {"d65|u65|", 65, 0, 0, 1, 0, 65},           // released for one step
        {"d65|u65||", 65, 0, 0, 0, 0, 65},
        {"d65u65|", 65, 0, 1, 1, 0, 65},            // a tap inside one step: both latches
        {"d65d66u66|", 65, 1, 1, 0, 65, 66},        // the held key comes back
        {"d65d66u66u65|", 65, 0, 1, 1, 0, 66},
        {"d65|d66|u65|", 66, 1, 0, 0, 66, 66},      // releasing the older key keeps the newer
        {"|", 65, 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.script);
        // Rows must not inherit state. The last row expects a last key of 0 straight after a row
        // that left it at 66, so it passes only if the clear resets that too.
        IO_Clear();
        Play(r.script);
        EXPECT_EQ(Keyboard_IsDown(r.key), r.down != 0);
        EXPECT_EQ(Keyboard_IsPressed(r.key), r.pressed != 0);
        EXPECT_EQ(Keyboard_IsReleased(r.key), r.released != 0);
        EXPECT_EQ(Keyboard_GetKey(), r.keyboardKey);
        EXPECT_EQ(Keyboard_GetLastKey(), r.lastKey);
    }
}

TEST_F(InputTest, KeyChecksAnyAndNone)
{
    struct Row
    {
        const char* script;
        int key;
        bool check, pressed, released;
    };
    // Key 0 asks whether no key has the state and key 1 whether some key has it. After "d70|"
    // nothing was released, so key 0 is true for released and false for the other two. Keys
    // outside the arrays, such as 256 and -1, answer false.
    const Row rows[] = {
        {"|", 0, true, true, true},      {"|", 1, false, false, false},
        {"d70|", 0, false, false, true}, {"d70|", 1, true, true, false},
        {"d70|u70|", 1, false, false, true}, {"d70|", 256, false, false, false},
        {"d70|", -1, false, false, false},   {"d70|", 70, true, true, false},
    };
    for (const Row& r : rows)
    {
        // The key is part of the trace because several rows share the script "d70|".
        SCOPED_TRACE(std::string(r.script) + " key " + std::to_string(r.key));
        IO_Clear();
        Play(r.script);
        EXPECT_EQ(Keyboard_Check(r.key), r.check);
        EXPECT_EQ(Keyboard_CheckPressed(r.key), r.pressed);
        EXPECT_EQ(Keyboard_CheckReleased(r.key), r.released);
    }
}

TEST_F(InputTest, MouseLatchRules)
{
    struct Row
    {
        const char* script;
        int button;
        // Doubles, because the button checks return 0.0 or 1.0 rather than a bool.
        double down, pressed, released;
        int mouseButton, lastButton, wheelUp, wheelDown;
    };
    // Down lasts as long as the hold; pressed, released and the wheel last one step. In "m1n1|"
    // both events fall in one step, so down is 0 while pressed and released are both 1. The last
    // button stays 1 after the release, although the current one returns to 0.
    const Row rows[] = {
        {"m1|", 1, 1, 1, 0, 1, 1, 0, 0},
        {"m1||", 1, 1, 0, 0, 1, 1, 0, 0},
        {"m1|n1|", 1, 0, 0, 1, 0, 1, 0, 0},
        {"m1n1|", 1, 0, 1, 1, 0, 1, 0, 0},   // a quick click keeps its pressed latch
        {"m1n1||", 1, 0, 0, 0, 0, 1, 0, 0},
        {"m2|", -1, 1, 1, 0, 2, 2, 0, 0},    // mb_any
        {"m2|", 0, 0, 0, 1, 2, 2, 0, 0},     // mb_none
        {"m3|", 4, 0, 0, 0, 3, 3, 0, 0},     // not a button
        {"w+|", 1, 0, 0, 0, 0, 0, 1, 0},
        {"w-|", 1, 0, 0, 0, 0, 0, 0, 1},
        {"w+||", 1, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.script);
        IO_Clear();
        Play(r.script);
        // The second argument is the device; the message handlers used by the script feed device
        // 0.
        EXPECT_EQ(Mouse_CheckButton(r.button, 0), r.down);
        EXPECT_EQ(Mouse_CheckButtonPressed(r.button, 0), r.pressed);
        EXPECT_EQ(Mouse_CheckButtonReleased(r.button, 0), r.released);
        EXPECT_EQ(Mouse_GetButton(0), r.mouseButton);
        EXPECT_EQ(Mouse_GetLastButton(0), r.lastButton);
        EXPECT_EQ(Mouse_WheelUp(0), r.wheelUp != 0);
        EXPECT_EQ(Mouse_WheelDown(0), r.wheelDown != 0);
    }
}

TEST_F(InputTest, LeftButtonDrivesTouchPointZeroAndPositionLatches)
{
    Mouse_OnMove(40, 50);
    Mouse_OnButtonDown(1, 40, 50);
    // Read before any step: the button handler writes the pending touch point at once, and the
    // step is needed only for the latched mouse state.
    EXPECT_EQ(g_TouchPending[0].flags, 0x80000003u);
    IO_StartFrame();
    EXPECT_EQ(Mouse_GetX(0), 40);
    EXPECT_EQ(g_Mouse.lastY, 50);
    Mouse_OnButtonUp(1, 41, 51);
    // The release clears the flags but still records where it happened, so x moves from 40 to 41.
    EXPECT_EQ(g_TouchPending[0].flags, 0u);
    EXPECT_EQ(g_TouchPending[0].x, 41);
}

TEST_F(InputTest, InputBeforeTheFirstStepIsDropped)
{
    // The fixture has already used up the first step, so the input layer is restarted to get a new
    // one.
    IO_Quit();
    IO_Init();
    Keyboard_OnKeyDown(65, false);
    Mouse_OnButtonDown(1, 0, 0);
    IO_StartFrame();
    EXPECT_FALSE(Keyboard_IsDown(65));
    EXPECT_EQ(Mouse_CheckButton(1, 0), 0.0);
    // The same key now registers, so the drop applies to the first step alone. It counts as newly
    // pressed because the earlier press left nothing behind.
    Keyboard_OnKeyDown(65, false);
    IO_StartFrame();
    EXPECT_TRUE(Keyboard_IsPressed(65));
}

TEST_F(InputTest, KeyMapReportsTheMappedKey)
{
    // The map is applied as the key message arrives, so down state and last key both carry 66 and
    // nothing is stored under 65.
    Keyboard_SetMap(65, 66);
    Play("d65|");
    EXPECT_TRUE(Keyboard_IsDown(66));
    EXPECT_FALSE(Keyboard_IsDown(65));
    EXPECT_EQ(Keyboard_GetLastKey(), 66);
    // A map outside the arrays drops the key instead of writing outside them.
    Keyboard_SetMap(67, -5);
    Keyboard_SetMap(68, 300);
    Play("d67d68|");
    // Still 66 from the first script: neither dropped key may touch the last key.
    EXPECT_EQ(Keyboard_GetLastKey(), 66);
    // A key outside the map has no entry and comes back unchanged.
    EXPECT_EQ(Keyboard_GetMap(300), 300);
    Keyboard_ResetMap();
    EXPECT_EQ(Keyboard_GetMap(65), 65);
}

TEST_F(InputTest, KeyboardString)
{
    // Sends the whole text inside one step, then latches it so the getters can see it.
    auto type = [](const std::u16string& s) {
        for (char16_t c : s) Keyboard_OnChar(c);
        IO_StartFrame();
    };
    // The control characters 1 and 27 add no text, and 8 is a backspace that removes the 'c'. It
    // still becomes the last character. The literal is split because 'c' would otherwise be read
    // as another hex digit of \x1b.
    type(u"ab\x01\x1b" u"c\x08");
    EXPECT_STREQ(Keyboard_GetString(), "ab");
    EXPECT_EQ(Keyboard_GetLastChar(), 8);
    // Three backspaces against two characters: the extra one meets an empty text and must do
    // nothing.
    type(u"\x08\x08\x08");
    EXPECT_STREQ(Keyboard_GetString(), "");
    type(u"\u00e9\u20ac");
    // Input arrives as UTF-16 units and is read back as UTF-8, here two bytes for the first
    // character and three for the second.
    EXPECT_STREQ(Keyboard_GetString(), "\xc3\xa9\xe2\x82\xac");

    // At 1,023 characters the text starts over from its last one.
    Keyboard_SetString("");
    // 1,022 times 'x' plus one 'y' fills the text exactly. The differing last character shows
    // which one is kept: the next 'z' gives "yz".
    std::u16string many(1022, u'x');
    many += u'y';
    type(many);
    EXPECT_EQ(std::string(Keyboard_GetString()).size(), 1023u);
    type(u"z");
    EXPECT_STREQ(Keyboard_GetString(), "yz");

    // Assigned text keeps 1,024 characters, and typing continues after it.
    Keyboard_SetString(std::string(2000, 'q').c_str());
    EXPECT_EQ(std::string(Keyboard_GetString()), std::string(1024, 'q'));
    Keyboard_SetString("hi");
    type(u"!");
    EXPECT_STREQ(Keyboard_GetString(), "hi!");
    // A null pointer is accepted and empties the text.
    Keyboard_SetString(nullptr);
    EXPECT_STREQ(Keyboard_GetString(), "");
    Keyboard_SetLastChar(char(0xE9));
    // As a signed char 0xE9 is -23, whose low 16 bits are 0xFFE9.
    EXPECT_EQ(Keyboard_GetLastChar(), 0xFFE9); // sign-extended byte
}

TEST_F(InputTest, MouseSettersAndClear)
{
    Play("m2|");
    // 0 is not accepted as a button, so the 2 from the script stays.
    Mouse_SetButton(0, 0);
    EXPECT_EQ(Mouse_GetButton(0), 2);
    Mouse_SetButton(3, 0);
    EXPECT_EQ(Mouse_GetButton(0), 3);
    Mouse_SetButton(1, 10); // no such device
    EXPECT_EQ(Mouse_GetButton(10), 0);

    // The array holds three buttons per device, so the index is device * 3 + button - 1. It is
    // written directly to put device 1 in a state that the clear has to leave alone.
    g_Mouse.down[1 * 3 + 0] = 1; // device 1, button 1
    g_Mouse.button[1] = 1;
    Keyboard_SetString("text");
    Play("d65|");
    IO_Clear();
    EXPECT_STREQ(Keyboard_GetString(), "");
    EXPECT_TRUE(Keyboard_Check(0));
    EXPECT_EQ(Mouse_CheckButton(-1, 0), 0.0);
    EXPECT_EQ(Mouse_GetButton(0), 0);
    EXPECT_EQ(Mouse_CheckButton(1, 1), 1.0); // devices 1..9 keep theirs
    EXPECT_EQ(Mouse_GetButton(1), 1);
    // Nothing pending survives the clear either.
    IO_StartFrame();
    // Key 65 and button 2 were never released. If the clear reset only the latched state, this
    // step would bring both back from the pending one.
    EXPECT_TRUE(Keyboard_Check(0));
    EXPECT_EQ(Mouse_CheckButton(2, 0), 0.0);
}

class RecordTest : public InputTest
{
protected:
    fs::path dir;
    void SetUp() override
    {
        // A folder of its own: other checkouts on the machine run these tests too.
        std::string name = (fs::temp_directory_path() / "vantor_record_XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and the
        // name is copied to dir only afterwards.
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir = name;
        InputTest::SetUp();
    }
    void TearDown() override
    {
        InputTest::TearDown();
        fs::remove_all(dir);
    }
    // One step of the script per '|', the state after each step as its frame bytes.
    std::vector<std::vector<uint8_t>> Run(const char* script)
    {
        std::vector<std::vector<uint8_t>> states;
        for (const char* p = script; *p; ++p)
        {
            if (*p == '|')
            {
                // Steps are taken here instead of through Play so that the state can be encoded
                // right after each latch.
                IO_StartFrame();
                std::vector<uint8_t> f(IO_RECORD_FRAME_BYTES);
                InputRecord_Encode(f.data());
                states.push_back(f);
                continue;
            }
            const char* end = p + 1;
            while (*end >= '0' && *end <= '9') ++end;
            Play(std::string(p, end).c_str());
            // The loop's own ++p then lands on the next event. "d65m1|" is handed over as "d65"
            // and "m1", followed by one step.
            p = end - 1;
        }
        return states;
    }
    // Playback starts from a freshly started input layer.
    void Restart(const char* path, bool record, bool playback)
    {
        // No step is taken here, so the first one after a restart still drops its window input,
        // and a recording begins with that step's frame.
        IO_Quit();
        IO_Init();
        IO_OpenRecordFile(path, record, playback);
    }
};

TEST_F(RecordTest, RecordingIsOneFramePerStepAndPlaysBackStepByStep)
{
    const std::string file = (dir / "input.rec").string();
    Restart(file.c_str(), true, false);
    Mouse_OnMove(12, 34);
    Keyboard_OnChar('h');
    const char* script = "d65m1|n1w+|u65d109|u109|d107u107|";
    const auto recorded = Run(script);
    // The file is closed before its size is read, so that buffered frames are on disk. The script
    // has five steps, hence five frames.
    IO_CloseRecordFile();
    ASSERT_EQ(fs::file_size(file), recorded.size() * IO_RECORD_FRAME_BYTES);

    // Both switches: the file is only read; input from the window is ignored.
    Restart(file.c_str(), true, true);
    EXPECT_TRUE(IO_IsPlayingBack());
    EXPECT_FALSE(IO_IsRecording());
    for (size_t i = 0; i < recorded.size(); ++i)
    {
        // A window key in each step: if playback let it through, key 90 would show in the frame
        // comparison below.
        Keyboard_OnKeyDown(90, false);
        const auto played = Run("|");
        EXPECT_EQ(played[0], recorded[i]) << "step " << i;
    }
    // An unchanged size shows that playback appended nothing, even with the record switch on.
    EXPECT_EQ(fs::file_size(file), recorded.size() * IO_RECORD_FRAME_BYTES);
}

TEST_F(RecordTest, PlaybackPastTheEndKeepsTheLastWholeFrame)
{
    const std::string file = (dir / "short.rec").string();
    Restart(file.c_str(), true, false);
    // Writes two whole frames: an empty one, then one with key 65 and button 1 newly pressed.
    Run("|d65m1|"); // the first step drops what came before it
    IO_CloseRecordFile();
    {
        // A cut second frame is never played.
        FILE* f = std::fopen(file.c_str(), "ab");
        // 100 bytes are less than a frame, so they form an incomplete one after the two whole
        // frames.
        std::vector<uint8_t> junk(100, 0xFF);
        std::fwrite(junk.data(), 1, junk.size(), f);
        std::fclose(f);
    }
    Restart(file.c_str(), false, true);
    // Two steps use up both whole frames; the loop below then runs past the end.
    Run("||");
    EXPECT_TRUE(Keyboard_IsPressed(65));
    for (int step = 0; step < 3; ++step)
    {
        Run("|");
        EXPECT_TRUE(Keyboard_IsDown(65)) << step;
        // Held keys and buttons carry on after the end, but the one-step latches must not repeat,
        // or key 65 would be pressed anew in each step.
        EXPECT_FALSE(Keyboard_IsPressed(65));
        EXPECT_EQ(Mouse_CheckButton(1, 0), 1.0);
        EXPECT_EQ(Mouse_CheckButtonPressed(-1, 0), 0.0);
    }
    // Playback without a file: no step gets window input.
    Restart((dir / "missing.rec").string().c_str(), false, true);
    Play("d65|");
    EXPECT_FALSE(Keyboard_IsDown(65));
}

TEST_F(RecordTest, FilesThatAreNoRecordingPlayAsNoInput)
{
    const std::string good = (dir / "good.rec").string();
    Restart(good.c_str(), true, false);
    Mouse_OnMove(40, 30);
    Run("|d65m1|");
    IO_CloseRecordFile();
    std::ifstream in(good, std::ios::binary);
    const std::vector<uint8_t> recorded((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(recorded.size(), size_t(2 * IO_RECORD_FRAME_BYTES));

    // Returns a copy of the recording with one 32-bit field of the second frame replaced, lowest
    // byte first: 0x80000000 is stored as 0, 0, 0, 0x80. The first frame stays valid, so the bad
    // value turns up in mid-playback.
    auto withWord = [&](int at, uint32_t v)
    {
        std::vector<uint8_t> b = recorded;
        for (int i = 0; i < 4; ++i) b[size_t(IO_RECORD_FRAME_BYTES + at + i)] = uint8_t(v >> (8 * i));
        return b;
    };
    std::vector<uint8_t> random(size_t(3 * IO_RECORD_FRAME_BYTES));
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (uint8_t& b : random) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    std::vector<uint8_t> gzipLike = random;
    // These are the leading bytes of a gzip file; the rest stays random.
    gzipLike[0] = 0x1F, gzipLike[1] = 0x8B, gzipLike[2] = 8;
    std::vector<uint8_t> badFlag = recorded;
    // 2060 is where the down flags start in a frame, as FrameLayout checks. A flag may only be 0
    // or 1.
    badFlag[size_t(IO_RECORD_FRAME_BYTES + 2060 + 65)] = 7; // key 65 "down" as 7
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"random bytes", random},
        {"compressed", gzipLike},
        {"shorter than a frame", std::vector<uint8_t>(recorded.begin(), recorded.begin() + 100)},
        {"mouse x of INT_MIN", withWord(3026, 0x80000000u)},
        {"mouse y of INT_MAX", withWord(3030, 0x7FFFFFFFu)},
        {"cursor far off every screen", withWord(3018, 1u << 24)},
        {"a flag byte that is no flag", badFlag},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string file = (dir / "bad.rec").string();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()), std::streamsize(c.bytes.size()));
        Restart(file.c_str(), false, true);
        Play("d66|");
        // With the step above this makes five, more than the three frames of the longest file, so
        // the checks also cover steps past its end.
        for (int step = 0; step < 4; ++step)
        {
            Run("|");
            // Widened before abs, because the absolute value of INT_MIN does not fit in an int.
            EXPECT_LE(std::abs(int64_t(Mouse_GetX(0))), 1 << 16) << step;
            EXPECT_LE(std::abs(int64_t(Mouse_GetY(0))), 1 << 16) << step;
            EXPECT_FALSE(Keyboard_IsDown(66)) << "window input is never played";
        }
        // Once the file shows it is no recording, nothing more of it is played.
        EXPECT_FALSE(Keyboard_IsDown(65));
        EXPECT_EQ(Mouse_CheckButton(1, 0), 0.0);
    }
}

// Pins the byte offsets of a frame. The edited recordings in the test above use the same offsets,
// so a change of layout has to be made in both.
TEST_F(RecordTest, FrameLayout)
{
    // Four different bytes reveal a wrong byte order, and the negative y reveals a lost sign.
    Mouse_OnMove(0x01020304, -2);
    Keyboard_OnChar(0x263A);
    Play("d65|");
    uint8_t f[IO_RECORD_FRAME_BYTES];
    InputRecord_Encode(f);
    // The top byte is shifted as unsigned, since moving it into the sign bit of an int could
    // overflow.
    auto i32 = [&](int at) { return int32_t(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t(f[at + 3]) << 24); };
    EXPECT_EQ(f[0] | f[1] << 8, 0x263A);     // lastchar
    // The text is stored as 16-bit units, not as the UTF-8 that Keyboard_GetString returns.
    EXPECT_EQ(f[2] | f[3] << 8, 0x263A);     // text
    EXPECT_EQ(i32(2052), 65);                // lastkey
    EXPECT_EQ(i32(2056), 65);                // key
    // One byte per key, so key 65 lies at 2060 + 65 = 2125, and its pressed flag at 2572 + 65 =
    // 2637.
    EXPECT_EQ(f[2060 + 65], 1);              // down
    EXPECT_EQ(f[2572 + 65], 1);              // pressed
    EXPECT_EQ(i32(3026), 0x01020304);        // last x
    EXPECT_EQ(i32(3030), -2);                // last y
}
} // namespace
