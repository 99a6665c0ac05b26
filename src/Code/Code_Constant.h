// Code_Constant: the table of constants — built-in, platform, extension and the game's user
// constants — read by name when names are resolved. Names are not unique; lookups search from
// the last entry, so a later constant hides an earlier one of the same name. Game thread only.
#pragma once
#include <cstdint>

struct Value;

// Appends a pair; the name and the Value are copied (a null name leaves the entry unnamed).
void Constant_Add(const char* name, const Value& value);
void Constant_AddReal(const char* name, double value);
// Resource names first (objects, sprites, sounds, backgrounds, paths, fonts, timelines, scripts,
// rooms), then the table. `out` is a Real unless a constant supplies another kind.
bool Constant_Resolve(const char* name, Value& out);
// The stored Value of the last entry named so regardless of ASCII case, or null (not a copy).
const Value* Constant_FindNoCase(const char* name);
bool Constant_IsValidName(const char* text);
// Defines a user constant from its name and value texts; an invalid name shows a message box
// and answers false. The value text is read as a number, or as a quoted text; anything else is
// reported on the console and the constant holds Real 0.
bool Constant_Define(const char* name, const char* valueText);
// The user constants of the options chunk, in order; false at the first refused name.
bool Code_Constant_Prepare();
int32_t Constant_Count();
// Entry i's name and Value (null out of range; not copies), in the order they were added.
const char* Constant_GetName(int32_t i);
const Value* Constant_GetValue(int32_t i);

// The platform constants (os_*, device_*, browser_*, ds_type_* ...), added last by
// Constant_RegisterBuiltins; owned by the platform built-ins.
void PlatformConstants_Register();
