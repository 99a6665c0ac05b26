// Unpacking of "@" files on Linux: "a@b@f.txt" beside the executable becomes "a/b/f.txt".
// Every step works relative to an open folder descriptor and refuses symbolic links, so a name
// or a planted link cannot move a file outside the executable's folder.
#include "Runner/Runner_CommandLine.h"

#include "Code/Code_Console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kNameMax = 2048; // the name buffer of the original unpacking

// Moves `name` (an entry of the folder open as `folderFd`) to the relative `target`.
bool MoveRelative(int folderFd, const char* name, char* target)
{
    int current = dup(folderFd);
    if (current < 0) return false;
    char* part = target;
    bool ok = true;
    for (char* slash = std::strchr(part, '/'); slash; slash = std::strchr(part, '/'))
    {
        *slash = 0;
        if (mkdirat(current, part, 0755) != 0 && errno != EEXIST) ok = false;
        int next = ok ? openat(current, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
        *slash = '/';
        close(current);
        current = next;
        if (current < 0) return false;
        part = slash + 1;
    }
    ok = renameat2(folderFd, name, current, part, RENAME_NOREPLACE) == 0;
    close(current);
    return ok;
}

// A candidate is a regular, writable, non-hidden file (the original skipped read-only, hidden
// and system files and folders); links and other kinds are never touched.
bool IsCandidate(int folderFd, const char* name)
{
    if (name[0] == '.' || std::strchr(name, '@') == nullptr) return false;
    struct stat st{};
    if (fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}
} // namespace

bool MoveAtSignFile(const char* folder, const char* name)
{
    if (!folder || !name) return false;
    char target[kNameMax];
    if (!AtSignName_Target(name, target, kNameMax)) return false;
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = IsCandidate(fd, name) && MoveRelative(fd, name, target);
    close(fd);
    return ok;
}

int UnpackAtSignFiles(const char* folder)
{
    if (!folder || !*folder) return 0;
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    int listFd = dup(fd);
    DIR* dir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (!dir)
    {
        if (listFd >= 0) close(listFd);
        close(fd);
        return 0;
    }
    // Names are gathered first: moving while reading the folder could skip or repeat entries.
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
        if (IsCandidate(fd, entry->d_name)) names.emplace_back(entry->d_name);
    closedir(dir);

    int moved = 0;
    char target[kNameMax];
    for (const std::string& name : names)
    {
        if (!AtSignName_Target(name.c_str(), target, kNameMax)) continue;
        if (MoveRelative(fd, name.c_str(), target)) ++moved;
        else DebugConsole->Output("Unable to unpack %s\n", name.c_str());
    }
    close(fd);
    return moved;
}
