/*
 * Checks an INI reader and writer on text in memory, on its own serialised text and on files in
 * the program and save areas. Lookups go through Get, which tells a missing key from an empty one,
 * and serialised text goes through Take, which frees it. The file tests fill the prog and save
 * directories of the FileTestRoot fixture. The last one has Python's configparser read a written
 * file and then parses configparser's own output, so both directions meet an independent
 * implementation.
 */
#include "Support/FileTestRoot.h"
#include "Support/Support_Ini.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Takes ownership of the text: it is copied and then freed through MemoryManager_Free, so the
// pointer is dead afterwards. Null becomes "", so a comparison with "" accepts either.
std::string Take(char* s)
{
    std::string r = s ? s : "";
    MemoryManager_Free(s);
    return r;
}

// What a lookup answers: the value, or "<none>".
std::string Get(const IniFile& ini, const char* section, const char* key)
{
    const char* v = ini.ReadString(section, key, nullptr);
    return v ? v : "<none>";
}
} // namespace

TEST(IniFile, ParsingCases)
{
    // Each row makes one lookup, so a text with two effects to check stands in two rows with
    // different keys, as the open quote and the empty value do.
    struct Case
    {
        const char* what;
        const char* text;
        const char* section;
        const char* key;
        const char* expect;
    } cases[] = {
        {"plain", "[s]\nk=v\n", "s", "k", "v"},
        {"inline comment", "[s]\ncolour = red  ; note\n", "s", "colour", "red"},
        {"quoted with separators", "[s]\ncolour = \"a;b\" and more\n", "s", "colour", "a;b"},
        {"quoted keeps inner spaces, drops the tail", "[s]\nk='x y  '\n", "s", "k", "x y"},
        {"quote left open ends at the line", "[s]\nk=\"open\nj=2\n", "s", "j", "2"},
        {"unclosed quote value", "[s]\nk=\"open\nj=2\n", "s", "k", "open"},
        {"key before any section is ignored", "k=1\n[s]\nj=2\n", "s", "k", "<none>"},
        {"byte-order mark", "\xEF\xBB\xBF[s]\nk=v\n", "s", "k", "v"},
        {"comment line between keys, LF only", "[s]\na=1\n# note\nb=2\n", "s", "b", "2"},
        {"semicolon comment line", "[s]\n;a=1\nb=2\n", "s", "a", "<none>"},
        {"empty value defines nothing", "[s]\nk=\nj=2\n", "s", "k", "<none>"},
        {"the next line is not a value", "[s]\nk=\nj=2\n", "s", "j", "2"},
        {"comment after = defines nothing", "[s]\nk= ;x\n", "s", "k", "<none>"},
        {"later duplicate wins", "[s]\nk=1\nk=2\n", "s", "k", "2"},
        {"section names exact", "[S]\nk=1\n", "s", "k", "<none>"},
        {"CR LF lines", "[s]\r\nk=v\r\nj=w\r\n", "s", "j", "w"},
        {"spaces around the key", "[s]\n  key name \t= v\n", "s", "key name", "v"},
        {"value at the end of the text", "[s]\nk=v", "s", "k", "v"},
        {"unterminated section keeps what came before", "[s]\nk=v\n[t\nj=w\n", "s", "k", "v"},
        {"no = at all", "[s]\njunk\n", "s", "junk", "<none>"},
    };
    for (const Case& c : cases)
    {
        // A new object for each row keeps keys of earlier texts from answering, since nearly every
        // row uses section "s".
        IniFile ini;
        ini.OpenFromString(c.text);
        EXPECT_EQ(Get(ini, c.section, c.key), c.expect) << c.what;
    }
    IniFile numbers;
    // Digits are read up to the first other character, so 42xyz gives 42. 99999999999 does not fit
    // an int32 and is held at the maximum instead of wrapping.
    numbers.OpenFromString("[n]\na=42xyz\nb=-7\nc=99999999999\n");
    EXPECT_EQ(numbers.ReadInt("n", "a", 0), 42);
    EXPECT_EQ(numbers.ReadInt("n", "b", 0), -7);
    EXPECT_EQ(numbers.ReadInt("n", "c", 0), INT32_MAX);
    EXPECT_EQ(numbers.ReadInt("n", "missing", 5), 5);
}

TEST(IniFile, SerialiseReversesAndQuotes)
{
    IniFile ini;
    ini.OpenFromString("[a]\nx=1\ny = two words\n[b]\nz=3\n");
    // Sections and keys come out in the reverse of the order they were read: [b] before [a], and y
    // before x. Values are quoted even when the input had no quotes.
    EXPECT_EQ(Take(ini.Serialise()), "[b]\r\nz=\"3\"\r\n[a]\r\ny=\"two words\"\r\nx=\"1\"\r\n");
    // A value is cut at its first line break. Otherwise the rest would be written as lines of its
    // own, and the next read would find a section [evil].
    EXPECT_TRUE(ini.WriteString("a", "x", "one\r\n[evil]\r\nk=v"));
    EXPECT_EQ(Get(ini, "a", "x"), "one");
    // A null value still creates the key, with empty text, while a null section is refused.
    EXPECT_TRUE(ini.WriteString("new", "k", nullptr));
    EXPECT_EQ(Get(ini, "new", "k"), "");
    EXPECT_FALSE(ini.WriteString(nullptr, "k", "v"));
    EXPECT_TRUE(ini.DeleteKey("a", "y"));
    EXPECT_FALSE(ini.DeleteKey("a", "y"));
    EXPECT_TRUE(ini.DeleteSection("b"));
    EXPECT_FALSE(ini.DeleteSection("b"));
    // [new] was added last and so comes first. The deleted key y and section b leave nothing
    // behind, not even a header.
    EXPECT_EQ(Take(ini.Serialise()), "[new]\r\nk=\"\"\r\n[a]\r\nx=\"one\"\r\n");
    IniFile empty;
    EXPECT_EQ(Take(empty.Serialise()), "");
}

using IniFiles = FileTestRoot;

TEST_F(IniFiles, FilesComeFromTheAreasAndGoToTheSaveArea)
{
    WriteText(prog + "/options.ini", "[DEFAULT]\nfull=1\n");
    IniFile* options = IniFile_OpenOptions("options.ini");
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->ReadInt("DEFAULT", "full", 0), 1);
    // Opening the options file also echoes its text to the console.
    EXPECT_NE(Console().find("options.ini file contents: [DEFAULT]"), std::string::npos);
    // The caller owns the object that IniFile_OpenOptions returns.
    delete options;
    EXPECT_EQ(IniFile_OpenOptions("missing.ini"), nullptr);

    IniFile ini("cfg/game.ini", false);
    ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"); // writes the (empty) file at once
    EXPECT_EQ(ReadText(save + "/cfg/game.ini"), "");
    // An ordinary write stays in memory: the file remains as the first flush left it until the
    // next flush command.
    ini.WriteString("s", "k", "v");
    EXPECT_EQ(ReadText(save + "/cfg/game.ini"), "");
    ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW");
    EXPECT_EQ(ReadText(save + "/cfg/game.ini"), "[s]\r\nk=\"v\"\r\n");
    // The flush pair acts as a command and is not stored, so it appears neither in the file nor as
    // a section.
    EXPECT_EQ(ini.FindSection("SYSTEM_COMMAND"), nullptr);

    // The save area's copy is read before the program area's.
    WriteText(prog + "/cfg.ini", "[s]\nk=program\n");
    IniFile fromProgram("cfg.ini", false);
    EXPECT_EQ(Get(fromProgram, "s", "k"), "program");
    WriteText(save + "/cfg.ini", "[s]\nk=save\n");
    IniFile fromSave("cfg.ini", false);
    EXPECT_EQ(Get(fromSave, "s", "k"), "save");
}

TEST_F(IniFiles, WrittenFilesReadBackByPythonConfigparser)
{
    if (std::system("python3 -c 'import configparser' >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    IniFile ini("check.ini", false);
    // The last row writes Player/Name again and must replace the first value. The inject row must
    // arrive as plain x, with no section Evil in the result.
    struct Entry
    {
        const char* section;
        const char* key;
        const char* value;
    } entries[] = {
        {"Player", "Name", "Zoë Ünïcode"},  {"Player", "score", "12.500000"}, {"Player", "motto", "a;b # c"},
        {"Keys", "Left Key", "  padded"},   {"Keys", "inject", "x\n[Evil]\ny=1"}, {"Empty", "blank", ""},
        {"Player", "Name", "Replaced"},
    };
    for (const Entry& e : entries) ini.WriteString(e.section, e.key, e.value);
    // Called for its effect on the file: no flush is sent here, yet the script below reads
    // check.ini from the save area. The returned text is not needed but still has to be freed.
    MemoryManager_Free(ini.Serialise());

    // Setting optionxform to str keeps the case of keys, which configparser would lower, and
    // interpolation=None leaves percent signs alone. configparser keeps the writer's quotes as
    // part of the value, hence the strip. Those quotes also protect the leading spaces of "
    // padded", which configparser would otherwise trim.
    std::string script = "import configparser, json\n"
                         "c = configparser.ConfigParser(strict=False, interpolation=None)\n"
                         "c.optionxform = str\n"
                         "c.read('" + save + "/check.ini', encoding='utf-8')\n"
                         "print(json.dumps({s: {k: v.strip('\"') for k, v in c[s].items()} for s in c.sections()},"
                         " sort_keys=True, ensure_ascii=False))\n";
    std::string py = root + "/read.py";
    WriteText(py, script);
    FILE* pipe = popen(("python3 '" + py + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buf[4096] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, pipe);
    pclose(pipe);
    std::string json(buf, n);
    EXPECT_EQ(json, "{\"Empty\": {\"blank\": \"\"}, \"Keys\": {\"Left Key\": \"  padded\", \"inject\": \"x\"}, "
                    "\"Player\": {\"Name\": \"Replaced\", \"motto\": \"a;b # c\", \"score\": \"12.500000\"}}\n");

    // And the other way: configparser's own output parses to the same entries.
    WriteText(py, "import configparser\n"
                  "c = configparser.ConfigParser(interpolation=None)\n"
                  "c.optionxform = str\n"
                  "c['Game'] = {'Level': '3', 'Title': 'Golf  day'}\n"
                  "c.write(open('" + save + "/py.ini', 'w'))\n");
    // The script never closes its file. It is complete here because std::system returns only after
    // Python has exited.
    ASSERT_EQ(std::system(("python3 '" + py + "'").c_str()), 0);
    IniFile back("py.ini", false);
    EXPECT_EQ(Get(back, "Game", "Level"), "3");
    // configparser writes no quotes, so this checks that the double space inside a bare value
    // survives.
    EXPECT_EQ(Get(back, "Game", "Title"), "Golf  day");
}
