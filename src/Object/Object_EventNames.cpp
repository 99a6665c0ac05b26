// Event name tables and the long and short event descriptions.
#include "Object/Object_EventNames.h"
#include "Object/Object_Main.h"

#include <cstdio>

namespace
{
// Shared by the long and short descriptions. A formatted result lasts until the next formatted
// one, so a caller that needs two at once must copy the first.
char g_nameBuffer[512];
// Separate from g_nameBuffer because key names are inserted into texts built there, and snprintf
// must not read from the buffer it writes.
char g_keyBuffer[64];

struct NumberedName
{
    int32_t number;
    const char* name;
};

// A linear search, so rows need no order and gaps are allowed. A miss gives a printable text
// instead of null, which lets callers pass the result straight to %s.
const char* Lookup(const NumberedName* table, size_t count, int32_t number)
{
    for (size_t i = 0; i < count; ++i)
        if (table[i].number == number) return table[i].name;
    return "<unknown>";
}

// Holds the keys that Event_KeyName does not build by range. Codes in neither place, such as 108,
// come out as "<unknown>".
const NumberedName kKeyNames[] = {
    {0, "<no key>"},     {1, "<any key>"},  {8, "<Backspace>"}, {9, "<Tab>"},       {13, "<Enter>"},
    {16, "<Shift>"},     {17, "<Ctrl>"},    {18, "<Alt>"},      {27, "<Escape>"},   {32, "<Space>"},
    {33, "<Page Up>"},   {34, "<Page Down>"}, {35, "<End>"},    {36, "<Home>"},     {37, "<Left>"},
    {38, "<Up>"},        {39, "<Right>"},   {40, "<Down>"},     {45, "<Insert>"},   {46, "<Delete>"},
    {106, "Keypad *"},   {107, "Keypad +"}, {109, "Keypad -"},  {110, "Keypad ."},  {111, "Keypad /"},
};

// The numbering has holes, for example 12 to 15 and 20, so the table cannot be indexed by number.
const NumberedName kMouseNames[] = {
    {0, "Left Button"},       {1, "Right Button"},       {2, "Middle Button"},
    {3, "No Button"},         {4, "Left Pressed"},       {5, "Right Pressed"},
    {6, "Middle Pressed"},    {7, "Left Released"},      {8, "Right Released"},
    {9, "Middle Released"},   {10, "Mouse Enter"},       {11, "Mouse Leave"},
    {16, "Joystick 1 Left"},  {17, "Joystick 1 Right"},  {18, "Joystick 1 Up"},
    {19, "Joystick 1 Down"},  {21, "Joystick 1 Button 1"}, {22, "Joystick 1 Button 2"},
    {23, "Joystick 1 Button 3"}, {24, "Joystick 1 Button 4"}, {25, "Joystick 1 Button 5"},
    {26, "Joystick 1 Button 6"}, {27, "Joystick 1 Button 7"}, {28, "Joystick 1 Button 8"},
    {31, "Joystick 2 Left"},  {32, "Joystick 2 Right"},  {33, "Joystick 2 Up"},
    {34, "Joystick 2 Down"},  {36, "Joystick 2 Button 1"}, {37, "Joystick 2 Button 2"},
    {38, "Joystick 2 Button 3"}, {39, "Joystick 2 Button 4"}, {40, "Joystick 2 Button 5"},
    {41, "Joystick 2 Button 6"}, {42, "Joystick 2 Button 7"}, {43, "Joystick 2 Button 8"},
    {50, "Glob Left Button"}, {51, "Glob Right Button"}, {52, "Glob Middle Button"},
    {53, "Glob Left Pressed"}, {54, "Glob Right Pressed"}, {55, "Glob Middle Pressed"},
    {56, "Glob Left Released"}, {57, "Glob Right Released"}, {58, "Glob Middle Released"},
    {60, "Mouse Wheel Up"},   {61, "Mouse Wheel Down"},
};

// Stays below 60, where the asynchronous names begin. A user event's number is its index plus 10:
// 25 is "User Defined 15".
const NumberedName kOtherNames[] = {
    {0, "Outside Room"},     {1, "Intersect Boundary"}, {2, "Game Start"},      {3, "Game End"},
    {4, "Room Start"},       {5, "Room End"},           {6, "No More Lives"},   {7, "Animation End"},
    {8, "End Of Path"},      {9, "No More Health"},     {10, "User Defined 0"}, {11, "User Defined 1"},
    {12, "User Defined 2"},  {13, "User Defined 3"},    {14, "User Defined 4"}, {15, "User Defined 5"},
    {16, "User Defined 6"},  {17, "User Defined 7"},    {18, "User Defined 8"}, {19, "User Defined 9"},
    {20, "User Defined 10"}, {21, "User Defined 11"},   {22, "User Defined 12"}, {23, "User Defined 13"},
    {24, "User Defined 14"}, {25, "User Defined 15"},   {30, "Close Button"},   {40, "Outside View 0"},
    {41, "Outside View 1"},  {42, "Outside View 2"},    {43, "Outside View 3"}, {44, "Outside View 4"},
    {45, "Outside View 5"},  {46, "Outside View 6"},    {47, "Outside View 7"}, {50, "Boundary View 0"},
    {51, "Boundary View 1"}, {52, "Boundary View 2"},   {53, "Boundary View 3"}, {54, "Boundary View 4"},
    {55, "Boundary View 5"}, {56, "Boundary View 6"},   {57, "Boundary View 7"}, {58, "Animation Update"},
};

// These share the "other" event type with the table above and are told apart by number alone. 64
// and 65 have no name here.
const NumberedName kAsyncNames[] = {
    {60, "Image Loaded"}, {61, "Sound Loaded"}, {62, "HTTP"},      {63, "Dialog"},
    {66, "IAP"},          {67, "Cloud"},        {68, "Networking"}, {69, "Steam"},
    {70, "Social"},       {71, "Push"},         {72, "Save-Load"}, {73, "Audio Recording"},
    {74, "Audio Playback"}, {75, "System Event"},
};

// Takes the length from the array's type, so a row added to a table is searched without any count
// to update.
template <size_t N> const char* Lookup(const NumberedName (&table)[N], int32_t number)
{
    return Lookup(table, N, number);
}
} // namespace

const char* Event_KeyName(int32_t key)
{
    // Digits and capital letters have codes equal to their characters, so the code is printed
    // directly: 65 gives "A-key", 48 gives "0-key".
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90))
    {
        std::snprintf(g_keyBuffer, sizeof g_keyBuffer, "%c-key", static_cast<char>(key));
        return g_keyBuffer;
    }
    // Ten keypad digits: 96 gives "Keypad-0" and 105 gives "Keypad-9". The keypad operators from
    // 106 up come from the table.
    if (key >= 96 && key <= 105)
    {
        std::snprintf(g_keyBuffer, sizeof g_keyBuffer, "Keypad-%d", key - 96);
        return g_keyBuffer;
    }
    // 112 gives "F1" and 123 gives "F12".
    if (key >= 112 && key <= 123)
    {
        std::snprintf(g_keyBuffer, sizeof g_keyBuffer, "F%d", key - 111);
        return g_keyBuffer;
    }
    // This result is a constant string, while the ranges above return g_keyBuffer, which the next
    // such key overwrites. Callers must not free or keep either.
    return Lookup(kKeyNames, key);
}

const char* Event_MouseName(int32_t number)
{
    return Lookup(kMouseNames, number);
}

const char* Event_OtherName(int32_t number)
{
    return Lookup(kOtherNames, number);
}

const char* Event_AsyncName(int32_t number)
{
    return Lookup(kAsyncNames, number);
}

const char* Event_StepPrefix(int32_t number)
{
    // Any other number, including 0 for the plain step, gives an empty prefix.
    return number == 1 ? "Begin" : number == 2 ? "End" : "";
}

// Returns either a constant or g_nameBuffer, so the result is not the caller's to free.
const char* Event_GetLongName(int32_t type, int32_t number)
{
    char* out = g_nameBuffer;
    const size_t n = sizeof g_nameBuffer;
    switch (type)
    {
    case 0: return "Create Event";
    case 1: return "Destroy Event";
    case 2: std::snprintf(out, n, "Alarm Event for alarm %d", number); return out;
    // Prints the number itself rather than the Begin or End prefix: 1 gives " Step Event1", with a
    // leading space.
    case 3: std::snprintf(out, n, " Step Event%d", number); return out;
    case 4: std::snprintf(out, n, "Collision Event with object %s", Object_GetName(number)); return out;
    // The key name is already in its own buffer when this text is written: 13 gives "Keyboard
    // Event for <Enter> Key".
    case 5: std::snprintf(out, n, "%s%s%s", "Keyboard Event for ", Event_KeyName(number), " Key"); return out;
    case 6: std::snprintf(out, n, "%s%s", "Mouse Event for ", Event_MouseName(number)); return out;
    case 7:
        // 60 divides the two tables: 58 gives "Other Event: Animation Update", 68 gives "Async
        // Event: Networking". Event_GetShortName must split at the same number.
        if (number < 60) std::snprintf(out, n, "%s%s", "Other Event: ", Event_OtherName(number));
        else std::snprintf(out, n, "Async Event: %s", Event_AsyncName(number));
        return out;
    case 8: return "Draw Event";
    case 9: std::snprintf(out, n, "%s%s%s", "Key Press Event for ", Event_KeyName(number), " Key"); return out;
    case 10: std::snprintf(out, n, "%s%s%s", "Key Release Event for ", Event_KeyName(number), " Key"); return out;
    // Trigger events (11) and the time-line type 100000 end up here.
    default: return "<Unknown Event>";
    }
}

const char* Event_GetShortName(int32_t type, int32_t number)
{
    char* out = g_nameBuffer;
    const size_t n = sizeof g_nameBuffer;
    switch (type)
    {
    case 0: return "Create";
    case 1: return "Destroy";
    case 2: std::snprintf(out, n, "Alarm %d", number); return out;
    // The prefix joins without a space: 1 gives "BeginStep", 2 "EndStep" and 0 "Step".
    case 3: std::snprintf(out, n, "%sStep", Event_StepPrefix(number)); return out;
    case 4: return Object_GetName(number);
    // Handed on without copying, so a letter, digit or function key's name lives in g_keyBuffer
    // and changes with the next such lookup.
    case 5: return Event_KeyName(number);
    case 6: return Event_MouseName(number);
    case 7: return number > 59 ? Event_AsyncName(number) : Event_OtherName(number);
    case 8: return "Draw";
    // Press and release carry a word in front, which keeps them distinct from the keyboard event
    // on the same key: 65 gives "press A-key" here and "A-key" there.
    case 9: std::snprintf(out, n, "press %s", Event_KeyName(number)); return out;
    case 10: std::snprintf(out, n, "release %s", Event_KeyName(number)); return out;
    default: return "<Unknown Event>";
    }
}
