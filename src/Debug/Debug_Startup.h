// Debug: what the runner's start-up and shutdown call in this area (dialogs and the profiler).
// Bodies that the area has not built yet are placeholders in Debug_Stubs.cpp.
#pragma once
#include <cstdint>

// True when "-profiledump" gave the profiler a dump file.
bool Profiler_HasDumpFile();
// Writes the profiler dump (end of run).
void Profiler_Dump();
// Frees the profiler (shutdown).
void Profiler_Free();
