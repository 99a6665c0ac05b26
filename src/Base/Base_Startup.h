// Base: what the runner's start-up and shutdown call in this area (shared utilities).
// Bodies that the area has not built yet are placeholders in Base_Stubs.cpp.
#pragma once
#include <cstdint>

// Builds the CRC-32 table.
void CRC32_InitTable();
// Frees the string utilities' state (does nothing).
void VCL_Free();
