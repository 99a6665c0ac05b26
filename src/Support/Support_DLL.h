// Support_DLL: native library calls. A function is defined once (its library found and loaded or
// reused, its export looked up) and kept as a record whose index is its native-call id; calls
// pass script values to the export: up to 16 arguments, each a real or a text (at most 4 when any
// is a text), and a real or text result. Extension packages and the external_* built-ins define
// and call through here.
//
// Where libraries come from: a name that maps to a regular file in the program area loads by that
// path; a bare name (no folder part) not there goes to the system's library search; any other
// name fails. The save area is never searched, so a downloaded file cannot stand in for a
// shipped library.
//
// Depends on: the file layer (MapReadPath), the platform's library services
// (Linux/Platform_Library.h), the ds_map and asynchronous-event services handed to libraries that
// export "RegisterCallbacks". Main thread only.
#pragma once
#include "Code/Code_Value.h"

#include <cstdint>

struct NativeCallShape;

constexpr int32_t DLL_MAX_ARGS = 16;
constexpr int32_t DLL_MAX_TEXT_ARGS_COUNT = 4; // a function with a text argument has at most 4

enum DllConvention : int32_t
{
    DLL_CDECL = 0,
    DLL_STDCALL = 1,
};

struct DllFunctionRecord
{
    char* path;        // the library as resolved
    void* module;      // null after DLL_Free
    char* name;        // the name the caller gave
    void* entry;       // the export
    int32_t decorated; // 1: found under "_name@size" (the stdcall name), 0: under the plain name
    int32_t argCount;
    int32_t argKinds[DLL_MAX_ARGS]; // 1 text, 0 real
    int32_t textResult;
    NativeCallShape* shape;
};

// Defines a function; its native-call id, or -1 when it cannot be defined (more than 16
// arguments, a text among more than 4, a library or export not found). The convention is
// accepted and not used: the export is called as the platform calls C.
int32_t DLL_Define(const char* library, const char* function, int32_t convention, int32_t argCount,
                   const bool* textArgs, bool textResult);
// Calls a defined function; the result is always set (real 0 when nothing was called: a bad id,
// an argument count other than the defined one, a freed library, "-ext"). A value that is not a
// string where a text is defined passes "".
void DLL_Call(int32_t id, int32_t argc, const Value* args, Value& result);
// Unloads the library (named as DLL_Define resolves it) and clears the module of every record
// defined from it; calls of those functions then give real 0.
void DLL_Free(const char* library);
// Grows or shrinks the table; 0 frees every record (the libraries stay loaded).
void DllTable_Resize(int32_t capacity);
int32_t DllTable_Count();
const DllFunctionRecord* DllTable_Get(int32_t id);

// The export lookup (Library_Symbol by default); tests replace it to reach the decorated name.
using DllSymbolLookup = void* (*)(void* module, const char* name);
void DLL_SetSymbolLookup(DllSymbolLookup lookup);
