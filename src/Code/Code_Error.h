// Code_Error: runtime errors and error reports (subset used by the loader, the code objects and
// the event performer until the error routines land; see Code_Stubs.cpp).
#pragma once
#include <cstdint>

// Context of the running event, read by the error report; the event performer sets it.
struct ErrorContext
{
    int32_t objectIndex;
    int32_t eventType;
    int32_t eventNumber;
    int32_t actionIndex;
};
extern ErrorContext CurrentErrorContext;

extern bool CodeErrorPending;
extern char* CodeErrorText;

void Script_RuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Error_ReportRuntime(const char* message, bool fatal);
void Error_Show(const char* text, bool abort);

// Test helpers: clear the error state; when capture is on, errors are recorded instead of ending
// the process, and the last report text can be read back.
void Error_ResetState();
void Error_SetTestCapture(bool capture);
const char* Error_LastReportForTest();
