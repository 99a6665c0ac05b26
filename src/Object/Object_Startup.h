// Object: what the runner's start-up and shutdown call in this area (objects and instances).
// Bodies: Run/Run_Instance.cpp (instances live with the frame loop).
#pragma once
#include <cstdint>

// Deletes every instance (shutdown).
void Instance_DeleteAll();
