// Support: what the runner's start-up and shutdown call in this area (files and data structures).
// Bodies: Support_BufferedFile.cpp and Function/Function_DS.cpp (the grid handlers).
#pragma once
#include <cstdint>

// Closes every binary-file slot (shutdown).
void FileBin_CloseAll();
// Empties the file slots, writing nothing back (shutdown after a quit signal).
void FileSlots_Reset();
// Registers ds_grid_set and ds_grid_get with their checked or fast handlers.
void DsGrid_SetChecked(bool boundsCheck);
