// Command line: the tokenizer's byte rules, the switches, the parameter list and the "@" files.
#include "Runner/Runner_CommandLine.h"

#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Runner/Runner_Main.h"

#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Every token that the tokenizer finds lands in the parameter list; trailing separators add none.
std::vector<std::string> Tokenize(const char* text)
{
    std::vector<std::string> tokens;
    for (int position = 0;;)
    {
        // The count, not the token's text, tells when the input has run out: a quoted empty string
        // is a token too. A full list would end the loop as well, so the texts given here must
        // hold fewer than COMMANDLINE_PARAMETER_MAX tokens and start from an emptied list.
        int before = CommandLine_ParameterCount();
        position = CommandLine_NextToken(text, position);
        if (CommandLine_ParameterCount() == before) break;
        // Copied into a string at once, as the next round changes what CommandLine_Token returns.
        tokens.emplace_back(CommandLine_Token());
    }
    return tokens;
}

// Switches, parameters and file names live in the process, not in an object, so they are reset on
// both sides of a test. Tests that expect a null exit game or no chosen game rely on this.
struct CommandLineTest : ::testing::Test
{
    void SetUp() override
    {
        Runner_ResetProcessState();
        CommandLine_Free();
    }
    void TearDown() override
    {
        CommandLine_Free();
        Runner_ResetProcessState();
    }
};
} // namespace

TEST_F(CommandLineTest, TokenizerKeepsTheByteRules)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"a  b\tc", {"a", "b", "c"}},
        {"  leading and trailing  ", {"leading", "and", "trailing"}},
        // Quotes group separators and are dropped wherever they open and close.
        {"-game \"C:/My Games/x.win\"", {"-game", "C:/My Games/x.win"}},
        {"ab\"c d\"ef g", {"abc def", "g"}},
        {"\"\" x", {"", "x"}},
        {"\"unclosed quote runs to the end", {"unclosed quote runs to the end"}},
        // Bytes from 0x80 up separate tokens unless quoted: an unquoted non-ASCII folder cuts.
        {"/home/j\xC3\xBCrgen/x.win", {"/home/j", "rgen/x.win"}},
        {"\"/home/j\xC3\xBCrgen/x.win\"", {"/home/j\xC3\xBCrgen/x.win"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases)
    {
        CommandLine_Parse(nullptr); // empties the parameter list
        EXPECT_EQ(Tokenize(c.text), c.tokens) << "text: " << c.text;
        // Stops the test on a wrong count, since the loop below indexes the list by the expected
        // tokens. It also shows that nothing from the case before is left in the list.
        ASSERT_EQ(CommandLine_ParameterCount(), static_cast<int>(c.tokens.size())) << c.text;
        for (size_t i = 0; i < c.tokens.size(); ++i)
            EXPECT_STREQ(CommandLine_Parameter(int(i)), c.tokens[i].c_str());
    }
}

TEST_F(CommandLineTest, LongTokensAndManyTokensAreCutWithoutOverrun)
{
    std::string text(10000, 'x');
    text += " next";
    // The token is longer than the buffer, yet the position returned is that of the space behind
    // it, index 10000.
    int position = CommandLine_NextToken(text.c_str(), 0);
    EXPECT_EQ(position, 10000); // the scan runs to the token's end
    EXPECT_EQ(std::string(CommandLine_Token()), std::string(COMMANDLINE_TOKEN_MAX - 1, 'x'));
    // Continues at that space. Had the scan stopped where the text was cut, the remaining x's
    // would come out here as a second token instead of "next".
    CommandLine_NextToken(text.c_str(), position);
    EXPECT_STREQ(CommandLine_Token(), "next");

    // Makes 151 tokens, t0 to t149 and the switch. With room for 100, the last one kept is t99 at
    // index 99, and index 100 gives null.
    std::string many;
    for (int i = 0; i < 150; ++i)
        many += "t" + std::to_string(i) + " ";
    many += "-noaudio";
    CommandLine_Parse(many.c_str());
    EXPECT_EQ(CommandLine_ParameterCount(), COMMANDLINE_PARAMETER_MAX);
    EXPECT_STREQ(CommandLine_Parameter(99), "t99");
    EXPECT_EQ(CommandLine_Parameter(100), nullptr);
    EXPECT_TRUE(CommandLine_Switches().noAudio); // switches past the list's end still count
}

TEST_F(CommandLineTest, SwitchesSetTheirFlagsAndArguments)
{
    CommandLine_Parse(
        "prog.exe -game \"dir with space/g.win\" -exit back.win -ext -oldexec -noaudio -inawindow "
        "-trace -steam -software -intel -vanillaGFX -networkdebug -dir d -record rec.bin "
        "-profiledump prof.txt 12x unknown");
    // The reference is used again after the later parses, so each parse has to update this same
    // object in place.
    const RunnerSwitches& s = CommandLine_Switches();
    EXPECT_STREQ(Runner_GetGameFileName(), "dir with space/g.win");
    EXPECT_STREQ(Runner_GetExitGame(), "back.win");
    EXPECT_TRUE(s.externalCallsOff && s.oldExec && s.noAudio && s.inAWindow && s.trace);
    EXPECT_TRUE(s.steam && s.softwareVertices && s.intelWorkarounds && s.vanillaGfx && s.networkDebug);
    EXPECT_STREQ(s.directory, "d");
    EXPECT_TRUE(s.record);
    EXPECT_STREQ(s.recordFile, "rec.bin");
    EXPECT_STREQ(s.profileDumpFile, "prof.txt");
    // Only the leading digits of "12x" count.
    EXPECT_EQ(s.profileDumpSeconds, 12);
    // Switches and their arguments stay in the list beside the plain words, and the quoted path
    // counts as one: indexes 0 to 22.
    EXPECT_EQ(CommandLine_ParameterCount(), 23);
    EXPECT_STREQ(CommandLine_Parameter(0), "prog.exe");
    EXPECT_STREQ(CommandLine_Parameter(22), "unknown");

    // The next parse resets the per-pass flags; trace and the file names stay.
    CommandLine_Parse("-playback");
    EXPECT_FALSE(s.externalCallsOff || s.oldExec || s.noAudio || s.inAWindow || s.record);
    EXPECT_TRUE(s.playback);
    // As -playback is the last token here, the rec.bin of the first parse has to give way to an
    // empty string.
    EXPECT_STREQ(s.recordFile, ""); // a switch's missing argument is empty
    EXPECT_TRUE(s.trace);

    CommandLine_Parse("-profiledump p notanumber");
    EXPECT_EQ(s.profileDumpSeconds, 0);
}

TEST_F(CommandLineTest, LogFileSwitchesReachTheConsoles)
{
    // A folder of its own: other checkouts on the machine run this test at the same time.
    std::string name = (fs::temp_directory_path() / "vantor_cl_logs_XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so the path may be taken from the
    // string only after this call.
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    fs::path dir = name;
    fs::path out = dir / "out.log", debug = dir / "debug.log";
    fs::remove(out);
    fs::remove(debug);
    // The paths go in without quotes, so the temporary folder's name must hold no spaces and no
    // bytes from 0x80 up, which would split them.
    std::string text = "-output " + out.string() + " -debugoutput " + debug.string();
    CommandLine_Parse(text.c_str());
    OutputConsole->Output("game line\n");
    DebugConsole->Output("runner line\n");
    // Both calls belong before the reads: text still held in a stream's buffer would be absent
    // from the files.
    Console_SetLogFile(false, nullptr);
    Console_SetLogFile(true, nullptr);
    // A file that cannot be opened reads as an empty string, so a log that was never made fails
    // the comparison. Comparing whole contents also shows that neither line reached the other
    // console's file.
    auto read = [](const fs::path& p)
    {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(read(out), "game line\n");
    EXPECT_EQ(read(debug), "runner line\n");
    fs::remove_all(dir);
}

TEST_F(CommandLineTest, DebugCountsOnlyBeforeAGameIsChosen)
{
    // Needs a start with no game chosen, which the fixture's reset gives. The expected value has
    // two bits set, 0x10 and 0x02.
    CommandLine_Parse("-debug -game g.win -audiodebug");
    EXPECT_EQ(CommandLine_Switches().debugOverlayFlags, 0x12);

    // A game already chosen (data.win beside the executable, or "-game" first) makes it a
    // release run.
    CommandLine_Parse("-game g.win -debug");
    // Zero also means that the 0x12 of the first parse did not carry over.
    EXPECT_EQ(CommandLine_Switches().debugOverlayFlags, 0);
}

TEST_F(CommandLineTest, LaunchArgumentForms)
{
    const std::pair<const char*, const char*> cases[] = {
        {"vnplayer://word/", "word"}, {"vnplayer:word", "word"}, {"vnplayer:word/", "word"},
        {"vnplayer://a/b", "a/b"},    {"vnplayer:", ""},
    };
    for (const auto& [token, expected] : cases)
    {
        const char* tokens[] = {"prog", token};
        CommandLine_ParseTokens(tokens, 2);
        // An empty argument differs from none: "vnplayer:" must give "" and not null. In the other
        // forms the slashes after the colon and one at the end go, while the one inside "a/b"
        // stays.
        ASSERT_NE(CommandLine_LaunchArgs(), nullptr) << token;
        EXPECT_STREQ(CommandLine_LaunchArgs(), expected) << token;
    }
}

TEST_F(CommandLineTest, TokenVectorKeepsUnusualPathsWhole)
{
    // argv on Linux: a quote, spaces or a switch inside a file name belong to the name.
    const char* weird = "/tmp/a \"b\" -exit c/\xE2\x82\xAC.win";
    const char* tokens[] = {"./vantor", "-game", weird, "-noerrors"};
    CommandLine_ParseTokens(tokens, 4);
    EXPECT_STREQ(Runner_GetGameFileName(), weird);
    // If the tokens were joined and split again, the "-exit" inside the path would set an exit
    // game.
    EXPECT_EQ(Runner_GetExitGame(), nullptr);
    EXPECT_TRUE(CommandLine_Switches().noErrors);
    EXPECT_STREQ(CommandLine_Parameter(2), weird);

    // Unlike argv, this array has no null after its last token, so only the count of 2 tells that
    // "-game" has no argument. The empty name must also replace the path set above.
    const char* missing[] = {"./vantor", "-game"};
    CommandLine_ParseTokens(missing, 2);
    EXPECT_STREQ(Runner_GetGameFileName(), "");
}

TEST(AtSignFiles, NameRule)
{
    // A null target means the name is refused. Each "@" stands for a slash, so a name needs at
    // least one, and no part between them may be empty, "." or "..".
    const std::pair<const char*, const char*> cases[] = {
        {"a@b@f.txt", "a/b/f.txt"}, {"dir@file", "dir/file"}, {"plain.txt", nullptr}, {"@f", nullptr},
        {"a@@f", nullptr},          {"a@", nullptr},          {"..@f", nullptr},      {"a@.@f", nullptr},
        {"a@..", nullptr},
    };
    char out[64];
    for (const auto& [name, target] : cases)
    {
        bool ok = AtSignName_Target(name, out, sizeof out);
        EXPECT_EQ(ok, target != nullptr) << name;
        if (ok && target)
        {
            EXPECT_STREQ(out, target) << name;
        }
    }
    // "a/b" takes three characters and a terminating zero, so four bytes would be needed.
    EXPECT_FALSE(AtSignName_Target("a@b", out, 3)); // no room: refused, nothing overrun
}

TEST(AtSignFiles, UnpackMovesOnlyPlainWritableFiles)
{
    fs::path root = fs::temp_directory_path() /
                    ("vantor_at_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::path outside = root / "outside";
    fs::path folder = root / "exe";
    // The seed can be the same in another run, so leftovers go first: an old a/b/f.txt would count
    // as an existing target and block the move expected below.
    fs::remove_all(root);
    fs::create_directories(folder);
    fs::create_directories(outside);
    auto touch = [](const fs::path& p) { std::ofstream(p) << "x"; };

    touch(folder / "a@b@f.txt");
    touch(folder / ".hidden@f");
    touch(folder / "ro@f");
    // Done after the file is written, because opening it for writing needs the permission taken
    // away here.
    fs::permissions(folder / "ro@f",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    touch(outside / "target");
    fs::create_symlink(outside / "target", folder / "link@f");
    // A planted link in place of a folder must not lead the move outside.
    fs::create_directory_symlink(outside, folder / "esc");
    touch(folder / "esc@f");
    touch(folder / "..@f");

    EXPECT_EQ(UnpackAtSignFiles(folder.c_str()), 1);
    EXPECT_TRUE(fs::exists(folder / "a" / "b" / "f.txt"));
    EXPECT_FALSE(fs::exists(folder / "a@b@f.txt"));
    EXPECT_TRUE(fs::exists(folder / ".hidden@f"));
    EXPECT_TRUE(fs::exists(folder / "ro@f"));
    // Asks about the link itself; exists() would follow it and answer for the target.
    EXPECT_TRUE(fs::is_symlink(folder / "link@f"));
    EXPECT_TRUE(fs::exists(folder / "esc@f"));
    // The target of esc@f would be esc/f, which through the planted link is this path.
    EXPECT_FALSE(fs::exists(outside / "f"));
    EXPECT_TRUE(fs::exists(folder / "..@f"));

    // An existing target is never replaced.
    touch(folder / "a@b@f.txt");
    // The target a/b/f.txt is still there from the unpacking above. A plain POSIX rename would
    // silently replace it, so the refusal has to come from a check of its own, and the source must
    // stay.
    EXPECT_FALSE(MoveAtSignFile(folder.c_str(), "a@b@f.txt"));
    EXPECT_TRUE(fs::exists(folder / "a@b@f.txt"));
    fs::remove_all(root);
}
