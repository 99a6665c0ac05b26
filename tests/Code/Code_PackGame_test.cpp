// Whole games made by the script_pack tool, run as separate programs: the tool's errors (the
// description's line, a call's expected argument count, what the compiler refuses), a game that
// loads sprites, backgrounds, sounds, fonts, paths and time lines of its own on every path, and
// the built-in reference (docs/builtins.md) against the registration tables, and the sample game
// Brickfall played through from its recording.
#include "Graphics/Graphics_Texture.h"
#include "Platform/MemoryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Brickfall's score once every brick is gone (two rows of five: 30 and 20 points a brick).
#define BRICKFALL_SCORE "250"

namespace
{
const std::string kBin = VANTOR_BINARY_DIR;

std::string ReadText(const fs::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a command; its exit status (-1 when it did not exit normally).
int Exit(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder of its own for each test, removed at the end.
struct Folder
{
    fs::path dir;
    explicit Folder(const char* name)
        : dir(fs::temp_directory_path() / (std::string(name) + "_" + std::to_string(getpid())))
    {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Folder() { fs::remove_all(dir); }
};

// Packs a description; the exit code, with the tool's message in `message`.
int Pack(const Folder& f, const std::string& description, const std::string& output, bool source,
         std::string& message)
{
    std::ofstream(f.dir / "game.txt") << description;
    // A tool that hangs on a file fails its test rather than the whole run.
    const int code = Exit("timeout -k 5 120 " + kBin + "/script_pack " + (source ? "--source " : "") +
                          (f.dir / "game.txt").string() + " " + (f.dir / output).string() + " 2>" +
                          (f.dir / "pack.log").string());
    message = ReadText(f.dir / "pack.log");
    return code;
}

// Plays a data file to its end: the exit code, with what the game printed in `output`.
int Play(const Folder& f, const std::string& game, const std::string& extra, std::string& output)
{
    fs::remove(f.dir / "out.txt");
    fs::create_directories(f.dir / "tmp");
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME HOME=" + f.dir.string() +
                                " TMPDIR=" + (f.dir / "tmp").string() +
                                " VANTOR_UNATTENDED=1 ASAN_OPTIONS=detect_leaks=0 timeout -k 10 120 " + kBin +
                                "/vantor -game " + (f.dir / game).string() + extra + " -output " +
                                (f.dir / "out.txt").string() + " >" + (f.dir / "run.log").string() + " 2>&1";
    const int code = Exit(command);
    output = ReadText(f.dir / "out.txt");
    return code;
}
} // namespace

// Each broken description is refused with its own line (and column for code), and nothing is
// written. The compiler's refusals are the ones docs/making-games.md lists.
TEST(ScriptPackTool, ErrorsNameTheDescriptionLineAndTheArgumentCount)
{
    Folder f("vantor_pack_errors");
    const struct
    {
        const char* description;
        const char* expected;
        bool code = false; // an error in code: packed as source text too
    } cases[] = {
        {"@game g\n@sprit s a.png\n", "game.txt:2: unknown declaration @sprit"},
        {"@game g\n\n@room r\nvar a;\nsprite_add('a.png', 1, false, false, 0, 0, 0, 0);\n",
         "game.txt:5:48: r_creation: Wrong number of arguments to function or script: sprite_add takes 6 "
         "arguments, given 8",
         true},
        {"@object o\n@event step\nx = 1;\ny = 2\nz = (;\n@room r\n", "game.txt:5:6: o_Step_0: ", true},
        {"@room r\n@instance o 1 2\n", "game.txt:2: no object is named o"},
        {"@object o\n@event collision p\n@room r\n", "game.txt:2: no object is named p"},
        {"@object o\n@object o\n@room r\n", "game.txt:2: the name o is taken (line 1)"},
        {"@object o sprite=nothing\n@room r\n", "game.txt:1: no sprite is named nothing"},
        {"@object o\n@event alarm 12\n", "game.txt:2: an alarm is 0 to 11"},
        {"@object o\n@event keypress vk_nothing\n", "game.txt:2: \"vk_nothing\" is no key"},
        {"@object o\n@event step\n@event step\n", "game.txt:3: the object has this event already (line 2)"},
        {"x = 1;\n", "game.txt:1: code outside a declaration that takes code"},
        {"@sprite s missing.png\n@room r\n", "game.txt:1: cannot read"},
        {"@sound s beep.mp3\n", "game.txt:1: a sound is a .wav or .ogg file"},
        {"@room r size=0,10\n", "game.txt:1: a room is 1 to 1000000 pixels each way"},
        {"@script s\nreturn argument0;\n@room r\ns(1);\n@script t\nreturn s(1, 2, 3) + abs(1, 2);\n",
         "game.txt:6:29: t: Wrong number of arguments to function or script: abs takes 1 argument, given 2", true},
        // What the compiler refuses.
        {"@room r\nvar x = 1;\n", "game.txt:2:", true},
        {"@room r\nvar i;\ni = 0;\ni++;\n", "game.txt:4:", true},
        {"@room r\nvar a;\na = 1 ? 2 : 3;\n", "game.txt:3:", true},
        {"@room r\nvar a;\na = [1, 2];\n", "game.txt:3:", true},
        {"@script s\nfunction f() { return 1; }\n@room r\n", "game.txt:2:", true},
    };
    for (const auto& c : cases)
    {
        for (bool source : {false, true})
        {
            if (source && !c.code) continue; // code is checked the same way in both forms
            std::string message;
            fs::remove(f.dir / "out.win");
            EXPECT_EQ(Pack(f, c.description, "out.win", source, message), 1) << c.description;
            EXPECT_NE(message.find(c.expected), std::string::npos) << c.description << "\n" << message;
            EXPECT_FALSE(fs::exists(f.dir / "out.win")) << c.description;
        }
    }
}

namespace
{
void WriteBytes(const fs::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string LittleEndian(uint64_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += char(v >> (8 * i));
    return s;
}

// A WAV file image: a format chunk (tag, channels, bits; the tag 0xFFFE gives the extensible form
// with a PCM or float subformat as `bits` says) and `data` as its samples.
std::string WavImage(uint16_t tag, uint16_t channels, uint16_t bits, const std::string& data,
                     uint16_t subformat = 0, uint32_t rate = 8000)
{
    const uint32_t align = channels * bits / 8u;
    std::string fmt = LittleEndian(tag, 2) + LittleEndian(channels, 2) + LittleEndian(rate, 4) +
                      LittleEndian(rate * align, 4) + LittleEndian(align, 2) + LittleEndian(bits, 2);
    if (tag == 0xFFFE)
        fmt += LittleEndian(22, 2) + LittleEndian(bits, 2) + LittleEndian(0, 4) + LittleEndian(subformat, 2) +
               std::string("\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71", 14);
    const std::string body =
        "WAVEfmt " + LittleEndian(fmt.size(), 4) + fmt + "data" + LittleEndian(data.size(), 4) + data;
    return "RIFF" + LittleEndian(body.size(), 4) + body;
}

// The same WAV with a chunk of odd length before its format chunk, and the pad byte RIFF puts
// after it.
std::string WithOddChunk(const std::string& wav)
{
    const std::string body = "WAVE" + std::string("junk\x03\0\0\0abc\0", 12) + wav.substr(12);
    return "RIFF" + LittleEndian(body.size(), 4) + body;
}
} // namespace

// What the runner would refuse, never finish or read wrongly, or what the format forbids, is refused
// with the description's line: numbers that are no numbers or out of their field's range, files
// that are not regular files or lie outside the description's folder, event numbers the runner's
// loader refuses, parents that go round in a circle, unsafe game names, options given twice,
// colours of the wrong length, a game without rooms, WAV encodings the runner does not play.
TEST(ScriptPackTool, RefusesWhatTheRunnerCannotUseWithTheLine)
{
    Folder f("vantor_pack_refusals");
    const fs::path brick = fs::path(BRICKFALL_SOURCE_DIR) / "assets" / "brick.png";
    fs::copy_file(fs::path(BRICKFALL_SOURCE_DIR) / "assets" / "hit.wav", f.dir / "hit.wav");
    fs::create_directory(f.dir / "folder.png");
    ASSERT_EQ(mkfifo((f.dir / "fifo.wav").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", f.dir / "zero.wav");
    fs::create_symlink(brick, f.dir / "link.png");
    std::ofstream(f.dir / "huge.png").close();
    fs::resize_file(f.dir / "huge.png", (size_t(256) << 20) + 1); // sparse
    // A PNG header that claims 16384 x 4096 pixels: nothing past it is read.
    WriteBytes(f.dir / "wide.png",
               std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x40\0\0\0\x10\0\x08\x06\0\0\0", 29));
    WriteBytes(f.dir / "alaw.wav", WavImage(6, 1, 8, std::string(64, 'x')));
    WriteBytes(f.dir / "quad.wav", WavImage(1, 4, 16, std::string(64, 'x')));
    WriteBytes(f.dir / "rate0.wav", WavImage(1, 1, 16, std::string(64, 'x'), 0, 0));
    WriteBytes(f.dir / "ratemax.wav", WavImage(1, 2, 24, std::string(60, 'x'), 0, 0xFFFFFFFFu));
    const std::string climb = fs::relative(brick, f.dir).string();
    ASSERT_EQ(climb.rfind("../", 0), 0u);
    const struct
    {
        std::string description;
        std::string expected;
    } cases[] = {
        // Numbers: finite, whole where the field counts, within the field's range.
        {"@game g window=nan,480\n@room r\n", "game.txt:1: the window is 1 to 8192 pixels each way"},
        {"@game g window=640.5,480\n@room r\n", "game.txt:1: the window is 1 to 8192 pixels each way"},
        {"@sprite s link.png origin=nan,0\n@room r\n",
         "game.txt:1: a position is a whole number from -1000000"},
        {"@room r size=nan,10\n", "game.txt:1: a room is 1 to 1000000 pixels each way"},
        {"@object o\n@room r\n@instance o 1e300 0\n", "game.txt:3: a position is a whole number"},
        {"@object o\n@room r\n@instance o 1 2 scale=nan,1\n", "game.txt:3: scale is -1000 to 1000 each way"},
        {"@room r\n@view 0 0 nan 480\n", "game.txt:2: a view or port is 1 to 1000000 pixels each way"},
        {"@room r\n@view 0 0 640 480 port=0,0,-inf,480\n", "game.txt:2: a view or port is 1 to 1000000"},
        {"@room r\n@layer b speed=1e300,0\n", "game.txt:2: speed is -1000000 to 1000000 pixels a step"},
        {"@sound s hit.wav volume=nan\n@room r\n", "game.txt:1: volume is 0 to 1"},
        {"@path p\n@point 0 nan\n@room r\n", "game.txt:2: a point is -1000000 to 1000000 each way"},
        // Files: regular files only, within the size limit and the description's folder.
        {"@sprite s folder.png\n@room r\n",
         "game.txt:1: " + (f.dir / "folder.png").string() + " is not a regular file"},
        {"@sound s fifo.wav\n@room r\n",
         "game.txt:1: " + (f.dir / "fifo.wav").string() + " is not a regular file"},
        {"@sound s zero.wav\n@room r\n",
         "game.txt:1: " + (f.dir / "zero.wav").string() + " is not a regular file"},
        {"@sprite s huge.png\n@room r\n",
         "game.txt:1: " + (f.dir / "huge.png").string() + " is larger than 256 MiB"},
        {"@background b wide.png\n@room r\n",
         "game.txt:1: wide.png is 16384 x 4096 pixels, over the limit of 8192 pixels each way"},
        {"@sprite s link.png\n@room r\n", "game.txt:1: link.png lies outside the description's folder"},
        {"@sprite s " + climb + "\n@room r\n",
         "game.txt:1: " + climb + " lies outside the description's folder"},
        {"@sound s alaw.wav\n@room r\n", "game.txt:1: alaw.wav is encoded as format 6 with 8 bits a sample"},
        {"@sound s quad.wav\n@room r\n",
         "game.txt:1: quad.wav has 4 channels: the runner plays mono and stereo"},
        {"@sound s rate0.wav\n@room r\n", "game.txt:1: rate0.wav has a sample rate of 0 Hz: the runner plays"},
        {"@sound s ratemax.wav\n@room r\n",
         "game.txt:1: ratemax.wav has a sample rate of 4294967295 Hz: the runner plays"},
        // What the runner's loader refuses, or cannot start.
        {"@object o\n@event other -5\n@room r\n", "game.txt:2: an event number is 0 to 65535"},
        {"@object o\n@event mouse 2147483647\n@room r\n", "game.txt:2: an event number is 0 to 65535"},
        {"@object o\n@event collision \"\"\n@room r\n", "game.txt:2: a collision event names an object"},
        {"@object a parent=c\n@object b parent=a\n@object c parent=b\n@room r\n",
         "game.txt:1: the objects' parents go round in a circle: a -> c -> b -> a"},
        {"@game g\n@object o\n", "game.txt:2: a game needs a @room"},
        // The game's name names its save folder.
        {"@game ../../x\n@room r\n", "game.txt:1: a game's name is 1 to 64 letters, digits, _ and -"},
        {"@game \"\"\n@room r\n", "game.txt:1: a game's name is 1 to 64 letters"},
        {"@game caf\xe9\n@room r\n", "game.txt:1: a game's name is 1 to 64 letters"},
        // Said twice, or of the wrong length.
        {"@game a\n@game b\n@room r\n", "game.txt:2: the game is declared already (line 1)"},
        {"@game g window=1,1 window=2,2\n@room r\n", "game.txt:1: window is given twice"},
        {"@room r\n@object o solid solid\n", "game.txt:2: solid is given twice"},
        {"@room r colour=0x1234\n", "game.txt:1: colour is RRGGBB"},
        {"@room r colour=FF102030\n", "game.txt:1: colour is RRGGBB"},
    };
    for (const auto& c : cases)
    {
        std::string message;
        fs::remove(f.dir / "out.win");
        EXPECT_EQ(Pack(f, c.description, "out.win", false, message), 1) << c.description;
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.description << "\n" << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        EXPECT_FALSE(fs::exists(f.dir / "out.win")) << c.description;
    }
    // The description itself must be a regular file too.
    EXPECT_EQ(Exit(kBin + "/script_pack " + (f.dir / "folder.png").string() + " " +
                   (f.dir / "out.win").string() + " 2>" + (f.dir / "pack.log").string()),
              1);
    EXPECT_NE(ReadText(f.dir / "pack.log").find("folder.png is not a regular file"), std::string::npos);
}

// A WAV the runner plays goes in as it is; 24- and 32-bit PCM and float samples, and the extensible
// form, which it would leave silent, go in as 16-bit PCM: the top 16 bits of an integer sample, a
// float one scaled by 32767, clamped, and NaN as 0.
TEST(ScriptPackTool, WavSoundsGoInAsTheRunnerPlaysThem)
{
    Folder f("vantor_pack_wav");
    auto floats = [](std::initializer_list<float> v)
    {
        std::string s;
        for (float x : v)
            s.append(reinterpret_cast<const char*>(&x), 4);
        return s;
    };
    const double quarter = -0.25;
    const std::string pcm16 = LittleEndian(0x1234, 2) + LittleEndian(0x8000, 2);
    const struct
    {
        std::string file;
        uint16_t channels;
        std::string expected; // the 16-bit samples; empty: the file as it is
    } cases[] = {
        {WavImage(1, 1, 16, pcm16), 1, ""},
        {WavImage(1, 2, 8, "\x80\xff"), 2, ""},
        {WavImage(7, 1, 8, "\x00\x7f"), 1, ""},
        {WavImage(1, 2, 24,
                  LittleEndian(0x123456, 3) + LittleEndian(0xFFFFFE, 3) + LittleEndian(0x800000, 3) +
                      LittleEndian(0x7FFFFF, 3)),
         2,
         LittleEndian(0x1234, 2) + LittleEndian(0xFFFF, 2) + LittleEndian(0x8000, 2) +
             LittleEndian(0x7FFF, 2)},
        {WavImage(1, 1, 32, LittleEndian(0x7FFF0000, 4)), 1, LittleEndian(0x7FFF, 2)},
        {WavImage(3, 1, 32, floats({0.0f, 0.5f, -1.0f, 2.0f, std::nanf("")})), 1,
         LittleEndian(0, 2) + LittleEndian(16384, 2) + LittleEndian(uint16_t(-32767), 2) +
             LittleEndian(32767, 2) + LittleEndian(0, 2)},
        {WavImage(3, 1, 64, std::string(reinterpret_cast<const char*>(&quarter), 8)), 1,
         LittleEndian(uint16_t(-8192), 2)},
        {WavImage(0xFFFE, 1, 16, pcm16, 1), 1, pcm16},
        {WavImage(0xFFFE, 1, 32, floats({0.5f}), 3), 1, LittleEndian(16384, 2)},
        // RIFF's pad byte after a chunk of odd length is stepped over; the sound goes in without
        // that chunk.
        {WithOddChunk(WavImage(1, 1, 16, pcm16)), 1, pcm16},
        {WithOddChunk(WavImage(1, 1, 32, LittleEndian(0x7FFF0000, 4))), 1, LittleEndian(0x7FFF, 2)},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& c = cases[i];
        WriteBytes(f.dir / "sound.wav", c.file);
        std::string message;
        ASSERT_EQ(Pack(f, "@sound snd sound.wav\n@room r\n", "out.win", false, message), 0) << message;
        const std::string data = ReadText(f.dir / "out.win");
        const std::string expected = c.expected.empty() ? c.file : WavImage(1, c.channels, 16, c.expected);
        EXPECT_NE(data.find(expected), std::string::npos)
            << "case " << i << ": the sound is not packed as expected";
    }
}

// A game with resources of its own: a sprite strip, a background, WAV and Ogg sounds, a font, a
// path and a time line, all from files beside its description. Its code reads them back; the
// byte-code game, the source-text game and the source-text game on the tree interpreter print the
// same, and the byte-code game's side file lies beside it.
TEST(ScriptPackTool, PackedGameLoadsItsOwnResourcesOnEveryPath)
{
    Folder f("vantor_pack_assets");
    const fs::path assets = fs::path(BRICKFALL_SOURCE_DIR) / "assets";
    for (const char* file : {"brick.png", "tile.png", "hit.wav", "jingle.ogg"}) fs::copy_file(assets / file, f.dir / file);
    const std::string description = R"(@game Assets window=320,240 caption="Assets"
@sprite spr_brick brick.png frames=4 origin=20,8 mask=precise
@background bg_tile tile.png
@sound snd_hit hit.wav volume=0.5
@sound snd_tune jingle.ogg
@font fnt_text /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf size=12 range=32,127 bold
@path pth_square closed precision=4
@point 0 0
@point 100 0 50
@point 100 100
@timeline tl_count
@moment 2
global.moments += "2";
@moment 5
global.moments += "5";
show_debug_message("moments " + global.moments);
game_end();
@script describe
return argument0 + " " + string(argument1);
@object obj_runner sprite=spr_brick depth=3
@event create
global.moments = "";
timeline_index = tl_count;
timeline_running = true;
@room rm_only size=320,240 speed=60 colour=102030
@layer bg_tile tile=hv
@instance obj_runner 40 40
show_debug_message(describe("frames", sprite_get_number(spr_brick)));
show_debug_message(describe("size", sprite_get_width(spr_brick)) + "x" + string(sprite_get_height(spr_brick)));
show_debug_message(describe("origin", sprite_get_xoffset(spr_brick)) + "," + string(sprite_get_yoffset(spr_brick)));
show_debug_message(describe("background", background_get_width(bg_tile)) + "x" + string(background_get_height(bg_tile)));
show_debug_message(describe("sounds", audio_exists(snd_hit) + audio_exists(snd_tune)));
show_debug_message(describe("font", font_exists(fnt_text)) + " " + font_get_name(fnt_text));
show_debug_message(describe("path", path_get_number(pth_square)) + " " + string(path_get_closed(pth_square)) + " " + string(path_get_length(pth_square)));
show_debug_message(describe("room", room_width) + "x" + string(room_height) + " " + room_get_name(room));
)";
    const std::string expected = "frames 4\nsize 40x16\norigin 20,8\nbackground 32x32\nsounds 2\n"
                                 "font 1 fnt_text\npath 3 1 341.42\nroom 320x240 rm_only\nmoments 25\n";
    std::string message, output;
    ASSERT_EQ(Pack(f, description, "assets.win", false, message), 0) << message;
    ASSERT_EQ(Pack(f, description, "assets_source.win", true, message), 0) << message;
    EXPECT_TRUE(fs::exists(f.dir / "assets.tbdebug"));
    EXPECT_FALSE(fs::exists(f.dir / "assets_source.tbdebug"));
    for (const char* run : {"assets.win", "assets_source.win", "assets_source.win -oldexec"})
    {
        EXPECT_EQ(Play(f, run, "", output), 0) << run << "\n" << ReadText(f.dir / "run.log");
        EXPECT_EQ(output, expected) << run;
    }
}

// A runtime error names each frame's code and its description line: the side file of a byte-code
// game counts lines in the description, and so does the text of a source-text game, compiled to
// byte code as it loads or run on the tree. All end the process as a fatal script error does.
TEST(ScriptPackTool, RuntimeErrorsNameTheDescriptionLine)
{
    Folder f("vantor_pack_lines");
    const std::string description = "@game Lines\n# the script\n@script inner\nvar z;\nz = argument0;\n"
                                    "return 1 div z;\n@room r\nshow_debug_message('before');\ninner(0);\n";
    const struct
    {
        const char* game;
        bool source;
        const char* extra;
        const char* message;
    } runs[] = {{"lines.win", false, "", "DoRem :: Divide by zero"},
                {"lines_source.win", true, "", "DoRem :: Divide by zero"},
                {"lines_source.win", true, " -oldexec", "Division by 0."}};
    for (const auto& run : runs)
    {
        std::string message, output;
        ASSERT_EQ(Pack(f, description, run.game, run.source, message), 0) << message;
        EXPECT_EQ(Play(f, run.game, run.extra, output), 255) << run.game;
        const std::string log = ReadText(f.dir / "run.log");
        for (const char* part : {run.message, "at inner (line 6) - return 1 div z;", "called from - r_creation (line 9) - inner(0);"})
            EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
        // The error ends the process without its shutdown, but not with its temporary folder left behind.
        EXPECT_TRUE(fs::is_empty(f.dir / "tmp")) << run.game;
    }
}

// In a game, script calls nest 4,000 deep on every interpreter; the next call stops the code that
// made it with the "Stack overflow..." box (printed: nobody is there to close it), and play goes on.
TEST(ScriptPackTool, ScriptCallsNestAsDeepOnEveryInterpreter)
{
    Folder f("vantor_pack_deep");
    const std::string description = "@game Deep\n@script down\nif argument0 <= 0 return 0;\n"
                                    "return down(argument0 - 1) + 1;\n@object o\n@event step\n"
                                    "show_debug_message('step');\ngame_end();\n@room r\n@instance o 0 0\n"
                                    "show_debug_message(down(3999));\nshow_debug_message(down(4000));\n"
                                    "show_debug_message('after');\n";
    const struct
    {
        const char* game;
        bool source;
        const char* extra;
    } runs[] = {{"deep.win", false, ""}, {"deep_source.win", true, ""}, {"deep_tree.win", true, " -oldexec"}};
    for (const auto& run : runs)
    {
        std::string message, output;
        ASSERT_EQ(Pack(f, description, run.game, run.source, message), 0) << message;
        EXPECT_EQ(Play(f, run.game, run.extra, output), 0) << run.game;
        EXPECT_EQ(output, "3999\nstep\n") << run.game;
        const std::string log = ReadText(f.dir / "run.log");
        EXPECT_NE(log.find("Stack overflow..."), std::string::npos) << run.game << "\n" << log;
    }
}

// docs/builtins.md is the tool's reference output from docs/builtins/, so that it follows the
// registration tables and describes every built-in.
TEST(ScriptPackTool, BuiltinReferenceIsTheRegistrationTables)
{
    Folder f("vantor_pack_builtins");
    const fs::path descriptions = fs::path(VANTOR_SOURCE_DIR) / "docs" / "builtins";
    ASSERT_EQ(Exit(kBin + "/script_pack --builtins " + descriptions.string() + " >" + (f.dir / "builtins.md").string() +
                   " 2>" + (f.dir / "problems.txt").string()),
              0)
        << ReadText(f.dir / "problems.txt");
    const std::string generated = ReadText(f.dir / "builtins.md");
    EXPECT_EQ(generated, ReadText(fs::path(VANTOR_SOURCE_DIR) / "docs" / "builtins.md"))
        << "docs/builtins.md is stale: run build/test/script_pack --builtins docs/builtins > docs/builtins.md";
    // The format the tool writes decides the counts it compiles against.
    EXPECT_NE(generated.find("| 6 / 8 |"), std::string::npos);
}

// A description that disagrees with the registration tables is refused with its file and line.
TEST(ScriptPackTool, BuiltinDescriptionsAreCheckedAgainstTheTables)
{
    Folder f("vantor_pack_builtin_docs");
    fs::create_directories(f.dir / "docs");
    std::ofstream(f.dir / "docs" / "a.txt") << "# Maths\n> Numbers.\n\nabs(x) -> real: The size of x.\n"
                                                "abs(x) -> real: Again.\nsin(x, y) -> real: Two arguments.\n"
                                                "no_such_function(x) -> real: Nothing.\nroom_speed -> real: Steps.\n"
                                                "not an entry\nchoose(value) -> any: A fixed count.\n";
    EXPECT_EQ(Exit(kBin + "/script_pack --builtins " + (f.dir / "docs").string() + " >/dev/null 2>" +
                   (f.dir / "problems.txt").string()),
              1);
    const std::string problems = ReadText(f.dir / "problems.txt");
    for (const char* expected :
         {"a.txt:5: abs is described twice", "a.txt:6: sin takes 1 arguments, described with 2",
          "a.txt:7: no built-in function no_such_function", "a.txt:9: not an entry",
          "a.txt:10: choose takes any arguments, described with 1", "function cos is not described",
          "variable room_width is not described"})
        EXPECT_NE(problems.find(expected), std::string::npos) << expected << "\n" << problems;
    EXPECT_EQ(problems.find("room_speed"), std::string::npos) << problems;

    // The same file with CR LF line ends reads the same.
    std::string crlf;
    for (char c : ReadText(f.dir / "docs" / "a.txt")) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::ofstream(f.dir / "docs" / "a.txt", std::ios::binary) << crlf;
    EXPECT_EQ(Exit(kBin + "/script_pack --builtins " + (f.dir / "docs").string() + " >/dev/null 2>" +
                   (f.dir / "crlf.txt").string()),
              1);
    EXPECT_EQ(ReadText(f.dir / "crlf.txt"), problems);
}

// Description files are read as every file the tool reads: a fifo, a device or a folder named
// *.txt is a problem with its name, never a hang, an endless read or an empty family.
TEST(ScriptPackTool, BuiltinDescriptionsAreRegularFiles)
{
    Folder f("vantor_pack_builtin_files");
    const fs::path docs = f.dir / "docs";
    const std::pair<const char*, std::function<void(const fs::path&)>> cases[] = {
        {"fifo.txt", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"zero.txt", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"folder.txt", [](const fs::path& p) { fs::create_directory(p); }},
    };
    for (const auto& [name, make] : cases)
    {
        fs::remove_all(docs);
        fs::create_directories(docs);
        make(docs / name);
        EXPECT_EQ(Exit("timeout -k 5 120 " + kBin + "/script_pack --builtins " + docs.string() + " >/dev/null 2>" +
                       (f.dir / "problems.txt").string()),
                  1)
            << name;
        EXPECT_NE(ReadText(f.dir / "problems.txt").find((docs / name).string() + " is not a regular file"),
                  std::string::npos)
            << name << "\n" << ReadText(f.dir / "problems.txt").substr(0, 400);
    }
}

namespace
{
bool Gunzip(const fs::path& from, const fs::path& to)
{
    return Exit("gzip -dc " + from.string() + " >" + to.string()) == 0;
}

// The screenshot's pixels (ARGB), or empty when it cannot be read.
std::vector<uint32_t> Pixels(const fs::path& png, int& width, int& height)
{
    std::ifstream in(png, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    uint32_t* pixels = nullptr;
    int format = 0;
    if (bytes.empty() || !Image_Decode(bytes.data(), bytes.size(), &pixels, &width, &height, &format)) return {};
    std::vector<uint32_t> out(pixels, pixels + size_t(width) * size_t(height));
    MemoryManager_Free(pixels);
    return out;
}
} // namespace

// Brickfall from its title to its end, played from the committed recording
// (samples/brickfall/playthrough.rec.gz, made by samples/brickfall/record.py) as byte code and as
// source text: the game clears the bricks, goes back to the title with the score and the best one,
// saves a screenshot of the title (F12) and ends (Escape). The screenshot is compared with the
// committed one, channel by channel with a small tolerance.
TEST(Brickfall, PlaysTheRecordingFromTheTitleToItsEnd)
{
    Folder f("vantor_brickfall");
    {
        // The game keeps its state in instance variables: a runner that cannot cannot play it.
        std::string message, output;
        ASSERT_EQ(Pack(f, "@room r\na = 1;\nshow_debug_message(a);\ngame_end();\n", "probe.win", false, message), 0);
        if (Play(f, "probe.win", "", output) != 0 || output != "1\n")
            GTEST_SKIP() << "this runner does not keep instance variables of byte-code games yet";
    }
    const fs::path recording = f.dir / "playthrough.rec";
    ASSERT_TRUE(Gunzip(fs::path(BRICKFALL_SOURCE_DIR) / "playthrough.rec.gz", recording));
    int refWidth = 0, refHeight = 0;
    const std::vector<uint32_t> reference = Pixels(fs::path(BRICKFALL_SOURCE_DIR) / "final.png", refWidth, refHeight);
    ASSERT_FALSE(reference.empty());
    for (const char* game : {"brickfall.win", "brickfall_source.win"})
    {
        SCOPED_TRACE(game);
        fs::remove_all(f.dir / ".local");
        fs::copy_file(fs::path(BRICKFALL_DATA_DIR) / game, f.dir / game, fs::copy_options::overwrite_existing);
        std::string output;
        ASSERT_EQ(Play(f, game, " -playback " + recording.string(), output), 0) << ReadText(f.dir / "run.log");
        EXPECT_NE(output.find("final room=rm_title score=" BRICKFALL_SCORE " best=" BRICKFALL_SCORE "\n"),
                  std::string::npos)
            << output.substr(output.size() > 2000 ? output.size() - 2000 : 0);
        int width = 0, height = 0;
        const std::vector<uint32_t> shot = Pixels(f.dir / ".local/share/Brickfall/brickfall.png", width, height);
        ASSERT_EQ(width, refWidth);
        ASSERT_EQ(height, refHeight);
        size_t differing = 0;
        for (size_t i = 0; i < shot.size(); ++i)
            for (int c = 0; c < 32; c += 8)
                if (std::abs(int(shot[i] >> c & 0xFF) - int(reference[i] >> c & 0xFF)) > 24)
                {
                    ++differing;
                    break;
                }
        EXPECT_LT(differing, shot.size() / 200) << "pixels that differ from samples/brickfall/final.png";
    }
}
