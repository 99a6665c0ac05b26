// Runner_Form: the game data container and its loading (see Runner_Form.h).
#include "Runner/Runner_Form.h"
#include "Code/VM_Exec.h"

#include "Background/Background_Readers.h"
#include "Code/Code_Console.h"
#include "Code/Code_Constant.h"
#include "Code/Code_Function.h"
#include "Code/Code_Text.h"
#include "Code/Code_Value.h"
#include "Code/Code_Variable.h"
#include "Extension/Extension_Main.h"
#include "Extension/Extension_Readers.h"
#include "Font/Font_Readers.h"
#include "Graphics/Graphics_Readers.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Linux/Platform.h"
#include "Object/Object_Main.h"
#include "Option/Option_Main.h"
#include "Path/Path_Readers.h"
#include "Platform/MemoryManager.h"
#include "Room/Room_Readers.h"
#include "Run/Run_Flags.h"
#include "Run/Run_Instance.h"
#include "Runner/Runner_Main.h"
#include "Script/Script_Main.h"
#include "Sound/Sound_Readers.h"
#include "Sprite/Sprite_Readers.h"
#include "Support/Support_File.h"
#include "Support/Support_Ini.h"
#include "TimeLine/TimeLine_Readers.h"
#include "Variable/Variable_Global.h"

#include <cstring>
#include <string>

CompiledGameDescriptor* GameDescriptor = nullptr;
Value* GlobalSlots = nullptr;
GameLoadState GameLoad = {};
void (*Runner_FillDescriptor)(CompiledGameDescriptor* descriptor) = nullptr;

namespace
{
int32_t g_globalSlotCount = 0;

bool TagIs(const uint8_t* p, const char* tag)
{
    return memcmp(p, tag, 4) == 0;
}

// The tag as printable text for the log.
void TagText(const uint8_t* p, char out[5])
{
    for (int i = 0; i < 4; ++i)
        out[i] = (p[i] >= 32 && p[i] < 127) ? static_cast<char>(p[i]) : '?';
    out[4] = '\0';
}

void FreeText(char*& text)
{
    if (text) MemoryManager_Free(text);
    text = nullptr;
}

void ReplaceText(char*& slot, const char* text)
{
    FreeText(slot);
    if (text) slot = String_Duplicate(text);
}

} // namespace

uint32_t GEN8_RoomOrderPlace(int32_t version)
{
    if (version <= 7) return 36;
    switch (version)
    {
    case 10:
        return 104;
    case 11:
        return 112;
    case 12:
        return 120;
    case 13:
        return 124;
    case 14:
        return 128;
    default:
        return 100;
    }
}

namespace
{

// The header fields that both passes read. False when the body is too short for its version or
// a name reference is bad.
bool ReadHeaderCommon(uint8_t* body, uint32_t length)
{
    if (length < 2) return false;
    int32_t version = body[1];
    if (length < GEN8_MinimumLength(version)) return false;
    int32_t count;
    const uint8_t* entries;
    if (!GEN8_RoomOrder(body, length, version, count, entries)) return false;
    GameLoad.header = body;
    GameLoad.headerLength = length;
    GameLoad.formatVersion = version;
    GameLoad.gameId = static_cast<int32_t>(Form_U32(body + 20));
    memcpy(GameLoad.gameIdentifier, body + 24, 16);
    GameLoad.roomOrderCount = count;
    GameLoad.roomOrder = entries;
    if (version >= 8)
    {
        GameLoad.windowWidth = static_cast<int32_t>(Form_U32(body + 60));
        GameLoad.windowHeight = static_cast<int32_t>(Form_U32(body + 64));
        GameLoad.headerFlags = Form_U32(body + 68);
        if (GameLoad.headerFlags & GAME_HEADER_SOURCE_TEXT) CodeCompiledBuild = false;
    }
    return true;
}

// `dataFormat` is 800 for a GEN8 header, 700 for the older GEN7 and GENL ones: the built-in
// lists registered below depend on it.
bool HeaderPass_GEN8(uint8_t* body, uint32_t length, bool registerBuiltins, int32_t dataFormat)
{
    DebugConsole->Output("Get Header Information\n");
    if (!ReadHeaderCommon(body, length)) return false;
    int32_t version = GameLoad.formatVersion;
    GameLoad.debugOff = (body[0] & 1) != 0;
    bool ok = true;
    const char* config = Form_String(Form_U32(body + 8), &ok);
    // Up to format version 7 the room order occupies the project name's place.
    const char* project = version > 7 ? Form_String(Form_U32(body + 40), &ok) : nullptr;
    // Above version 14 the room order occupies the display name's place again.
    bool hasDisplay = version >= 10 && version <= 14;
    const char* display = hasDisplay ? Form_String(Form_U32(body + 100), &ok) : nullptr;
    if (!ok) return false;
    ReplaceText(GameLoad.configName, config);
    ReplaceText(GameLoad.projectName, project);
    if (hasDisplay) ReplaceText(GameLoad.displayName, display);
    GameLoad.steamEnabled = (GameLoad.headerFlags & GAME_HEADER_NO_EXTERNAL_CALLS) != 0 || Runner_IsChildGame();
    RunFlags_DecideExternalCalls(GameLoad.headerFlags);
    if (version >= 11)
        GameLoad.storedAt104 = Form_U32(body + 104) | static_cast<uint64_t>(Form_U32(body + 108)) << 32;
    GameLoad.featureMask =
        version >= 12 ? (Form_U32(body + 112) | static_cast<uint64_t>(Form_U32(body + 116)) << 32) : ~0ull;
    if (version >= 13) GameLoad.steamAppId = Form_U32(body + 120);
    if (version >= 14) GameLoad.storedAt124 = Form_U32(body + 124);
    GameLoad.dataFormat = dataFormat;
    DebugConsole->Output("InitVNSFunctions\n");
    if (registerBuiltins) InitVNSFunctions();
    return true;
}

// The room order must name rooms that the ROOM chunk holds.
bool CheckRoomOrder(const uint8_t* roomBody, uint32_t roomLength)
{
    if (GameLoad.roomOrderCount <= 0)
    {
        DebugConsole->Output("The game has no rooms in its room order\n");
        return false;
    }
    uint32_t roomCount = 0;
    if (roomBody == nullptr || !Form_ReadOffsetTable(roomBody, roomLength, roomCount))
    {
        DebugConsole->Output("The game data has no room table\n");
        return false;
    }
    for (int32_t i = 0; i < GameLoad.roomOrderCount; ++i)
    {
        int32_t room = static_cast<int32_t>(Form_U32(GameLoad.roomOrder + 4 * i));
        if (room < 0 || static_cast<uint32_t>(room) >= roomCount || Form_U32(roomBody + 4 + 4 * room) == 0)
        {
            DebugConsole->Output("The room order names room %d, which does not exist\n", room);
            return false;
        }
    }
    return true;
}

// Walks the chunk chain of a container; calls visit(tag, body, length) for every chunk and answers
// false when a chunk head or body overruns the container (after visiting those before it).
template <typename F> bool WalkChunks(uint8_t* data, uint32_t size, F visit)
{
    uint32_t pos = 8;
    while (pos < size)
    {
        if (size - pos < 8)
        {
            DebugConsole->Output("Game data: chunk head at %u overruns the container\n", pos);
            return false;
        }
        uint8_t* head = data + pos;
        uint32_t length = Form_U32(head + 4);
        if (length > size - pos - 8)
        {
            char tag[5];
            TagText(head, tag);
            DebugConsole->Output("Game data: chunk %s at %u overruns the container\n", tag, pos);
            return false;
        }
        if (!visit(head, head + 8, length)) return false;
        pos += 8 + length;
    }
    return true;
}

bool ContainerShapeOk(const uint8_t* data, uint32_t size)
{
    if (data == nullptr || size < 8 || !TagIs(data, "FORM"))
    {
        DebugConsole->Output("Game data: not a FORM container\n");
        return false;
    }
    if (Form_U32(data + 4) != size - 8)
    {
        DebugConsole->Output("Game data: length word %u does not match the size %u\n", Form_U32(data + 4),
                             size - 8);
        return false;
    }
    return true;
}

// Follows a chain of byte-code references and patches each operand word. For variables the low 29
// bits take the id and the top 3 bits stay; for functions the whole word takes the id.
bool PatchReferences(uint32_t first, uint32_t count, int32_t id, bool variable)
{
    // Every reference is an instruction word and its operand: more than size / 8 cannot exist.
    if (count > GameLoad.size / 8) return false;
    int64_t reference = first;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Byte code lies in chunk bodies: a chain into the FORM head would rewrite its length word.
        if (reference < 8 || reference > static_cast<int64_t>(GameLoad.size) - 8) return false;
        uint8_t* operand = GameLoad.base + reference + 4;
        uint32_t word = Form_U32(operand);
        int32_t distance;
        if (variable)
        {
            Form_PutU32(operand, (word & 0xE0000000u) | (static_cast<uint32_t>(id) & 0x1FFFFFFFu));
            distance = static_cast<int32_t>(word << 3) >> 3; // signed 29-bit
        }
        else
        {
            Form_PutU32(operand, static_cast<uint32_t>(id));
            distance = static_cast<int32_t>(word);
        }
        reference += distance;
    }
    return true;
}

void ReleaseGlobalSlots()
{
    for (int32_t i = 0; i < g_globalSlotCount; ++i)
        Value_Release(GlobalSlots[i]);
    if (GlobalSlots) MemoryManager_Free(GlobalSlots);
    GlobalSlots = nullptr;
    g_globalSlotCount = 0;
}

// A data file with logic of its own (byte code or source text) was not made for the linked-in
// compiled logic: its slot counts, name records and script table go, so that instances keep
// variable lists, no global slots are made and no compiled function binds. The linked-in data
// fields stay (they chose the file already).
void UnbindCompiledLogic()
{
    if (GameDescriptor == nullptr) return;
    GameDescriptor->globalSlotCount = 0;
    GameDescriptor->instanceSlotCount = 0;
    GameDescriptor->scriptCount = 0;
    GameDescriptor->variableNames = nullptr;
    GameDescriptor->functionNames = nullptr;
    GameDescriptor->scriptTable = nullptr;
}

void ForgetContainer()
{
    // Tables that point into the container go with it: a later game without their chunk must
    // not reach the freed bytes through them.
    TPAG_Forget();
    SharedText_ForgetConstants();
    if (GameLoad.ownsData && GameLoad.base) MemoryManager_Free(GameLoad.base);
    GameLoad.base = nullptr;
    GameLoad.size = 0;
    GameLoad.ownsData = false;
    GameLoad.header = nullptr;
    GameLoad.codeOffsets = GameLoad.stringOffsets = GameLoad.variBody = GameLoad.tpagBody = nullptr;
    GameLoad.codeCount = GameLoad.stringCount = GameLoad.variWords = 0;
    GameLoad.byteCodePresent = false;
    GameLoad.roomOrder = nullptr;
    GameLoad.roomOrderCount = 0;
    memset(GameLoad.gameIdentifier, 0, sizeof GameLoad.gameIdentifier);
    // So do the header fields that only some format versions have: a game with an older header
    // must not take the last game's (its source-text flag would keep compiled logic from binding).
    GameLoad.headerFlags = 0;
    GameLoad.windowWidth = GameLoad.windowHeight = 0;
    GameLoad.storedAt104 = 0;
    GameLoad.steamAppId = GameLoad.storedAt124 = 0;
}
// Settings and debug side files far beyond any real one are refused before they are read: a
// damaged or hostile file of gigabytes must not be taken into memory whole.
constexpr int64_t kIniFileMax = int64_t(64) << 20;
constexpr int64_t kSideFileMax = int64_t(512) << 20;

bool FileTooLarge(const char* path, int64_t limit)
{
    const int64_t size = LoadSave_FileSize(path);
    if (size <= limit) return false;
    DebugConsole->Output("%s is %lld bytes, more than the %lld allowed: not read\n", path,
                         static_cast<long long>(size), static_cast<long long>(limit));
    return true;
}

// A data file is read whole only when its 8-byte head is a FORM head whose length word matches
// the file's size. Files too short for a head are left to the loader, which refuses them.
bool ContainerHeadOk(const char* path)
{
    const int64_t size = LoadSave_FileSize(path);
    if (size < 8) return true;
    uint8_t head[8];
    if (!LoadSave_ReadHead(path, head, sizeof head)) return true;
    if (!TagIs(head, "FORM") || static_cast<int64_t>(Form_U32(head + 4)) != size - 8)
    {
        DebugConsole->Output("Game data: %s (%lld bytes) does not start with a FORM head of its size\n", path,
                             static_cast<long long>(size));
        return false;
    }
    return true;
}
} // namespace

// --- Bounds-checked access -------------------------------------------------------------------
bool Form_InBounds(uint32_t offset, uint32_t length)
{
    return GameLoad.base != nullptr && offset <= GameLoad.size && length <= GameLoad.size - offset;
}

bool Form_PointerInBounds(const uint8_t* p, uint32_t length)
{
    if (GameLoad.base == nullptr || p < GameLoad.base) return false;
    uintptr_t offset = static_cast<uintptr_t>(p - GameLoad.base);
    return offset <= GameLoad.size && Form_InBounds(static_cast<uint32_t>(offset), length);
}

bool Form_ReadU32(uint32_t offset, uint32_t& out)
{
    if (!Form_InBounds(offset, 4)) return false;
    out = Form_U32(GameLoad.base + offset);
    return true;
}

const char* Form_String(uint32_t offset, bool* ok)
{
    if (offset == 0) return nullptr;
    // The text follows its u32 length word and must end inside the container.
    if (offset < 4 || offset >= GameLoad.size || GameLoad.base == nullptr)
    {
        if (ok) *ok = false;
        return nullptr;
    }
    const void* end = memchr(GameLoad.base + offset, 0, GameLoad.size - offset);
    if (end == nullptr)
    {
        if (ok) *ok = false;
        return nullptr;
    }
    return reinterpret_cast<const char*>(GameLoad.base + offset);
}

bool Form_ReadOffsetTable(const uint8_t* body, uint32_t length, uint32_t& count)
{
    count = 0;
    if (length < 4) return false;
    uint32_t n = Form_U32(body);
    if (n > (length - 4) / 4) return false;
    count = n;
    return true;
}

uint32_t GEN8_MinimumLength(int32_t version)
{
    if (version >= 14) return 128;
    if (version >= 13) return 124;
    if (version >= 12) return 120;
    if (version >= 11) return 112;
    if (version >= 10) return 104;
    if (version >= 8) return 72;
    return 60;
}

bool GEN8_RoomOrder(const uint8_t* body, uint32_t length, int32_t version, int32_t& count,
                    const uint8_t*& entries)
{
    uint32_t place = GEN8_RoomOrderPlace(version);
    count = 0;
    entries = nullptr;
    if (length < place + 4) return false;
    uint32_t n = Form_U32(body + place);
    if (n > (length - place - 4) / 4) return false;
    count = static_cast<int32_t>(n);
    entries = body + place + 4;
    return true;
}

// --- Loading ---------------------------------------------------------------------------------
void Game_SetData(const uint8_t* data, uint32_t size)
{
    // The loaders patch the container in place: it always lives in writable memory of our own.
    // Copy before forgetting the old container: the caller may hand that one in again.
    auto* copy = static_cast<uint8_t*>(MM_Alloc(size ? size : 1, false));
    if (size) memcpy(copy, data, size);
    ForgetContainer();
    GameLoad.base = copy;
    GameLoad.size = size;
    GameLoad.ownsData = true;
}

void Game_SetDescriptor(const CompiledGameDescriptor& descriptor)
{
    if (GameDescriptor == nullptr)
        GameDescriptor = static_cast<CompiledGameDescriptor*>(MM_Alloc(sizeof(CompiledGameDescriptor), true));
    *GameDescriptor = descriptor;
    GameLoad.codeCount = descriptor.scriptCount;
    CodeCompiledBuild = descriptor.scriptTable != nullptr && descriptor.scriptCount > 0;
}

bool Game_DataCarriesLogic()
{
    return GameLoad.byteCodePresent || (GameLoad.headerFlags & GAME_HEADER_SOURCE_TEXT) != 0;
}

bool Game_UsesCompiledScripts()
{
    return GameDescriptor && GameDescriptor->scriptTable && GameDescriptor->scriptCount > 0 &&
           !Game_DataCarriesLogic();
}

bool RunnerLoadGame()
{
    const char* given = Runner_GetGameFileName();
    DebugConsole->Output("RunnerLoadGame: %s\n", given ? given : "");

    if (GameDescriptor == nullptr)
    {
        GameDescriptor = static_cast<CompiledGameDescriptor*>(MM_Alloc(sizeof(CompiledGameDescriptor), true));
        if (Runner_FillDescriptor) Runner_FillDescriptor(GameDescriptor);
    }
    GameLoad.codeCount = GameDescriptor->scriptCount;
    CodeCompiledBuild = GameDescriptor->scriptTable != nullptr && GameDescriptor->scriptCount > 0;

    // Choose the source: linked-in data wins; else the named file (program area first, then the
    // save area); else the file dialog, which this platform does not have.
    bool linked = GameDescriptor->data != nullptr && GameDescriptor->dataLength > 0;
    bool fromProgramArea = true;
    std::string name;
    if (linked)
    {
        name = Platform_ExecutablePath();
        Runner_SetGameFileName(name.c_str());
    }
    else if (given && *given)
    {
        name = given;
        char mapped[4096];
        fromProgramArea = ProgramArea_FileExists(name.c_str());
        bool ok = fromProgramArea ? MapReadPath(mapped, sizeof mapped, name.c_str())
                                  : MapWritePath(mapped, sizeof mapped, name.c_str());
        DebugConsole->Output("RunnerLoadGame() - %s\n", ok ? mapped : name.c_str());
    }
    else
    {
        char* chosen = ChooseGameFile();
        if (chosen == nullptr) return false; // the entry ends the pass (or the child game)
        Runner_SetGameFileName(chosen);
        name = chosen;
        MemoryManager_Free(chosen);
        DebugConsole->Output("RunnerLoadGame() - %s\n", name.c_str());
    }

    // The working directory, set once per pass: the game file's folder with its closing separator;
    // the file layer's write mapping also accepts names below it.
    WorkingDirectory_Init(name.c_str());
    FileArea_SetWorkingDirectory(WorkingDirectory_Get());
    const size_t slash = name.find_last_of('/');

    // "options.ini" beside the game file, held for the rest of the run.
    if (slash != std::string::npos)
    {
        std::string ini = name.substr(0, slash) + "/options.ini";
        DebugConsole->Output("Checking if INIFile %s Exists\n", ini.c_str());
        if (File_Exists(ini.c_str()) && !FileTooLarge(ini.c_str(), kIniFileMax))
        {
            delete OptionsIni;
            OptionsIni = new IniFile(ini.c_str(), true);
            RunnerLoadGame_IniHook(OptionsIni);
            Options_ReadIni(OptionsIni);
        }
        else
            DebugConsole->Output("!!!!No INI File %s\n", ini.c_str());
    }

    // The debug side file: the game file's name with the extension ".tbdebug".
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    {
        std::string side = name.substr(0, dot) + ".tbdebug";
        int32_t sideSize = 0;
        char sidePath[4096];
        const bool sideReadable = ProgramArea_FileExists(side.c_str()) &&
                                  MapReadPath(sidePath, sizeof sidePath, side.c_str()) &&
                                  !FileTooLarge(sidePath, kSideFileMax);
        uint8_t* sideData = sideReadable ? ProgramArea_ReadFile(side.c_str(), &sideSize) : nullptr;
        if (sideData)
        {
            Game_SetDebugData(sideData, static_cast<uint32_t>(sideSize));
            MemoryManager_Free(sideData);
        }
    }

    DebugConsole->Output("Reading File %s\n", name.c_str());
    if (linked)
        Game_SetData(GameDescriptor->data, GameDescriptor->dataLength);
    else
    {
        int32_t size = 0;
        char mapped[4096];
        const bool located = fromProgramArea ? MapReadPath(mapped, sizeof mapped, name.c_str())
                                             : MapWritePath(mapped, sizeof mapped, name.c_str());
        if (located && !ContainerHeadOk(mapped)) return false;
        uint8_t* data = fromProgramArea ? ProgramArea_ReadFile(name.c_str(), &size)
                                        : SaveArea_ReadFile(name.c_str(), &size);
        if (data)
        {
            DebugConsole->Output("Loaded File %s(%d)\n", name.c_str(), size);
            ForgetContainer();
            GameLoad.base = data;
            GameLoad.size = static_cast<uint32_t>(size);
            GameLoad.ownsData = true;
        }
        else
            DebugConsole->Output("FAILED to load File %s\n", name.c_str());
    }

    // No data: the entry shows "Unable to find game!!" and ends the pass; the loader never exits.
    if (GameLoad.base == nullptr || GameLoad.size == 0) return false;
    if (GameLoad.size >= 4 && (TagIs(GameLoad.base, "FORM") || TagIs(GameLoad.base, "MROF")))
    {
        DebugConsole->Output("IFF wad found\n");
        RunnerLoadGame_DataHook(GameLoad.base, static_cast<int32_t>(GameLoad.size));
    }
    return true;
}

bool Game_ReadHeader()
{
    return Game_ReadHeader(GameLoad.base, GameLoad.size, true);
}

int Game_GetWindowWidth()
{
    return GameLoad.windowWidth > 0 ? GameLoad.windowWidth : 1024;
}

int Game_GetWindowHeight()
{
    return GameLoad.windowHeight > 0 ? GameLoad.windowHeight : 768;
}

uint32_t Game_GetHeaderFlags()
{
    return GameLoad.headerFlags;
}

const char* Game_GetProjectName()
{
    return GameLoad.projectName;
}

const char* Game_GetWorkingDirectory()
{
    return WorkingDirectory_Get();
}

bool Game_ReadHeader(uint8_t* data, uint32_t size, bool registerBuiltins)
{
    // Every refusal names the chunk, so that a broken file is told apart from a missing one.
    auto Broken = [data](const uint8_t* head)
    {
        char tag[5];
        TagText(head, tag);
        DebugConsole->Output("Game data: chunk %s at %u is broken\n", tag, static_cast<uint32_t>(head - data));
        return false;
    };
    GameLoad.base = data;
    GameLoad.size = size;
    if (!ContainerShapeOk(data, size)) return false;
    bool haveHeader = false;
    bool ok = WalkChunks(data, size,
                         [&](uint8_t* head, uint8_t* body, uint32_t length)
                         {
                             if (length == 0) return true;
                             if (TagIs(head, "GEN7") || TagIs(head, "GEN8") || TagIs(head, "GENL"))
                             {
                                 if (!HeaderPass_GEN8(body, length, registerBuiltins, TagIs(head, "GEN8") ? 800 : 700))
                                 {
                                     DebugConsole->Output("Game data: the header is too short or broken\n");
                                     return false;
                                 }
                                 haveHeader = true;
                             }
                             else if (TagIs(head, "CODE"))
                             {
                                 DebugConsole->Output("Code_Load()\n");
                                 uint32_t count;
                                 if (!Form_ReadOffsetTable(body, length, count)) return Broken(head);
                                 GameLoad.byteCodePresent = true;
                                 GameLoad.codeCount = static_cast<int32_t>(count);
                                 GameLoad.codeOffsets = body + 4;
                                 // A data file with byte code carries its own scripts: the
                                 // linked-in compiled table belongs to another game.
                                 CodeCompiledBuild = false;
                             }
                             else if (TagIs(head, "STRG"))
                             {
                                 DebugConsole->Output("ID_STRG\n");
                                 uint32_t count;
                                 if (!Form_ReadOffsetTable(body, length, count)) return Broken(head);
                                 GameLoad.stringCount = static_cast<int32_t>(count);
                                 GameLoad.stringOffsets = body + 4;
                             }
                             else if (TagIs(head, "VARI"))
                             {
                                 DebugConsole->Output("VARI_Load()\n");
                                 if (!VARI_Load(body, length, data)) return Broken(head);
                                 GameLoad.variBody = body;
                                 GameLoad.variWords = static_cast<int32_t>(length / 4);
                             }
                             return true;
                         });
    if (ok && !haveHeader) DebugConsole->Output("Game data: no header chunk\n");
    if (ok && haveHeader && Game_DataCarriesLogic()) UnbindCompiledLogic();
    return ok && haveHeader;
}

bool LoadGameData()
{
    DebugConsole->Output("LoadGameData()\n");
    return Game_ProcessChunks(GameLoad.base, GameLoad.size);
}

bool GEN8_Load(uint8_t* body, uint32_t length)
{
    if (!ReadHeaderCommon(body, length)) return false;
    GameLoad.lastInstanceId = Form_U32(body + 12);
    GameLoad.lastTileId = Form_U32(body + 16);
    SetLastInstanceId(GameLoad.lastInstanceId);
    LastTileId = static_cast<int32_t>(GameLoad.lastTileId);
    Room_LoadOrder(body, length);
    return true;
}

bool CODE_Scan(uint8_t* body, uint32_t length, uint8_t* base)
{
    static const uint32_t kOperandSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t count;
    if (!Form_ReadOffsetTable(body, length, count)) return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t entry = Form_U32(body + 4 + 4 * i);
        uint32_t codeLength;
        if (!Form_InBounds(entry, 8) || !Form_ReadU32(entry + 4, codeLength) ||
            !Form_InBounds(entry + 8, codeLength))
            return false;
        const uint8_t* code = base + entry + 8;
        for (uint32_t pos = 0; pos + 4 <= codeLength;)
        {
            uint32_t word = Form_U32(code + pos);
            uint32_t step = 4;
            if ((word >> 24) & 0x40) step += kOperandSize[(word >> 16) & 0xF];
            pos += step;
        }
    }
    return true;
}

bool VARI_Load(uint8_t* body, uint32_t length, uint8_t* /*base: references are container offsets*/)
{
    for (uint32_t at = 0; at + 12 <= length; at += 12)
    {
        bool ok = true;
        const char* name = Form_String(Form_U32(body + at), &ok);
        int32_t id = (ok && name) ? Code_Variable_FindOrAdd(name) : -1;
        if (id < 0)
        {
            // A child game would carry on with this id; patching a negative id into code only
            // defers the failure, so the load stops here.
            DebugConsole->Output("Error on load\nUnable to find variable %s\n", name ? name : "<bad name>");
            return false;
        }
        if (!PatchReferences(Form_U32(body + at + 8), Form_U32(body + at + 4), id, true)) return false;
    }
    return true;
}

bool FUNC_Load(uint8_t* body, uint32_t length, uint8_t* /*base: references are container offsets*/)
{
    for (uint32_t at = 0; at + 12 <= length; at += 12)
    {
        bool ok = true;
        const char* name = Form_String(Form_U32(body + at), &ok);
        int32_t id = -1;
        if (ok && name) Code_Function_Find(name, &id);
        if (id < 0)
        {
            DebugConsole->Output("Error on load\nUnable to find function %s\n", name ? name : "<bad name>");
            return false;
        }
        if (!PatchReferences(Form_U32(body + at + 8), Form_U32(body + at + 4), id, false)) return false;
    }
    return true;
}

bool Game_ProcessChunks(uint8_t* data, uint32_t size)
{
    DebugConsole->Output("initialise everything!\n");
    Sound_Reset();
    Sprite_Clear();
    Background_Clear();
    Path_Init();
    Script_Clear();
    Font_Init();
    TimeLine_Init();
    Object_Clear();
    Room_Init();
    Options_SetDefaults();
    Extension_Clear();

    int32_t slotCount = GameDescriptor ? GameDescriptor->globalSlotCount : 0;
    if (GlobalSlots == nullptr && slotCount > 0)
    {
        GlobalSlots = static_cast<Value*>(MM_Alloc(sizeof(Value) * static_cast<size_t>(slotCount), true));
        g_globalSlotCount = slotCount;
    }

    GameLoad.base = data;
    GameLoad.size = size;
    if (!ContainerShapeOk(data, size)) return false;

    bool result = true;
    bool haveHeader = false;
    uint8_t* roomBody = nullptr;
    uint32_t roomLength = 0;
    bool walked = WalkChunks(
        data, size,
        [&](uint8_t* head, uint8_t* body, uint32_t length)
        {
            char tag[5];
            TagText(head, tag);
            DebugConsole->Output("Process Chunk: %s   %d\n", tag, static_cast<int32_t>(length));
            if (length == 0) return true;
            bool ok = true;
            if (TagIs(head, "GEN8"))
                ok = GEN8_Load(body, length), haveHeader = haveHeader || ok;
            else if (TagIs(head, "GEN7") || TagIs(head, "GENL"))
            {
                GameLoad.dataFormat = 700;
                ok = GEN8_Load(body, length);
                haveHeader = haveHeader || ok;
            }
            else if (TagIs(head, "OPTN"))
                OPTN_Load(body, length, data); // its answer does not stop the load
            else if (TagIs(head, "EXTN"))
                Extension_Load(body, length, data); // likewise
            else if (TagIs(head, "SOND"))
                ok = Options.newAudioEngine ? Audio_Load(body, length, data) : Sound_Init(body, length, data);
            else if (TagIs(head, "AGRP"))
                ok = Options.newAudioEngine ? AudioGroup_Load(body, length, data) : true;
            else if (TagIs(head, "SPRT"))
                ok = Sprite_Load(body, length, data);
            else if (TagIs(head, "BGND"))
                ok = Background_Load(body, length, data);
            else if (TagIs(head, "PATH"))
                ok = Path_Load(body, length, data);
            else if (TagIs(head, "SCPT"))
                ok = Script_Load(body, length, data);
            else if (TagIs(head, "SHDR"))
                ok = Shader_Load(body, length, data);
            else if (TagIs(head, "FONT"))
                ok = Font_Load(body, length, data);
            else if (TagIs(head, "TMLN"))
                ok = TimeLine_Load(body, length, data);
            else if (TagIs(head, "OBJT"))
                ok = Object_Load(body, length, data);
            else if (TagIs(head, "ROOM"))
            {
                roomBody = body;
                roomLength = length;
                ok = Room_Load(body, length, data);
            }
            else if (TagIs(head, "TPAG"))
            {
                GameLoad.tpagBody = body;
                GameLoad.tpagLength = length;
            }
            else if (TagIs(head, "CODE"))
                ok = CODE_Scan(body, length, data);
            else if (TagIs(head, "FUNC"))
                ok = FUNC_Load(body, length, data);
            else if (TagIs(head, "TXTR"))
                ok = TXTR_Load(body, length, data);
            else if (TagIs(head, "AUDO"))
                ok = Options.newAudioEngine ? Audio_WAVs(body, length, data, 0)
                                            : Wave_Init(body, length, data);
            else if (TagIs(head, "STRG") || TagIs(head, "VARI") || TagIs(head, "DAFL") ||
                     TagIs(head, "HELP") || TagIs(head, "STAT"))
            {
            }
            else
            {
                DebugConsole->Output("unknown Chunk %s:%d\n", tag, static_cast<int32_t>(Form_U32(head)));
                result = false;
            }
            if (!ok)
            {
                DebugConsole->Output("Game data: chunk %s is broken\n", tag);
                return false;
            }
            return true;
        });
    if (!walked) return false;
    if (!haveHeader)
    {
        DebugConsole->Output("Game data: no header chunk\n");
        return false;
    }
    if (!CheckRoomOrder(roomBody, roomLength)) return false;
    // Byte code from the data file runs only once the verifier has accepted it.
    if (!VM_VerifyGameCode()) return false;

    // Bind the compiled game's name records: built-ins are registered and scripts read by now.
    if (GameDescriptor)
    {
        if (VariableNameRecord** v = GameDescriptor->variableNames)
            for (; *v; ++v)
                (*v)->id = Code_Variable_FindOrAdd((*v)->name);
        if (FunctionNameRecord** f = GameDescriptor->functionNames)
            for (; *f; ++f)
            {
                int32_t id = -1;
                Code_Function_Find((*f)->name, &id);
                (*f)->id = id;
            }
    }
    return result;
}

bool PrepareGame()
{
    struct Step
    {
        const char* label;
        bool (*run)();
        const char* failure;
    };
    static const Step kSteps[] = {
        {"Extension_Prepare() \n", Extension_Prepare, "Failed to prepare extension packages."},
        {"Code_Constant_Prepare() \n", Code_Constant_Prepare, "Failed to define the constants."},
        {"Script_Prepare() \n", Script_Prepare, "Failed to compile the scripts."},
        {"TimeLine_Prepare() \n", TimeLine_Prepare, "Failed to compile the actions in the time lines."},
        {"Object_Prepare() \n", Object_Prepare, "Failed to compile the actions in the objects."},
        {"Room_Prepare() \n", Room_Prepare, "Failed to prepare the rooms."},
        {"Sound_Prepare() \n", [] { return SoundSystem_Init() && Sound_Prepare() && Audio_Prepare(); },
         "Failed to prepare the sounds."},
    };
    for (const Step& step : kSteps)
    {
        DebugConsole->Output("%s", step.label);
        if (!step.run())
        {
            ShowMessageBox(step.failure);
            return false;
        }
    }
    DebugConsole->Output("InitGraphics() \n");
    DebugConsole->Output("Finished PrepareGame() \n");
    return true;
}

namespace
{
void ForgetDebugData()
{
    if (GameLoad.debugFile) MemoryManager_Free(GameLoad.debugFile);
    GameLoad.debugFile = nullptr;
    GameLoad.debugFileSize = 0;
    GameLoad.debugDBGI = GameLoad.debugSCPT = GameLoad.debugINST = nullptr;
    GameLoad.debugINSTCount = 0;
}

// Entry `index` of a side-file offset table (count at table - 4): the offset, or 0 for none.
uint32_t DebugOffset(const uint8_t* table, uint32_t index, uint32_t stride)
{
    if (table == nullptr || index >= Form_U32(table - 4)) return 0;
    return Form_U32(table + static_cast<uint64_t>(index) * stride);
}

// The NUL-terminated text of a side-file string (u32 length, bytes, NUL) at an offset; null when
// it does not lie inside the file.
const char* DebugText(uint32_t offset)
{
    const uint64_t size = GameLoad.debugFileSize;
    if (offset == 0 || offset + uint64_t(4) > size) return nullptr;
    uint64_t length = Form_U32(GameLoad.debugFile + offset);
    if (offset + 4 + length + 1 > size || GameLoad.debugFile[offset + 4 + length] != 0) return nullptr;
    return reinterpret_cast<const char*>(GameLoad.debugFile + offset + 4);
}

// A chunk's "count, then count records" table fits the chunk.
bool DebugTableFits(const uint8_t* body, uint32_t length, uint32_t stride)
{
    return length >= 4 && Form_U32(body) <= (length - 4) / stride;
}
} // namespace

bool Game_SetDebugData(const uint8_t* data, uint32_t size)
{
    ForgetDebugData();
    if (data == nullptr || size < 8 || Form_U32(data + 4) != size - 8) return false;
    GameLoad.debugFile = static_cast<uint8_t*>(MM_Alloc(size, false));
    std::memcpy(GameLoad.debugFile, data, size);
    GameLoad.debugFileSize = size;
    WalkChunks(GameLoad.debugFile, size,
               [](uint8_t* head, uint8_t* body, uint32_t length)
               {
                   char tag[5];
                   TagText(head, tag);
                   DebugConsole->Output("Process Chunk: %s   %d\n", tag, static_cast<int32_t>(length));
                   if (length < 4) return true;
                   // A table that does not fit its chunk is ignored: the code runs without lines.
                   if (TagIs(head, "DBGI") && DebugTableFits(body, length, 4))
                       GameLoad.debugDBGI = body + 4;
                   else if (TagIs(head, "SCPT") && DebugTableFits(body, length, 4))
                       GameLoad.debugSCPT = body + 4;
                   else if (TagIs(head, "INST") && DebugTableFits(body, length, 8))
                   {
                       GameLoad.debugINST = body + 4;
                       GameLoad.debugINSTCount = Form_U32(body);
                   }
                   return true;
               });
    return true;
}

const char* Game_DebugSource(int32_t codeIndex)
{
    if (codeIndex < 0) return nullptr;
    return DebugText(DebugOffset(GameLoad.debugSCPT, static_cast<uint32_t>(codeIndex), 4));
}

const uint8_t* Game_DebugLineTable(int32_t codeIndex, int32_t* words)
{
    *words = 0;
    if (codeIndex < 0) return nullptr;
    uint32_t offset = DebugOffset(GameLoad.debugDBGI, static_cast<uint32_t>(codeIndex), 4);
    const uint64_t size = GameLoad.debugFileSize;
    if (offset == 0 || offset + uint64_t(4) > size) return nullptr;
    uint64_t count = Form_U32(GameLoad.debugFile + offset);
    // Whole entries of two words only.
    if (count % 2 != 0 || offset + 4 + count * 4 > size || count > 0x7FFFFFFFu / 4) return nullptr;
    *words = static_cast<int32_t>(count);
    return GameLoad.debugFile + offset + 4;
}

const char* Game_DebugInstanceName(int32_t instanceId)
{
    for (uint32_t i = 0; GameLoad.debugINST && i < GameLoad.debugINSTCount; ++i)
    {
        const uint8_t* record = GameLoad.debugINST + 8 * static_cast<uint64_t>(i);
        if (static_cast<int32_t>(Form_U32(record)) == instanceId) return DebugText(Form_U32(record + 4));
    }
    return nullptr;
}

void Game_Unload()
{
    Path_FreeAll();
    TimeLine_FreeTables();
    ForgetContainer();
    if (GameDescriptor) MemoryManager_Free(GameDescriptor);
    GameDescriptor = nullptr;
    CodeCompiledBuild = false;
    ReleaseGlobalSlots();
    ForgetDebugData();
    FreeText(GameLoad.configName);
    FreeText(GameLoad.projectName);
    FreeText(GameLoad.displayName);
    delete OptionsIni;
    OptionsIni = nullptr;
}
