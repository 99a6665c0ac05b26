// The audio-group list while groups do not load yet, and the AGRP chunk reader.
#include "Sound/Audio_Group.h"
#include "Code/Code_Console.h"
#include "Sound/Audio_Data.h"

namespace
{
CAudioGroupList g_groups;
}

CAudioGroupList& Audio_GroupList()
{
    return g_groups;
}

bool AudioGroup_ReadChunk(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize,
                          void (*visit)(int32_t index, const char* name, void* user), void* user)
{
    AudioData data{base, baseSize};
    uint32_t n = 0;
    if (!AudioData_ReadCount(body, length, &n))
    {
        DebugConsole->Output("AudioGroup_Load: AGRP chunk too short for its group list\n");
        return false;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        uint32_t entry = AudioData_U32(body + 4 + 4 * i);
        const char* name = nullptr;
        if (entry != 0)
        {
            if (!data.Holds(entry, 4))
            {
                DebugConsole->Output("AudioGroup_Load: entry of group %u lies outside the data\n", i);
                return false;
            }
            uint32_t nameAt = AudioData_U32(base + entry);
            if (nameAt != 0 && !(name = data.String(nameAt)))
            {
                DebugConsole->Output("AudioGroup_Load: name of group %u lies outside the data\n", i);
                return false;
            }
        }
        if (visit) visit(static_cast<int32_t>(i), name, user);
    }
    return true;
}

bool AudioGroup_Load(const uint8_t* body, uint32_t length, const uint8_t* base, uint32_t baseSize)
{
    DebugConsole->Output("AudioGroup_Load()\n");
    // Groups are read for their names only once they can load from their files; until then the
    // chunk is checked and every sound stays in the built-in group.
    return AudioGroup_ReadChunk(body, length, base, baseSize, nullptr, nullptr);
}

bool AudioGroup_Load(uint8_t* body, uint32_t length, uint8_t* base)
{
    // The game data's size is its FORM length word plus the tag and the word.
    return AudioGroup_Load(body, length, base, AudioData_U32(base + 4) + 8);
}
