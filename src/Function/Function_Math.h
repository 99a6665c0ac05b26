// Function_Math: the script language's general-purpose built-ins (type tests, arrays, random
// numbers, arithmetic, trigonometry, aggregates, conversions, strings, vectors) and the value
// text that `string` makes. The handlers only check and convert arguments; the work is done in
// src/Base (Base_Math, Base_Text, Base_Random, Base_UTF8).
// Depends on the built-in registry and argument getters (Code_Function), runtime errors
// (Code_Error) and values (Code_Value). Main thread only.
#pragma once
#include "Code/Code_Value.h"

// Registers the 103 built-ins in their fixed order (called once by InitVNSFunctions).
void MathFunctions_Register();

// A new managed text holding the value exactly as the `string` built-in prints it (numbers in
// the C locale whatever the process locale), sized to its length; null when it was not made whole
// (see Value_ToText): `made` (optional) tells whether the text would be longer than
// STRING_LENGTH_MAX (the caller reports STRING_TOO_LONG_ERROR) or a quit signal stopped it (the
// caller passes nothing on: the running script is being left).
char* Value_ToString(const Value& value, ValueTextMade* made = nullptr);
