// The file group of built-ins ("File.."): binary, text and legacy files, ini files, and the file,
// folder, path, process and registry built-ins. Handlers only check and convert arguments and call
// into Support_BufferedFile, Support_Ini, the file layer (Support_File) and Support_Json. Only the
// save area is ever changed; the registry built-ins keep their values in memory for the run.
// Depends on the built-in registry, the runtime-error reporter, the Support area and the
// command line (parameters).
#include "Function/Function_Register.h"

#include "Base/Base_Text.h"
#include "Base/Convert.h"
#include "Code/Code_Error.h"
#include "Code/Code_Console.h"
#include "Code/Code_Function.h"
#include "Linux/Platform_Locale.h"
#include "Run/Run_Main.h"
#include "Support/Support_BufferedFile.h"
#include "Support/Support_File.h"
#include "Support/Support_Ini.h"
#include "Support/Support_Json.h"
#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Networking/Networking_HTTP.h"
#include "Support/DS_Common.h"
#include "Support/DS_Map.h"
#include "Support/Support_DsHooks.h"
#include "Runner/Runner_CommandLine.h"
#include "Runner/Runner_Main.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The ini file the ini_ built-ins work on (one for all scripts), or null.
IniFile* g_CurrentIni = nullptr;

// Converts argument k for ids, byte values, positions and indexes, so the handlers that call it
// share one rounding rule. Nothing checks k against the number of arguments passed: handlers rely
// on the count given in their row of kFileFunctions.
int32_t IntArg(const Value* args, int k)
{
    return Real_ToInt32Round(Value_AsReal(args[k]));
}
// Gives null both for an argument that is not a string and for a string Value whose pointer is
// null, so a caller that gets null cannot tell the two apart. The pointer is borrowed from the
// argument and must not be freed.
const char* TextArg(const Value* args, int k)
{
    return args[k].Kind() == VALUE_STRING ? args[k].str : nullptr;
}
// Tests the kind alone. A Value of string kind may still hold a null str, which is why some
// callers test the pointer as well.
bool IsText(const Value& v)
{
    return v.Kind() == VALUE_STRING;
}
// Strict test: a Value of another numeric kind fails it, although Value_AsReal might convert it.
// Handlers that use it refuse such arguments instead of converting them.
bool IsNumber(const Value& v)
{
    return v.Kind() == VALUE_REAL;
}

// Hands an allocated text over to the result, which owns it from then on. With null the result
// stays as it came in, so a failed read does not overwrite it with an empty text.
void TakeText(Value& result, char* text)
{
    if (text) Value_TakeString(result, text);
}

// A text that would pass TEXT_LENGTH_MAX: the error + and * give, which ends the run, and the
// empty text for a run that goes on.
void RefuseTooLong(Value& result)
{
    Script_RuntimeError("%s", STRING_TOO_LONG_ERROR);
    Value_SetString(result, "");
}

// --- Binary files ----------------------------------------------------------------------------------

void F_FileBinOpen(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, FileBin_Open(TextArg(args, 0), IntArg(args, 1)));
}
void F_FileBinRewrite(Value&, CInstance*, CInstance*, int, Value* args)
{
    FileBin_Rewrite(IntArg(args, 0));
}
void F_FileBinClose(Value&, CInstance*, CInstance*, int, Value* args)
{
    FileBin_Close(IntArg(args, 0));
}
void F_FileBinPosition(Value& result, CInstance*, CInstance*, int, Value* args)
{
    // Left uninitialised on purpose of the pattern used throughout this group: the out value is
    // read when the call returns true, and otherwise the result is not touched.
    int32_t v;
    if (FileBin_Position(IntArg(args, 0), &v)) Value_SetReal(result, v);
}
void F_FileBinSize(Value& result, CInstance*, CInstance*, int, Value* args)
{
    int32_t v;
    if (FileBin_Size(IntArg(args, 0), &v)) Value_SetReal(result, v);
}
void F_FileBinSeek(Value&, CInstance*, CInstance*, int, Value* args)
{
    FileBin_Seek(IntArg(args, 0), IntArg(args, 1));
}
void F_FileBinReadByte(Value& result, CInstance*, CInstance*, int, Value* args)
{
    int32_t v;
    // Set before the read, so a failed read yields 0. Position and size differ here: on failure
    // they leave the result as it was.
    Value_SetReal(result, 0);
    if (FileBin_ReadByte(IntArg(args, 0), &v)) Value_SetReal(result, v);
}
void F_FileBinWriteByte(Value&, CInstance*, CInstance*, int, Value* args)
{
    FileBin_WriteByte(IntArg(args, 0), IntArg(args, 1));
}

// --- Text files ------------------------------------------------------------------------------------

void F_FileTextOpenFromString(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, FileText_OpenFromString(TextArg(args, 0)));
}
void F_FileTextOpenRead(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, FileText_OpenRead(TextArg(args, 0)));
}
void F_FileTextOpenWrite(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, FileText_OpenWrite(TextArg(args, 0)));
}
void F_FileTextOpenAppend(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, FileText_OpenAppend(TextArg(args, 0)));
}
void F_FileTextClose(Value&, CInstance*, CInstance*, int, Value* args)
{
    FileText_Close(IntArg(args, 0));
}
void F_FileTextReadString(Value& result, CInstance*, CInstance*, int, Value* args)
{
    // The reader returns a text the caller owns, so it goes through TakeText and not
    // Value_SetString, which would leave this allocation without an owner.
    TakeText(result, FileText_ReadString(IntArg(args, 0)));
}
void F_FileTextReadReal(Value& result, CInstance*, CInstance*, int, Value* args)
{
    double v;
    if (FileText_ReadReal(IntArg(args, 0), &v)) Value_SetReal(result, v);
}
void F_FileTextReadln(Value& result, CInstance*, CInstance*, int, Value* args)
{
    TakeText(result, FileText_ReadLine(IntArg(args, 0)));
}
void F_FileTextEof(Value& result, CInstance*, CInstance*, int, Value* args)
{
    bool v;
    // Scripts get truth values as the Reals 1 and 0. When the call fails there is no answer at
    // all, and the result keeps what it held.
    if (FileText_Eof(IntArg(args, 0), &v)) Value_SetReal(result, v ? 1 : 0);
}
void F_FileTextEoln(Value& result, CInstance*, CInstance*, int, Value* args)
{
    bool v;
    if (FileText_Eoln(IntArg(args, 0), &v)) Value_SetReal(result, v ? 1 : 0);
}
void F_FileTextWriteString(Value&, CInstance*, CInstance*, int, Value* args)
{
    FileText_WriteString(IntArg(args, 0), TextArg(args, 1));
}
void F_FileTextWriteReal(Value&, CInstance*, CInstance*, int, Value* args)
{
    FileText_WriteReal(IntArg(args, 0), Value_AsReal(args[1]));
}
void F_FileTextWriteln(Value&, CInstance*, CInstance*, int, Value* args)
{
    FileText_WriteLine(IntArg(args, 0));
}

// --- The legacy single file ----------------------------------------------------------------------

void F_FileOpenRead(Value&, CInstance*, CInstance*, int, Value* args)
{
    // The legacy calls take no id, because they work on one implied file. Opening returns nothing
    // to the script, so the later calls cannot name a file either.
    FileLegacy_OpenRead(TextArg(args, 0));
}
void F_FileOpenWrite(Value&, CInstance*, CInstance*, int, Value* args)
{
    FileLegacy_OpenWrite(TextArg(args, 0));
}
void F_FileOpenAppend(Value&, CInstance*, CInstance*, int, Value* args)
{
    FileLegacy_OpenAppend(TextArg(args, 0));
}
void F_FileClose(Value&, CInstance*, CInstance*, int, Value*)
{
    FileLegacy_Close();
}
void F_FileReadString(Value& result, CInstance*, CInstance*, int, Value*)
{
    // Same ownership as the text-file readers: the returned text passes to the result, and null
    // leaves the result alone.
    TakeText(result, FileLegacy_ReadString());
}
void F_FileReadReal(Value& result, CInstance*, CInstance*, int, Value*)
{
    double v;
    if (FileLegacy_ReadReal(&v)) Value_SetReal(result, v);
}
void F_FileReadln(Value& result, CInstance*, CInstance*, int, Value*)
{
    TakeText(result, FileLegacy_ReadLine());
}
void F_FileEof(Value& result, CInstance*, CInstance*, int, Value*)
{
    bool v;
    if (FileLegacy_Eof(&v)) Value_SetReal(result, v ? 1 : 0);
}
void F_FileWriteString(Value&, CInstance*, CInstance*, int, Value* args)
{
    FileLegacy_WriteString(TextArg(args, 0));
}
void F_FileWriteReal(Value&, CInstance*, CInstance*, int, Value* args)
{
    FileLegacy_WriteReal(Value_AsReal(args[0]));
}
void F_FileWriteln(Value&, CInstance*, CInstance*, int, Value*)
{
    FileLegacy_WriteLine();
}

// --- Ini files -------------------------------------------------------------------------------------

// Serialises the current ini (writing it when dirty) and frees it; the text, or null when none.
char* CloseCurrentIni()
{
    if (!g_CurrentIni) return nullptr;
    // The text must be taken before the delete, since it is built from the object. It belongs to
    // the caller, who either frees it with MemoryManager_Free or passes it on with
    // Value_TakeString.
    char* text = g_CurrentIni->Serialise();
    delete g_CurrentIni;
    // Clearing the pointer makes a second close return null at the top of the function instead of
    // using the deleted object.
    g_CurrentIni = nullptr;
    return text;
}

// Fetches the open ini for a handler, reporting an error when there is none. The flag chooses the
// message and nothing else. The report can return, so each caller must still test for null before
// using the ini.
IniFile* CurrentIniFor(bool change)
{
    if (!g_CurrentIni)
        Error_ReportRuntime(
            change ? "Trying to change undefined INI file" : "Trying to read from undefined INI file", false);
    return g_CurrentIni;
}

// Replaces the current ini with one parsed from a text. Any ini still open is closed first, which
// writes its pending changes; its serialised text is of no use here and is freed.
void F_IniOpenFromString(Value&, CInstance*, CInstance*, int, Value* args)
{
    MemoryManager_Free(CloseCurrentIni());
    g_CurrentIni = new IniFile();
    g_CurrentIni->OpenFromString(TextArg(args, 0));
}

void F_IniOpen(Value&, CInstance*, CInstance*, int argc, Value* args)
{
    // The argument is checked before anything is closed, so a bad call leaves the ini that is open
    // in place.
    if (argc != 1 || !IsText(args[0]) || !args[0].str)
    {
        Error_ReportRuntime("invalid parameter", true);
        return;
    }
    // Closing comes before the new object is made. A script that opens the same name twice without
    // closing then finds the changes of the first session already written when the second one
    // reads the file.
    MemoryManager_Free(CloseCurrentIni());
    g_CurrentIni = new IniFile(args[0].str, false);
}

void F_IniClose(Value& result, CInstance*, CInstance*, int, Value*)
{
    // The file, when the ini has one, is written whatever its length; the script's text is bounded.
    char* text = CloseCurrentIni();
    // A text of exactly TEXT_LENGTH_MAX bytes still passes. Above that the text is not handed to
    // the result, so it has to be freed here before the error is raised.
    if (text && std::strlen(text) > TEXT_LENGTH_MAX)
    {
        MemoryManager_Free(text);
        RefuseTooLong(result);
    }
    else if (text)
        Value_TakeString(result, text);
    else
        Value_SetString(result, "");
}

// Looks up a key and falls back to the third argument, which may be a text or a number. The result
// is a text in either case. With wrong argument types or no open ini, the result is left as it
// came in.
void F_IniReadString(Value& result, CInstance*, CInstance*, int, Value* args)
{
    if (!IsText(args[0]) || !IsText(args[1]) || !(IsText(args[2]) || IsNumber(args[2])))
    {
        Error_ReportRuntime("ini_read_string wrong type of arguments", false);
        return;
    }
    IniFile* ini = CurrentIniFor(false);
    if (!ini) return;
    // A null default serves as the marker for "not found". Passing the script's own default here
    // would hide whether the key exists, and a numeric default has no text to pass yet.
    if (const char* v = ini->ReadString(args[0].str, args[1].str, nullptr))
        Value_SetString(result, v);
    else if (IsText(args[2]))
        Value_SetString(result, args[2].str ? args[2].str : "");
    else
    {
        // Printed with %d, a numeric default loses its fraction. The longest output is
        // "-2147483648", 11 characters plus the terminator, so 16 bytes are enough.
        char text[16];
        std::snprintf(text, sizeof text, "%d", Real_TruncToInt32OrMin(args[2].real));
        Value_SetString(result, text);
    }
}

// Reads a key as a number. The result is set in stages: 0 for wrong argument types, then the
// script's default, then the stored value if the key is found.
void F_IniReadReal(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, 0);
    if (!IsText(args[0]) || !IsText(args[1]) || !IsNumber(args[2]))
    {
        Error_ReportRuntime("ini_read_real wrong type of arguments", false);
        return;
    }
    // Placed before the ini is fetched, so a missing ini and a missing key both end with the
    // default.
    Value_SetReal(result, args[2].real);
    IniFile* ini = CurrentIniFor(false);
    if (!ini) return;
    if (const char* v = ini->ReadString(args[0].str, args[1].str, nullptr))
    {
        // strtod follows the locale's decimal point: where that is a comma, "1.5" would read as 1.
        // The scope keeps the C locale for the conversion. A value with no leading number reads as
        // 0, not as the default.
        CLocaleScope cLocale;
        Value_SetReal(result, std::strtod(v, nullptr));
    }
}

// Accepts texts alone; numbers have to go through ini_write_real. The change is made to the ini in
// memory, and closing the ini is what carries it to the file.
void F_IniWriteString(Value&, CInstance*, CInstance*, int, Value* args)
{
    if (!IsText(args[0]) || !IsText(args[1]) || !IsText(args[2]))
    {
        Error_ReportRuntime("Wrong argument types for ini_write_string", false);
        return;
    }
    if (IniFile* ini = CurrentIniFor(false)) ini->WriteString(args[0].str, args[1].str, args[2].str);
}

void F_IniWriteReal(Value&, CInstance*, CInstance*, int, Value* args)
{
    if (!IsText(args[0]) || !IsText(args[1]) || !IsNumber(args[2]))
    {
        Error_ReportRuntime("Wrong argument types for ini_write_real", false);
        return;
    }
    IniFile* ini = CurrentIniFor(false);
    if (!ini) return;
    // "%f" writes a double in full: the largest needs 309 digits before the point, then the point,
    // 6 decimals, a sign and the terminator, 318 bytes in all. A smaller buffer would cut large
    // values short.
    char text[512];
    {
        CLocaleScope cLocale;
        // Six decimals are kept, so 0.1234567 is stored as "0.123457" and reads back as that. The
        // locale scope makes the decimal separator a point, to match what F_IniReadReal expects.
        std::snprintf(text, sizeof text, "%f", args[2].real);
    }
    ini->WriteString(args[0].str, args[1].str, text);
}

void F_IniKeyExists(Value& result, CInstance*, CInstance*, int, Value* args)
{
    // With no open ini the error has been reported and the result is not set. Otherwise the found
    // key's pointer is reduced to 1 or 0 and goes no further.
    if (IniFile* ini = CurrentIniFor(false))
        Value_SetReal(result, ini->FindKey(TextArg(args, 0), TextArg(args, 1)) ? 1 : 0);
}

void F_IniSectionExists(Value& result, CInstance*, CInstance*, int, Value* args)
{
    if (IniFile* ini = CurrentIniFor(false))
        Value_SetReal(result, ini->FindSection(TextArg(args, 0)) ? 1 : 0);
}

void F_IniKeyDelete(Value&, CInstance*, CInstance*, int, Value* args)
{
    // Passing true selects the "change" wording of the error. A delete with no open ini does
    // nothing else.
    if (IniFile* ini = CurrentIniFor(true)) ini->DeleteKey(TextArg(args, 0), TextArg(args, 1));
}

void F_IniSectionDelete(Value&, CInstance*, CInstance*, int, Value* args)
{
    if (IniFile* ini = CurrentIniFor(true)) ini->DeleteSection(TextArg(args, 0));
}

// --- Existence, deletion, renaming and copying (the save area only is ever changed) ---------------

// The mapped path of a name in the area where it exists: the save area first. False (out empty)
// when it exists in neither.
bool MapExisting(char* out, int size, const char* name)
{
    // Emptied first, so the path is a valid empty text when neither area has the name. The save
    // area is asked first, which lets a file written by a script hide the program's file of the
    // same name.
    out[0] = '\0';
    if (SaveArea_FileExists(name)) return MapWritePath(out, size, name);
    if (ProgramArea_FileExists(name)) return MapReadPath(out, size, name);
    return false;
}

void F_FileExists(Value& result, CInstance*, CInstance*, int, Value* args)
{
    const char* name = TextArg(args, 0);
    // A null name skips both lookups and yields 0. The arrangement matters: the conditional
    // operator binds looser than &&, so the whole test decides between 1 and 0.
    Value_SetReal(result, name && (SaveArea_FileExists(name) || ProgramArea_FileExists(name)) ? 1 : 0);
}

void F_FileDelete(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, 0);
    const char* name = TextArg(args, 0);
    char path[kFilePathMax];
    // The existence test names the save area alone, so a file found just in the program area
    // yields 0 and stays. The && order also means path is filled before File_Delete reads it.
    if (name && SaveArea_FileExists(name) && MapWritePath(path, sizeof path, name) && File_Delete(path))
        Value_SetReal(result, 1);
}

// Never replaces the destination, as on the system the scripts were written for.
void F_FileRename(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, 0);
    const char *from = TextArg(args, 0), *to = TextArg(args, 1);
    char oldPath[kFilePathMax], newPath[kFilePathMax];
    if (!from || !to || !SaveArea_FileExists(from)) return;
    if (!MapWritePath(oldPath, sizeof oldPath, from) || !MapWritePath(newPath, sizeof newPath, to)) return;
    // A value of 0 or more means the target path is already taken. The test is needed because a
    // rename on the platform may silently replace an existing file, as POSIX rename does.
    if (File_GetAttributes(newPath) >= 0) return;
    if (File_Rename(oldPath, newPath)) Value_SetReal(result, 1);
}

// Copies by reading the whole source into memory and writing it to the save area. The result is -1
// from the start and becomes 0 once the write has succeeded, so each early return reports failure.
void F_FileCopy(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, -1);
    const char *from = TextArg(args, 0), *to = TextArg(args, 1);
    if (!from || !to) return;
    char source[kFilePathMax], destination[kFilePathMax];
    int32_t size = 0;
    uint8_t* bytes = MapExisting(source, sizeof source, from) ? LoadSave_ReadFile(source, &size) : nullptr;
    // Runs when the name was mapped in neither area and also when the mapped file could not be
    // read, giving the program area a further chance through its own reader.
    if (!bytes) bytes = ProgramArea_ReadFile(from, &size);
    if (!bytes)
    {
        OutputConsole->Output("Unable to open source file %s\n", from);
        return;
    }
    bool ok = MapWritePath(destination, sizeof destination, to);
    if (ok)
    {
        // Missing folders on the way to the target are made first, so that a copy to "a/b.txt"
        // does not depend on the folder "a" being there already.
        File_CreateParentDirectories(destination);
        ok = _WriteFile(destination, bytes, size);
    }
    // Freed before the outcome is looked at, so the success and failure paths share this one
    // release.
    MemoryManager_Free(bytes);
    if (!ok)
    {
        OutputConsole->Output("Unable to open destination file %s\n", to);
        return;
    }
    Value_SetReal(result, 0);
}

// --- Folders -----------------------------------------------------------------------------------------

void F_DirectoryExists(Value& result, CInstance*, CInstance*, int, Value* args)
{
    const char* name = TextArg(args, 0);
    char path[kFilePathMax];
    // The two areas are tried in turn with the same buffer. The second mapping overwrites the
    // first, which is fine because the first path has been tested by then.
    bool found = name && ((MapWritePath(path, sizeof path, name) && Directory_Exists(path)) ||
                          (MapReadPath(path, sizeof path, name) && Directory_Exists(path)));
    Value_SetReal(result, found ? 1 : 0);
}

void F_DirectoryCreate(Value& result, CInstance*, CInstance*, int, Value* args)
{
    const char* name = TextArg(args, 0);
    char path[kFilePathMax];
    // Yields 1 only when the name is a text, maps into the save area and the tree call succeeds;
    // any other case gives 0.
    Value_SetReal(result, name && MapWritePath(path, sizeof path, name) && Directory_CreateTree(path) ? 1 : 0);
}

void F_DirectoryDestroy(Value& result, CInstance*, CInstance*, int, Value* args)
{
    // The result is 0 whatever follows. Scripts that need to know whether the folder is gone have
    // to ask directory_exists.
    Value_SetReal(result, 0);
    const char* name = TextArg(args, 0);
    char path[kFilePathMax];
    if (name && MapWritePath(path, sizeof path, name)) Directory_DeleteTree(path);
}

// --- File search ---------------------------------------------------------------------------------

constexpr int32_t kAttributeMask = FILE_ATTR_READONLY | FILE_ATTR_HIDDEN | FILE_ATTR_SYSTEM |
                                   FILE_ATTR_DIRECTORY | FILE_ATTR_ARCHIVE;

// State of the one file search shared by all scripts. The names are gathered in full when the
// search starts and then handed out one by one, so files made or deleted in between do not disturb
// the sequence. Starting a new search discards the old one.
struct FileSearch
{
    std::vector<std::string> names;
    // Index of the next name to hand out. It stops at names.size(), after which each further
    // request gives the empty text.
    size_t next = 0;
    bool active = false;
    const char* pattern = nullptr; // during a listing
    int32_t wanted = 0;
};
FileSearch g_Search;

// Folds A to Z and leaves other bytes alone, so the bytes of UTF-8 characters are compared exactly
// and the current locale has no influence.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The search masks scripts were written for: '*' any run, '?' one character, ASCII case ignored,
// every other character literal ('[' too), and "*.*" matching every name, dotted or not.
bool MaskMatches(const char* mask, const char* name)
{
    if (std::strcmp(mask, "*.*") == 0) return true;
    // The place to return to after a mismatch: the mask just past the latest '*' and the name
    // position that star has absorbed up to. Remembering the latest star is enough, as an earlier
    // one need not be widened once the part between them has matched.
    const char *starMask = nullptr, *starName = nullptr;
    while (*name)
    {
        if (*mask == '*')
        {
            // The star first tries an empty run: the mask moves on and the name does not. Later
            // mismatches widen the run.
            starMask = ++mask;
            starName = name;
        }
        else if (*mask == '?' || (*mask && LowerAscii(*mask) == LowerAscii(*name)))
        {
            ++mask;
            ++name;
        }
        else if (starMask)
        {
            // Lets the star take one more character and retries the rest of the mask. For "a*c"
            // and "abcc" the star takes "b", matches the first c with a character left over, then
            // takes that c too and matches the last one.
            mask = starMask;
            name = ++starName;
        }
        else
            return false;
    }
    // Stars left at the end of the mask match an empty run, so "ab*" accepts "ab". Anything else
    // left over means the name was too short.
    while (*mask == '*')
        ++mask;
    return *mask == '\0';
}

// Decides by attributes whether an entry is listed. Folders need FILE_ATTR_DIRECTORY in wanted.
// Files pass freely when wanted has no other bit; otherwise they must share at least one. So 0
// lists all files and no folders, and FILE_ATTR_READONLY lists just the read-only files.
bool AttributesMatch(int32_t attributes, int32_t wanted)
{
    attributes &= kAttributeMask;
    if (attributes & FILE_ATTR_DIRECTORY) return (wanted & FILE_ATTR_DIRECTORY) != 0;
    if ((wanted & ~FILE_ATTR_DIRECTORY) == 0) return true;
    // Folders have returned above, so the directory bit cannot produce a match here even when
    // wanted contains it beside other bits.
    return (attributes & wanted) != 0;
}

// Callback for Directory_List. It takes its mask and attribute filter from g_Search rather than
// from the user pointer, so it is valid just while SearchMapped has a pattern set.
void VisitFound(const char* name, int32_t attributes, void*)
{
    if (!MaskMatches(g_Search.pattern, name) || !AttributesMatch(attributes, g_Search.wanted)) return;
    // Both areas are listed into the same vector, so a name present in each must be dropped the
    // second time. The comparison is exact: "A.txt" and "a.txt" count as two names.
    for (const std::string& known : g_Search.names)
        if (known == name) return;
    g_Search.names.emplace_back(name);
}

// Lists the folder of a mapped mask (its last component is the pattern).
void SearchMapped(char* mapped)
{
    char* slash = std::strrchr(mapped, '/');
    if (!mapped[0] || !slash) return;
    *slash = '\0';
    g_Search.pattern = slash + 1;
    Directory_List(mapped[0] ? mapped : "/", nullptr, VisitFound, nullptr);
    // The pattern points into the caller's local buffer and would dangle once that function
    // returns.
    g_Search.pattern = nullptr;
}

// Ends the search and drops its names. F_FileFindFirst also calls it to start from an empty list,
// so it must not write to the result.
void F_FileFindClose(Value&, CInstance*, CInstance*, int, Value*)
{
    g_Search.names.clear();
    g_Search.next = 0;
    g_Search.active = false;
}

void F_FileFindNext(Value& result, CInstance*, CInstance*, int, Value*)
{
    // Hands out one name and advances. The empty text is the end mark, and also the answer when no
    // search is active.
    if (g_Search.active && g_Search.next < g_Search.names.size())
        Value_SetString(result, g_Search.names[g_Search.next++].c_str());
    else
        Value_SetString(result, "");
}

// Starts a search and returns its first name. The old search is closed before the arguments are
// read, so a call with a null mask still ends it and yields the empty text.
void F_FileFindFirst(Value& result, CInstance* self, CInstance* other, int argc, Value* args)
{
    F_FileFindClose(result, self, other, argc, args);
    const char* mask = TextArg(args, 0);
    g_Search.wanted = IntArg(args, 1);
    char mapped[kFilePathMax];
    // The save area is listed first, so its names come before those found only in the program
    // area.
    if (mask && MapWritePath(mapped, sizeof mapped, mask)) SearchMapped(mapped);
    // The mask has to be mapped again, both for the other area and because SearchMapped has cut
    // the buffer apart.
    if (mask && MapReadPath(mapped, sizeof mapped, mask)) SearchMapped(mapped);
    g_Search.active = !g_Search.names.empty();
    // The first name comes from the same code as the later ones, which leaves the index at 1 for
    // the next call.
    F_FileFindNext(result, self, other, argc, args);
}

void F_FileAttributes(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, 0);
    const char* name = TextArg(args, 0);
    char path[kFilePathMax];
    if (!name) return;
    // A negative value stands for "not found" and sends the lookup on to the program area. If both
    // fail the script sees 0, the same as for a file with none of the masked attributes.
    int32_t attributes = MapWritePath(path, sizeof path, name) ? File_GetAttributes(path) : -1;
    if (attributes < 0 && MapReadPath(path, sizeof path, name)) attributes = File_GetAttributes(path);
    if (attributes >= 0) Value_SetReal(result, attributes & kAttributeMask);
}

// --- File names -----------------------------------------------------------------------------------

void F_FilenameName(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_TakeString(result, FilePath_GetName(TextArg(args, 0)));
}
void F_FilenameDrive(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_TakeString(result, FilePath_GetDrive(TextArg(args, 0)));
}
void F_FilenameExt(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_TakeString(result, FilePath_GetExtension(TextArg(args, 0)));
}

// The folder of a path; a bare name is first looked up in the areas (empty when in neither).
std::string FolderOf(const char* path)
{
    // The returned text is copied into a std::string and freed at once, so both returns further
    // down have nothing left to release.
    char* folder = FilePath_GetDirectory(path);
    std::string text = folder ? folder : "";
    MemoryManager_Free(folder);
    if (!text.empty()) return text;
    char mapped[kFilePathMax];
    // Reached when the path names no folder of its own. The lookup needs the file to exist, and
    // the folder returned is then that of the mapped path, not one the script wrote.
    if (!MapExisting(mapped, sizeof mapped, path)) return "";
    folder = FilePath_GetDirectory(mapped);
    text = folder ? folder : "";
    MemoryManager_Free(folder);
    return text;
}

// Same folder as F_FilenameDir but with a separator at the end, so a script can append a file name
// directly.
void F_FilenamePath(Value& result, CInstance*, CInstance*, int, Value* args)
{
    const char* path = TextArg(args, 0);
    if (!path)
    {
        Error_ReportRuntime("null string passed to filename_path", true);
        return;
    }
    std::string folder = FolderOf(path);
    // An empty folder gets no separator: a lone backslash in front of a bare name would turn it
    // into a path from the root.
    if (!folder.empty()) folder += '\\';
    Value_SetString(result, folder.c_str());
}

void F_FilenameDir(Value& result, CInstance*, CInstance*, int, Value* args)
{
    const char* path = TextArg(args, 0);
    if (!path)
    {
        Error_ReportRuntime("null string passed to filename_dir", true);
        return;
    }
    Value_SetString(result, FolderOf(path).c_str());
}

// Cuts the path at its last dot and appends the new extension. For "save.dat" and ".bak" the head
// is 4 characters, "save", and the result is "save.bak". An empty extension just removes the old
// one.
void F_FilenameChangeExt(Value& result, CInstance*, CInstance*, int, Value* args)
{
    const char *path = TextArg(args, 0), *ext = TextArg(args, 1);
    if (!path || !ext)
    {
        Value_SetString(result, "");
        return;
    }
    const char* dot = std::strrchr(path, '.');
    const size_t head = dot ? static_cast<size_t>(dot - path) : std::strlen(path);
    // The dot is supplied when the path has none and the extension brings none: "save" with "bak"
    // gives "save.bak". With an empty extension nothing is added, so "save" stays "save".
    const bool addDot = !dot && *ext && *ext != '.';
    // The length is summed before the text is built. For "save" and "bak" that is 4 + 1 + 3 = 8. A
    // sum equal to TEXT_LENGTH_MAX is still allowed.
    if (head + (addDot ? 1 : 0) + std::strlen(ext) > TEXT_LENGTH_MAX)
    {
        RefuseTooLong(result);
        return;
    }
    std::string text(path, head);
    if (addDot) text += '.';
    text += ext;
    Value_SetString(result, text.c_str());
}

// --- Programs, parameters and the environment --------------------------------------------------

void F_ExecuteProgram(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, 0);
    const char* program = TextArg(args, 0);
    // The current folder's text is owned here and passed to the call for its duration; it is freed
    // below after success and failure alike.
    char* folder = Directory_GetCurrent();
    // The third argument counts as true from 0.5 upwards, so a Real such as 0.4 is false. A failed
    // call is logged and turns the result from 0 to -1.
    if (!Process_Run(program, TextArg(args, 1), folder, Value_AsReal(args[2]) >= 0.5))
    {
        OutputConsole->Output("Cannot execute %s\n", program ? program : "");
        Value_SetReal(result, -1);
    }
    MemoryManager_Free(folder);
}

void F_ExecuteShell(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, 0);
    const char* file = TextArg(args, 0);
    // Returning here comes before the folder is fetched, so there is nothing to free. The result
    // is 0 in this case.
    if (!file) return;
    char* folder = Directory_GetCurrent();
    if (!Shell_Open(file, TextArg(args, 1), folder))
    {
        OutputConsole->Output("Cannot execute %s\n", file);
        Value_SetReal(result, -1);
    }
    MemoryManager_Free(folder);
}

void F_ParameterCount(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetReal(result, CommandLine_ParameterCount());
}

void F_ParameterString(Value& result, CInstance*, CInstance*, int, Value* args)
{
    // A null answer from the command line becomes the empty text, so the script gets a string in
    // either case.
    const char* p = CommandLine_Parameter(IntArg(args, 0));
    Value_SetString(result, p ? p : "");
}

void F_EnvironmentGetVariable(Value& result, CInstance*, CInstance*, int, Value* args)
{
    // The variable's text is allocated for the caller, so the result takes it over. An unset
    // variable and a null name both give the empty text.
    char* value = TextArg(args, 0) ? GetEnvironmentVariableUTF8(TextArg(args, 0)) : nullptr;
    if (value)
        Value_TakeString(result, value);
    else
        Value_SetString(result, "");
}

// --- The registry store: in memory only, names compared without regard to ASCII case -------------

struct RegistryEntry
{
    std::string name;
    std::string value;
};
// Searched from the front on each access, in the order the names were first written. RegistryWrite
// keeps one entry per name.
std::vector<RegistryEntry> g_Registry;

// The loop stops at the first difference or at the end of a, and the last comparison decides. For
// "Key" and "KEY2" it stops at the end of a, where the terminator differs from '2'. A shorter b
// stops it too, so neither text is read past its end.
bool SameNameIgnoringCase(const char* a, const char* b)
{
    for (; *a && LowerAscii(*a) == LowerAscii(*b); ++a, ++b)
    {
    }
    return LowerAscii(*a) == LowerAscii(*b);
}

// Returns a pointer into the vector, which is valid until an entry is added, as growing may move
// the elements. Callers use it at once and do not keep it. The name must not be null.
RegistryEntry* RegistryFind(const char* name)
{
    for (RegistryEntry& e : g_Registry)
        if (SameNameIgnoringCase(e.name.c_str(), name)) return &e;
    return nullptr;
}

// Updates the entry or appends a new one. An update keeps the spelling of the name as first
// written. A null value is stored as the empty text, and a null name is ignored.
void RegistryWrite(const char* name, const char* value)
{
    if (!name) return;
    if (RegistryEntry* e = RegistryFind(name))
        e->value = value ? value : "";
    else
        g_Registry.push_back({name, value ? value : ""});
}

void F_RegistryWriteString(Value&, CInstance*, CInstance*, int, Value* args)
{
    RegistryWrite(TextArg(args, 0), TextArg(args, 1));
}

void F_RegistryWriteReal(Value&, CInstance*, CInstance*, int, Value* args)
{
    // Large enough for "%f" of any finite double, which takes at most 318 bytes with the
    // terminator. Numbers are kept as text with six decimals, so the string and real built-ins
    // share the same entries.
    char text[400];
    std::snprintf(text, sizeof text, "%f", Value_AsReal(args[1]));
    RegistryWrite(TextArg(args, 0), text);
}

void F_RegistryReadString(Value& result, CInstance*, CInstance*, int, Value* args)
{
    RegistryEntry* e = TextArg(args, 0) ? RegistryFind(TextArg(args, 0)) : nullptr;
    Value_SetString(result, e ? e->value.c_str() : "");
}

void F_RegistryReadReal(Value& result, CInstance*, CInstance*, int, Value* args)
{
    RegistryEntry* e = TextArg(args, 0) ? RegistryFind(TextArg(args, 0)) : nullptr;
    // A stored text without a leading number reads as 0, just like a missing name; registry_exists
    // tells the two apart.
    Value_SetReal(result, e ? std::strtod(e->value.c_str(), nullptr) : 0);
}

void F_RegistryExists(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, TextArg(args, 0) && RegistryFind(TextArg(args, 0)) ? 1 : 0);
}

// --- HTTP ----------------------------------------------------------------------------------------

bool IsHttpUrl(const char* url)
{
    return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// Where an answer goes: a text result, a file in the save area, or a script buffer.
struct HttpTarget
{
    enum Kind
    {
        TEXT,
        FILE,
        BUFFER
    } kind;
    // Filled for the FILE kind alone. It keeps a copy of the mapped path, because the handler's
    // local buffer is gone by the time the answer arrives.
    std::string path;
    int32_t bufferId;
    uint32_t bufferSerial; // ids are reused: the buffer must still be the one named at the call
};

// Completion callback shared by all requests: it delivers the body according to the target's kind
// and builds the ds_map that describes the answer, whose id goes out through mapId. The target is
// only read here; FreeHttpTarget deletes it.
int32_t CompleteHttp(HTTP_REQ_CONTEXT* record, void* user, int32_t* mapId)
{
    const auto* target = static_cast<const HttpTarget*>(user);
    // The entries are passed as triples of key, number and text. Number entries carry this null as
    // their text, and text entries carry 0.0 as their number. The leading count must equal the
    // number of triples: 6 for text and file answers, 8 for buffers.
    const char* const none = nullptr;
    const char* url = record->url ? record->url : "";
    // For text and buffer answers the status is 0 when at least one byte arrived and -1 otherwise.
    // The file case uses its own test instead.
    double status = record->received > 0 ? 0 : -1;
    double headers = record->headerMap;
    switch (target->kind)
    {
    case HttpTarget::TEXT:
    {
        // The body comes with a length and need not end in a zero byte, so it is copied to gain a
        // terminator. As c_str() is passed on without a length, a zero byte within the body ends
        // the text there.
        std::string text(reinterpret_cast<const char*>(record->data ? record->data : reinterpret_cast<const uint8_t*>("")),
                         record->data ? static_cast<size_t>(record->received) : 0);
        *mapId = DsMap_CreateFromTriples(6, "id", double(record->id), none, "url", 0.0, url, "result", 0.0,
                                         text.c_str(), "http_status", double(record->httpStatus), none,
                                         "response_headers", headers, none, "status", status, none);
        break;
    }
    case HttpTarget::FILE:
    {
        const bool written = HTTP_FileWritten(record); // an empty body too: an empty file
        *mapId = DsMap_CreateFromTriples(6, "id", double(record->id), none, "url", 0.0, url, "result", 0.0,
                                         target->path.c_str(), "http_status", double(record->httpStatus), none,
                                         "response_headers", headers, none, "status", written ? 0.0 : -1.0, none);
        break;
    }
    case HttpTarget::BUFFER:
    {
        IBuffer* buffer = Buffer_Get(target->bufferId);
        double position = -1;
        // The script may have freed the buffer while the request ran, and another may have its id
        // by now. The serial tells them apart; on a mismatch nothing is written and "result" stays
        // -1.
        if (buffer && Buffer_Serial(target->bufferId) == target->bufferSerial)
        {
            // Writing starts at the buffer's position at completion, not at the start. With no
            // data the position is kept and reported as it is.
            int32_t at = buffer->GetPosition();
            if (record->data && record->received > 0)
                at = Buffer_CopyFromMemory(buffer, record->data, record->received, 0, record->received, at, true, false,
                                           false);
            // A negative value from the copy is not used as a position: the buffer stays where it
            // was, and that position is reported.
            if (at >= 0) buffer->Seek(0, at);
            position = buffer->GetPosition();
        }
        *mapId = DsMap_CreateFromTriples(8, "id", double(record->id), none, "url", 0.0, url, "result", position, none,
                                         "http_status", double(record->httpStatus), none, "response_headers", headers,
                                         none, "contentLength", double(record->received), none, "sizeDownloaded",
                                         double(record->received), none, "status", status, none);
        break;
    }
    }
    return 62;
}

void FreeHttpTarget(HTTP_REQ_CONTEXT* record)
{
    // The cast must name the type that the handlers allocate, since userData has no type of its
    // own. Clearing the pointer makes a repeated call harmless, as deleting null does nothing.
    delete static_cast<HttpTarget*>(record->userData);
    record->userData = nullptr;
}

// The request's id (the list's next id at the call), or -1 when nothing started.
double StartHttp(HttpTarget* target, const std::function<bool(HttpTarget*)>& start)
{
    // Read before the start, because starting a request may move the counter on. If it stands at
    // 7, the script gets 7 and later finds the same number under "id" in the answer's map.
    int32_t id = AsyncRequestIdCounter;
    if (start(target)) return id;
    // Ownership passes to the request on success. On failure it stays here, so a start function
    // that returns false must leave the target alone.
    delete target;
    return -1;
}

void F_HttpGet(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, -1);
    const char* url = TextArg(args, 0);
    if (!IsHttpUrl(url)) return;
    // The lambda captures by reference, which holds because StartHttp calls it before returning
    // and does not keep it. The braces fill kind, path, buffer id and serial in the order
    // HttpTarget declares them.
    Value_SetReal(result, StartHttp(new HttpTarget{HttpTarget::TEXT, {}, -1, 0}, [&](HttpTarget* t) {
        return HTTP_Get(url, -1, CompleteHttp, FreeHttpTarget, t);
    }));
}

void F_HttpPostString(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, -1);
    const char* url = TextArg(args, 0);
    if (!IsHttpUrl(url)) return;
    // A body that is no text, or a null one, is posted as an empty body instead of being refused.
    const char* body = TextArg(args, 1) ? TextArg(args, 1) : "";
    Value_SetReal(result, StartHttp(new HttpTarget{HttpTarget::TEXT, {}, -1, 0}, [&](HttpTarget* t) {
        return HTTP_Post(url, body, CompleteHttp, FreeHttpTarget, t);
    }));
}

void F_HttpGetFile(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, -1);
    const char *url = TextArg(args, 0), *name = TextArg(args, 1);
    char path[kFilePathMax];
    if (!IsHttpUrl(url) || !name || !MapWritePath(path, sizeof path, name)) return;
    // Done before the request starts, so the folder is there when the download is written. It
    // remains even if the request then fails.
    File_CreateParentDirectories(path);
    Value_SetReal(result, StartHttp(new HttpTarget{HttpTarget::FILE, path, -1, 0}, [&](HttpTarget* t) {
        // Uses the target's copy of the path, which lives as long as the request does, rather than
        // the local array.
        return HTTP_GetFile(url, t->path.c_str(), CompleteHttp, FreeHttpTarget, t);
    }));
}

// An HTTP token (RFC 9110): what a method may be made of.
bool IsToken(const char* text)
{
    // An empty method is refused here, because the loop below would accept it without testing
    // anything.
    if (!text || !*text) return false;
    // "GET" passes and "GET /x" fails at the space, so a method cannot add parts or lines to the
    // request. The cast to unsigned char is needed because isalnum is undefined for negative
    // values, which bytes above 127 can be.
    for (const char* p = text; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)) && !std::strchr("!#$%&'*+-.^_`|~", *p)) return false;
    return true;
}

// The header lines of a ds_map ("key: value" CR LF, in the map's order). False when a key or
// value holds CR, LF (which would start headers of the script's own) or is no text or number.
bool HeaderText(double mapId, std::string& out)
{
    CDS_Map* map = DsMapTable.Get(Real_ToInt32Round(mapId));
    // An id that names no map means no extra headers, not an error, so the request still goes out.
    if (!map) return true;
    for (DsMapNode* n = map->FirstNode(); n; n = map->NextNode(n))
    {
        std::string parts[2];
        const Value* values[2] = {&n->entry.key, &n->entry.value};
        for (int k = 0; k < 2; ++k)
        {
            const Value& v = *values[k];
            if (v.Kind() == VALUE_STRING)
                parts[k] = v.str ? v.str : "";
            else
            {
                char number[64];
                // 15 significant digits print whole numbers without a decimal part, so 5 gives "5"
                // and 0.5 gives "0.5".
                std::snprintf(number, sizeof number, "%.15g", Value_AsReal(v));
                parts[k] = number;
            }
            // One bad part refuses the whole set. Lines of earlier entries may already be in out,
            // so the caller has to discard it on false.
            if (parts[k].find_first_of("\r\n") != std::string::npos) return false;
        }
        out += parts[0] + ": " + parts[1] + "\r\n";
    }
    return true;
}

// Sends a request with any method, headers from a ds_map and a body from a text or a buffer. A
// buffer plays one of two roles: with a position above 0 it supplies the body, otherwise it
// receives the answer. The result is -1 until a request has started.
void F_HttpRequest(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, -1);
    const char *url = TextArg(args, 0), *method = TextArg(args, 1);
    std::string headers;
    if (!IsHttpUrl(url) || !IsToken(method) || !HeaderText(Value_AsReal(args[2]), headers)) return;
    // Allocated after the checks above, so their return has nothing to free. The two early returns
    // below must delete it, since StartHttp has not taken it yet.
    auto* target = new HttpTarget{HttpTarget::TEXT, {}, -1, 0};
    const uint8_t* body = nullptr;
    int64_t length = 0;
    if (args[3].Kind() == VALUE_STRING)
    {
        body = reinterpret_cast<const uint8_t*>(args[3].str ? args[3].str : "");
        // The length is found with strlen, so the terminator is not sent. Bodies that contain zero
        // bytes have to come from a buffer.
        length = static_cast<int64_t>(std::strlen(reinterpret_cast<const char*>(body)));
    }
    else if (IsNumber(args[3]))
    {
        int32_t id = Real_ToInt32Round(args[3].real);
        IBuffer* buffer = Buffer_Get(id);
        if (!buffer)
        {
            delete target;
            return;
        }
        // The position marks how much has been written: at 12 in a buffer of 64 bytes, the first
        // 12 bytes are sent and the answer comes back as text. At 0 there is no body, and the
        // target is changed to this buffer together with its serial.
        if (buffer->GetPosition() > 0)
        {
            body = buffer->GetData();
            // Limited to the buffer's size, so a position beyond the end cannot make the request
            // read past the data.
            length = std::min(buffer->GetPosition(), buffer->GetSize());
        }
        else
            *target = {HttpTarget::BUFFER, {}, id, Buffer_Serial(id)};
    }
    else
    {
        delete target;
        return;
    }
    // The body pointer still refers to the script's text or the buffer's own memory, so it has to
    // stay valid while the start function runs.
    Value_SetReal(result, StartHttp(target, [&](HttpTarget* t) {
        return HTTP_Request(url, method, headers.c_str(), body, length, CompleteHttp, FreeHttpTarget, t);
    }));
}

// --- JSON --------------------------------------------------------------------------------------------

void F_JsonDecode(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, Json_Decode(args[0]));
}

void F_JsonEncode(Value& result, CInstance*, CInstance*, int, Value* args)
{
    // When the encoder returns false, the result is set to the empty text, so the script gets a
    // string in either case.
    if (!JsonText_EncodeMap(Real_TruncToInt32OrMin(Value_AsReal(args[0])), result)) Value_SetString(result, "");
}

// --- The registry's extended members, which have no store behind them ----------------------------

void F_AbsentZero(Value& result, CInstance*, CInstance*, int, Value*)
{
    // Serves registry_read_real_ext and registry_exists_ext alike: a missing value reads as 0, and
    // "exists" answers no.
    Value_SetReal(result, 0);
}
void F_AbsentText(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetString(result, "");
}
// For the members that only write or set something. Being registered, they can be called by
// scripts without effect, and the result is not touched.
void F_AbsentNothing(Value&, CInstance*, CInstance*, int, Value*) {}

// zip_unzip(archive, folder): the archive is the save area's copy when there is one, else the
// program area's; the folder is always in the save area.
void F_ZipUnzip(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetReal(result, 0);
    if (argc != 2)
    {
        Error_Show("Wrong number of arguments to function or script.", false);
        return;
    }
    if (!IsText(args[0]) || !IsText(args[1]))
    {
        Error_Show("Wrong type of arguments to zip_unzip()", false);
        return;
    }
    const char* name = args[0].str;
    char archive[kFilePathMax], folder[kFilePathMax];
    // Emptied first, so that the test further down can notice when the mapping has written no
    // path.
    archive[0] = '\0';
    // A name found in neither area also takes this branch and is mapped to the save area;
    // Zip_Unzip is then called with that path.
    if (SaveArea_FileExists(name) || !ProgramArea_FileExists(name))
        MapWritePath(archive, sizeof archive, name);
    else
        MapReadPath(archive, sizeof archive, name);
    if (archive[0] == '\0')
    {
        OutputConsole->Output("Unable to open %s for decompression\n", name);
        return;
    }
    // If the folder cannot be mapped the result stays 0 and nothing is unpacked.
    if (!MapWritePath(folder, sizeof folder, args[1].str)) return;
    Value_SetReal(result, Zip_Unzip(archive, folder));
}

// One row of the table below: script name, handler and argument count. The count matters to the
// handlers, as nearly all of them index args without looking at argc.
struct Registration
{
    const char* name;
    BuiltinHandler handler;
    int32_t argCount;
};

// The group's fixed order.
const Registration kFileFunctions[] = {
    {"file_bin_open", F_FileBinOpen, 2},
    {"file_bin_rewrite", F_FileBinRewrite, 1},
    {"file_bin_close", F_FileBinClose, 1},
    {"file_bin_position", F_FileBinPosition, 1},
    {"file_bin_size", F_FileBinSize, 1},
    {"file_bin_seek", F_FileBinSeek, 2},
    {"file_bin_read_byte", F_FileBinReadByte, 1},
    {"file_bin_write_byte", F_FileBinWriteByte, 2},
    {"file_text_open_from_string", F_FileTextOpenFromString, 1},
    {"file_text_open_read", F_FileTextOpenRead, 1},
    {"file_text_open_write", F_FileTextOpenWrite, 1},
    {"file_text_open_append", F_FileTextOpenAppend, 1},
    {"file_text_close", F_FileTextClose, 1},
    {"file_text_read_string", F_FileTextReadString, 1},
    {"file_text_read_real", F_FileTextReadReal, 1},
    {"file_text_readln", F_FileTextReadln, 1},
    {"file_text_eof", F_FileTextEof, 1},
    {"file_text_eoln", F_FileTextEoln, 1},
    {"file_text_write_string", F_FileTextWriteString, 2},
    {"file_text_write_real", F_FileTextWriteReal, 2},
    {"file_text_writeln", F_FileTextWriteln, 1},
    {"file_open_read", F_FileOpenRead, 1},
    {"file_open_write", F_FileOpenWrite, 1},
    {"file_open_append", F_FileOpenAppend, 1},
    {"file_close", F_FileClose, 0},
    {"file_read_string", F_FileReadString, 0},
    {"file_read_real", F_FileReadReal, 0},
    {"file_readln", F_FileReadln, 0},
    {"file_eof", F_FileEof, 0},
    {"file_write_string", F_FileWriteString, 1},
    {"file_write_real", F_FileWriteReal, 1},
    {"file_writeln", F_FileWriteln, 0},
    {"file_exists", F_FileExists, 1},
    {"file_delete", F_FileDelete, 1},
    {"file_rename", F_FileRename, 2},
    {"file_copy", F_FileCopy, 2},
    {"directory_exists", F_DirectoryExists, 1},
    {"directory_create", F_DirectoryCreate, 1},
    {"directory_destroy", F_DirectoryDestroy, 1},
    {"file_find_first", F_FileFindFirst, 2},
    {"file_find_next", F_FileFindNext, 0},
    {"file_find_close", F_FileFindClose, 0},
    {"file_attributes", F_FileAttributes, 2},
    {"filename_name", F_FilenameName, 1},
    {"filename_path", F_FilenamePath, 1},
    {"filename_dir", F_FilenameDir, 1},
    {"filename_drive", F_FilenameDrive, 1},
    {"filename_ext", F_FilenameExt, 1},
    {"filename_change_ext", F_FilenameChangeExt, 2},
    {"execute_program", F_ExecuteProgram, 3},
    {"execute_shell", F_ExecuteShell, 2},
    {"parameter_count", F_ParameterCount, 0},
    {"parameter_string", F_ParameterString, 1},
    {"environment_get_variable", F_EnvironmentGetVariable, 1},
    {"registry_write_string", F_RegistryWriteString, 2},
    {"registry_write_real", F_RegistryWriteReal, 2},
    {"registry_read_string", F_RegistryReadString, 1},
    {"registry_read_real", F_RegistryReadReal, 1},
    {"registry_exists", F_RegistryExists, 1},
    {"registry_write_string_ext", F_AbsentNothing, 3},
    {"registry_write_real_ext", F_AbsentNothing, 3},
    {"registry_read_string_ext", F_AbsentText, 2},
    {"registry_read_real_ext", F_AbsentZero, 2},
    {"registry_exists_ext", F_AbsentZero, 2},
    {"registry_set_root", F_AbsentNothing, 1},
    {"ini_open_from_string", F_IniOpenFromString, 1},
    {"ini_open", F_IniOpen, 1},
    {"ini_close", F_IniClose, 0},
    {"ini_read_string", F_IniReadString, 3},
    {"ini_read_real", F_IniReadReal, 3},
    {"ini_write_string", F_IniWriteString, 3},
    {"ini_write_real", F_IniWriteReal, 3},
    {"ini_key_exists", F_IniKeyExists, 2},
    {"ini_section_exists", F_IniSectionExists, 1},
    {"ini_key_delete", F_IniKeyDelete, 2},
    {"ini_section_delete", F_IniSectionDelete, 1},
    {"http_post_string", F_HttpPostString, 2},
    {"http_get", F_HttpGet, 1},
    {"http_get_file", F_HttpGetFile, 2},
    {"http_request", F_HttpRequest, 4},
    {"json_encode", F_JsonEncode, 1},
    {"json_decode", F_JsonDecode, 1},
    {"zip_unzip", F_ZipUnzip, 2},
};
// Adding or removing a row stops the build until this number is changed too, so the table cannot
// change its length unnoticed.
static_assert(sizeof(kFileFunctions) / sizeof(kFileFunctions[0]) == 83, "the file group has 83 built-ins");
} // namespace

// Adds the group to the built-in registry, row by row in table order. File slots are reset and an
// ini left open is closed first, writing its changes, so that scripts start with neither.
void FileFunctions_Register()
{
    FileSlots_Reset();
    MemoryManager_Free(CloseCurrentIni());
    for (const Registration& r : kFileFunctions)
        Code_Function_Add(r.name, r.handler, r.argCount);
}
