// The file group of built-ins through the registry: buffered binary and text files, the legacy
// file, ini files and the order of registration.
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Register.h"
#include "Run/Run_Global.h"
#include "Support/FileTestRoot.h"
#include "Support/Support_BufferedFile.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
class FileBuiltins : public FileTestRoot
{
  protected:
    // Error capture is switched on before the group is registered, so reports from the start of a
    // test can be read with LastError().
    void SetUp() override
    {
        FileTestRoot::SetUp();
        Code_Function_Free();
        Error_ResetState();
        Error_SetTestCapture(true);
        ErrorDialogsEnabled = false;
        FileFunctions_Register();
    }
    void TearDown() override
    {
        // Order matters: the slots are closed and the ini file is closed by name while the
        // function table and the test folders still exist. Freeing the table first would make Call
        // report a missing built-in.
        FileSlots_Reset();
        Call("ini_close");
        Value_Release(last);
        Code_Function_Free();
        Error_SetTestCapture(false);
        Error_ResetState();
        ErrorDialogsEnabled = true;
        RoomChangeState = -1;
        FileTestRoot::TearDown();
    }

    // Calls a built-in by name with reals and texts; the result is kept in `last`.
    struct Arg
    {
        // Both constructors are implicit so that a test can write a mixed list such as {"a", 0.0}.
        // A plain 0 would fit double and const char* equally well and fail to compile, which is
        // why zeros are written as 0.0.
        Arg(double d) : value(Value_MakeReal(d)) {}
        Arg(const char* s) { Value_SetString(value, s); }
        Value value;
    };
    // Holds the most recent result, and with it any text it owns, until the next Call or TearDown.
    Value last{};
    // Finds the handler by a linear search of the registry and runs it without instances. The
    // returned reference points at `last`, so the next Call replaces what it shows; copy a result
    // that is needed longer.
    Value& Call(const char* name, std::initializer_list<Arg> args = {})
    {
        Value_Release(last);
        std::vector<Value> values;
        // Arg has no destructor, so the values copied here are released once, after the handler
        // returns.
        for (const Arg& a : args)
            values.push_back(a.value);
        for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
        {
            if (std::strcmp(BuiltinFunctions[i].name, name) == 0)
            {
                BuiltinFunctions[i].handler(last, nullptr, nullptr, static_cast<int>(values.size()),
                                            values.data());
                for (Value& v : values)
                    Value_Release(v);
                return last;
            }
        }
        // An unknown name fails the test but lets it run on, with the emptied result.
        ADD_FAILURE() << "no built-in " << name;
        return last;
    }
    // A wrong kind is reported and the number is still read, so one bad result gives a failure and
    // not an abort.
    double Real(const char* name, std::initializer_list<Arg> args = {})
    {
        Value& v = Call(name, args);
        EXPECT_EQ(v.Kind(), VALUE_REAL) << name;
        return v.real;
    }
    std::string Text(const char* name, std::initializer_list<Arg> args = {})
    {
        Value& v = Call(name, args);
        EXPECT_EQ(v.Kind(), VALUE_STRING) << name;
        // A string value may have a null pointer, which is read as the empty text.
        return v.Kind() == VALUE_STRING && v.str ? v.str : "";
    }
    std::string LastError() const { return Error_LastReportForTest(); }
};
} // namespace

TEST_F(FileBuiltins, RegisteredInTheGroupOrder)
{
    // Fatal on purpose: the indexed reads below are valid only if the table is this long.
    ASSERT_EQ(BuiltinFunctionCount, 83);
    EXPECT_STREQ(BuiltinFunctions[0].name, "file_bin_open");
    EXPECT_EQ(BuiltinFunctions[0].argCount, 2);
    EXPECT_STREQ(BuiltinFunctions[32].name, "file_exists");
    EXPECT_STREQ(BuiltinFunctions[65].name, "ini_open_from_string");
    EXPECT_STREQ(BuiltinFunctions[68].name, "ini_read_string");
    EXPECT_EQ(BuiltinFunctions[68].argCount, 3);
    // Index 82 is the last of the 83 entries, so nothing is registered after it.
    EXPECT_STREQ(BuiltinFunctions[82].name, "zip_unzip");
}

TEST_F(FileBuiltins, ExistenceDeleteRenameAndCopyChangeOnlyTheSaveArea)
{
    WriteText(prog + "/shipped.txt", "P");
    WriteText(save + "/mine.txt", "S");
    // A lookup covers both areas: one file exists only among the shipped files, the other only in
    // the save area.
    EXPECT_EQ(Real("file_exists", {"shipped.txt"}), 1);
    EXPECT_EQ(Real("file_exists", {"mine.txt"}), 1);
    EXPECT_EQ(Real("file_exists", {"none.txt"}), 0);

    // Shipped files can be found and read but not changed; delete and rename answer 0 for failure.
    EXPECT_EQ(Real("file_delete", {"shipped.txt"}), 0);
    EXPECT_EQ(ReadText(prog + "/shipped.txt"), "P");
    EXPECT_EQ(Real("file_rename", {"shipped.txt", "moved.txt"}), 0);

    // Success is 0 and failure is -1 here, unlike delete and rename, where 1 means success. The
    // missing folder sub is created in the save area.
    EXPECT_EQ(Real("file_copy", {"shipped.txt", "sub/copy.txt"}), 0);
    EXPECT_EQ(ReadText(save + "/sub/copy.txt"), "P");
    EXPECT_EQ(Real("file_copy", {"none.txt", "x.txt"}), -1);
    EXPECT_NE(Console().find("Unable to open source file none.txt"), std::string::npos);

    // A rename never replaces the destination.
    EXPECT_EQ(Real("file_rename", {"mine.txt", "sub/copy.txt"}), 0);
    EXPECT_EQ(ReadText(save + "/sub/copy.txt"), "P");
    // That this succeeds also shows that the refused rename above left mine.txt in place.
    EXPECT_EQ(Real("file_rename", {"mine.txt", "renamed.txt"}), 1);
    EXPECT_EQ(ReadText(save + "/renamed.txt"), "S");
    EXPECT_EQ(Real("file_delete", {"renamed.txt"}), 1);
    EXPECT_EQ(Real("file_exists", {"renamed.txt"}), 0);
}

TEST_F(FileBuiltins, FoldersAndAttributes)
{
    // The parent a does not exist yet and is created along with b.
    EXPECT_EQ(Real("directory_create", {"a/b"}), 1);
    EXPECT_EQ(Real("directory_exists", {"a/b"}), 1);
    // Made directly on disk in the program area, since directory_create works in the save area.
    mkdir((prog + "/shipped").c_str(), 0755);
    EXPECT_EQ(Real("directory_exists", {"shipped"}), 1);
    // A folder reports 16, a plain file 32 and a missing name 0.
    EXPECT_EQ(Real("file_attributes", {"a", 0.0}), 16);
    WriteText(save + "/f.txt", "x");
    EXPECT_EQ(Real("file_attributes", {"f.txt", 0.0}), 32);
    EXPECT_EQ(Real("file_attributes", {"none", 0.0}), 0);
    // The folder still contains b, so the removal takes the contents with it.
    Real("directory_destroy", {"a"});
    EXPECT_EQ(Real("directory_exists", {"a"}), 0);
}

TEST_F(FileBuiltins, SearchMasksAttributesAndBothAreas)
{
    // The same name is placed in both areas to check that a search reports it once.
    WriteText(prog + "/Both.TXT", "");
    WriteText(save + "/Both.TXT", "");
    WriteText(save + "/.hidden", "");
    WriteText(save + "/noext", "");
    WriteText(save + "/[x].txt", "");
    WriteText(save + "/ro.txt", "");
    // Without write permission this file counts as read-only, which the search with attribute 1
    // relies on.
    chmod((save + "/ro.txt").c_str(), 0444);
    mkdir((save + "/dir").c_str(), 0755);
    // Collects a whole search: an empty name marks the end, the search is closed, and the names
    // are sorted because directory order is not fixed.
    auto list = [&](const char* mask, double attributes) {
        std::vector<std::string> names;
        for (std::string n = Text("file_find_first", {mask, attributes}); !n.empty(); n = Text("file_find_next"))
            names.push_back(n);
        Call("file_find_close");
        std::sort(names.begin(), names.end());
        return names;
    };
    using L = std::vector<std::string>;
    EXPECT_EQ(list("*.txt", 0), (L{"Both.TXT", "[x].txt", "ro.txt"})) << "case ignored, listed once";
    // "*.*" also matches noext, which has no dot at all. The folder dir is missing because
    // attribute 16 was not given.
    EXPECT_EQ(list("*.*", 0), (L{".hidden", "Both.TXT", "[x].txt", "noext", "ro.txt"}));
    // Attribute 16 adds folders to the ordinary files, whereas attribute 1 below narrows the list
    // to read-only files.
    EXPECT_EQ(list("*", 16), (L{".hidden", "Both.TXT", "[x].txt", "dir", "noext", "ro.txt"}));
    if (geteuid() != 0) // root may write anything
    {
        EXPECT_EQ(list("*", 1), (L{"ro.txt"}));
    }
    // Read as a character set, [x]* would look for names starting with x and find none of these
    // files.
    EXPECT_EQ(list("[x]*", 0), (L{"[x].txt"})) << "a bracket is literal";
    // The question mark stands for one character, and case is ignored here too.
    EXPECT_EQ(list("b?th.txt", 0), (L{"Both.TXT"}));
    // Depends on the close at the end of each list() call; a further request then yields the empty
    // text.
    EXPECT_EQ(Text("file_find_next"), "") << "no search active";
}

TEST_F(FileBuiltins, FileNames)
{
    struct Case
    {
        const char* function;
        const char* path;
        const char* extra;
        const char* expected;
    };
    // A backslash takes precedence over a slash when a name is split, so a\b/c.txt gives b/c.txt.
    // The extension starts at the last dot, but filename_ext ignores a dot in a folder name while
    // filename_change_ext does not: a.b/c with .txt becomes a.txt. A replaced extension is
    // inserted as given, so png to jpg without a dot gives xjpg, and only a name without a dot
    // gets one added.
    const Case cases[] = {
        {"filename_name", "a\\b/c.txt", nullptr, "b/c.txt"},
        {"filename_name", "a/b/c.txt", nullptr, "c.txt"},
        {"filename_drive", "C:\\x", nullptr, "C:"},
        {"filename_ext", "dir.d/readme", nullptr, ""},
        {"filename_ext", "a.tar.gz", nullptr, ".gz"},
        {"filename_change_ext", "a.b/c", ".txt", "a.txt"},
        {"filename_change_ext", "readme", "txt", "readme.txt"},
        {"filename_change_ext", "x.png", "jpg", "xjpg"},
        {"filename_dir", "/x/y/z.txt", nullptr, "/x/y"},
        {"filename_path", "/x/y/z.txt", nullptr, "/x/y\\"},
        {"filename_path", "unknown.txt", nullptr, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.function) + "(" + c.path + ")");
        // A null extra marks a function that takes one argument.
        if (c.extra)
            EXPECT_EQ(Text(c.function, {c.path, c.extra}), c.expected);
        else
            EXPECT_EQ(Text(c.function, {c.path}), c.expected);
    }
    WriteText(prog + "/data.bin", "");
    // A bare name resolves to its folder if the file exists, here in the program area; unknown.txt
    // above gives an empty text.
    EXPECT_EQ(Text("filename_path", {"data.bin"}), prog + "\\");
}

TEST_F(FileBuiltins, RegistryStoreIgnoresCase)
{
    Call("registry_write_string", {"Alpha", "1"});
    Call("registry_write_string", {"beta", "2"});
    Call("registry_write_real", {"Gamma", 2.5});
    // Writes to the same entry as Alpha, so the next read finds the new value under any spelling.
    Call("registry_write_string", {"ALPHA", "one"});
    EXPECT_EQ(Text("registry_read_string", {"alpha"}), "one");
    EXPECT_EQ(Text("registry_read_string", {"BETA"}), "2");
    // A number read as text has six decimals, while registry_read_real returns 2.5 itself.
    EXPECT_EQ(Text("registry_read_string", {"gamma"}), "2.500000");
    EXPECT_EQ(Real("registry_read_real", {"gamma"}), 2.5);
    EXPECT_EQ(Real("registry_exists", {"delta"}), 0);
    // The entry alpha written without a key is not visible under key k.
    EXPECT_EQ(Text("registry_read_string_ext", {"k", "alpha"}), "");
}

// The program gets its arguments as words, never through a shell, and inherits no descriptor
// beyond the standard three.
TEST_F(FileBuiltins, ExecuteProgramPassesArgumentsWithoutAShell)
{
    const std::string script = root + "/echo.sh";
    // The script writes each argument followed by a bar, then its own open descriptors, one per
    // line, into a file beside itself.
    WriteText(script, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.out\"; ls /proc/$$/fd >> \"$0.out\"\n");
    chmod(script.c_str(), 0755);
    int leak = open("/dev/null", O_RDONLY); // not close-on-exec
    // Descriptors 0 to 2 are inherited by design, so the probe must have a higher number.
    ASSERT_GE(leak, 3);
    // The quotes group "; touch x" into one word and two is the next. The output is read straight
    // after, so the call has to wait for the program to end.
    EXPECT_EQ(Real("execute_program", {script.c_str(), "\"; touch x\" two", 1.0}), 0);
    close(leak);
    std::string out = ReadText(script + ".out");
    // The first 13 characters are the nine of "; touch x", the bar and the three of two.
    EXPECT_EQ(out.substr(0, out.find('\n') + 1).substr(0, 13), "; touch x|two");
    // A shell would have taken the semicolon as the end of a command and run touch.
    EXPECT_EQ(access((prog + "/x").c_str(), F_OK), -1);
    // The first bar is at index 9, so searching from 10 finds the second one at 13; the descriptor
    // list starts right behind it.
    std::string fds = out.substr(out.find('|', 10) + 1);
    EXPECT_EQ(fds.find(std::to_string(leak) + "\n"), std::string::npos) << fds;
    EXPECT_EQ(Real("execute_program", {"/no/such/program", "", 1.0}), -1);
    EXPECT_NE(Console().find("Cannot execute /no/such/program"), std::string::npos);
}

TEST_F(FileBuiltins, TextFilesWriteToTheSaveAreaAndReadBack)
{
    int id = static_cast<int>(Real("file_text_open_write", {"notes/a.txt"}));
    // Valid ids start at 1 and a failed open gives -1.
    ASSERT_GE(id, 1);
    Call("file_text_write_string", {double(id), "a\nb\r\nc"});
    Call("file_text_writeln", {double(id)});
    Call("file_text_write_real", {double(id), 2.5});
    Call("file_text_write_real", {double(id), 1e20});
    Call("file_text_close", {double(id)});
    // A lone \n is written as \r\n and an existing \r\n is not doubled. Reals use the short form
    // with a space after each, so 1e20 appears as 1e+20.
    EXPECT_EQ(ReadText(save + "/notes/a.txt"), "a\r\nb\r\nc\r\n2.5 1e+20 ");
    EXPECT_NE(Console().find("Output file is " + save + "/notes/a.txt"), std::string::npos);

    id = static_cast<int>(Real("file_text_open_read", {"notes/a.txt"}));
    ASSERT_GE(id, 1);
    // Reading a string stops before the line end and does not consume it, so eoln is true next and
    // readln returns just the \r\n.
    EXPECT_EQ(Text("file_text_read_string", {double(id)}), "a");
    EXPECT_EQ(Real("file_text_eoln", {double(id)}), 1);
    EXPECT_EQ(Text("file_text_readln", {double(id)}), "\r\n");
    EXPECT_EQ(Text("file_text_readln", {double(id)}), "b\r\n");
    EXPECT_EQ(Text("file_text_readln", {double(id)}), "c\r\n");
    EXPECT_EQ(Real("file_text_read_real", {double(id)}), 2.5);
    EXPECT_EQ(Real("file_text_read_real", {double(id)}), 1e20);
    EXPECT_EQ(Real("file_text_read_real", {double(id)}), 0); // only the space "%g " wrote is left
    // The failed number read must not swallow the remaining space, otherwise the file would
    // already be at its end.
    EXPECT_EQ(Real("file_text_eof", {double(id)}), 0);
    EXPECT_EQ(Text("file_text_read_string", {double(id)}), " ");
    EXPECT_EQ(Real("file_text_eof", {double(id)}), 1);
    EXPECT_EQ(Text("file_text_read_string", {double(id)}), "");
    // The file was opened for reading, so writing reports an error and changes nothing that is
    // read here.
    Call("file_text_write_string", {double(id), "x"});
    EXPECT_NE(LastError().find("File not opened for writing."), std::string::npos);
    Call("file_text_close", {double(id)});
    Call("file_text_close", {double(id)}); // closed: nothing
    // An id beyond the slots is an error, unlike the second close of a valid id just above.
    Call("file_text_close", {40.0});
    EXPECT_NE(LastError().find("Trying to close text file that has not been opened."), std::string::npos);

    // A byte-order mark is skipped in files, kept in strings.
    WriteText(prog + "/bom.txt", "\xEF\xBB\xBFhi");
    id = static_cast<int>(Real("file_text_open_read", {"bom.txt"}));
    EXPECT_EQ(Text("file_text_read_string", {double(id)}), "hi");
    // The string variant hands back all five bytes, mark included.
    id = static_cast<int>(Real("file_text_open_from_string", {"\xEF\xBB\xBFhi"}));
    EXPECT_EQ(Text("file_text_read_string", {double(id)}), "\xEF\xBB\xBFhi");

    EXPECT_EQ(Real("file_text_open_read", {"missing.txt"}), -1);
    EXPECT_NE(Console().find("ERROR!!! :: Failed to open file: missing.txt"), std::string::npos);
    // An absolute path outside the save area is refused with the same -1 as a missing file.
    EXPECT_EQ(Real("file_text_open_write", {"/etc/evil.txt"}), -1);
    // A number as the name is reported on the console.
    Call("file_text_open_read", {3.0});
    EXPECT_NE(Console().find("ERROR!!! :: wrong type for filename"), std::string::npos);
}

TEST_F(FileBuiltins, AppendCopiesAShippedFileAndOpenTextIsSavedAtShutdown)
{
    WriteText(prog + "/log.txt", "shipped\r\n");
    // Appending to a file that exists only among the shipped ones starts from a copy in the save
    // area; the shipped file stays as it was.
    int id = static_cast<int>(Real("file_text_open_append", {"log.txt"}));
    Call("file_text_write_string", {double(id), "more"});
    int other = static_cast<int>(Real("file_text_open_write", {"open.txt"}));
    Call("file_text_write_string", {double(other), "unsaved?"});
    Call("file_text_close", {double(id)});
    EXPECT_EQ(ReadText(save + "/log.txt"), "shipped\r\nmore");
    EXPECT_EQ(ReadText(prog + "/log.txt"), "shipped\r\n");
    // The second file is still open at this point. Despite its name the call also finishes text
    // files, so the text reaches the disk.
    FileBin_CloseAll();
    EXPECT_EQ(ReadText(save + "/open.txt"), "unsaved?");
}

TEST_F(FileBuiltins, BinaryFilesAndTheirSlots)
{
    WriteText(prog + "/data.bin", std::string("\x01\x02\x03", 3));
    // Mode 2 reads and writes. The shipped data is carried over to the save area, which is where
    // the change ends up.
    int id = static_cast<int>(Real("file_bin_open", {"data.bin", 2.0}));
    ASSERT_GE(id, 1);
    EXPECT_EQ(Real("file_bin_size", {double(id)}), 3);
    EXPECT_EQ(Real("file_bin_read_byte", {double(id)}), 1);
    // Only the low byte is stored: 0x1FF becomes 0xFF. One byte read and one written leave the
    // position at 2.
    Call("file_bin_write_byte", {double(id), 0x1FF});
    EXPECT_EQ(Real("file_bin_position", {double(id)}), 2);
    Call("file_bin_close", {double(id)});
    EXPECT_EQ(ReadText(save + "/data.bin"), std::string("\x01\xFF\x03", 3));
    EXPECT_EQ(ReadText(prog + "/data.bin"), std::string("\x01\x02\x03", 3));

    id = static_cast<int>(Real("file_bin_open", {"gap.bin", 1.0}));
    Call("file_bin_seek", {double(id), 10.0});
    Call("file_bin_write_byte", {double(id), 7.0});
    // Mode 1 is for writing only, so the read reports an error.
    Call("file_bin_read_byte", {double(id)});
    EXPECT_NE(LastError().find("Error reading byte."), std::string::npos);
    // Empties the file and returns to its start: neither the gap nor the 7 survives, and the 9
    // becomes the only byte.
    Call("file_bin_rewrite", {double(id)});
    Call("file_bin_write_byte", {double(id), 9.0});
    Call("file_bin_close", {double(id)});
    EXPECT_EQ(ReadText(save + "/gap.bin"), "\x09");
    // Opening in mode 1 discards the old contents. Otherwise the first byte would still be 9 and
    // not the zero expected below.
    id = static_cast<int>(Real("file_bin_open", {"gap.bin", 1.0}));
    Call("file_bin_seek", {double(id), 10.0});
    Call("file_bin_write_byte", {double(id), 7.0});
    Call("file_bin_close", {double(id)});
    // The ten skipped bytes read as zeros. They are built by count because a zero inside a plain
    // literal would end the text early.
    EXPECT_EQ(ReadText(save + "/gap.bin"), std::string(10, '\0') + "\x07");

    id = static_cast<int>(Real("file_bin_open", {"gap.bin", 0.0}));
    // The file has 11 bytes, so position 11 is the end, where a read gives 0.
    Call("file_bin_seek", {double(id), 11.0});
    EXPECT_EQ(Real("file_bin_read_byte", {double(id)}), 0);
    Call("file_bin_write_byte", {double(id), 1.0}); // read-only: nothing
    Call("file_bin_close", {double(id)});
    EXPECT_EQ(ReadText(save + "/gap.bin").size(), 11u);

    EXPECT_EQ(Real("file_bin_open", {"nothing.bin", 0.0}), -1);
    EXPECT_NE(Console().find("Error opening binary file nothing.bin"), std::string::npos);
    Call("file_bin_close", {5.0});
    EXPECT_NE(LastError().find("Trying to close unopened file."), std::string::npos);
    // Ids start at 1, so 0 does not name a file.
    Call("file_bin_size", {0.0});
    EXPECT_NE(LastError().find("File is not opened."), std::string::npos);
    // 32 is one past the last slot; the result stays undefined instead of becoming a number.
    EXPECT_EQ(Call("file_bin_size", {32.0}).Kind(), VALUE_UNDEFINED);

    // There are 31 slots, handed out from 1 upwards. This count works only because each file
    // opened earlier has been closed. The same name may be open in several slots at once.
    for (int i = 1; i <= 31; ++i)
        EXPECT_EQ(Real("file_bin_open", {"many.bin", 1.0}), i);
    EXPECT_EQ(Real("file_bin_open", {"many.bin", 1.0}), -1);
    EXPECT_NE(LastError().find("Cannot open another file (maximum exceeded)."), std::string::npos);
    // Text files have 31 slots of their own, so they can still be opened while the binary ones are
    // full.
    for (int i = 1; i <= 31; ++i)
        EXPECT_EQ(Real("file_text_open_from_string", {"x"}), i);
    EXPECT_EQ(Real("file_text_open_from_string", {"x"}), -1);
}

TEST_F(FileBuiltins, LegacyFileWritesOnlyInTheSaveArea)
{
    // A name outside both areas is refused: the slot stays closed and nothing is written there.
    const std::string outside = root + "/legacy.txt";
    for (const char* open : {"file_open_write", "file_open_append"})
    {
        // The refusal shows only indirectly: the following write finds no open file and reports
        // it.
        Call(open, {outside.c_str()});
        Call("file_write_string", {"escaped"});
        EXPECT_NE(LastError().find("File not opened for writing."), std::string::npos) << open;
        Call("file_close");
        EXPECT_FALSE(std::filesystem::exists(outside)) << open;
    }
    // Leaving the save area (or the program area: both sit in root) by "../" is refused too.
    Call("file_open_write", {"../escaped.txt"});
    Call("file_close");
    EXPECT_FALSE(std::filesystem::exists(root + "/escaped.txt"));
    // The file now exists, so the failed read below cannot be put down to a missing file.
    WriteText(outside, "private");
    Call("file_open_read", {outside.c_str()});
    Call("file_read_string");
    EXPECT_NE(LastError().find("File not opened for reading."), std::string::npos);
    Call("file_close");

    // A plain name goes to the save area, as the text files' names do.
    const std::string path = save + "/legacy.txt";
    Call("file_open_write", {"legacy.txt"});
    Call("file_write_string", {"line"});
    Call("file_write_real", {3.14159});
    Call("file_writeln");
    Call("file_write_string", {"12.5 tail"});
    Call("file_close");
    // A real is padded to ten characters with four decimals, hence four spaces before 3.1416. Line
    // ends are a bare \n here, not the \r\n of the text files.
    EXPECT_EQ(ReadText(path), "line    3.1416\n12.5 tail");

    WriteText(path, "one\r\ntwo\n7.25");
    Call("file_open_read", {"legacy.txt"});
    // Reading a string also consumes the line end, so the next read starts at two. The text-file
    // functions leave it in place.
    EXPECT_EQ(Text("file_read_string"), "one");
    EXPECT_EQ(Text("file_readln"), "two\n");
    EXPECT_EQ(Real("file_eof"), 0);
    EXPECT_EQ(Real("file_read_real"), 7.25);
    // The number is the last thing in the file, with no line end behind it.
    EXPECT_EQ(Real("file_eof"), 1);
    Call("file_write_string", {"x"});
    EXPECT_NE(LastError().find("File not opened for writing."), std::string::npos);
    Call("file_close");
    // Opening a missing file does not report this error itself; the first read does.
    Call("file_open_read", {(root + "/missing").c_str()});
    Call("file_read_string");
    EXPECT_NE(LastError().find("File not opened for reading."), std::string::npos);
}

// Links another program planted in the save area lead nowhere outside it: writes, appends, deletes,
// ini files and folders through them are refused and everything outside stays as it was. A link
// that stays inside the area still works.
TEST_F(FileBuiltins, LinksPlantedInTheSaveAreaLeadNowhereOutside)
{
    namespace fs = std::filesystem;
    const std::string outside = root + "/outside";
    fs::create_directory(outside);
    WriteText(outside + "/victim.txt", "keep");
    fs::create_directory(save + "/real");
    fs::create_directory_symlink(outside, save + "/dirlink");
    fs::create_symlink(outside + "/victim.txt", save + "/filelink");
    // The target does not exist, so an existence test would see nothing wrong, yet writing through
    // the link would create new.txt outside.
    fs::create_symlink(outside + "/new.txt", save + "/dangling");
    fs::create_directory_symlink(save + "/real", save + "/inner");

    // Kept as functions so that the same inspection runs after each attempt and a failure names
    // the one that caused it.
    const std::vector<std::function<void()>> attempts = {
        [&] {
            Call("file_open_append", {"filelink"});
            Call("file_write_string", {"appended"});
            Call("file_close");
        },
        [&] {
            Call("file_open_write", {"dirlink/victim.txt"});
            Call("file_close");
        },
        [&] { Call("file_text_close", {Real("file_text_open_write", {"dangling"})}); },
        [&] { Call("file_text_close", {Real("file_text_open_append", {"dirlink/sub/new.txt"})}); },
        [&] { Call("file_delete", {"dirlink/victim.txt"}); },
        [&] { Call("file_rename", {"filelink", "dirlink/renamed.txt"}); },
        [&] { Call("directory_create", {"dirlink/made"}); },
        [&] {
            Call("ini_open", {"dirlink/game.ini"});
            // The change matters: a changed ini is written when it is closed, and that write is
            // what must be refused.
            Call("ini_write_string", {"s", "k", "v"});
            Call("ini_close");
        },
    };
    for (size_t i = 0; i < attempts.size(); ++i)
    {
        attempts[i]();
        std::vector<std::string> names;
        // The listing catches anything created, removed or renamed outside; the content check
        // below catches a write into the existing file.
        for (const auto& entry : fs::directory_iterator(outside))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"victim.txt"}) << "attempt " << i;
        EXPECT_EQ(ReadText(outside + "/victim.txt"), "keep") << "attempt " << i;
    }
    EXPECT_NE(Console().find("not allowing save through a link out of the save area"), std::string::npos);

    // The link inner points at real within the same area, so the rule looks at where a link leads
    // and does not forbid links as such.
    Call("file_open_write", {"inner/ok.txt"});
    Call("file_write_string", {"inside"});
    Call("file_close");
    EXPECT_EQ(ReadText(save + "/real/ok.txt"), "inside");
}

TEST_F(FileBuiltins, IniBuiltins)
{
    // Reading without an open ini reports an error, and so does changing one, but a real read
    // still returns its default.
    Call("ini_read_string", {"s", "k", "d"});
    EXPECT_NE(LastError().find("Trying to read from undefined INI file"), std::string::npos);
    EXPECT_EQ(Real("ini_read_real", {"s", "k", 4.5}), 4.5);
    Call("ini_key_delete", {"s", "k"});
    EXPECT_NE(LastError().find("Trying to change undefined INI file"), std::string::npos);
    // Closing with nothing open gives an empty text, which is why TearDown can call it after any
    // test.
    EXPECT_EQ(Text("ini_close"), "");

    Call("ini_open", {"game.ini"});
    Call("ini_write_string", {"Player", "name", "Ann"});
    Call("ini_write_real", {"Player", "score", 12.5});
    // A real is stored with six decimals and reads back either as that text or as 12.5.
    EXPECT_EQ(Text("ini_read_string", {"Player", "score", ""}), "12.500000");
    EXPECT_EQ(Real("ini_read_real", {"Player", "score", 0.0}), 12.5);
    // A numeric default in a text read loses its fraction towards zero: 3.7 gives 3 and -3.7 gives
    // -3.
    EXPECT_EQ(Text("ini_read_string", {"Player", "missing", 3.7}), "3");
    EXPECT_EQ(Text("ini_read_string", {"Player", "missing", -3.7}), "-3");
    EXPECT_EQ(Real("ini_key_exists", {"Player", "name"}), 1);
    EXPECT_EQ(Real("ini_section_exists", {"Nope"}), 0);
    // The refused write must leave the old score, which the text returned by ini_close below
    // confirms.
    Call("ini_write_real", {"Player", "score", "text"});
    EXPECT_NE(LastError().find("Wrong argument types for ini_write_real"), std::string::npos);
    Call("ini_read_real", {"Player", 1.0, 0.0});
    EXPECT_NE(LastError().find("ini_read_real wrong type of arguments"), std::string::npos);
    // Closing returns the whole ini as text, the same as what goes to disk: values in quotes, \r\n
    // line ends, and score ahead of name although it was written later.
    EXPECT_EQ(Text("ini_close"), "[Player]\r\nscore=\"12.500000\"\r\nname=\"Ann\"\r\n");
    EXPECT_EQ(ReadText(save + "/game.ini"), "[Player]\r\nscore=\"12.500000\"\r\nname=\"Ann\"\r\n");

    // Opening another ini writes the changed one first; a string ini is never written.
    Call("ini_open", {"game.ini"});
    Call("ini_section_delete", {"Player"});
    Call("ini_open_from_string", {"[a]\nb=c\n"});
    // With its only section deleted the ini is empty, and that state was written by the second
    // open without a close.
    EXPECT_EQ(ReadText(save + "/game.ini"), "");
    EXPECT_EQ(Text("ini_read_string", {"a", "b", ""}), "c");
    Call("ini_write_string", {"a", "b", "d"});
    // The returned text is the way to keep changes to a string ini. It comes out in the written
    // form, with quotes and \r\n that the input did not have.
    EXPECT_EQ(Text("ini_close"), "[a]\r\nb=\"d\"\r\n");
}
