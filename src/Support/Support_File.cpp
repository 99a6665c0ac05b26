// File layer: area state, lexical path normalisation, the read and write mappings, the allowed
// lists, whole-file helpers over mapped names and the path-splitting helpers. Depends on the
// memory manager and the console; the system calls live in Linux/Support_FileM.cpp.
#include "Support/Support_File.h"

#include "Code/Code_Console.h"
#include "Code/Code_Value.h"
#include "Linux/Platform.h"
#include "Linux/Platform_Dialog.h"
#include "Platform/MemoryManager.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <strings.h>

AllowedFileList AllowedReadFiles{};
AllowedFileList AllowedWriteFiles{};

namespace
{
// One area folder: its lexical form (what mapped paths are built from, ending in "/") and,
// once the folder exists, the system's resolved form, so a symbolic-link area still matches a
// path reached through the real folder (the current directory is always reported resolved).
struct AreaFolder
{
    char lexical[kFilePathMax];
    char resolved[kFilePathMax];
};

struct FileAreaState
{
    AreaFolder program;
    AreaFolder save;
    AreaFolder working;
} g_Areas{};

void Area_Set(AreaFolder& area, const char* folder)
{
    area.lexical[0] = 0;
    area.resolved[0] = 0;
    if (!folder || !*folder) return;
    char norm[kFilePathMax];
    if (!Path_Normalise(norm, sizeof norm, folder, "/")) return;
    size_t n = std::strlen(norm);
    if (norm[n - 1] != '/')
    {
        if (n + 2 > sizeof norm) return;
        norm[n++] = '/';
        norm[n] = 0;
    }
    std::memcpy(area.lexical, norm, n + 1);
}

// The resolved form is looked up until the folder exists (a save area is made on first write).
const char* Area_Resolved(AreaFolder& area)
{
    if (!area.lexical[0]) return "";
    if (!area.resolved[0])
    {
        char real[kFilePathMax];
        if (Path_Resolve(real, sizeof real, area.lexical))
        {
            size_t n = std::strlen(real);
            if (n + 2 <= sizeof real && real[n - 1] != '/')
            {
                real[n++] = '/';
                real[n] = 0;
            }
            std::memcpy(area.resolved, real, n + 1);
        }
    }
    return area.resolved;
}

// Length of the folder part that `path` shares with `folder` (a folder ending in "/" or not),
// or -1 when the path is not inside the folder. The returned length stops before the separator.
int InsideLength(const char* path, const char* folder)
{
    if (!folder || !*folder) return -1;
    size_t n = std::strlen(folder);
    while (n > 0 && folder[n - 1] == '/')
        --n;
    if (n == 0) return path[0] == '/' ? 0 : -1; // the root holds every absolute path
    if (std::strncmp(path, folder, n) != 0) return -1;
    if (path[n] != 0 && path[n] != '/') return -1;
    return static_cast<int>(n);
}

// The part of `path` after `folder` and its separator, when the path lies inside; else null.
const char* RelativeTo(const char* path, const char* folder)
{
    int n = InsideLength(path, folder);
    if (n < 0) return nullptr;
    const char* rest = path + n;
    while (*rest == '/')
        ++rest;
    return rest;
}

const char* RelativeToArea(const char* path, AreaFolder& area)
{
    if (!area.lexical[0]) return nullptr;
    if (const char* rest = RelativeTo(path, area.lexical)) return rest;
    const char* real = Area_Resolved(area);
    return *real ? RelativeTo(path, real) : nullptr;
}

// The part of `path` below the most specific of the current directory, the working directory and
// (for writes) the program area. Taking the deepest folder keeps a path of the game's folder in
// the same place relative to the area when the process was started from an ancestor such as
// $HOME or "/", where the current directory alone would re-root it.
const char* DeepestRelative(const char* path, const char* cwd, AreaFolder& working, AreaFolder* program)
{
    const char* best = RelativeTo(path, cwd);
    for (AreaFolder* area : {&working, program})
    {
        if (!area || !area->lexical[0]) continue;
        const char* rest = RelativeToArea(path, *area);
        if (rest && (!best || rest > best)) best = rest;
    }
    return best;
}

bool Join(char* out, int outSize, const char* folder, const char* rest)
{
    size_t a = std::strlen(folder), b = std::strlen(rest);
    if (a + b + 1 > static_cast<size_t>(outSize)) return false;
    std::memcpy(out, folder, a);
    std::memcpy(out + a, rest, b + 1);
    return true;
}

// Whether every symbolic link on the way from the area's folder down to `path` (a path the area
// lexically holds) leads inside the area's real folder. A dangling link does not: what a write
// through it makes would lie wherever it points. Below a missing component there is nothing to
// follow. The area folder itself may be a link.
bool LinksStayInside(const char* path, AreaFolder& area)
{
    const char* real = Area_Resolved(area);
    if (!*real) return true; // the area is not made yet, so nothing lies below it
    char prefix[kFilePathMax];
    const size_t n = std::strlen(path);
    if (n >= sizeof prefix) return false;
    std::memcpy(prefix, path, n + 1);
    for (size_t end = std::strlen(area.lexical); end <= n; ++end)
    {
        if (end < n && prefix[end] != '/') continue;
        prefix[end] = 0;
        const PathEntry entry = Path_Lookup(prefix);
        char target[kFilePathMax];
        if (entry == PATH_LINK && (!Path_Resolve(target, sizeof target, prefix) || !Path_IsInside(target, real)))
            return false;
        if (end < n) prefix[end] = '/';
        if (entry == PATH_MISSING) break;
    }
    return true;
}

bool Refuse(char* out, int outSize)
{
    if (out && outSize > 0) out[0] = 0;
    return false;
}

bool PrefixNoCase(const char* path, const char* prefix)
{
    size_t n = std::strlen(prefix);
    while (n > 0 && prefix[n - 1] == '/')
        --n;
    if (n == 0) return path[0] == '/';
    if (strncasecmp(path, prefix, n) != 0) return false;
    return path[n] == 0 || path[n] == '/';
}
} // namespace

void FileArea_SetProgramArea(const char* folder)
{
    Area_Set(g_Areas.program, folder);
}
void FileArea_SetSaveArea(const char* folder)
{
    Area_Set(g_Areas.save, folder);
}
void FileArea_SetWorkingDirectory(const char* folder)
{
    Area_Set(g_Areas.working, folder);
}
const char* FileArea_GetProgramArea()
{
    return g_Areas.program.lexical;
}
const char* FileArea_GetSaveArea()
{
    return g_Areas.save.lexical;
}
const char* FileArea_GetWorkingDirectory()
{
    return g_Areas.working.lexical;
}

bool Path_Normalise(char* out, int outSize, const char* name, const char* base)
{
    if (!out || outSize < 2) return false;
    out[0] = 0;
    if (!name || !*name) return false;
    char cwd[kFilePathMax];
    bool absolute = name[0] == '/' || name[0] == '\\';
    if (!absolute && !base)
    {
        if (!Directory_GetCurrentInto(cwd, sizeof cwd)) return false;
        base = cwd;
    }
    if (!absolute && base[0] != '/') return false;

    // Components are appended to `out` one by one; ".." drops the last one and never climbs
    // above the root, so the result can only name what lies below "/".
    int length = 0;
    auto consume = [&](const char* text) -> bool
    {
        const char* p = text;
        while (*p)
        {
            while (*p == '/' || *p == '\\')
                ++p;
            const char* start = p;
            while (*p && *p != '/' && *p != '\\')
                ++p;
            size_t n = static_cast<size_t>(p - start);
            if (n == 0 || (n == 1 && start[0] == '.')) continue;
            if (n == 2 && start[0] == '.' && start[1] == '.')
            {
                while (length > 0 && out[length - 1] != '/')
                    --length;
                if (length > 0) --length; // the separator before the dropped component
                continue;
            }
            if (length + 1 + static_cast<int>(n) + 1 > outSize) return false;
            out[length++] = '/';
            std::memcpy(out + length, start, n);
            length += static_cast<int>(n);
        }
        return true;
    };
    if ((!absolute && !consume(base)) || !consume(name))
    {
        out[0] = 0;
        return false;
    }
    if (length == 0) out[length++] = '/';
    out[length] = 0;
    return true;
}

bool Path_IsInside(const char* path, const char* folder)
{
    return path && InsideLength(path, folder) >= 0;
}

bool MapReadPath(char* out, int outSize, const char* name)
{
    char full[kFilePathMax], cwd[kFilePathMax];
    if (!name || !Directory_GetCurrentInto(cwd, sizeof cwd)) return Refuse(out, outSize);
    if (!Path_Normalise(full, sizeof full, name, cwd)) return Refuse(out, outSize);

    const char* area = g_Areas.program.lexical;
    // A path already inside the program area maps to itself, whatever the current directory is.
    const char* rest = RelativeToArea(full, g_Areas.program);
    if (!rest) rest = DeepestRelative(full, cwd, g_Areas.working, nullptr);
    if (rest && *area) return Join(out, outSize, area, rest) || Refuse(out, outSize);
    if (AllowedFiles_Contains(AllowedReadFiles, full))
        return Join(out, outSize, "", full) || Refuse(out, outSize);
    return Refuse(out, outSize);
}

bool MapWritePath(char* out, int outSize, const char* name)
{
    char full[kFilePathMax], cwd[kFilePathMax];
    if (!name || !Directory_GetCurrentInto(cwd, sizeof cwd)) return Refuse(out, outSize);
    if (!Path_Normalise(full, sizeof full, name, cwd)) return Refuse(out, outSize);
    bool listed = AllowedFiles_Contains(AllowedWriteFiles, full);

    const char* area = g_Areas.save.lexical;
    const char* rest = RelativeToArea(full, g_Areas.save);
    if (!rest) rest = DeepestRelative(full, cwd, g_Areas.working, &g_Areas.program);
    if (rest && *area)
    {
        if (!Join(out, outSize, area, rest)) return Refuse(out, outSize);
        if (!LinksStayInside(out, g_Areas.save))
        {
            OutputConsole->Output("Error! not allowing save through a link out of the save area: '%s'\n", out);
            return Refuse(out, outSize);
        }
        if (listed) OutputConsole->Output("Warning! Save location - redirected to: '%s'\n", out);
        return true;
    }
    if (listed) return Join(out, outSize, "", full) || Refuse(out, outSize);
    OutputConsole->Output("Error! not allowing save with filename '%s'\n", full);
    return Refuse(out, outSize);
}

// --- Allowed lists ---------------------------------------------------------------------------------

void AllowedFiles_Add(AllowedFileList& list, const char* name, bool prefix)
{
    char norm[kFilePathMax];
    if (!Path_Normalise(norm, sizeof norm, name)) return;
    auto* node = static_cast<AllowedFileNode*>(MM_Alloc(sizeof(AllowedFileNode), true));
    node->name = String_Duplicate(norm);
    node->prefix = prefix;
    node->next = list.head;
    list.head = node;
}

bool AllowedFiles_Contains(const AllowedFileList& list, const char* path)
{
    if (!path) return false;
    for (const AllowedFileNode* n = list.head; n; n = n->next)
    {
        if (n->prefix ? PrefixNoCase(path, n->name) : strcasecmp(path, n->name) == 0) return true;
    }
    return false;
}

bool AllowedFiles_InFolder(const AllowedFileList& list, const char* path)
{
    if (!path) return false;
    for (const AllowedFileNode* n = list.head; n; n = n->next)
    {
        if (n->prefix && PrefixNoCase(path, n->name)) return true;
    }
    return false;
}

void AllowedFiles_Clear(AllowedFileList& list)
{
    while (AllowedFileNode* n = list.head)
    {
        list.head = n->next;
        MemoryManager_Free(n->name);
        MemoryManager_Free(n);
    }
}

// --- Whole files over mapped names ---------------------------------------------------------------

uint8_t* ProgramArea_ReadFile(const char* name, int32_t* sizeOut)
{
    char path[kFilePathMax];
    if (!MapReadPath(path, sizeof path, name)) return nullptr;
    return LoadSave_ReadFile(path, sizeOut);
}

uint8_t* SaveArea_ReadFile(const char* name, int32_t* sizeOut)
{
    char path[kFilePathMax];
    if (!MapWritePath(path, sizeof path, name)) return nullptr;
    return LoadSave_ReadFile(path, sizeOut);
}

bool ProgramArea_FileExists(const char* name)
{
    char path[kFilePathMax];
    return MapReadPath(path, sizeof path, name) && LoadSave_FileExists(path);
}

bool SaveArea_FileExists(const char* name)
{
    char path[kFilePathMax];
    return MapWritePath(path, sizeof path, name) && LoadSave_FileExists(path);
}

bool SaveArea_WriteFile(const char* name, const void* data, int32_t size)
{
    char path[kFilePathMax];
    if (!MapWritePath(path, sizeof path, name)) return false;
    File_CreateParentDirectories(path);
    return _WriteFile(path, data, size);
}

// --- Path splitting --------------------------------------------------------------------------------

namespace
{
char* CopyRange(const char* start, size_t n)
{
    char* s = static_cast<char*>(MM_Alloc(n + 1, true));
    std::memcpy(s, start, n);
    return s;
}

// The last separator of the given kind; the search runs over whole UTF-8 characters, and since
// separators are ASCII no continuation byte can be mistaken for one.
const char* LastOf(const char* path, char c)
{
    return std::strrchr(path, c);
}
} // namespace

char* FilePath_GetDirectory(const char* path)
{
    if (!path) return CopyRange("", 0);
    const char* sep = LastOf(path, '\\');
    if (!sep) sep = LastOf(path, '/');
    if (!sep || sep == path) return CopyRange("", 0);
    return CopyRange(path, static_cast<size_t>(sep - path));
}

char* FilePath_GetName(const char* path)
{
    if (!path) return CopyRange("", 0);
    const char* sep = LastOf(path, '\\');
    if (!sep) sep = LastOf(path, '/');
    return String_Duplicate(sep ? sep + 1 : path);
}

char* FilePath_GetDrive(const char* path)
{
    // A drive is a letter and a colon at the start; Linux paths have none, but names written
    // for other systems keep splitting the same way.
    if (path && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':')
        return CopyRange(path, 2);
    return CopyRange("", 0);
}

char* FilePath_GetExtension(const char* path)
{
    if (!path) return CopyRange("", 0);
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    const char* dot = std::strrchr(name, '.');
    return dot ? String_Duplicate(dot) : CopyRange("", 0);
}

void FilePath_StripTrailingBackslash(char* path)
{
    if (!path) return;
    size_t n = std::strlen(path);
    if (n > 0 && (path[n - 1] == '\\' || path[n - 1] == '/')) path[n - 1] = 0;
}

bool Directory_CreateTree(const char* path)
{
    if (!path || !*path) return false;
    char work[kFilePathMax];
    size_t n = std::strlen(path);
    if (n >= sizeof work) return false;
    std::memcpy(work, path, n + 1);
    FilePath_StripTrailingBackslash(work);
    // The root (or a drive such as "C:" in names written for other systems) always exists.
    size_t len = std::strlen(work);
    if (len == 0 || (len == 2 && work[1] == ':') || Directory_Exists(work)) return true;
    char* parent = FilePath_GetDirectory(work);
    // An empty parent is fine only for a folder directly under the root ("/name").
    bool ok = *parent ? Directory_CreateTree(parent) : work[0] == '/';
    MemoryManager_Free(parent);
    return ok && (Directory_Create(work) || Directory_Exists(work));
}

void File_CreateParentDirectories(const char* path)
{
    if (!path) return;
    char* dir = FilePath_GetDirectory(path);
    if (*dir) Directory_CreateTree(dir);
    MemoryManager_Free(dir);
}

// --- Game file at start and hooks that do nothing on this platform ------------------------------
char* ChooseGameFile()
{
    if (Platform_IsUnattended()) return nullptr;
    PlatformDialogSpec spec{PLATFORM_DIALOG_FILE, "Open", nullptr, "", nullptr, false};
    spec.filter = "All Files|*";
    std::string path;
    if (!PlatformDialog_ChooseFile(spec, &path)) return nullptr;
    char* copy = static_cast<char*>(MM_Alloc(path.size() + 1, false));
    memcpy(copy, path.c_str(), path.size() + 1);
    return copy;
}
void RunnerLoadGame_DataHook(const void*, int32_t) {}
void RunnerLoadGame_IniHook(IniFile*) {}
void Options_PlatformHook(IniFile*) {}
