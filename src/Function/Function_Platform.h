// Function_Platform: the registrar of the platform layer's built-ins (242 names in a fixed order,
// aliases sharing their twin's handler) and the hash and encoding built-ins (base64, MD5 and SHA-1
// of strings and files). It also starts the achievement cache.
// Depends on the built-in registry (Code_Function), Base_Hash, Base_UTF8 and the file layer
// (Support_File). Main thread only.
#pragma once

// Registers the platform built-ins (called once by InitVNSFunctions): the achievement cache is
// emptied, the in-app purchase built-ins registered, the service marked logged out, then every
// group in its order.
void PlatformBuiltins_Register();
// The per-step work of the platform services (the achievement cache read at the first step, then
// the sender) and their first shutdown step (the cache saved, once it was read).
void PlatformBuiltins_Tick();
void PlatformBuiltins_Shutdown();
