// The exact-call check of built-ins.
#include "Function/Function_CheckArgs.h"
#include "Code/Code_Error.h"

// Checks the count before reading any argument, so the kinds loop stays inside args, and stops at
// the first mismatch.
bool CheckArgs(int argc, const Value* args, int expected, const uint32_t* kinds)
{
    if (argc != expected)
    {
        Error_ReportRuntime("Illegal argument count", false);
        return false;
    }
    for (int i = 0; i < expected; ++i)
        if (args[i].kind != kinds[i])
        {
            Error_ReportRuntime("Illegal argument type", false);
            return false;
        }
    return true;
}

bool CheckArgsReal(int argc, const Value* args, int expected)
{
    // Zero is Real's kind word; the limit of 16 keeps CheckArgs inside this table.
    static const uint32_t kReals[16] = {};
    return expected <= 16 && CheckArgs(argc, args, expected, kReals);
}
