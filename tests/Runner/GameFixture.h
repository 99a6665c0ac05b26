// Shared helpers for tests that load a container made with FormWriter.
#pragma once
#include "Background/Background_Main.h"
#include "Background/Background_Readers.h"
#include "Code/Code_Error.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Extension/Extension_Main.h"
#include "Font/Font_Startup.h"
#include "Graphics/Graphics_TexturePageWrite.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Option/Option_Main.h"
#include "Run/Run_Global.h"
#include "Runner/Runner_Form.h"
#include "Runner/Runner_FormWriter.h"
#include "Room/Room_Startup.h"
#include "Script/Script_Main.h"
#include "Sound/Audio_Write.h"
#include "Sound/Sound_Startup.h"
#include "Sprite/Sprite_Main.h"
#include "Sprite/Sprite_Readers.h"
#include "Support/Support_DLL.h"
#include "Variable/Variable_Main.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Everything a load leaves behind, cleared so each test starts from a fresh process state.
inline void ResetGameState()
{
    // What the readers made from the container goes before the container itself.
    SoundSystem_Quit();
    Sprite_Clear();
    Background_Clear();
    Font_Quit();
    Room_Free();
    TexturePage_FreeAll();
    Game_Unload();
    Extension_Clear();
    DllTable_Resize(0); // the extension functions' native-call records
    Script_Clear();
    Object_Clear();
    ObjectLists_Free();
    Code_ClearTable();
    Code_Variable_ResetForTest();
    Variable_Free();
    Options_Free();
    Options = {};
    Error_ResetState();
    PerformEventDepth = 0;
    RoomChangeState = -1; // a fatal error report asks to quit
}

// Errors are recorded instead of ending the test process while one of these lives.
struct ErrorCapture
{
    ErrorCapture()
    {
        Error_ResetState();
        Error_SetTestCapture(true);
    }
    ~ErrorCapture()
    {
        Error_SetTestCapture(false);
        Error_ResetState();
        RoomChangeState = -1;
    }
};

// Loads a container the way the start sequence does: header pass, full pass, prepare.
inline bool LoadContainer(const std::vector<uint8_t>& bytes,
                          const CompiledGameDescriptor* descriptor = nullptr)
{
    ResetGameState();
    if (descriptor) Game_SetDescriptor(*descriptor);
    Game_SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return Game_ReadHeader(GameLoad.base, GameLoad.size, false) && LoadGameData() && PrepareGame();
}

// A writer holding the least a loadable game needs: a header whose order names one room.
inline FormWriter MinimalGame()
{
    FormWriter w;
    w.AddRoom("room0");
    w.header.roomOrder = {0};
    return w;
}

// Offset of the body of the first chunk with this tag, or 0.
inline uint32_t FormChunkBody(const std::vector<uint8_t>& b, const char* tag)
{
    for (size_t pos = 8; pos + 8 <= b.size(); pos += 8 + Form_U32(b.data() + pos + 4))
        if (memcmp(b.data() + pos, tag, 4) == 0) return uint32_t(pos + 8);
    return 0;
}

// A small game with every chunk whose records point elsewhere in the container: a sound (SOND,
// AGRP, AUDO) and a sprite and a background on one texture page (SPRT, BGND, TPAG, TXTR). Built
// twice like the game's packer: the first build tells where each chunk's body lies.
inline std::vector<uint8_t> WholeGame()
{
    static const char* const kTags[] = {"SOND", "AGRP", "SPRT", "BGND", "TPAG", "TXTR", "AUDO"};
    static const uint32_t pixels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80FFFFFFu};
    // A 16-bit mono WAV of two samples.
    static const uint8_t wav[48] = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                    16, 0, 0, 0, 1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0,
                                    2, 0, 16, 0, 'd', 'a', 't', 'a', 4, 0, 0, 0, 0, 1, 0, 0xFF};
    std::map<std::string, uint32_t> at;
    std::vector<uint8_t> data;
    for (int pass = 0; pass < 2; ++pass)
    {
        FormWriter w = MinimalGame();
        w.options.flags |= 1u << 2; // the sound engine that reads SOND, AGRP and AUDO
        const TexturePageEntry entries[2] = {{0, 0, 2, 2, 0, 0, 2, 2, 2, 2, 0}, {1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0}};
        auto entryAt = [&](uint32_t i) { return at["TPAG"] + 4 + 4 * 2 + i * 22; };
        SpriteRecordDesc sprite;
        sprite.name = "spr";
        sprite.width = sprite.height = 2;
        sprite.frameEntries = {entryAt(0)};
        BackgroundRecordDesc background;
        background.name = "bg";
        background.entryOffset = entryAt(1);
        SoundEntryDesc sound;
        sound.name = "snd";
        sound.fileName = "snd.wav";
        sound.audioId = 0;
        const AudioEntryDesc audio = {wav, sizeof wav};
        const TextureImageDesc page = {pixels, 2, 2};
        ChunkOut out;
        auto add = [&](const char* tag)
        {
            w.AddRawChunk(tag, std::vector<uint8_t>(out.data, out.data + out.size));
            ChunkOut_Free(out);
        };
        Audio_WriteSOND(out, at["SOND"], &sound, 1);
        add("SOND");
        AudioGroup_WriteAGRP(out, at["AGRP"], nullptr, 0);
        add("AGRP");
        Sprite_WriteSPRT(out, at["SPRT"], &sprite, 1);
        add("SPRT");
        Background_WriteBGND(out, at["BGND"], &background, 1);
        add("BGND");
        TexturePage_WriteTPAG(out, at["TPAG"], entries, 2);
        add("TPAG");
        TexturePage_WriteTXTR(out, at["TXTR"], &page, 1);
        add("TXTR");
        Audio_WriteAUDO(out, at["AUDO"], &audio, 1);
        add("AUDO");
        data = w.Build();
        for (const char* tag : kTags)
            at[tag] = FormChunkBody(data, tag);
    }
    return data;
}
