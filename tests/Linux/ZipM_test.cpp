// Zip archives unpacked into the save area: the entry count, folders, names that try to leave
// the destination folder, a folder that is a link, the bounds of one call, and the zip_unzip
// built-in's lookup.
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Register.h"
#include "Run/Run_Main.h"
#include "Support/FileTestRoot.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

namespace
{
// Builds small archives with libzip, unpacks them with Zip_Unzip and compares the count it returns
// with the files then found on disk. MakeZip writes the archive, while ReadText and Exists look at
// the result. The bounds given to Zip_SetLimits outlast a call, so a test that changes them sets
// them back or works in a forked child. The built-in's test goes through the function table, so it
// sets up and clears the registered functions and the error state itself. Archives too large to
// build in memory come from python3, and a test skips from that point when the command fails.
class Unzip : public FileTestRoot
{
  protected:
    // Writes an archive: names ending in "/" become folder entries, the rest files.
    static void MakeZip(const std::string& path,
                        const std::vector<std::pair<std::string, std::string>>& entries)
    {
        int error = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        ASSERT_NE(z, nullptr);
        for (const auto& [name, data] : entries)
        {
            if (!name.empty() && name.back() == '/')
            {
                ASSERT_GE(zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8), 0);
                continue;
            }
            // The last argument 0 leaves the buffer with the caller: libzip neither copies nor
            // frees it and reads it only in zip_close. The strings in entries must therefore live
            // until the close below, which they do as the caller's argument.
            zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
            ASSERT_NE(src, nullptr);
            ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << name;
        }
        ASSERT_EQ(zip_close(z), 0);
    }
    static bool Exists(const std::string& path)
    {
        // lstat looks at the name itself, so a link counts as existing even when its target is
        // gone.
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }
};

TEST_F(Unzip, FolderEntryAndTwoFiles)
{
    MakeZip(save + "/pack.zip", {{"levels/", ""}, {"levels/one.txt", "first"}, {"two.txt", "second"}});
    // The count takes in the folder entry: "levels/" and two files make 3.
    EXPECT_EQ(Zip_Unzip((save + "/pack.zip").c_str(), (save + "/out").c_str()), 3);
    EXPECT_EQ(ReadText(save + "/out/levels/one.txt"), "first");
    EXPECT_EQ(ReadText(save + "/out/two.txt"), "second");
}

TEST_F(Unzip, MissingArchiveGivesZeroAndTheConsoleLine)
{
    std::string missing = save + "/none.zip";
    EXPECT_EQ(Zip_Unzip(missing.c_str(), save.c_str()), 0);
    EXPECT_NE(Console().find("Unable to open " + missing + " for decompression"), std::string::npos);
}

TEST_F(Unzip, NamesLeavingTheFolderAreRefusedAndNotCounted)
{
    // Each hostile name would land outside "out" (or outside the save area) if written as given.
    MakeZip(save + "/evil.zip", {{"../escape.txt", "x"},
                                 {"/abs.txt", "x"},
                                 {"a//b.txt", "x"},
                                 {"sub/../../up.txt", "x"},
                                 {"..\\win.txt", "x"},
                                 {"C:\\drive.txt", "x"},
                                 {"fine.txt", "ok"}});
    // Seven entries, one good. It stands last, so the count of 1 also shows that a refused name
    // does not end the call.
    EXPECT_EQ(Zip_Unzip((save + "/evil.zip").c_str(), (save + "/out").c_str()), 1);
    EXPECT_EQ(ReadText(save + "/out/fine.txt"), "ok");
    // From "out", "../escape.txt" and "sub/../../up.txt" would both land directly in the save
    // area. The check for win.txt covers a backslash taken as a separator, which Linux itself
    // would treat as a plain character of the name.
    EXPECT_FALSE(Exists(save + "/escape.txt"));
    EXPECT_FALSE(Exists(save + "/up.txt"));
    EXPECT_FALSE(Exists(save + "/win.txt"));
    EXPECT_FALSE(Exists("/abs.txt"));
    // A doubled slash is refused outright, not folded into "a/b.txt".
    EXPECT_FALSE(Exists(save + "/out/a/b.txt"));
}

TEST_F(Unzip, FolderThatIsALinkIsNotFollowed)
{
    std::string outside = root + "/outside";
    mkdir(outside.c_str(), 0755);
    // The destination is made by hand so that the link can be in place before the unpacking
    // starts. The archive itself holds only ordinary file entries.
    mkdir((save + "/out").c_str(), 0755);
    ASSERT_EQ(symlink(outside.c_str(), (save + "/out/link").c_str()), 0);
    MakeZip(save + "/link.zip", {{"link/planted.txt", "x"}, {"kept.txt", "y"}});
    // Only kept.txt counts. It comes after the refused entry, so unpacking goes on past a linked
    // folder.
    EXPECT_EQ(Zip_Unzip((save + "/link.zip").c_str(), (save + "/out").c_str()), 1);
    EXPECT_FALSE(Exists(outside + "/planted.txt"));
    EXPECT_EQ(ReadText(save + "/out/kept.txt"), "y");
}

// One call stops before the entry that would pass its bound of unpacked bytes or of entries; the
// entries left are neither written nor counted. The default bound stops a small archive that
// claims far more.
TEST_F(Unzip, UnpackingStopsAtItsBounds)
{
    const std::string kilo(1000, 'k');
    MakeZip(save + "/three.zip", {{"a.txt", kilo}, {"b.txt", kilo}, {"c.txt", kilo}});
    struct Case
    {
        const char* what;
        uint64_t bytes;
        int32_t entries;
        int32_t unpacked;
        const char* said;
    } cases[] = {
        {"bytes", 2500, 0, 2, "unpacks to more than 2500 bytes: it stops before entry 2"},
        {"entries", 0, 1, 1, "holds more than 1 entries: the rest is not unpacked"},
        {"neither", 3000, 3, 3, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Zip_SetLimits(c.bytes, c.entries);
        const std::string out = save + "/out_" + c.what;
        EXPECT_EQ(Zip_Unzip((save + "/three.zip").c_str(), out.c_str()), c.unpacked);
        // The files present must be exactly the first c.unpacked ones, so an entry past the bound
        // may not leave even an empty file. The cast to char is needed because 'a' + k is an int,
        // which cannot be appended to a string.
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_EQ(Exists(out + "/" + char('a' + k) + ".txt"), k < c.unpacked) << k;
        if (c.said)
        {
            EXPECT_NE(Console().find(c.said), std::string::npos) << Console();
        }
    }
    // Zeros bring back the default bounds, which the archive below is meant to run into. Doing it
    // before the possible skip also keeps the last case's bounds from reaching later tests in this
    // process.
    Zip_SetLimits(0, 0);

    const std::string bomb = root + "/bomb.zip";
    std::string cmd = "python3 -c \"import zipfile\nz=zipfile.ZipFile('" + bomb +
                      "','w',zipfile.ZIP_DEFLATED)\nz.writestr('small.txt',b'ok')\n"
                      "w=z.open('zeros.bin','w',force_zip64=True)\nb=bytes(1<<20)\n"
                      "for i in range(300): w.write(b)\nw.close(); z.close()\"";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "python3 unavailable";
    // zeros.bin unpacks to 300 pieces of 1 MiB. The small entry ahead of it is still written and
    // counted, so the answer is 1 and not 0.
    EXPECT_EQ(Zip_Unzip(bomb.c_str(), (save + "/bomb").c_str()), 1);
    EXPECT_EQ(ReadText(save + "/bomb/small.txt"), "ok");
    EXPECT_FALSE(Exists(save + "/bomb/zeros.bin"));
}

TEST_F(Unzip, BuiltinFindsTheArchiveInTheProgramAreaAndWritesToTheSaveArea)
{
    Code_Function_Free();
    Error_ResetState();
    Error_SetTestCapture(true);
    // The wrong-type call further down raises an error on purpose, and with dialogs on it could
    // wait for someone to close a box.
    ErrorDialogsEnabled = false;
    FileFunctions_Register();
    MakeZip(prog + "/bundled.zip", {{"data/a.txt", "A"}});
    auto call = [](std::vector<Value> args)
    {
        Value result{};
        for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
            if (std::strcmp(BuiltinFunctions[i].name, "zip_unzip") == 0)
                BuiltinFunctions[i].handler(result, nullptr, nullptr, int(args.size()), args.data());
        // The number is read before the result is released. The lambda also releases the
        // arguments, so a caller passes fresh Values and does not use them again.
        double r = Value_AsReal(result);
        Value_Release(result);
        for (Value& v : args)
            Value_Release(v);
        return r;
    };
    auto text = [](const char* s)
    {
        Value v{};
        Value_SetString(v, s);
        return v;
    };
    EXPECT_EQ(call({text("bundled.zip"), text("unpacked")}), 1.0);
    EXPECT_EQ(ReadText(save + "/unpacked/data/a.txt"), "A");
    // The same kind of relative name is looked up in two places: the archive is found under prog,
    // but the destination must not appear there.
    EXPECT_FALSE(Exists(prog + "/unpacked"));

    // A number as the destination gives 0 and an error text. ErrorLast is compared before
    // Error_ResetState clears the state.
    EXPECT_EQ(call({text("bundled.zip"), Value_MakeReal(3)}), 0.0);
    ASSERT_NE(ErrorLast, nullptr);
    EXPECT_STREQ(ErrorLast, "Wrong type of arguments to zip_unzip()");
    Code_Function_Free();
    Error_SetTestCapture(false);
    Error_ResetState();
    ErrorDialogsEnabled = true;
}
} // namespace

// A 1 GiB entry of zeros (a megabyte compressed) goes to disk in pieces: the unpacking child's
// peak memory grows by far less than the entry.
TEST_F(Unzip, LargeEntryIsStreamedWithFlatMemory)
{
    const std::string archive = root + "/zeros.zip";
    std::string cmd = "python3 -c \"import zipfile\nz=zipfile.ZipFile('" + archive +
                      "','w',zipfile.ZIP_DEFLATED)\nw=z.open('zeros.bin','w',force_zip64=True)\nb=bytes(1<<20)\n"
                      "for i in range(1024): w.write(b)\nw.close(); z.close()\"";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "python3 unavailable";
    // The child has its own copy of the limits, so raising them there needs no reset here. It
    // reports through its exit status, since a failed expectation in the child would not reach the
    // parent's test result.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        Zip_SetLimits(uint64_t(2) << 30, 0); // past the default bound, for this entry alone
        int32_t n = Zip_Unzip(archive.c_str(), (save + "/big").c_str());
        getrusage(RUSAGE_SELF, &after);
        // ru_maxrss is a high-water mark, in KiB on Linux, so the difference is the growth of the
        // peak. The limit of 100 * 1024 KiB is 100 MiB, under a tenth of the 1024 MiB entry.
        long grownKiB = after.ru_maxrss - before.ru_maxrss;
        // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
        // otherwise run or be flushed twice.
        _exit(n == 1 && grownKiB < 100 * 1024 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat st;
    ASSERT_EQ(stat((save + "/big/zeros.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 1LL << 30);
}
