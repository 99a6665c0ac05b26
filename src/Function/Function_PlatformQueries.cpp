// Function_PlatformQueries: see the header.
#include "Function/Function_PlatformQueries.h"

#include "Base/Base_Hash.h"
#include "Base/Base_Text.h"
#include "Base/Convert.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Function/Function_Graphics.h"
#include "Function/Function_PlatformLayer.h"
#include "Function/Function_Platform_Services.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_GUI.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics/Graphics_WindowView.h"
#include "Graphics/Graphics_WindowSupport.h"
#include "IO/IO_Main.h"
#include "IO/IO_VirtualKey.h"
#include "Linux/Platform_Services.h"
#include "Platform/Timing.h"
#include "Runner/Runner_CommandLine.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_Main.h"
#include "Support/DS_Map.h"
#include "Support/Support_File.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// --- Shared argument rules ------------------------------------------------------------------------
void Zero(Value& result)
{
    Value_SetReal(result, 0);
}

// A mismatch is reported here, but the caller must still return by itself. Handlers set their
// result before or right after this test, so the script gets a defined value even on a bad call.
bool CountIs(int argc, int expected)
{
    if (argc == expected) return true;
    Error_ReportRuntime("Illegal argument count", false);
    return false;
}

// Argument k as a number; a call with fewer arguments reads 0 (never past the array).
double Num(int argc, const Value* args, int k)
{
    // Only the upper bound is tested, so k must not be negative. The callers pass literal
    // positions.
    return k < argc ? Value_AsReal(args[k]) : 0.0;
}

// The count is tested first, so args[0] is not read when the call has no arguments.
bool OneReal(int argc, const Value* args)
{
    return argc == 1 && args[0].kind == VALUE_REAL;
}

// --- Language table: Windows primary language ids and their codes, first match wins --------------
struct LanguageRow
{
    uint32_t id;
    const char* code;
};
// Platform_LanguageCode searches this table twice, by code and then by id, so row order decides
// the answer for an id listed more than once. Id 0x2e has "dsb" before "hsb", so both languages
// answer "dsb". Moving rows can change what scripts see.
const LanguageRow kLanguages[] = {
    {0x36, "af"},  {0x1c, "sq"},  {0x84, "gsw"}, {0x5e, "am"},  {0x01, "ar"},  {0x2b, "hy"},  {0x4d, "as"},
    {0x2c, "az"},  {0x6d, "ba"},  {0x2d, "eu"},  {0x23, "be"},  {0x45, "bn"},  {0x7e, "br"},  {0x02, "bg"},
    {0x92, "ku"},  {0x5c, "chr"}, {0x03, "ca"},  {0x04, "zh"},  {0x83, "co"},  {0x1a, "hr"},  {0x05, "cs"},
    {0x06, "da"},  {0x8c, "prs"}, {0x65, "dv"},  {0x13, "nl"},  {0x09, "en"},  {0x25, "et"},  {0x38, "fo"},
    {0x64, "fil"}, {0x0b, "fi"},  {0x0c, "fr"},  {0x62, "fy"},  {0x56, "gl"},  {0x37, "ka"},  {0x07, "de"},
    {0x08, "el"},  {0x6f, "kl"},  {0x47, "gu"},  {0x68, "ha"},  {0x75, "haw"}, {0x0d, "he"},  {0x39, "hi"},
    {0x0e, "hu"},  {0x0f, "is"},  {0x70, "ig"},  {0x21, "id"},  {0x5d, "iu"},  {0x3c, "ga"},  {0x34, "xh"},
    {0x35, "zu"},  {0x10, "it"},  {0x11, "ja"},  {0x4b, "kn"},  {0x3f, "kk"},  {0x53, "kh"},  {0x86, "qut"},
    {0x87, "rw"},  {0x57, "kok"}, {0x12, "ko"},  {0x40, "ky"},  {0x54, "lo"},  {0x26, "lv"},  {0x27, "lt"},
    {0x2e, "dsb"}, {0x6e, "lb"},  {0x2f, "mk"},  {0x3e, "ms"},  {0x4c, "ml"},  {0x3a, "mt"},  {0x81, "mi"},
    {0x7a, "arn"}, {0x4e, "mr"},  {0x7c, "moh"}, {0x50, "mn"},  {0x61, "ne"},  {0x14, "no"},  {0x82, "oc"},
    {0x48, "or"},  {0x63, "ps"},  {0x15, "pl"},  {0x16, "pt"},  {0x67, "ff"},  {0x46, "pa"},  {0x6b, "quz"},
    {0x18, "ro"},  {0x17, "rm"},  {0x19, "ru"},  {0x85, "sah"}, {0x3b, "smn"}, {0x4f, "sa"},  {0x6c, "nso"},
    {0x32, "tn"},  {0x5b, "si"},  {0x1b, "sk"},  {0x24, "sl"},  {0x0a, "es"},  {0x41, "sw"},  {0x1d, "sv"},
    {0x5a, "syr"}, {0x28, "tg"},  {0x5f, "tzm"}, {0x49, "ta"},  {0x44, "tt"},  {0x4a, "te"},  {0x1e, "th"},
    {0x51, "bo"},  {0x73, "ti"},  {0x1f, "tr"},  {0x42, "tk"},  {0x22, "uk"},  {0x2e, "hsb"}, {0x20, "ur"},
    {0x80, "ug"},  {0x43, "uz"},  {0x03, "ca"},  {0x2a, "vi"},  {0x52, "cy"},  {0x88, "wo"},  {0x78, "ii"},
    {0x6a, "yo"},
};
// Pins the row count, so a row dropped or added by accident stops the build. Change the number
// together with the table.
static_assert(sizeof(kLanguages) / sizeof(kLanguages[0]) == 120);

// Locale languages whose code differs from the table's for the same primary id.
const LanguageRow kLocaleAliases[] = {{0x14, "nb"}, {0x14, "nn"}, {0x1a, "sr"}, {0x1a, "bs"}, {0x3b, "se"},
                                      {0x53, "km"}};

// --- Virtual keys --------------------------------------------------------------------------------
void F_VirtualKeyAdd(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    // Set first so that each early return below answers 0. The delete, show and hide handlers turn
    // 0 into slot -1 and reject it, so 0 works as "no key".
    Zero(result);
    if (!CountIs(argc, 5)) return;
    // All five types are checked before a slot is looked for, so a bad argument leaves the slots
    // untouched.
    for (int k = 0; k < 5; ++k)
        if (args[k].kind != VALUE_REAL)
        {
            Error_ReportRuntime("Illegal argument type", false);
            return;
        }
    const int slot = VirtualKey_FindFree();
    // A full or absent slot array is not reported as an error; the script only sees the 0 set
    // above.
    if (slot < 0 || VirtualKey_Slots() == nullptr) return;
    int v[5];
    for (int k = 0; k < 5; ++k) v[k] = Real_TruncToInt32OrMin(args[k].real);
    VirtualKey_Fill(slot, v[0], v[1], v[2], v[3], v[4], 0);
    // The handle is the slot's id plus 1, which keeps 0 free for failure. F_VirtualKeyChange
    // subtracts the 1 again.
    Value_SetReal(result, VirtualKey_Slots()[slot].id + 1);
}

// Picks the action at compile time, so that one handler body serves the three operations and each
// table row names its own variant.
enum class KeyAction
{
    Delete,
    Show,
    Hide
};

template <KeyAction A> void F_VirtualKeyChange(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Zero(result);
    if (!CountIs(argc, 1)) return;
    if (args[0].kind != VALUE_REAL)
    {
        Error_ReportRuntime("Illegal argument", false);
        return;
    }
    // Undoes the +1 of F_VirtualKeyAdd: handle 1 is slot 0, while handle 0 or a negative handle
    // gives a negative slot.
    const int slot = Real_TruncToInt32OrMin(args[0].real) - 1;
    VirtualKeySlot* slots = VirtualKey_Slots();
    // Must stay ahead of the flag changes below, which index the array directly with a number that
    // came from a script.
    if (slots == nullptr || slot < 0 || slot >= VirtualKey_Count())
    {
        Error_ReportRuntime("Illegal virtual key handle", false);
        return;
    }
    // Show and hide touch only the bit with value 2: flags 5 become 7 when shown and 5 again when
    // hidden. The hide mask is 0xFFFD, so the other 15 bits keep their state.
    if (A == KeyAction::Delete) VirtualKey_Delete(slot);
    else if (A == KeyAction::Show) slots[slot].flags |= 2;
    else slots[slot].flags &= uint16_t(~2u);
}

// --- URLs ------------------------------------------------------------------------------------------
const char* const kProtocolMissing =
    "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file.";

// Hands a URL or file URI to the desktop with the current directory as working folder, or an empty
// one if the directory can't be read. The outcome is dropped, so the script is not told when
// nothing opens.
void OpenTarget(const char* target)
{
    char folder[kFilePathMax];
    if (!Directory_GetCurrentInto(folder, sizeof folder)) folder[0] = '\0';
    (void)Shell_Open(target, "", folder);
}

// The text is not terminated at the colon, so the length is compared first. Without that test
// "http" would also match the start of "https". Case is ignored, so "HTTP:" is accepted as well.
bool SchemeIs(const char* text, size_t length, const char* scheme)
{
    return std::strlen(scheme) == length && strncasecmp(text, scheme, length) == 0;
}

// A file URI of an absolute path. Every byte of the path outside the unreserved set and "/" is
// percent-encoded: a raw "#" or "?" would end the path, "%41" would read as "A", and spaces and
// non-ASCII bytes are not allowed in a URI at all.
std::string FileUri(const char* path)
{
    // Indexed by one half of a byte at a time, 0 to 15.
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://"; // with the absolute path: an empty host
    for (const char* p = path; *p; ++p)
    {
        // The unsigned type matters where char is signed: the byte C3 would be negative, and c >>
        // 4 would then index before the start of kHex.
        const unsigned char c = static_cast<unsigned char>(*p);
        // strchr would also find the terminating zero, but the loop ends before a zero byte gets
        // here.
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           std::strchr("-._~/", c) != nullptr;
        if (plain)
            uri += *p;
        else
        {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

// Web and mail addresses go to the desktop's opener; a name opens one of the game's own files. Any
// other scheme would let a script start whatever handler the desktop has for it, and files the game
// downloaded into its save area must not be opened as programs or documents, so both are refused.
void OpenUrl(const char* text)
{
    // The text must not be null; both handlers check that before they call.
    const char* colon = std::strchr(text, ':');
    // A single character before the colon is taken as a drive letter, so "C:\x" is looked up as a
    // file name and not as a scheme. A colon in first place gives length 0, matches no scheme and
    // ends in the last error below.
    if (colon == nullptr || colon - text == 1)
    {
        char path[kFilePathMax];
        // The program area is asked first, so a name present in both areas opens the game's own
        // copy. If the name can't be mapped to a path, control falls through to the save area
        // test.
        if (ProgramArea_FileExists(text) && MapReadPath(path, sizeof path, text) && path[0] != '\0')
        {
            // The temporary string lives until the whole statement ends, so the pointer stays
            // valid during the call.
            OpenTarget(FileUri(path).c_str());
        }
        else if (SaveArea_FileExists(text))
        {
            Error_ReportRuntime("file URI protocol not support.", false);
        }
        else
        {
            Error_ReportRuntime(kProtocolMissing, false);
        }
        return;
    }
    const size_t length = size_t(colon - text);
    // Tested apart from the unknown schemes only to give its own message; an explicit file URI is
    // refused even if it points at one of the game's own files.
    if (SchemeIs(text, length, "file"))
    {
        Error_ReportRuntime("file URI protocol not support.", false);
        return;
    }
    // This list is the whole set of schemes that reach the desktop. Text with one of them is
    // passed on unchanged, without the encoding that FileUri does.
    if (SchemeIs(text, length, "http") || SchemeIs(text, length, "https") || SchemeIs(text, length, "mailto"))
    {
        OpenTarget(text);
        return;
    }
    Error_ReportRuntime(kProtocolMissing, false);
}

void F_UrlOpen(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Zero(result);
    if (!CountIs(argc, 1)) return;
    // The null test is needed because OpenUrl searches the text at once.
    if (args[0].kind != VALUE_STRING || args[0].str == nullptr)
    {
        Error_ReportRuntime("Illegal argument type", false);
        return;
    }
    OpenUrl(args[0].str);
}

// Serves the _ext and _full names. Only the first argument is used, so the others are neither
// checked nor passed on, and any count from 1 up is accepted.
void F_UrlOpenExt(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Zero(result);
    if (argc < 1)
    {
        Error_ReportRuntime("Illegal argument count", false);
        return;
    }
    if (args[0].kind != VALUE_STRING || args[0].str == nullptr)
    {
        Error_ReportRuntime("Illegal argument type", false);
        return;
    }
    OpenUrl(args[0].str);
}

// A fixed answer; the argument is not looked at.
void F_UrlGetDomain(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetString(result, "localhost");
}

// --- System queries --------------------------------------------------------------------------------
template <int Answer> void F_CountedConstant(Value& result, CInstance*, CInstance*, int argc, Value*)
{
    // A call with arguments is reported and answers 0 in place of the constant.
    Zero(result);
    if (CountIs(argc, 0)) Value_SetReal(result, Answer);
}

// Tilbo_GetPlatform answers the platform number, as os_type does.
void F_GetPlatform(Value& result, CInstance*, CInstance*, int argc, Value*)
{
    Zero(result);
    if (CountIs(argc, 0)) Value_SetReal(result, Platform_GetOSType());
}

void F_GetTimer(Value& result, CInstance*, CInstance*, int argc, Value*)
{
    Zero(result);
    // A double holds whole numbers exactly up to 2^53, so timer values below that reach the script
    // unrounded.
    if (CountIs(argc, 0)) Value_SetReal(result, double(Timing_Time()));
}

// A bad count answers the number 0 and not a string. A game without a configuration name answers
// the empty string, since the name may be null.
void F_OsGetConfig(Value& result, CInstance*, CInstance*, int argc, Value*)
{
    if (!CountIs(argc, 0))
    {
        Zero(result);
        return;
    }
    Value_SetString(result, GameLoad.configName ? GameLoad.configName : "");
}

// The driver numbers of an adapter from its GL version text ("4.5 (Core Profile) Mesa 22.3.6"):
// the first two numbers make the high word pair, the next two the low pair.
void DriverNumbers(const std::string& version, int32_t& high, uint32_t& low)
{
    // Starts as zeros, so a version text with fewer than four numbers leaves the rest at 0.
    uint32_t n[4] = {};
    int found = 0;
    for (const char* p = version.c_str(); *p && found < 4;)
    {
        if (*p >= '0' && *p <= '9')
        {
            // strtoul moves p past the digits it read, so the loop continues without the step
            // below, which would skip a character. The mask keeps each number within 16 bits, so
            // that it can't spill into its neighbour when packed.
            n[found++] = uint32_t(std::strtoul(p, const_cast<char**>(&p), 10)) & 0xFFFF;
            continue;
        }
        ++p;
    }
    // For "4.5 (Core Profile) Mesa 22.3.6" the numbers are 4, 5, 22 and 3, and the 6 is never
    // read. High becomes 4 * 65536 + 5 = 262149 and low 22 * 65536 + 3 = 1441795.
    high = int32_t(n[0] << 16 | n[1]);
    low = n[2] << 16 | n[3];
}

void F_OsGetInfo(Value& result, CInstance*, CInstance*, int, Value*)
{
    // Each call makes a new map and gives its id to the script; nothing in this handler destroys
    // it. With no adapters the map comes back empty, not as an error.
    const int map = DsMap_CreateFromTriples(0);
    Value_SetReal(result, map);
    int count = 0;
    const AdapterRecord* adapters = Graphics_GetAdapters(&count);
    std::string vendor, renderer, version;
    // The GL strings are read once, so the driver numbers and the identifier worked out from them
    // are the same for each adapter in the list.
    PlatformGL_Strings(vendor, renderer, version);
    int32_t high = 0;
    uint32_t low = 0;
    DriverNumbers(version, high, low);
    MD5Context md5;
    MD5_Init(&md5);
    // The line breaks keep the three parts apart, so that text moving from one part to the next
    // changes the hash. The same strings give the same identifier on each run.
    const std::string all = vendor + "\n" + renderer + "\n" + version;
    MD5_Update(&md5, all.data(), all.size());
    MD5_Final(&md5);
    const uint8_t* d = md5.digest;
    // The text takes 38 characters: 32 hex digits, 4 dashes and 2 braces. The digest bytes are
    // printed in their own order, with no byte swapping in the first groups.
    char guid[64];
    std::snprintf(guid, sizeof guid, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", d[0], d[1],
                  d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12], d[13], d[14], d[15]);
    // The null test guards against a count without a list. The index i is part of each key, as in
    // "video_adapter_0_name", so adapters don't overwrite each other.
    for (int i = 0; adapters && i < count; ++i)
    {
        char key[255];
        std::snprintf(key, sizeof key, "video_adapter_%d_name", i);
        DsMap_AddStringFast(map, key, adapters[i].description);
        std::snprintf(key, sizeof key, "video_adapter_%d_device_name", i);
        DsMap_AddStringFast(map, key, adapters[i].deviceName);
        std::snprintf(key, sizeof key, "video_adapter_%d_driver_version_high", i);
        DsMap_AddRealFast(map, key, high);
        std::snprintf(key, sizeof key, "video_adapter_%d_driver_version_low", i);
        DsMap_AddRealFast(map, key, low);
        std::snprintf(key, sizeof key, "video_adapter_%d_device_identifier", i);
        DsMap_AddStringFast(map, key, guid);
    }
}

void F_OsGetLanguage(Value& result, CInstance*, CInstance*, int, Value*)
{
    std::string language, territory;
    PlatformOS_Locale(language, territory);
    // The language goes through the table, so the answer can differ from the locale's own code,
    // and it is "--" when the language is empty or unknown.
    Value_SetString(result, Platform_LanguageCode(language).c_str());
}

void F_OsGetRegion(Value& result, CInstance*, CInstance*, int, Value*)
{
    std::string language, territory;
    PlatformOS_Locale(language, territory);
    // The territory is passed on as it is, with no table and no placeholder when it is empty.
    Value_SetString(result, territory.c_str());
}

void F_DisplayGetDpi(Value& result, CInstance*, CInstance*, int, Value*)
{
    // A constant for both axes; the display is not measured.
    Value_SetReal(result, 96);
}

// While the GUI is being drawn, a new size has to reach the current transform at once. At other
// times the setters only store their values.
void ReapplyGuiTransform()
{
    if (DrawingGUI) Draw_UpdateVisibleRegion();
}

// Resets offsets, scales and the maximise flag too, so nothing from an earlier
// display_set_gui_maximise remains. Missing arguments count as 0, and 0 is a real size to the
// getters; only a negative size makes them fall back to the draw size.
void F_DisplaySetGuiSize(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Zero(result);
    GUIWidth = Real_TruncToInt32OrMin(Num(argc, args, 0));
    GUIHeight = Real_TruncToInt32OrMin(Num(argc, args, 1));
    GUIOffsetX = GUIOffsetY = GR_GUI_NO_OFFSET;
    GUIScaleX = GUIScaleY = 1.0f;
    GUIMaximise = false;
    ReapplyGuiTransform();
}

void F_DisplaySetGuiMaximise(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetUndefined(result);
    // -1 means no fixed size, so the width and height getters report the draw size from here on.
    GUIWidth = GUIHeight = -1;
    GUIOffsetX = GUIOffsetY = GR_GUI_NO_OFFSET;
    GUIScaleX = GUIScaleY = 1.0f;
    GUIMaximise = true;
    // The defaults above are in place already, so each argument replaces just one of them: a call
    // with two arguments sets the scales and leaves the offsets at GR_GUI_NO_OFFSET.
    if (argc > 0) GUIScaleX = float(Value_AsReal(args[0]));
    if (argc > 1) GUIScaleY = float(Value_AsReal(args[1]));
    if (argc > 2) GUIOffsetX = float(Value_AsReal(args[2]));
    if (argc > 3) GUIOffsetY = float(Value_AsReal(args[3]));
    ReapplyGuiTransform();
}

void F_DisplayGetGuiWidth(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetReal(result, GUIWidth >= 0 ? GUIWidth : g_Graphics.drawWidth);
}

void F_DisplayGetGuiHeight(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetReal(result, GUIHeight >= 0 ? GUIHeight : g_Graphics.drawHeight);
}

// --- Device input -----------------------------------------------------------------------------------
using ButtonQuery = double (*)(int button, int device);
template <ButtonQuery Q> void F_DeviceMouseButton(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    // Scripts pass the device first and the button second, while the queries take the button
    // first, so the two are swapped here: device 0 with button 1 becomes Q(1, 0).
    Value_SetReal(result, Q(Real_ToInt32Round(Num(argc, args, 1)), Real_ToInt32Round(Num(argc, args, 0))));
}

// The device number is rounded here but truncated in the raw and GUI variants, so a fractional
// number can select another device there.
template <bool Y> void F_DeviceMouseRoom(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    const int device = Real_ToInt32Round(Num(argc, args, 0));
    Value_SetReal(result, Y ? Window_GetDeviceMouseRoomY(device) : Window_GetDeviceMouseRoomX(device));
}

template <bool Y> void F_DeviceMouseRaw(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    const int device = Real_TruncToInt32OrMin(Num(argc, args, 0));
    // Only devices 0 to 9 are asked; any other number answers 0.
    Value_SetReal(result, device < 0 || device > 9 ? 0 : (Y ? Mouse_GetY(device) : Mouse_GetX(device)));
}

// Converts a mouse position to GUI coordinates on one axis: it takes off the margin beside the
// application surface and scales the rest to the GUI size. A device outside 0 to 9 leaves the
// result undefined.
template <bool Y> void F_DeviceMouseToGui(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetUndefined(result);
    // The same message covers a wrong count and a wrong type. There is no return here, so a call
    // without arguments goes on with device 0.
    if (argc != 1 || args[0].kind != VALUE_REAL)
        Error_Show(Y ? "Too few arguments to device_mouse_y_to_gui()" : "Too few arguments to device_mouse_x_to_gui()",
                   false);
    const int device = Real_TruncToInt32OrMin(Num(argc, args, 0));
    if (device < 0 || device > 9) return;
    int left = 0, top = 0, right = 0, bottom = 0;
    Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
    const float size = float(Y ? g_Graphics.drawHeight : g_Graphics.drawWidth);
    const int32_t gui = Y ? GUIHeight : GUIWidth;
    const float edge = float(Y ? top : left);
    // Takes the margin to be equal on both sides. With a draw width of 1280 and a left edge of
    // 160, the surface spans 1280 - 320 = 960.
    const float span = size - 2.0f * edge;
    // A negative GUI size means none is set, so positions are not stretched. The span test avoids
    // a division by zero when the margins use up the whole size. With a span of 960 and a GUI
    // width of 480 the scale is 0.5.
    const float scale = gui < 0 ? size / size : (span != 0.0f ? float(gui) / span : 1.0f);
    const float mouse = float(Y ? Mouse_GetY(device) : Mouse_GetX(device));
    // With edge 160 and scale 0.5, mouse 640 gives 320 - 80 = 240, the middle of a 480 wide GUI.
    // floor rounds down left of the surface too: mouse 159 gives -0.5 and so -1, not 0.
    Value_SetReal(result, std::floor(double(mouse * scale - edge * scale)));
}

void F_DeviceZero(Value& result, CInstance*, CInstance*, int, Value*)
{
    Zero(result);
}

void F_DeviceTilt(Value& result, CInstance*, CInstance*, int argc, Value*)
{
    Zero(result);
    // The return value can be ignored because the answer is 0 either way; the call is there to
    // report a wrong count.
    CountIs(argc, 0); // no tilt sensor: always 0
}

// --- Focus and pause --------------------------------------------------------------------------------
void F_OsIsPaused(Value& result, CInstance*, CInstance*, int argc, Value*)
{
    Zero(result);
    if (CountIs(argc, 0)) Value_SetReal(result, Platform_IsPaused() ? 1 : 0);
}

// Asks about the focus at the moment of the call, while os_is_paused reads a flag that is set for
// one step.
void F_WindowHasFocus(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetReal(result, Window_HasFocus() ? 1 : 0);
}

// --- Device state ----------------------------------------------------------------------------------
void F_OsIsNetworkConnected(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetReal(result, PlatformOS_NetworkConnected() ? 1 : 0);
}

// Power saving and orientation locks have no back-end on a desktop.
void F_OsPowersaveEnable(Value& result, CInstance*, CInstance*, int, Value*)
{
    Zero(result);
}

void F_OsLockOrientation(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Zero(result);
    // The value is read and dropped. The count test keeps the read within the arguments given.
    if (argc >= 1) (void)Arg_GetInt32(args, 0);
}

// --- Runner modes, application surface, the player ---------------------------------------------------
void F_VnsReleaseMode(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Zero(result);
    if (!OneReal(argc, args)) Error_Show("Too few arguments to vns_release_mode()", false);
    // Passes on the opposite of the argument: 1 gives false and 0 gives true. A call without
    // arguments reads as 0, so it is reported and then passes true.
    SetReleaseMode(!(Num(argc, args, 0) > 0.5));
}

void F_ApplicationSurfaceDrawEnable(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Zero(result);
    if (!OneReal(argc, args)) Error_Show("Too few arguments to application_surface_draw_enable()", false);
    // Above 0.5 counts as true. A bad call is reported but still takes effect, and with no
    // arguments it turns the automatic drawing off.
    ApplicationSurface.drawAutomatically = Num(argc, args, 0) > 0.5;
}

void F_ApplicationGetPosition(Value& result, CInstance*, CInstance*, int, Value*)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
    // The array holds left, top, right and bottom in that order, so a script gets the width as
    // element 2 minus element 0.
    Value_MakeRealArray(result, 4, double(left), double(top), double(right), double(bottom));
}

void F_ApplicationSurfaceEnable(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Zero(result);
    // Must run before the flag is overwritten below. While the surface is enabled, its present
    // size is kept as the requested size; when it is already off, the requested size stays as it
    // was.
    if (ApplicationSurface.enabled)
    {
        ApplicationSurface.requestedWidth = ApplicationSurface.width;
        ApplicationSurface.requestedHeight = ApplicationSurface.height;
    }
    ApplicationSurface.enabled = Num(argc, args, 0) > 0.5;
}

void F_ApplicationSurfaceIsEnabled(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetReal(result, ApplicationSurface.enabled ? 1 : 0);
}

void F_PlayerRun(Value& result, CInstance*, CInstance*, int argc, Value* args)
{
    Value_SetUndefined(result);
    // A count other than 4 is reported, but two strings are enough to go on. The third and fourth
    // arguments are never read.
    if (argc != 4) Error_Show("Incorrect arguments to player_run()", false);
    if (argc < 2 || args[0].kind != VALUE_STRING || args[1].kind != VALUE_STRING || !args[0].str || !args[1].str)
        return;
    char game[1024] = {};
    char folder[1024] = {};
    const char* name = args[0].str;
    // A file in the save area wins over one of the same name in the program area. A name found in
    // neither is mapped to the save area and still requested, so a missing game file is not
    // reported here.
    if (SaveArea_FileExists(name)) MapWritePath(game, sizeof game, name);
    else if (ProgramArea_FileExists(name)) MapReadPath(game, sizeof game, name);
    else MapWritePath(game, sizeof game, name);
    MapWritePath(folder, sizeof folder, args[1].str);
    // An empty folder path is passed as null, which tells the runner that no folder was given.
    Runner_RequestGameChange(game, folder[0] ? folder : nullptr);
}

void F_PlayerRestarted(Value& result, CInstance*, CInstance*, int, Value*)
{
    Value_SetReal(result, Runner_PlayerRestarted());
}

void F_PlayerLaunchArgs(Value& result, CInstance*, CInstance*, int, Value*)
{
    const char* args = CommandLine_LaunchArgs();
    Value_SetString(result, args ? args : "");
}

// One script name with its handler and the argument count given to Code_Function_Add. Several
// names may share a handler, so a change to a handler can affect more than one built-in.
struct Entry
{
    const char* name;
    BuiltinHandler handler;
    int32_t args;
};

const Entry kVirtualKeys[] = {
    {"Tilbo_AddVirtualKey", F_VirtualKeyAdd, 5},
    {"Tilbo_DeleteVirtualKey", F_VirtualKeyChange<KeyAction::Delete>, 1},
    {"Tilbo_ShowVirtualKey", F_VirtualKeyChange<KeyAction::Show>, 1},
    {"Tilbo_HideVirtualKey", F_VirtualKeyChange<KeyAction::Hide>, 1},
    {"virtual_key_add", F_VirtualKeyAdd, 5},
    {"virtual_key_delete", F_VirtualKeyChange<KeyAction::Delete>, 1},
    {"virtual_key_show", F_VirtualKeyChange<KeyAction::Show>, 1},
    {"virtual_key_hide", F_VirtualKeyChange<KeyAction::Hide>, 1},
};

// The _ext and _full rows differ only in their registered count; they run the same handler.
const Entry kUrls[] = {
    {"Tilbo_OpenURL", F_UrlOpen, 1},       {"Tilbo_OpenURL_ext", F_UrlOpenExt, 2}, {"Tilbo_OpenURL_full", F_UrlOpenExt, 3},
    {"url_open", F_UrlOpen, 1},            {"url_open_ext", F_UrlOpenExt, 2},      {"url_open_full", F_UrlOpenExt, 3},
    {"url_get_domain", F_UrlGetDomain, 1},
};

const Entry kSystem[] = {
    {"Tilbo_GetTimer", F_GetTimer, 0},
    {"Tilbo_GetPlatform", F_GetPlatform, 0},
    {"Tilbo_GetDevice", F_CountedConstant<-1>, 0},
    {"Tilbo_GetCPUDetails", F_CountedConstant<0>, 0},
    {"Tilbo_GetConfig", F_OsGetConfig, 0},
    {"get_timer", F_GetTimer, 0},
    {"os_get_config", F_OsGetConfig, 0},
    {"os_get_info", F_OsGetInfo, 0},
    {"os_get_language", F_OsGetLanguage, 0},
    {"os_get_region", F_OsGetRegion, 0},
    {"code_is_compiled", F_CountedConstant<1>, 0},
    {"display_get_dpi_x", F_DisplayGetDpi, 0},
    {"display_get_dpi_y", F_DisplayGetDpi, 0},
    {"display_set_gui_size", F_DisplaySetGuiSize, 2},
    {"display_get_gui_width", F_DisplayGetGuiWidth, 0},
    {"display_get_gui_height", F_DisplayGetGuiHeight, 0},
    {"display_set_gui_maximise", F_DisplaySetGuiMaximise, 2},
};

// The button rows put a different query function into one template, and the position rows choose
// the axis by false for X and true for Y.
const Entry kDeviceInput[] = {
    {"Tilbo_MouseCheckButton", F_DeviceMouseButton<Mouse_CheckButton>, 2},
    {"Tilbo_MouseCheckButtonPressed", F_DeviceMouseButton<Mouse_CheckButtonPressed>, 2},
    {"Tilbo_MouseCheckButtonReleased", F_DeviceMouseButton<Mouse_CheckButtonReleased>, 2},
    {"Tilbo_MouseX", F_DeviceMouseRoom<false>, 1},
    {"Tilbo_MouseY", F_DeviceMouseRoom<true>, 1},
    {"Tilbo_MouseXRaw", F_DeviceMouseRaw<false>, 1},
    {"Tilbo_MouseYRaw", F_DeviceMouseRaw<true>, 1},
    {"Tilbo_GetTiltX", F_DeviceTilt, 0},
    {"Tilbo_GetTiltY", F_DeviceTilt, 0},
    {"Tilbo_GetTiltZ", F_DeviceTilt, 0},
    {"Tilbo_IsKeypadOpen", F_DeviceZero, 0},
    {"device_mouse_check_button", F_DeviceMouseButton<Mouse_CheckButton>, 2},
    {"device_mouse_check_button_pressed", F_DeviceMouseButton<Mouse_CheckButtonPressed>, 2},
    {"device_mouse_check_button_released", F_DeviceMouseButton<Mouse_CheckButtonReleased>, 2},
    {"device_mouse_x", F_DeviceMouseRoom<false>, 1},
    {"device_mouse_y", F_DeviceMouseRoom<true>, 1},
    {"device_mouse_raw_x", F_DeviceMouseRaw<false>, 1},
    {"device_mouse_raw_y", F_DeviceMouseRaw<true>, 1},
    {"device_mouse_x_to_gui", F_DeviceMouseToGui<false>, 1},
    {"device_mouse_y_to_gui", F_DeviceMouseToGui<true>, 1},
    {"device_get_tilt_x", F_DeviceTilt, 0},
    {"device_get_tilt_y", F_DeviceTilt, 0},
    {"device_get_tilt_z", F_DeviceTilt, 0},
    {"device_is_keypad_open", F_DeviceZero, 0},
};

const Entry kFocus[] = {
    {"Tilbo_OSPauseEvent", F_OsIsPaused, 0},
    {"os_is_paused", F_OsIsPaused, 0},
    {"window_has_focus", F_WindowHasFocus, 0},
};

const Entry kDeviceState[] = {
    {"os_is_network_connected", F_OsIsNetworkConnected, 0},
    {"os_powersave_enable", F_OsPowersaveEnable, 1},
    {"os_lock_orientation", F_OsLockOrientation, 1},
};

const Entry kRunnerModes[] = {
    {"vns_release_mode", F_VnsReleaseMode, 1},
    {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1},
    {"application_get_position", F_ApplicationGetPosition, 0},
    {"application_surface_enable", F_ApplicationSurfaceEnable, 1},
    {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0},
    {"tbg_player_run", F_PlayerRun, 4},
    {"tbg_player_restarted", F_PlayerRestarted, 0},
    {"tbg_player_launch_args", F_PlayerLaunchArgs, 0},
};

// N is deduced from the table, so a new row is picked up without a count to maintain. The names
// are string literals and live as long as the program.
template <size_t N> void RegisterAll(const Entry (&entries)[N])
{
    for (const Entry& e : entries) Code_Function_Add(e.name, e.handler, e.args);
}
} // namespace

void PlatformQueries_Register(PlatformQueryGroup group)
{
    // There is no default label, so compilers that check switches over enums can warn when a new
    // group has no case.
    switch (group)
    {
    case PlatformQueryGroup::VirtualKeys: RegisterAll(kVirtualKeys); break;
    case PlatformQueryGroup::Urls: RegisterAll(kUrls); break;
    case PlatformQueryGroup::System: RegisterAll(kSystem); break;
    case PlatformQueryGroup::DeviceInput: RegisterAll(kDeviceInput); break;
    case PlatformQueryGroup::Focus: RegisterAll(kFocus); break;
    case PlatformQueryGroup::DeviceState: RegisterAll(kDeviceState); break;
    case PlatformQueryGroup::RunnerModes: RegisterAll(kRunnerModes); break;
    }
}

// Goes from code to id and from id back to a code. "da" gives 0x06 and "da" again; "nb" is not in
// the main table, so its alias gives 0x14 and the answer is "no". The match is case-sensitive.
std::string Platform_LanguageCode(const std::string& language)
{
    if (language.empty()) return "--";
    int32_t id = -1;
    for (const LanguageRow& row : kLanguages)
        if (language == row.code)
        {
            id = int32_t(row.id);
            break;
        }
    // The aliases are asked only when the main table has no such code, so a code in both would
    // follow the main table.
    if (id < 0)
        for (const LanguageRow& row : kLocaleAliases)
            if (language == row.code) id = int32_t(row.id);
    if (id < 0) return "--";
    // The first row with the id wins, which is how several languages with one id come to share an
    // answer.
    for (const LanguageRow& row : kLanguages)
        if (int32_t(row.id) == id) return row.code;
    // Each alias id has a row in the main table at present, so this is reached only if an alias is
    // added without one.
    return "--";
}
