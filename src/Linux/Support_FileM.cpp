// File layer, system side: whole-file reads and atomic writes, folder tests, creation and
// deletion, listings, the temporary folder, process start and shell open on POSIX. Paths arrive
// already mapped by Support_File.cpp; nothing here decides what a script may touch.
#include "Support/Support_File.h"

#include "Code/Code_Value.h"
#include "Platform/MemoryManager.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Reads, writes, lists and deletes files and folders, starts other programs and keeps one
// temporary folder, all on plain POSIX calls. A write goes to a temporary beside its target and
// takes the target's name only on commit; begin, pieces, then one commit or abort is the order it
// needs. Children started without waiting go into a shared table that is cleaned when the next one
// is added. The temporary folder's path is shared too: creation sets it and removal clears it.
// Failure comes back as false, null or -1.
extern char** environ;

namespace
{
// Children started without waiting; reaped on later calls so none lingers as a zombie.
constexpr int kMaxPendingChildren = 64;
// The first g_PendingChildCount entries are in use, with no gaps between them.
pid_t g_PendingChildren[kMaxPendingChildren];
int g_PendingChildCount = 0;
void (*g_WaitHook)() = nullptr;

// Empty while there is no folder; otherwise the path ends in a slash, so a file name can be
// appended directly.
char g_TempDirectory[kFilePathMax];

// The tail of an atomic write's temporary name ("save.dat.vantor-Ab12Cd"): distinct enough that
// the sweep never takes a file of the game's own for one.
constexpr const char* kTemporaryTail = ".vantor-XXXXXX";
// The six question marks match the six characters mkostemp puts in place of the X's, so this and
// kTemporaryTail must change together.
constexpr const char* kTemporaryPattern = "*.vantor-??????";

// Closes the gaps in place: with children A, B, C and B finished, C moves to slot 1 and the count
// becomes 2.
void ReapChildren()
{
    int kept = 0;
    for (int i = 0; i < g_PendingChildCount; ++i)
    {
        pid_t pid = g_PendingChildren[i];
        // Zero means still running. A pid means it was reaped just now, and an error that there is
        // nothing to wait for; both drop the entry.
        if (waitpid(pid, nullptr, WNOHANG) == 0) g_PendingChildren[kept++] = pid;
    }
    g_PendingChildCount = kept;
}

void RememberChild(pid_t pid)
{
    // Reaping first frees the slots of finished children before the table's limit is tested.
    ReapChildren();
    if (g_PendingChildCount < kMaxPendingChildren) g_PendingChildren[g_PendingChildCount++] = pid;
}

// True only when all n bytes arrived; an end of file before that counts as failure. With n at 0
// nothing is read and the result is true.
bool ReadAll(int fd, uint8_t* dst, size_t n)
{
    size_t done = 0;
    while (done < n)
    {
        ssize_t r = read(fd, dst + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

// A short write goes on from where it stopped. After a failure errno is left for the caller to
// report.
bool WriteAll(int fd, const uint8_t* src, size_t n)
{
    size_t done = 0;
    while (done < n)
    {
        ssize_t w = write(fd, src + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0)
        {
            if (w == 0) errno = ENOSPC; // no progress: treat as a full disk
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

// Deletes `name` inside the folder open as `dirfd`. Links are removed as links; folders are made
// writable first so read-only contents do not stop the walk.
bool DeleteTreeAt(int parentFd, const char* name)
{
    struct stat st;
    // Looks at the entry itself, so a link to a folder takes the unlink path below and its target
    // stays untouched.
    if (fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return unlinkat(parentFd, name, 0) == 0;
    // O_NOFOLLOW makes the open fail if the folder was swapped for a link since the test above, so
    // the walk cannot leave the tree.
    int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // Removing an entry needs write and search permission on the folder that holds it.
    if ((st.st_mode & S_IRWXU) != S_IRWXU) fchmod(fd, st.st_mode | S_IRWXU);
    // On success the stream owns the descriptor and closedir closes it; only the failure branch
    // closes it by hand.
    DIR* dir = fdopendir(fd);
    if (!dir)
    {
        close(fd);
        return false;
    }
    bool ok = true;
    while (dirent* e = readdir(dir))
    {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        // One descriptor stays open per level of nesting. The first failure ends the walk, and
        // what was deleted by then stays deleted.
        if (!DeleteTreeAt(dirfd(dir), e->d_name))
        {
            ok = false;
            break;
        }
    }
    closedir(dir);
    return ok && unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

// Splits a command line into words: white space separates, single and double quotes group,
// a backslash outside single quotes takes the next character literally.
int SplitCommandLine(char* text, char** argv, int maxArgs)
{
    int argc = 0;
    char* read = text;
    while (*read && argc < maxArgs)
    {
        while (*read == ' ' || *read == '\t' || *read == '\n' || *read == '\r')
            ++read;
        if (!*read) break;
        char* write = read;
        // Counted before its characters are read, so an empty pair of quotes still yields an empty
        // argument.
        argv[argc++] = write;
        char quote = 0;
        while (*read)
        {
            char c = *read;
            if (quote)
            {
                // A closing quote does not end the word: x"y z"w is the single word xy zw.
                if (c == quote)
                {
                    quote = 0;
                    ++read;
                    continue;
                }
                // Inside single quotes a backslash is an ordinary character, and so is one at the
                // very end of the text.
                if (c == '\\' && quote == '"' && read[1])
                {
                    *write++ = read[1];
                    read += 2;
                    continue;
                }
            }
            else if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            {
                // Steps past the separator first, since the terminator written below may land on
                // it.
                ++read;
                break;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
                ++read;
                continue;
            }
            else if (c == '\\' && read[1])
            {
                *write++ = read[1];
                read += 2;
                continue;
            }
            *write++ = c;
            ++read;
        }
        // `write` never passes `read`, so ending the word in place is safe.
        bool atEnd = *read == 0 && write == read;
        *write = 0;
        if (atEnd) break;
    }
    // Needs one slot more than maxArgs, hence the 257 entries for 256 words in Process_Run.
    argv[argc] = nullptr;
    return argc;
}

bool Spawn(char* const* argv, const char* folder, pid_t* pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The change of folder happens in the child, so the caller's working folder stays as it is.
    if (folder && *folder) posix_spawn_file_actions_addchdir_np(&actions, folder);
    // The child gets the standard three descriptors only: sockets, save files and pipes the
    // runner holds are none of its business.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Looks argv[0] up in PATH when it has no slash. The error is the return value, not errno.
    int rc = posix_spawnp(pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}
} // namespace

// --- Whole files -----------------------------------------------------------------------------------

uint8_t* LoadSave_ReadFile(const char* path, int32_t* sizeOut)
{
    if (!path || !*path) return nullptr;
    // Without O_NONBLOCK, opening a fifo that has no writer would wait here, before the file type
    // can be tested.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st;
    // Only regular files: a fifo or device named by a script must not block or stream forever.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > INT32_MAX - 1)
    {
        close(fd);
        return nullptr;
    }
    size_t size = static_cast<size_t>(st.st_size);
    // An empty file still gets a one-byte block, with size 0 reported. The caller owns the block.
    auto* block = static_cast<uint8_t*>(MM_Alloc(size > 0 ? size : 1, true));
    // If the file shrank after fstat this fails, so a partly filled block is not returned.
    if (!ReadAll(fd, block, size))
    {
        close(fd);
        MemoryManager_Free(block);
        return nullptr;
    }
    close(fd);
    if (sizeOut) *sizeOut = static_cast<int32_t>(size);
    return block;
}

// An empty file gives 0; a missing one, or anything but a regular file, gives -1.
int64_t LoadSave_FileSize(const char* path)
{
    struct stat st;
    if (!path || !*path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

// Fails when the file is shorter than count, and out may then be partly overwritten.
bool LoadSave_ReadHead(const char* path, void* out, size_t count)
{
    if (!path || !*path) return false;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadAll(fd, static_cast<uint8_t*>(out), count);
    close(fd);
    return ok;
}

// Stricter than File_Exists: the file must also be readable by this user.
bool LoadSave_FileExists(const char* path)
{
    if (!path || !*path) return false;
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, R_OK) == 0;
}

// The temporary is locked until renamed, through a descriptor of its own that outlives the
// written one: the sweep of stale temporaries leaves a write in progress alone.
struct FileWrite
{
    // Set to -1 once commit has closed it, so that an abort afterwards does not close it twice.
    int fd = -1;
    // Stays -1 if the second open fails; the write then goes on without a lock.
    int lock = -1;
    mode_t mode = 0644; // the replaced file's, or 0644 for a new one
    char path[kFilePathMax];
    // Holds the template until mkostemp replaces its X's with the real name.
    char temp[kFilePathMax];
};

// Puts the temporary in the target's own folder, because rename cannot cross file systems. The
// result must end in File_CommitWrite or File_AbortWrite, which both free it.
FileWrite* File_BeginWrite(const char* path)
{
    if (!path || !*path)
    {
        errno = EINVAL;
        return nullptr;
    }
    auto* w = new FileWrite;
    if (std::snprintf(w->path, sizeof w->path, "%s", path) >= static_cast<int>(sizeof w->path) ||
        std::snprintf(w->temp, sizeof w->temp, "%s%s", path, kTemporaryTail) >= static_cast<int>(sizeof w->temp))
    {
        delete w;
        errno = ENAMETOOLONG;
        return nullptr;
    }
    w->fd = mkostemp(w->temp, O_CLOEXEC);
    if (w->fd < 0)
    {
        delete w;
        return nullptr;
    }
    // A flock belongs to the open file description. Opening again gives a separate one, so closing
    // fd in commit leaves the lock held.
    w->lock = open(w->temp, O_RDONLY | O_CLOEXEC);
    if (w->lock >= 0) flock(w->lock, LOCK_EX);
    struct stat old;
    // Drops the file type bits: 0100644 becomes 0644. mkostemp creates the temporary as 0600, so
    // commit has to apply this mode.
    if (stat(path, &old) == 0) w->mode = old.st_mode & 07777;
    return w;
}

// Pieces are appended in call order. After a failure the caller still holds w and has to abort it.
bool File_WritePiece(FileWrite* w, const void* data, size_t size)
{
    return WriteAll(w->fd, static_cast<const uint8_t*>(data), size);
}

// Accepts null, which _WriteFile passes when the write could not begin. errno is kept across the
// cleanup so the first failure is the one reported.
void File_AbortWrite(FileWrite* w)
{
    if (!w) return;
    const int err = errno;
    if (w->fd >= 0) close(w->fd);
    unlink(w->temp);
    if (w->lock >= 0) close(w->lock);
    delete w;
    errno = err;
}

bool File_CommitWrite(FileWrite* w)
{
    // The data is flushed before the rename, so the target's name is not moved to contents that
    // have yet to reach the disk.
    bool ok = fchmod(w->fd, w->mode) == 0 && fsync(w->fd) == 0;
    if (close(w->fd) != 0) ok = false;
    w->fd = -1;
    if (ok && rename(w->temp, w->path) != 0) ok = false;
    if (!ok)
    {
        File_AbortWrite(w);
        return false;
    }
    // Released only after the rename, when the file no longer bears a name the sweep looks for.
    if (w->lock >= 0) close(w->lock);
    delete w;
    return true;
}

// Size 0 is valid even with null data and leaves an empty file.
bool _WriteFile(const char* path, const void* data, int32_t size)
{
    bool ok = path && *path && size >= 0 && (size == 0 || data);
    if (!ok) errno = EINVAL;
    FileWrite* w = ok ? File_BeginWrite(path) : nullptr;
    ok = w && File_WritePiece(w, data, static_cast<size_t>(size));
    if (ok)
        ok = File_CommitWrite(w);
    else
        File_AbortWrite(w);
    if (!ok) std::perror("_WriteFile");
    return ok;
}

namespace
{
// Returns 0 in every case, since any other value would stop the walk.
int RemoveIfStaleTemporary(const char* path, const struct stat* st, int type, struct FTW* where)
{
    if (type != FTW_F || !S_ISREG(st->st_mode)) return 0;
    // where->base is the offset of the file name in path, so folder names are not matched.
    if (fnmatch(kTemporaryPattern, path + where->base, 0) != 0) return 0;
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return 0;
    // A temporary whose writer still holds it is a save in progress (another instance).
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(path);
    close(fd);
    return 0;
}
} // namespace

void SaveArea_RemoveStaleTemporaries(const char* folder)
{
    if (!folder || !*folder) return;
    // Keeps at most 16 descriptors open during the walk and does not follow links.
    nftw(folder, RemoveIfStaleTemporary, 16, FTW_PHYS);
}

// --- Folders ---------------------------------------------------------------------------------------

bool Directory_Exists(const char* path)
{
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool File_Exists(const char* path)
{
    struct stat st;
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Makes one level only: the parent must exist, and a folder already there gives false. The umask
// may narrow 0755.
bool Directory_Create(const char* path)
{
    return path && *path && mkdir(path, 0755) == 0;
}

bool Directory_DeleteTree(const char* path)
{
    if (!path || !*path) return false;
    char work[kFilePathMax];
    size_t n = std::strlen(path);
    if (n >= sizeof work) return false;
    std::memcpy(work, path, n + 1);
    // With a trailing slash lstat would follow a link instead of seeing it. "save//" becomes
    // "save", while a lone "/" is kept.
    while (n > 1 && work[n - 1] == '/')
        work[--n] = 0;
    struct stat st;
    if (lstat(work, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return DeleteTreeAt(AT_FDCWD, work);
}

// Judges the entry itself, so a link is removed even when it points to a folder or to nothing.
bool File_Delete(const char* path)
{
    struct stat st;
    return path && *path && lstat(path, &st) == 0 && !S_ISDIR(st.st_mode) && unlink(path) == 0;
}

// An existing file at the new name is replaced.
bool File_Rename(const char* from, const char* to)
{
    return from && to && *from && *to && rename(from, to) == 0;
}

char* Directory_GetCurrent()
{
    char buf[kFilePathMax];
    if (!Directory_GetCurrentInto(buf, sizeof buf)) buf[0] = 0;
    return String_Duplicate(buf);
}

bool Directory_GetCurrentInto(char* out, int outSize)
{
    if (!out || outSize <= 0) return false;
    if (!getcwd(out, static_cast<size_t>(outSize)))
    {
        out[0] = 0;
        return false;
    }
    return true;
}

// A link whose target is gone is still PATH_LINK, because lstat does not follow it.
PathEntry Path_Lookup(const char* path)
{
    struct stat st;
    if (!path || !*path || lstat(path, &st) != 0) return PATH_MISSING;
    return S_ISLNK(st.st_mode) ? PATH_LINK : PATH_PRESENT;
}

bool Path_Resolve(char* out, int outSize, const char* path)
{
    if (!out || outSize <= 0 || !path) return false;
    char* real = realpath(path, nullptr);
    if (!real) return false;
    size_t n = std::strlen(real);
    // Counts the terminator: a 10-character path needs an outSize of 11. When it does not fit, out
    // is left unchanged.
    bool fits = n + 1 <= static_cast<size_t>(outSize);
    if (fits) std::memcpy(out, real, n + 1);
    std::free(real);
    return fits;
}

int32_t File_GetAttributes(const char* path)
{
    struct stat st;
    if (!path || !*path || stat(path, &st) != 0) return -1;
    int32_t attr = 0;
    if (S_ISDIR(st.st_mode))
        attr |= FILE_ATTR_DIRECTORY;
    else
        attr |= FILE_ATTR_ARCHIVE;
    // Asks whether this user may write, rather than reading the mode bits.
    if (access(path, W_OK) != 0) attr |= FILE_ATTR_READONLY;
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    if (name[0] == '.') attr |= FILE_ATTR_HIDDEN;
    return attr;
}

bool Directory_List(const char* folder, const char* mask, void (*visit)(const char*, int32_t, void*),
                    void* user)
{
    if (!folder || !*folder || !visit) return false;
    DIR* dir = opendir(folder);
    if (!dir) return false;
    char full[kFilePathMax];
    while (dirent* e = readdir(dir))
    {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        // FNM_PERIOD keeps a leading dot from matching a wildcard: "*" skips ".cfg", but an empty
        // mask lists it.
        if (mask && *mask && fnmatch(mask, e->d_name, FNM_PERIOD) != 0) continue;
        if (std::snprintf(full, sizeof full, "%s/%s", folder, e->d_name) >= static_cast<int>(sizeof full))
            continue;
        int32_t attr = File_GetAttributes(full);
        // The attributes are -1 when the entry has vanished or is a link to nothing; such entries
        // are left out.
        if (attr >= 0) visit(e->d_name, attr, user);
    }
    closedir(dir);
    return true;
}

// --- Processes -------------------------------------------------------------------------------------

void Process_SetWaitHook(void (*hook)())
{
    g_WaitHook = hook;
}

bool Process_Run(const char* program, const char* arguments, const char* folder, bool wait)
{
    if (!program || !*program) return false;
    // The command line is cut at 1023 characters, as the callers expect.
    char line[1024];
    // The program is split along with its arguments, so a program path with spaces has to come
    // quoted.
    std::snprintf(line, sizeof line, "%s %s", program, arguments ? arguments : "");
    char* argv[257];
    if (SplitCommandLine(line, argv, 256) == 0) return false;
    pid_t pid;
    if (!Spawn(argv, folder, &pid)) return false;
    if (!wait)
    {
        RememberChild(pid);
        return true;
    }
    for (;;)
    {
        // Polls instead of blocking so that the hook runs about every 50 ms while the child works.
        pid_t r = waitpid(pid, nullptr, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) break;
        if (g_WaitHook) g_WaitHook();
        usleep(50 * 1000);
    }
    // True means the program was started; its exit status is not looked at.
    return true;
}

bool Shell_Open(const char* file, const char*, const char* folder)
{
    if (!file || !*file) return false;
    char opener[] = "xdg-open";
    // A target starting with "-" would be read as an option of the opener.
    std::string target = file[0] == '-' ? std::string("./") + file : std::string(file);
    // The pointers refer to the two local strings, which outlive the Spawn call.
    char* argv[3] = {opener, target.data(), nullptr};
    pid_t pid;
    if (!Spawn(argv, folder, &pid)) return false;
    RememberChild(pid);
    return true;
}

// --- Temporary folder ------------------------------------------------------------------------------

bool TempDirectory_Create()
{
    const char* base = std::getenv("TMPDIR");
    if (!base || !*base) base = std::getenv("temp");
    if (!base || !*base) base = std::getenv("tmp");
    // A base longer than 255 characters is passed over for /tmp. With the 14 characters added
    // below, the closing slash and the terminator, the path takes at most 271 bytes.
    if (!base || !*base || std::strlen(base) > 255) base = "/tmp";
    char temp[kFilePathMax];
    std::snprintf(temp, sizeof temp, "%s/vn_ttt_XXXXXX", base);
    if (!mkdtemp(temp)) // mode 0700: only this user reads what the game puts here
    {
        g_TempDirectory[0] = 0;
        return false;
    }
    size_t n = std::strlen(temp);
    std::memcpy(g_TempDirectory, temp, n);
    g_TempDirectory[n] = '/';
    g_TempDirectory[n + 1] = 0;
    return true;
}

// Hands out a copy, or null while there is no folder.
char* TempDirectory_Get()
{
    return g_TempDirectory[0] ? String_Duplicate(g_TempDirectory) : nullptr;
}

void TempDirectory_Remove()
{
    if (!g_TempDirectory[0]) return;
    Directory_DeleteTree(g_TempDirectory);
    // Cleared even if some entries could not be deleted, so a second call does nothing.
    g_TempDirectory[0] = 0;
}
