// Secure map files: a ds_map saved as base64 of its JSON text behind an 80-digit tag bound to the
// machine, so that the file loads back only on the machine that wrote it.
//
// The tag is HKDF (RFC 5869) over HMAC-SHA-1 with the machine identifier as input key and a fixed
// label as salt and info, 40 bytes as 80 lower-case hex digits. The identifier itself never
// appears in a file, and a tag cannot be recomputed from a file alone.
// Depends on the file layer, the JSON converter, SHA-1 and base64, the platform's machine id.
// Main thread only.
#pragma once
#include <cstdint>

constexpr int kMachineTagLength = 80;

// A new managed 80-character tag (caller frees).
char* DsMap_MachineTag();
// The same derivation for a given identifier (tests compare it with an independent HKDF).
char* DsMap_MachineTagFor(const char* machineId);
// True when the first 80 characters of text equal this machine's tag.
bool DsMap_CheckMachineTag(const char* text);
// Writes the map's file in the save area; nothing when the id names no map. True when written.
bool DsMap_SecureSave(int32_t mapId, const char* name);
// A new map from a file in the save area, or -1 (missing, short, foreign or tampered file, or
// a body that is not a JSON object).
int32_t DsMap_SecureLoad(const char* name);
