// The script pump shared by the byte-code and tree interpreters (see Code_Pump.h).
#include "Code/Code_Pump.h"

#include "Platform/Timing.h"

CodePumpState CodePump;

void CodePump_SetHook(int (*pump)())
{
    CodePump.hook = pump;
}

void CodePump_Reset()
{
    CodePump.count = 0;
}

bool CodePump_Due()
{
    const int64_t now = Timing_Time();
    // With last at 500000, 599999 is not due but 600000 is, and so is 499999, or a clock set back
    // would stall the pump.
    if (now - CodePump.last < CODE_PUMP_MICROS && now >= CodePump.last) return false;
    CodePump.last = now;
    return true;
}

bool CodePump_Serve()
{
    if (CodePump_QuitStops()) return CodePump_TakeQuit();
    return CodePump.hook && CodePump_Due() && CodePump.hook() != 0;
}

bool CodePump_TakeQuit()
{
    // The hook's answer is ignored: the quit stands.
    if (CodePump.hook) CodePump.hook();
    return true;
}
