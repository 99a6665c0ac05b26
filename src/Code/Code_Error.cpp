// Runtime errors: report texts, the error dialog text, the "ERROR!!! :: " line, error_last and
// error_occurred, aborts, and the first compile error of a code object.
// Running code adds its " at" line, the script call stack and its locals: byte code by its line
// table (code compiled at run time has none, so those lines name the code, not a source line),
// the tree interpreter by the positions of its nodes in their code's text.
#include "Code/Code_Error.h"
#include "Code/Code_Compiler.h"
#include "Code/Code_Console.h"
#include "Code/Code_Main.h"
#include "Code/Code_Object.h"
#include "Code/Code_Value.h"
#include "Code/VM_Exec.h"
#include "Code/VM_Listing.h"
#include "Run/Run_Instance.h"
#include "Variable/Variable_Main.h"
#include "Debug/Debug_Remote.h"
#include "Graphics/Graphics_Device.h"
#include "IO/IO_Main.h"
#include "Object/Object_EventNames.h"
#include "Object/Object_Main.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Global.h"
#include "Run/Run_Instance.h"
#include "Support/Support_File.h"
#include "Variable/Variable_Main.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

bool CodeErrorPending = false;
char* CodeErrorText = nullptr;
bool ErrorDialogsEnabled = true;
bool AbortOnAllErrors = false;
bool ErrorAborted = false;
bool DebugEvaluating = false;
bool ReturnToExitGame = false;
bool ErrorOccurred = false;
char* ErrorLast = nullptr;
bool NoErrorsSwitch = false;
ErrorContext CurrentErrorContext{-1, 0, 0, 0, nullptr, false, nullptr};

namespace
{
constexpr int kRuntimeTextSize = 1024;
constexpr int kHeadSize = 32768;
const char kDashLine[] = "--------------------------------------------------------------------------------------------";
const char kHashLine[] = "############################################################################################";

bool g_testCapture = false;
std::string g_lastReport;
// The first recorded error's message alone and its position (see Code_RecordedError).
std::string g_errorMessage;
int32_t g_errorPosition = 0;

// Stores a copy of text in a managed buffer, reusing the buffer when it is large enough.
void StoreText(char*& buffer, const char* text)
{
    if (!text)
    {
        MemoryManager_Free(buffer);
        buffer = nullptr;
        return;
    }
    size_t n = std::strlen(text) + 1;
    if (!buffer || MemoryManager_GetSize(buffer) < n)
    {
        MemoryManager_Free(buffer);
        buffer = static_cast<char*>(MM_Alloc(n, false));
    }
    std::memcpy(buffer, text, n);
}
} // namespace

static_assert(sizeof kHashLine == 93, "the report's rule is 92 characters");
static_assert(sizeof kDashLine == 93, "the dumps' rule is 92 characters");

namespace
{
// The variables of the failing event's instance and the globals, each block under a rule, so the
// developer sees the state the error happened in. One dump for the whole report: an array shown
// in one block is a mark in the next, and the budget is the report's (see CValueDump).
void DumpVariables(tagIConsole* console)
{
    // Running code: its locals first, and its self.
    VMErrorContext vm;
    CodeTreeErrorContext tree;
    const CInstance* self = CurrentErrorContext.self;
    const CVariableList* locals = nullptr;
    const CInstance* running = nullptr;
    if (VM_GetErrorContext(vm)) locals = vm.locals, running = vm.self;
    else if (Code_GetTreeErrorContext(tree)) locals = tree.locals, running = tree.self;
    if (running) self = running;
    const struct
    {
        const char* heading;
        const CVariableList* list;
    } blocks[] = {
        {"Local Variables : ", locals},
        {"Self Variables : ", self ? self->variables : nullptr},
        {"Global Variables : ", GlobalVariables},
    };
    CValueDump dump(console);
    for (const auto& block : blocks)
    {
        if (dump.Cut() || !block.list || block.list->Count() == 0) continue;
        dump.Write(kDashLine);
        dump.EndLine();
        dump.Write(block.heading);
        dump.EndLine();
        block.list->Dump(dump);
    }
}

// Ends the process at once, without the shutdown the game's state may no longer allow: the output
// is flushed and the run's temporary folder deleted, since nothing would remove it afterwards.
[[noreturn]] void EndAfterFatalError(int code)
{
    std::fflush(nullptr);
    TempDirectory_Remove();
    std::_Exit(code);
}
} // namespace

void Error_SetDialogsEnabled(bool enabled)
{
    ErrorDialogsEnabled = enabled && !NoErrorsSwitch;
}

void Error_SetNoErrorsSwitch()
{
    NoErrorsSwitch = true;
    ErrorDialogsEnabled = false;
}

void Script_RuntimeError(const char* format, ...)
{
    if (DebugEvaluating)
    {
        CodeErrorPending = true;
        return;
    }
    char text[kRuntimeTextSize] = "";
    if (format)
    {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }

    Error_ReportRuntime(text, true);
    if (ReturnToExitGame)
    {
        RequestGameEnd();
        return;
    }
    if (g_testCapture) return;
    // A fatal script error is a failure: the process never reports success for it.
    EndAfterFatalError(1);
}

void Error_VMReport(const char* text)
{
    Error_ReportRuntime(text, true);
    if (ReturnToExitGame)
    {
        RequestGameEnd();
        return;
    }
    if (g_testCapture) return;
    EndAfterFatalError(255);
}

namespace
{
// Where a byte-code position lies in its source: the line, a "#line" marker's name, the line's text.
struct SourcePlace
{
    bool withLines = false;
    const char* code = "";
    std::string marker;
    int32_t line = -1;
    std::string text;
    const char* Name() const { return marker.empty() ? code : marker.c_str(); }
};

// The place of a line-table entry (a code position and its source position) in the source.
SourcePlace PlaceAt(const char* name, const int32_t* entry, const char* source)
{
    SourcePlace place;
    place.code = name ? name : "";
    place.withLines = true;
    char* marker = nullptr;
    place.line = Source_GetLine(entry, source ? source : "", &marker);
    if (marker)
    {
        place.marker = marker;
        MemoryManager_Free(marker);
    }
    place.text = Source_GetLineText(entry, source ? source : "");
    return place;
}

// A byte-code position's place, by the code's line table; without one only the code is named.
SourcePlace PlaceOf(const char* name, int32_t position, const VMBuffer* debug, const char* source)
{
    if (debug == nullptr || debug->m_size < 8)
    {
        SourcePlace place;
        place.code = name ? name : "";
        return place;
    }
    return PlaceAt(name, DebugInfo_FindEntry(debug, position), source);
}

// Where the running code stands, then each caller at its call: byte code's, else the tree's
// (whose positions are in the code's text). Empty when no code runs.
std::vector<SourcePlace> RunningPlaces()
{
    std::vector<SourcePlace> places;
    VMErrorContext vm;
    CodeTreeErrorContext tree;
    if (VM_GetErrorContext(vm))
    {
        places.push_back(PlaceOf(vm.name, vm.position, vm.debug, vm.source));
        for (const VMErrorFrame& frame : vm.frames)
            places.push_back(PlaceOf(frame.name, frame.position, frame.debug, frame.source));
    }
    else if (Code_GetTreeErrorContext(tree))
        for (const CodeTreePlace& at : tree.places)
        {
            const int32_t entry[2] = {0, at.position};
            places.push_back(PlaceAt(at.name, entry, at.source));
        }
    return places;
}

// Compiled event code is named after its object, event and number: a "vns_Object" source name
// ending in digits gives the action number.
int ActionFromName(const std::string& name, int action)
{
    if (name.compare(0, 10, "vns_Object") != 0) return action;
    size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    if (digits == name.size() || name.size() - digits > 9) return action;
    return std::atoi(name.c_str() + digits);
}
} // namespace

char* Error_BuildReport(const char* message, bool fatal)
{
    const ErrorContext& ctx = CurrentErrorContext;
    const char* prefix = fatal ? "FATAL " : "";
    const char* msg = message ? message : "";
    int action = ctx.actionIndex + 1;
    const std::vector<SourcePlace> places = RunningPlaces();
    for (const SourcePlace& place : places)
        action = ActionFromName(place.marker, action);

    char* head = static_cast<char*>(MM_Alloc(kHeadSize, true));
    if (ctx.eventType == ERROR_EVENT_SHADER)
    {
        const char* stage = ctx.fragmentShader ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                               : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
        std::snprintf(head, kHeadSize, "%s%s\n\n\n%s\n", stage, ctx.name ? ctx.name : "", msg);
    }
    else if (ctx.eventType == ERROR_EVENT_TIMELINE)
    {
        std::snprintf(head, kHeadSize, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s",
                      prefix, action, ctx.eventNumber, ctx.name ? ctx.name : "<undefined>", msg);
    }
    else
    {
        // Event names live in a shared buffer; take them before Object_GetName may use it.
        std::string eventName = Event_GetLongName(ctx.eventType, ctx.eventNumber);
        std::snprintf(head, kHeadSize, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix,
                      action, eventName.c_str(), Object_GetName(ctx.objectIndex), msg);
    }

    // Running code adds where it stopped and the script call stack; with lines, the source line
    // of each.
    TErrStreamConsole report;
    report.Output("%s\n", kHashLine);
    report.Output("%s\n", head);
    if (!places.empty())
    {
        const SourcePlace& here = places.front();
        if (here.withLines)
            report.Output(" at %s (line %d) - %s\n", here.Name(), here.line, here.text.c_str());
        else
            report.Output("at %s\n", here.code);
    }
    report.Output("%s\n", kHashLine);
    if (places.size() > 1)
    {
        const SourcePlace& here = places.front();
        report.Output("%s\n", kDashLine);
        if (here.withLines) report.Output("stack frame is\n%s (line %d)\n", here.Name(), here.line);
        else report.Output("stack frame is\n%s\n", here.code);
        for (size_t k = 1; k < places.size(); ++k)
        {
            const SourcePlace& at = places[k];
            if (at.withLines)
                report.Output("called from - %s (line %d) - %s\n", at.Name(), at.line, at.text.c_str());
            else
                report.Output("called from - %s\n", at.code);
        }
    }
    MemoryManager_Free(head);
    return String_Duplicate(report.Text());
}

void Error_ReportRuntime(const char* message, bool fatal)
{
    char* report = Error_BuildReport(message, fatal);
    if (g_testCapture) g_lastReport = report;
    if (!ErrorAborted)
    {
        Error_Show(report, fatal);
        if (ErrorDialogsEnabled) DumpVariables(OutputConsole);
    }
    MemoryManager_Free(report);
}

void Error_Show(const char* text, bool abort)
{
    if (ErrorAborted) return;
    if (AbortOnAllErrors) abort = true;
    Graphics_LeaveFullScreen();
    if (ErrorDialogsEnabled)
    {
        if (abort) Error_ShowDialog(text, false);
        else if (Error_ShowDialog(text, true)) abort = true;
    }
    // Keys held when the dialog opened must not stay pressed.
    IO_Clear();
    StoreText(ErrorLast, text);
    if (!DebugEvaluating) OutputConsole->Output("ERROR!!! :: %s\n", text ? text : "");
    ErrorOccurred = true;
    if (abort)
    {
        ErrorAborted = true;
        RoomChangeState = -400;
        Window_PostQuit();
    }
}

char* Error_BuildDialogText(const char* text)
{
    if (!text) text = "";
    size_t len = std::strlen(text);
    size_t size = len * 2 + 256;
    char* out = static_cast<char*>(MM_Alloc(size, true));
    size_t pos = 0;
    // Appends with the buffer's bound: the text is cut there, always NUL-terminated.
    auto put = [&](const char* s, size_t n) {
        for (size_t i = 0; i < n && pos + 1 < size; ++i) out[pos++] = s[i];
    };
    put("\r\n", 2);
    put("___________________________________________", 43);
    put("\r\n", 2);
    for (size_t i = 0; i < len; ++i)
    {
        char c = text[i];
        if (c == '\r' || c == '\n')
        {
            put("\r\n", 2);
            // CR LF, LF CR and two LFs each make one break.
            if (text[i + 1] == '\r' || text[i + 1] == '\n') ++i;
        }
        else if (c == '\t') put("       ", 7);
        else put(&c, 1);
    }
    out[pos] = 0;
    return out;
}

bool Error_ShowDialog(const char* text, bool canIgnore)
{
    Graphics_LeaveFullScreen();
    char* dialogText = Error_BuildDialogText(text);
    bool abort = false;
    // A connected remote debugger takes the text and holds the game instead of the dialog; the
    // game goes on once it resumes.
    if (Debug_IsConnected())
    {
        Debug_SetErrorText(text);
        Debug_PauseLoop();
        Debug_SetErrorText(nullptr);
    }
    else
        abort = ShowErrorDialog(dialogText, canIgnore) == 1;
    MemoryManager_Free(dialogText);
    return abort;
}

void Code_CompileErrorText(const char* source, bool statement, int32_t position, const char* message)
{
    Graphics_LeaveFullScreen();
    if (CodeErrorPending) return; // the first error wins
    CodeErrorPending = true;
    if (!source) source = "";
    if (!message) message = "";
    g_errorMessage = message;
    g_errorPosition = position;
    int32_t length = static_cast<int32_t>(std::strlen(source));
    if (position < 0) position = 0;
    if (position > length) position = length;

    int line = 1, column = 0;
    int32_t lineStart = 0;
    for (int32_t i = 0; i < position; ++i)
    {
        unsigned char c = static_cast<unsigned char>(source[i]);
        if (c == '\n')
        {
            ++line;
            column = 0;
            lineStart = i + 1;
        }
        // Columns count characters: CRs and UTF-8 continuation bytes add nothing.
        else if (c != '\r' && (c & 0xC0) != 0x80) ++column;
    }
    const char* lineEnd = std::strchr(source + lineStart, '\n');
    std::string lineText(source + lineStart, lineEnd ? lineEnd : source + length);

    std::string text;
    int n;
    if (statement)
        n = std::snprintf(nullptr, 0, "Error in code at line %d:\n   %s\n\nat position %d: %s", line, lineText.c_str(),
                          column + 1, message);
    else
        n = std::snprintf(nullptr, 0, "Error in expression: %s\n position %d: %s", source, column + 1, message);
    text.resize(static_cast<size_t>(n));
    if (statement)
        std::snprintf(text.data(), text.size() + 1, "Error in code at line %d:\n   %s\n\nat position %d: %s", line,
                      lineText.c_str(), column + 1, message);
    else
        std::snprintf(text.data(), text.size() + 1, "Error in expression: %s\n position %d: %s", source, column + 1,
                      message);
    StoreText(CodeErrorText, text.c_str());
}

void Code_CompileError(CCode* code, int32_t position, const char* message)
{
    Code_CompileErrorText(Code_GetSourceText(code), Code_IsStatement(code), position, message);
}

const char* Code_RecordedError(int32_t* position)
{
    if (position) *position = g_errorPosition;
    return g_errorMessage.c_str();
}

void Error_ResetState()
{
    ErrorAborted = false;
    ErrorOccurred = false;
    StoreText(ErrorLast, nullptr);
    CodeErrorPending = false;
    StoreText(CodeErrorText, nullptr);
    CurrentErrorContext = ErrorContext{-1, 0, 0, 0, nullptr, false, nullptr};
    g_lastReport.clear();
}

void Error_SetTestCapture(bool capture)
{
    g_testCapture = capture;
}

const char* Error_LastReportForTest()
{
    return g_lastReport.c_str();
}
