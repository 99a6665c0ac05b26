// A throw-away program area and save area under a fresh temporary folder, with the current
// directory set to the program area; everything is removed and restored afterwards. Tests never
// touch the real home folder.
#pragma once
#include "Code/Code_Console.h"
#include "Support/Support_File.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Derived fixtures such as DllTest run this SetUp before their own and this TearDown after it,
// because they write into prog and need the folder to last until their cleanup is done.
class FileTestRoot : public ::testing::Test
{
protected:
    std::string root, prog, save, log, oldCwd;

    void SetUp() override
    {
        char cwd[4096];
        oldCwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and root is copied from it only afterwards.
        char tmpl[] = "/tmp/vantor_files_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        prog = root + "/prog";
        save = root + "/save";
        mkdir(prog.c_str(), 0755);
        mkdir(save.c_str(), 0755);
        FileArea_SetProgramArea(prog.c_str());
        FileArea_SetSaveArea(save.c_str());
        FileArea_SetWorkingDirectory(nullptr);
        ASSERT_EQ(chdir(prog.c_str()), 0);
        // The log lies beside the two areas, so a test that lists one of them doesn't count it.
        log = root + "/console.log";
        Console_SetLogFile(false, log.c_str());
    }

    void TearDown() override
    {
        Console_SetLogFile(false, nullptr);
        AllowedFiles_Clear(AllowedReadFiles);
        AllowedFiles_Clear(AllowedWriteFiles);
        if (chdir(oldCwd.c_str()) != 0) (void)chdir("/");
        // Owner rights come back first, since rm can't empty a folder that a test has left
        // read-only.
        std::string cmd = "chmod -R u+rwx '" + root + "' 2>/dev/null; rm -rf '" + root + "'";
        (void)std::system(cmd.c_str());
        FileArea_SetProgramArea(nullptr);
        FileArea_SetSaveArea(nullptr);
        FileArea_SetWorkingDirectory(nullptr);
    }

    static void WriteText(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string ReadText(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // Reads the file again on each call, so a later call also sees messages logged in between.
    std::string Console() const { return ReadText(log); }
};
