// The file group of built-ins ("File.."): binary, text and legacy files, ini files, and the file,
// folder, path, process and registry built-ins. Handlers only check and convert arguments and call
// into Support_BufferedFile and Support_Ini. The members that belong to the file built-ins
// proper (file_exists .. registry_set_root) and the HTTP and JSON members are registered in
// their places and answer what the runner answers while those features are absent.
// Depends on the built-in registry, the runtime-error reporter and the Support area.
#include "Function/Function_Register.h"

#include "Base/Convert.h"
#include "Code/Code_Error.h"
#include "Code/Code_Console.h"
#include "Code/Code_Function.h"
#include "Linux/Platform_Locale.h"
#include "Run/Run_Main.h"
#include "Support/Support_BufferedFile.h"
#include "Support/Support_File.h"
#include "Support/Support_Ini.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// The ini file the ini_ built-ins work on (one for all scripts), or null.
IniFile* g_CurrentIni = nullptr;

int32_t IntArg(const Value* args, int k)
{
    return Real_ToInt32Round(Value_AsReal(args[k]));
}
const char* TextArg(const Value* args, int k)
{
    return args[k].Kind() == VALUE_STRING ? args[k].str : nullptr;
}
bool IsText(const Value& v)
{
    return v.Kind() == VALUE_STRING;
}
bool IsNumber(const Value& v)
{
    return v.Kind() == VALUE_REAL;
}

void TakeText(Value& result, char* text)
{
    if (text) Value_TakeString(result, text);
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
    char* text = g_CurrentIni->Serialise();
    delete g_CurrentIni;
    g_CurrentIni = nullptr;
    return text;
}

IniFile* CurrentIniFor(bool change)
{
    if (!g_CurrentIni)
        Error_ReportRuntime(
            change ? "Trying to change undefined INI file" : "Trying to read from undefined INI file", false);
    return g_CurrentIni;
}

void F_IniOpenFromString(Value&, CInstance*, CInstance*, int, Value* args)
{
    MemoryManager_Free(CloseCurrentIni());
    g_CurrentIni = new IniFile();
    g_CurrentIni->OpenFromString(TextArg(args, 0));
}

void F_IniOpen(Value&, CInstance*, CInstance*, int argc, Value* args)
{
    if (argc != 1 || !IsText(args[0]) || !args[0].str)
    {
        Error_ReportRuntime("invalid parameter", true);
        return;
    }
    MemoryManager_Free(CloseCurrentIni());
    g_CurrentIni = new IniFile(args[0].str, false);
}

void F_IniClose(Value& result, CInstance*, CInstance*, int, Value*)
{
    char* text = CloseCurrentIni();
    if (text)
        Value_TakeString(result, text);
    else
        Value_SetString(result, "");
}

void F_IniReadString(Value& result, CInstance*, CInstance*, int, Value* args)
{
    if (!IsText(args[0]) || !IsText(args[1]) || !(IsText(args[2]) || IsNumber(args[2])))
    {
        Error_ReportRuntime("ini_read_string wrong type of arguments", false);
        return;
    }
    IniFile* ini = CurrentIniFor(false);
    if (!ini) return;
    if (const char* v = ini->ReadString(args[0].str, args[1].str, nullptr))
        Value_SetString(result, v);
    else if (IsText(args[2]))
        Value_SetString(result, args[2].str ? args[2].str : "");
    else
    {
        char text[16];
        std::snprintf(text, sizeof text, "%d", Real_ToInt32Trunc(args[2].real));
        Value_SetString(result, text);
    }
}

void F_IniReadReal(Value& result, CInstance*, CInstance*, int, Value* args)
{
    Value_SetReal(result, 0);
    if (!IsText(args[0]) || !IsText(args[1]) || !IsNumber(args[2]))
    {
        Error_ReportRuntime("ini_read_real wrong type of arguments", false);
        return;
    }
    Value_SetReal(result, args[2].real);
    IniFile* ini = CurrentIniFor(false);
    if (!ini) return;
    if (const char* v = ini->ReadString(args[0].str, args[1].str, nullptr))
    {
        CLocaleScope cLocale;
        Value_SetReal(result, std::strtod(v, nullptr));
    }
}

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
    char text[512];
    {
        CLocaleScope cLocale;
        std::snprintf(text, sizeof text, "%f", args[2].real);
    }
    ini->WriteString(args[0].str, args[1].str, text);
}

void F_IniKeyExists(Value& result, CInstance*, CInstance*, int, Value* args)
{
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
    if (IniFile* ini = CurrentIniFor(true)) ini->DeleteKey(TextArg(args, 0), TextArg(args, 1));
}

void F_IniSectionDelete(Value&, CInstance*, CInstance*, int, Value* args)
{
    if (IniFile* ini = CurrentIniFor(true)) ini->DeleteSection(TextArg(args, 0));
}

// --- Members whose features come later: the runner's answers while they are absent -------------

void F_AbsentZero(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetReal(result, 0);
}
void F_AbsentMinusOne(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetReal(result, -1);
}
void F_AbsentText(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetString(result, "");
}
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
    archive[0] = '\0';
    if (SaveArea_FileExists(name) || !ProgramArea_FileExists(name))
        MapWritePath(archive, sizeof archive, name);
    else
        MapReadPath(archive, sizeof archive, name);
    if (archive[0] == '\0')
    {
        OutputConsole->Output("Unable to open %s for decompression\n", name);
        return;
    }
    if (!MapWritePath(folder, sizeof folder, args[1].str)) return;
    Value_SetReal(result, Zip_Unzip(archive, folder));
}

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
    // Existence, folders, search, names, processes and the registry store: the file built-ins.
    {"file_exists", F_AbsentZero, 1},
    {"file_delete", F_AbsentZero, 1},
    {"file_rename", F_AbsentZero, 2},
    {"file_copy", F_AbsentMinusOne, 2},
    {"directory_exists", F_AbsentZero, 1},
    {"directory_create", F_AbsentZero, 1},
    {"directory_destroy", F_AbsentZero, 1},
    {"file_find_first", F_AbsentText, 2},
    {"file_find_next", F_AbsentText, 0},
    {"file_find_close", F_AbsentNothing, 0},
    {"file_attributes", F_AbsentZero, 2},
    {"filename_name", F_AbsentText, 1},
    {"filename_path", F_AbsentText, 1},
    {"filename_dir", F_AbsentText, 1},
    {"filename_drive", F_AbsentText, 1},
    {"filename_ext", F_AbsentText, 1},
    {"filename_change_ext", F_AbsentText, 2},
    {"execute_program", F_AbsentMinusOne, 3},
    {"execute_shell", F_AbsentMinusOne, 2},
    {"parameter_count", F_AbsentZero, 0},
    {"parameter_string", F_AbsentText, 1},
    {"environment_get_variable", F_AbsentText, 1},
    {"registry_write_string", F_AbsentNothing, 2},
    {"registry_write_real", F_AbsentNothing, 2},
    {"registry_read_string", F_AbsentText, 1},
    {"registry_read_real", F_AbsentZero, 1},
    {"registry_exists", F_AbsentZero, 1},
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
    // HTTP and JSON: their own issue.
    {"http_post_string", F_AbsentMinusOne, 2},
    {"http_get", F_AbsentMinusOne, 1},
    {"http_get_file", F_AbsentMinusOne, 2},
    {"http_request", F_AbsentMinusOne, 4},
    {"json_encode", F_AbsentText, 1},
    {"json_decode", F_AbsentMinusOne, 1},
    {"zip_unzip", F_ZipUnzip, 2},
};
static_assert(sizeof(kFileFunctions) / sizeof(kFileFunctions[0]) == 83, "the file group has 83 built-ins");
} // namespace

void FileFunctions_Register()
{
    FileSlots_Reset();
    MemoryManager_Free(CloseCurrentIni());
    for (const Registration& r : kFileFunctions)
        Code_Function_Add(r.name, r.handler, r.argCount);
}
