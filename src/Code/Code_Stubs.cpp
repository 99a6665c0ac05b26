// Placeholders for the registry, the error routines and element access of Values until those land:
// the registry knows no built-ins (names resolve to scripts only), errors are printed and recorded,
// and Values are read and written whole (no element access).
#include "Code/Code_Console.h"
#include "Code/Code_Constant.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Value.h"
#include "Platform/MemoryManager.h"
#include "Script/Script_Main.h"

#include <cstdarg>
#include <cstdio>
#include <string>

ErrorContext CurrentErrorContext = {-1, -1, -1, 0};
bool CodeErrorPending = false;
char* CodeErrorText = nullptr;

namespace
{
std::string g_lastReport;
} // namespace

bool Code_Function_Find(const char* name, int32_t& id)
{
    id = -1;
    if (name == nullptr || name[0] == '\0') return false;
    int32_t script = Script_Find(name);
    if (script >= 0)
    {
        id = script + 100000;
        return true;
    }
    return false;
}

void Error_ReportRuntime(const char* message, bool fatal)
{
    g_lastReport = message ? message : "";
    OutputConsole->Output("ERROR!!! :: %s%s\n", fatal ? "FATAL " : "", g_lastReport.c_str());
}

void Error_Show(const char* text, bool)
{
    g_lastReport = text ? text : "";
    OutputConsole->Output("ERROR!!! :: %s\n", g_lastReport.c_str());
}

void Script_RuntimeError(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Error_ReportRuntime(text, true);
}

void Error_ResetState()
{
    g_lastReport.clear();
    CodeErrorPending = false;
}
void Error_SetTestCapture(bool) {}
const char* Error_LastReportForTest() { return g_lastReport.c_str(); }

bool Value_GetElement(Value& out, Value& src, int32_t index)
{
    if (index != ARRAY_INDEX_NONE) return false;
    Value_Copy(out, src);
    return true;
}

void Value_SetElement(Value& dest, const Value& src, int32_t index)
{
    if (index != ARRAY_INDEX_NONE) return;
    Value_Assign(dest, src);
}

void Value_DeepCopy(Value& dest, const Value& src)
{
    if (src.Kind() == VALUE_ARRAY && src.arr != nullptr)
    {
        dest.i64 = 0;
        dest.kind = VALUE_ARRAY;
        dest.arr = ValueArray_Clone(src.arr, &dest);
        return;
    }
    Value_Copy(dest, src);
}

bool Code_Constant_Prepare() { return true; }

// Serialised form until the value layer lands: the kind, then a real or a text.
void Value_Serialise(const Value& v, IBuffer* buffer)
{
    Value kind;
    Value_SetReal(kind, v.Kind() == VALUE_STRING ? 1.0 : 0.0);
    buffer->Write(BUFFER_S32, kind);
    if (v.Kind() == VALUE_STRING) buffer->WriteString(v.str);
    else
    {
        Value real;
        Value_SetReal(real, Value_AsReal(v));
        buffer->Write(BUFFER_F64, real);
    }
}

void Value_Deserialise(Value& v, IBuffer* buffer)
{
    Value kind = Value_MakeUndefined();
    Value_SetReal(v, 0.0);
    if (!buffer->Read(BUFFER_S32, kind)) return;
    if (Value_AsReal(kind) == 1.0)
    {
        char* text = buffer->ReadString();
        if (text) Value_TakeString(v, text);
        else Value_SetString(v, "");
        return;
    }
    Value real = Value_MakeUndefined();
    if (buffer->Read(BUFFER_F64, real)) Value_SetReal(v, Value_AsReal(real));
}
