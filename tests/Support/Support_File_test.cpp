/*
 * Checks how file names are turned into paths and how files are then read, written, listed and
 * deleted under a program area and a save area. The FilePath tests work on text alone, while the
 * FileLayer tests run inside FileTestRoot, which creates both areas and makes the program area the
 * current directory. Relative names are resolved against that directory first, so changing it
 * changes the mapping. Several tests swap the areas, the current directory or the allowed lists,
 * all of them process-wide, and leave it to the fixture to undo this.
 */
#include "Platform/MemoryManager.h"
#include "Support/FileTestRoot.h"

#include <cstring>

namespace
{
// The return value is ignored: a refusal shows as the empty text that the mapping leaves in the
// buffer. The file need not exist.
std::string MapRead(const std::string& name)
{
    char out[kFilePathMax];
    MapReadPath(out, sizeof out, name.c_str());
    return out;
}
std::string MapWrite(const std::string& name)
{
    char out[kFilePathMax];
    MapWritePath(out, sizeof out, name.c_str());
    return out;
}
// Copies the text and then frees it, so s must not be used again. A null pointer becomes "<null>",
// which keeps it apart from an empty result.
std::string Take(char* s)
{
    std::string r = s ? s : "<null>";
    MemoryManager_Free(s);
    return r;
}
} // namespace

TEST(FilePath, NormaliseResolvesDotsAndBackslashesLexically)
{
    // An absolute name ignores the base, and ".." at the root stays at the root. In
    // "./x/../y//z/." the dots vanish, x is cancelled by ".." and the empty part is dropped,
    // leaving /g/y/z. An empty name or a base that isn't absolute is refused.
    struct Case
    {
        const char* name;
        const char* base;
        const char* expect; // "" = refused
    } cases[] = {
        {"a.txt", "/g", "/g/a.txt"},
        {"sub\\b.txt", "/g", "/g/sub/b.txt"},
        {"./x/../y//z/.", "/g", "/g/y/z"},
        {"../../../../etc/passwd", "/g/h", "/etc/passwd"},
        {"..", "/", "/"},
        {"/abs/../x", "/g", "/x"},
        {"\\\\server\\share", "/g", "/server/share"},
        {"", "/g", ""},
        {"rel", "not-absolute", ""},
    };
    for (const Case& c : cases)
    {
        char out[kFilePathMax];
        bool ok = Path_Normalise(out, sizeof out, c.name, c.base);
        EXPECT_EQ(ok, c.expect[0] != 0) << c.name;
        EXPECT_STREQ(out, c.expect) << c.name;
    }
    // "/abcdefgh" needs ten bytes with its terminator. A path that doesn't fit is refused with an
    // empty buffer, never cut short.
    char small[8];
    EXPECT_FALSE(Path_Normalise(small, sizeof small, "abcdefgh", "/"));
    EXPECT_STREQ(small, "");
}

TEST(FilePath, SplittingHelpers)
{
    EXPECT_EQ(Take(FilePath_GetDirectory("file.txt")), "");
    // The directory ends at the last separator of either kind, whereas FilePath_GetName below
    // starts after the first one, so "a\b/c.txt" gives "b/c.txt".
    EXPECT_EQ(Take(FilePath_GetDirectory("a/b\\c.txt")), "a/b");
    EXPECT_EQ(Take(FilePath_GetDirectory("/top")), "");
    EXPECT_EQ(Take(FilePath_GetName("a\\b/c.txt")), "b/c.txt");
    EXPECT_EQ(Take(FilePath_GetName("plain")), "plain");
    // Only the last dot counts, and only when it comes after the last separator: the dot in
    // "dir.d/name" belongs to the folder.
    EXPECT_EQ(Take(FilePath_GetExtension("dir.d/name.tar.gz")), ".gz");
    EXPECT_EQ(Take(FilePath_GetExtension("dir.d/name")), "");
    EXPECT_EQ(Take(FilePath_GetDrive("C:\\x")), "C:");
    EXPECT_EQ(Take(FilePath_GetDrive("/x")), "");
    // A closing slash on the folder makes no difference, a folder counts as inside itself, and a
    // match has to end at a separator, so /a/bc isn't in /a/b.
    EXPECT_TRUE(Path_IsInside("/a/b/c", "/a/b/"));
    EXPECT_TRUE(Path_IsInside("/a/b", "/a/b"));
    EXPECT_FALSE(Path_IsInside("/a/bc", "/a/b"));
}

using FileLayer = FileTestRoot;

TEST_F(FileLayer, RelativeNamesMapIntoTheAreasAndNothingEscapes)
{
    // Names resolve against the current directory, here prog. What lands under it is read from
    // there but written to the same relative place under save. A path already inside save is kept
    // for writing and refused for reading.
    struct Case
    {
        std::string name, read, write; // "" = refused
    } cases[] = {
        {"a.txt", prog + "/a.txt", save + "/a.txt"},
        {"sub\\deep/../b.txt", prog + "/sub/b.txt", save + "/sub/b.txt"},
        {"../save/x", "", save + "/x"}, // outside the current directory, inside the save area
        {"../other/x", "", ""},
        {"../../../../../../etc/passwd", "", ""},
        {"/etc/passwd", "", ""},
        {prog + "/x", prog + "/x", save + "/x"},
        {save + "/y", "", save + "/y"},
        {save + "2/y", "", ""}, // a sibling folder that merely shares the prefix
        {prog + "/../prog/./z", prog + "/z", save + "/z"},
        {std::string(5000, 'n'), "", ""},
    };
    for (const Case& c : cases)
    {
        // Cutting the name keeps a failure message short for the case with 5000 characters.
        EXPECT_EQ(MapRead(c.name), c.read) << c.name.substr(0, 80);
        EXPECT_EQ(MapWrite(c.name), c.write) << c.name.substr(0, 80);
    }
    // A refused write is also logged, with the name as the caller gave it.
    EXPECT_NE(Console().find("Error! not allowing save with filename '/etc/passwd'"), std::string::npos);
}

TEST_F(FileLayer, MappedPathsMapToThemselvesFromRootAndHome)
{
    // A home folder whose save area lies inside it, as on a real desktop.
    std::string home = root + "/home";
    std::string homeSave = home + "/.local/share/game";
    ASSERT_TRUE(Directory_CreateTree(homeSave.c_str()));
    FileArea_SetSaveArea(homeSave.c_str());
    for (const std::string& cwd : {std::string("/"), home})
    {
        // Both directories contain the save area, so a path that has been mapped once also lies
        // under the current directory. Mapping it again must not move it into the save area a
        // second time.
        ASSERT_EQ(chdir(cwd.c_str()), 0);
        std::string w = MapWrite("x.sav");
        EXPECT_TRUE(Path_IsInside(w.c_str(), homeSave.c_str())) << cwd << " -> " << w;
        EXPECT_EQ(MapWrite(w), w) << cwd;
        EXPECT_EQ(MapRead(prog + "/data.win"), prog + "/data.win") << cwd;
        // Whatever the current directory, a write never lands outside the save area.
        std::string escaped = MapWrite("/etc/passwd");
        // Two results are accepted: from "/" the name lies under the current directory and may be
        // redirected into the save area, while from home it lies outside.
        EXPECT_TRUE(escaped.empty() || Path_IsInside(escaped.c_str(), homeSave.c_str())) << escaped;
        // From "/" this resolves to /etc/passwd and from home to a path under /tmp, both outside
        // the program area.
        std::string read = MapRead("../../etc/passwd");
        EXPECT_TRUE(read.empty() || Path_IsInside(read.c_str(), prog.c_str())) << read;
    }
}

TEST_F(FileLayer, WorkingDirectoryAndAllowedLists)
{
    std::string wd = root + "/wd";
    mkdir(wd.c_str(), 0755);
    // Names under the working directory are treated like names under the program area: wd/f is
    // read as prog/f and written as save/f.
    FileArea_SetWorkingDirectory((wd + "/").c_str());
    EXPECT_EQ(MapRead(wd + "/f"), prog + "/f");
    EXPECT_EQ(MapWrite(wd + "/f"), save + "/f");

    std::string elsewhere = root + "/picked/File.txt";
    EXPECT_EQ(MapRead(elsewhere), "");
    // The last argument tells a single file (false) from a folder with everything below it (true).
    // The list is matched by path text, so this file is never created, and its neighbour other.txt
    // stays refused.
    AllowedFiles_Add(AllowedReadFiles, elsewhere.c_str(), false);
    EXPECT_EQ(MapRead(root + "/PICKED/file.TXT"), root + "/PICKED/file.TXT"); // case ignored
    EXPECT_EQ(MapRead(root + "/picked/other.txt"), "");

    AllowedFiles_Add(AllowedWriteFiles, (root + "/shared/").c_str(), true);
    EXPECT_TRUE(AllowedFiles_InFolder(AllowedWriteFiles, (root + "/Shared/sub/f").c_str()));
    EXPECT_FALSE(AllowedFiles_InFolder(AllowedWriteFiles, (root + "/sharedX/f").c_str()));
    EXPECT_EQ(MapWrite(root + "/shared/sub/f"), root + "/shared/sub/f");
    // The ".." is resolved before the list is consulted, so the name becomes root/etc/f and no
    // longer lies in the shared folder.
    EXPECT_EQ(MapWrite(root + "/shared/../etc/f"), "");

    // A picked file under the current directory is redirected into the save area, with a warning.
    AllowedFiles_Add(AllowedWriteFiles, (prog + "/chosen.txt").c_str(), false);
    EXPECT_EQ(MapWrite(prog + "/chosen.txt"), save + "/chosen.txt");
    EXPECT_NE(Console().find("Warning! Save location - redirected to: '" + save + "/chosen.txt'"), std::string::npos);
}

TEST_F(FileLayer, SymlinkedSaveFolderKeepsWorking)
{
    std::string real = root + "/real_save";
    std::string link = root + "/link_save";
    mkdir(real.c_str(), 0755);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    FileArea_SetSaveArea(link.c_str());
    // The missing folder "slot" is created on the way.
    ASSERT_TRUE(SaveArea_WriteFile("slot/one.sav", "abc", 3));
    EXPECT_EQ(ReadText(real + "/slot/one.sav"), "abc");
    // Starting inside the resolved folder (getcwd reports the real path) still maps into it.
    ASSERT_EQ(chdir(real.c_str()), 0);
    // The result keeps the link's spelling, although both the current directory and the absolute
    // name below use the real folder.
    EXPECT_EQ(MapWrite("slot/one.sav"), link + "/slot/one.sav");
    EXPECT_EQ(MapWrite(real + "/slot/one.sav"), link + "/slot/one.sav");
    EXPECT_TRUE(SaveArea_FileExists("slot/one.sav"));
}

TEST_F(FileLayer, WholeFilesReadWriteAndReplaceAtomically)
{
    WriteText(prog + "/empty.bin", "");
    int32_t size = -1;
    // An empty file gives a block of one byte, the closing zero that isn't counted in size. Null
    // is thus left to mean failure.
    uint8_t* block = ProgramArea_ReadFile("empty.bin", &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(MemoryManager_GetSize(block), 1u);
    MemoryManager_Free(block);

    // A recognisable value, to show that a failed read leaves the size untouched.
    size = 77;
    EXPECT_EQ(ProgramArea_ReadFile("missing.bin", &size), nullptr);
    EXPECT_EQ(size, 77);
    // "." names the program folder itself, which exists but isn't a file.
    EXPECT_FALSE(ProgramArea_FileExists("."));
    EXPECT_EQ(LoadSave_ReadFile(prog.c_str(), nullptr), nullptr); // a folder is not a file

    ASSERT_TRUE(SaveArea_WriteFile("a/b/c.dat", "hello", 5));
    EXPECT_EQ(ReadText(save + "/a/b/c.dat"), "hello");
    // The second text is shorter on purpose: writing over the old bytes without replacing the file
    // would leave "hillo".
    ASSERT_TRUE(SaveArea_WriteFile("a/b/c.dat", "hi", 2));
    EXPECT_EQ(ReadText(save + "/a/b/c.dat"), "hi");
    // A write that cannot land keeps the old file and leaves no temporary behind.
    mkdir((save + "/a/b/dir.dat").c_str(), 0755);
    // A folder already has the target name, so the new file can't take its place.
    EXPECT_FALSE(SaveArea_WriteFile("a/b/dir.dat", "x", 1));
    EXPECT_FALSE(SaveArea_WriteFile("/etc/vantor_should_not_exist", "x", 1));
    int entries = 0;
    // The callback is a plain function pointer and can't capture, so the counter travels through
    // the user pointer.
    Directory_List((save + "/a/b").c_str(), "*", [](const char*, int32_t, void* n) { ++*static_cast<int*>(n); },
                   &entries);
    // c.dat and the folder dir.dat; a temporary file left behind would make three.
    EXPECT_EQ(entries, 2);
}

TEST_F(FileLayer, DeleteTreeRemovesReadOnlyContentsButNeverFollowsLinks)
{
    std::string outside = root + "/outside";
    mkdir(outside.c_str(), 0755);
    WriteText(outside + "/keep.txt", "keep");
    std::string tree = save + "/tree";
    ASSERT_TRUE(Directory_CreateTree((tree + "/x/y/").c_str()));
    WriteText(tree + "/x/y/ro.txt", "r");
    // Removing a file needs write permission on its folder, so with y at 0555 the deletion has to
    // restore rights before it can empty it.
    chmod((tree + "/x/y/ro.txt").c_str(), 0444);
    chmod((tree + "/x/y").c_str(), 0555);
    // The link itself has to go while the folder it points to keeps its file.
    ASSERT_EQ(symlink(outside.c_str(), (tree + "/x/link").c_str()), 0);
    EXPECT_TRUE(Directory_DeleteTree(tree.c_str()));
    EXPECT_FALSE(Directory_Exists(tree.c_str()));
    EXPECT_EQ(ReadText(outside + "/keep.txt"), "keep");
    // A tree that isn't there counts as a failure, not as already deleted.
    EXPECT_FALSE(Directory_DeleteTree((save + "/nothing").c_str()));
    EXPECT_FALSE(Directory_CreateTree("no-separator"));
}

TEST_F(FileLayer, TemporaryFolderIsPrivateAndRemoved)
{
    // Places the new folder under the test root, where TearDown would clear it away even if the
    // test stopped early.
    setenv("TMPDIR", root.c_str(), 1);
    ASSERT_TRUE(TempDirectory_Create());
    std::string temp = Take(TempDirectory_Get());
    unsetenv("TMPDIR");
    EXPECT_TRUE(Path_IsInside(temp.c_str(), root.c_str()));
    struct stat st;
    ASSERT_EQ(stat(temp.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The name is added without a slash, so the path has to end in one for the file to lie inside.
    // With it there, the removal must cope with a folder that isn't empty.
    WriteText(temp + "f", "x");
    TempDirectory_Remove();
    EXPECT_FALSE(Directory_Exists(temp.c_str()));
    EXPECT_EQ(TempDirectory_Get(), nullptr);
}

TEST_F(FileLayer, ProcessRunSplitsArgumentsWithoutAShell)
{
    // The quoted argument stays one word and the semicolon is no command separator.
    std::string out = root + "/args.txt";
    // The shell takes the quoted script after -c, then "sh" as its $0, and the rest as "$@".
    // printf repeats its format for each of these, which gives "two words|", ";|" and "x|".
    std::string args = "-c 'printf \"%s|\" \"$@\" > " + out + "' sh \"two words\" ';' x";
    // The output is read straight afterwards, so the program must have finished by the time this
    // call returns.
    ASSERT_TRUE(Process_Run("/bin/sh", args.c_str(), root.c_str(), true));
    EXPECT_EQ(ReadText(out), "two words|;|x|");
    // A program that can't be started is reported as false.
    EXPECT_FALSE(Process_Run("/nonexistent/program", nullptr, nullptr, true));
}
