// Debug: what the runner's start-up, frame loop and shutdown call in this area (the profiler;
// the profiler object itself is in Debug_Profiler.h).
#pragma once
#include <cstdint>

// Starts the profiler in dump mode when "-profiledump" named a file (Run_Start).
void Profiler_StartFromCommandLine();
// True when "-profiledump" gave the profiler a dump file.
bool Profiler_HasDumpFile();
// Writes the profiler dump (end of run).
void Profiler_Dump();
// Frees the profiler (shutdown).
void Profiler_Free();
