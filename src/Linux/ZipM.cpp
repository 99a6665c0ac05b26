// Zip_Unzip: unpacking a zip archive into the save area through libzip (the zip_unzip built-in).
// Entry names come from outside the game and are checked before anything is written: a name must
// stay below the destination folder, so absolute names, empty or ".." parts and folders that are
// symbolic links are refused. Each entry is streamed to a temporary file renamed into place.
// libzip is loaded at the first call, not at start: it brings the crypto library (for encrypted
// archives), about 1.5 MiB resident that a game which never unzips would carry.
// Depends on the file layer (SaveArea_WriteFile, MapWritePath) and the console. Main thread only.
#include "Run/Run_Main.h"

#include "Code/Code_Console.h"
#include "Linux/Platform_Library.h"
#include "Platform/MemoryManager.h"
#include "Support/Support_File.h"

#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The libzip calls made here, resolved when the library is loaded.
struct ZipApi
{
    decltype(&::zip_open) open;
    decltype(&::zip_get_num_entries) getNumEntries;
    decltype(&::zip_stat_init) statInit;
    decltype(&::zip_stat_index) statIndex;
    decltype(&::zip_fopen_index) fopenIndex;
    decltype(&::zip_fread) fread;
    decltype(&::zip_fclose) fclose;
    decltype(&::zip_discard) discard;
};
ZipApi s_zip = {};
void* s_zipLibrary = nullptr;

bool LoadZip()
{
    if (s_zipLibrary) return true;
    void* library = Library_Load("libzip.so.4");
    if (!library) return false;
    ZipApi& z = s_zip;
    const bool ok = Library_Bind(library, "zip_open", z.open) &&
                    Library_Bind(library, "zip_get_num_entries", z.getNumEntries) &&
                    Library_Bind(library, "zip_stat_init", z.statInit) &&
                    Library_Bind(library, "zip_stat_index", z.statIndex) &&
                    Library_Bind(library, "zip_fopen_index", z.fopenIndex) &&
                    Library_Bind(library, "zip_fread", z.fread) &&
                    Library_Bind(library, "zip_fclose", z.fclose) &&
                    Library_Bind(library, "zip_discard", z.discard);
    if (!ok)
    {
        Library_Unload(library);
        return false;
    }
    s_zipLibrary = library;
    return true;
}

// The longest "folder/entry" name handed to the file layer.
constexpr size_t kEntryPathMax = 1024;
// Entries are copied in pieces of this size, so a large (or lying) entry costs no memory.
constexpr size_t kPiece = 1u << 20;
// The bounds of one call: a small archive must not fill the disk (or the folder) however much it
// claims to unpack to.
uint64_t g_maxBytes = ZIP_UNZIP_MAX_BYTES;
int32_t g_maxEntries = ZIP_UNZIP_MAX_ENTRIES;

// Backslashes count as separators, like every name of the file layer. A safe name is relative,
// and every part between separators is non-empty and not "..".
bool EntryNameIsSafe(const char* name)
{
    if (name == nullptr || *name == '\0' || *name == '/' || *name == '\\') return false;
    // "C:..." would name a drive on the systems the archives are made on.
    if (name[1] == ':') return false;
    const char* part = name;
    for (const char* p = name;; ++p)
    {
        if (*p == '/' || *p == '\\' || *p == '\0')
        {
            size_t n = size_t(p - part);
            if (n == 0 || (n == 2 && part[0] == '.' && part[1] == '.')) return false;
            if (*p == '\0') return true;
            part = p + 1;
        }
    }
}

// True when some folder of `path` below `base` is a symbolic link: writing there would land
// wherever the link points. The file itself may be a link: the atomic save replaces it.
bool ReachesThroughLink(const char* path, const char* base)
{
    size_t start = 0, baseLen = std::strlen(base);
    if (baseLen > 0 && std::strncmp(path, base, baseLen) == 0) start = baseLen;
    char prefix[kFilePathMax];
    size_t len = std::strlen(path);
    if (len >= sizeof prefix) return true;
    for (size_t i = start; i < len; ++i)
    {
        if (path[i] != '/' || i == 0) continue;
        std::memcpy(prefix, path, i);
        prefix[i] = '\0';
        struct stat st;
        if (lstat(prefix, &st) != 0) return false; // nothing further exists yet
        if (S_ISLNK(st.st_mode)) return true;
    }
    return false;
}

// Streams the entry into a temporary file beside `path` in pieces, then renames it into place,
// so memory stays flat whatever the entry's size and a failed entry leaves the old file alone.
bool WriteEntry(zip_file_t* file, uint64_t size, const char* path)
{
    File_CreateParentDirectories(path);
    char temp[kFilePathMax + 8];
    if (std::snprintf(temp, sizeof temp, "%s.XXXXXX", path) >= int(sizeof temp)) return false;
    int fd = mkostemp(temp, O_CLOEXEC);
    if (fd < 0) return false;
    static uint8_t piece[kPiece];
    uint64_t have = 0;
    bool ok = true;
    while (ok && have < size)
    {
        zip_uint64_t ask = size - have < kPiece ? size - have : kPiece;
        zip_int64_t n = s_zip.fread(file, piece, ask);
        if (n <= 0)
        {
            ok = n == 0;
            break;
        }
        if (zip_uint64_t(n) < ask) OutputConsole->Output("read underflow detected\n");
        for (zip_int64_t done = 0; ok && done < n;)
        {
            ssize_t w = write(fd, piece + done, size_t(n - done));
            ok = w > 0;
            if (ok) done += w;
        }
        have += uint64_t(n);
    }
    ok = close(fd) == 0 && ok && rename(temp, path) == 0;
    if (!ok) unlink(temp);
    return ok;
}
} // namespace

int32_t Zip_Unzip(const char* archive, const char* folder)
{
    int error = 0;
    zip_t* zip = (archive && *archive && LoadZip()) ? s_zip.open(archive, ZIP_RDONLY, &error) : nullptr;
    if (zip == nullptr)
    {
        OutputConsole->Output("Unable to open %s for decompression\n", archive ? archive : "");
        return 0;
    }
    if (folder == nullptr) folder = "";
    char mappedFolder[kFilePathMax];
    if (!MapWritePath(mappedFolder, sizeof mappedFolder, *folder ? folder : ".")) mappedFolder[0] = '\0';
    const char* saveArea = FileArea_GetSaveArea();
    const char* linkBase = (*saveArea && std::strncmp(mappedFolder, saveArea, std::strlen(saveArea)) == 0)
                               ? saveArea
                               : mappedFolder;

    const zip_int64_t entries = s_zip.getNumEntries(zip, 0);
    int32_t count = entries > INT32_MAX ? INT32_MAX : int32_t(entries < 0 ? 0 : entries);
    const int32_t listed = count;
    uint64_t unpacked = 0;
    for (zip_int64_t i = 0; i < entries && i < INT32_MAX; ++i)
    {
        if (i >= g_maxEntries)
        {
            OutputConsole->Output("UNZIP: %s holds more than %d entries: the rest is not unpacked\n", archive,
                                  g_maxEntries);
            count -= listed - int32_t(i); // the entries left are not unpacked
            break;
        }
        zip_stat_t st;
        s_zip.statInit(&st);
        if (s_zip.statIndex(zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        {
            OutputConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
            --count;
            continue;
        }
        // Folders (and empty files) are skipped: the files inside a folder create it.
        if (st.size == 0) continue;
        if (st.size > g_maxBytes - unpacked)
        {
            OutputConsole->Output("UNZIP: %s unpacks to more than %llu bytes: it stops before entry %lld\n",
                                  archive, static_cast<unsigned long long>(g_maxBytes), static_cast<long long>(i));
            count -= listed - int32_t(i);
            break;
        }
        zip_file_t* file = s_zip.fopenIndex(zip, zip_uint64_t(i), 0);
        if (file == nullptr)
        {
            OutputConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
            --count;
            continue;
        }
        const char* name = (st.valid & ZIP_STAT_NAME) ? st.name : nullptr;
        if (st.size > uint64_t(INT32_MAX))
        {
            // The file layer writes blocks of up to 2 GB.
            OutputConsole->Output("UNZIP: Entry '%s' is too large to unpack\n", name ? name : "");
            s_zip.fclose(file);
            --count;
            continue;
        }
        char target[kEntryPathMax], mapped[kFilePathMax];
        bool ok = EntryNameIsSafe(name) &&
                  std::snprintf(target, sizeof target, "%s/%s", folder, name) < int(sizeof target) &&
                  MapWritePath(mapped, sizeof mapped, target) && !ReachesThroughLink(mapped, linkBase);
        if (!ok)
        {
            OutputConsole->Output("UNZIP: Refused entry '%s': it leaves the destination folder\n",
                                  name ? name : "");
            s_zip.fclose(file);
            --count;
            continue;
        }
        bool written = WriteEntry(file, st.size, mapped);
        s_zip.fclose(file);
        if (written) unpacked += st.size;
        if (!written)
        {
            OutputConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
            --count;
        }
    }
    s_zip.discard(zip);
    return count;
}

void Zip_SetLimits(uint64_t maxBytes, int32_t maxEntries)
{
    g_maxBytes = maxBytes > 0 ? maxBytes : ZIP_UNZIP_MAX_BYTES;
    g_maxEntries = maxEntries > 0 ? maxEntries : ZIP_UNZIP_MAX_ENTRIES;
}
