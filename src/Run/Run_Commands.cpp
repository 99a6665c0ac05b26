// Run_Commands: the engine side of the instance and room built-ins: create, destroy and change
// instances, sprites, snapping, wrapping, steering, room change requests, game end and restart,
// and saving the screen.
#include "Run/Run_Main.h"

#include "Base/Convert.h"
#include "Code/Code_Error.h"
#include "Graphics/Graphics_Device.h"
#include "Graphics/Graphics_Image.h"
#include "Graphics/Graphics_Texture.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Platform/MemoryManager.h"
#include "Room/Room_Main.h"
#include "Run/Run_Global.h"
#include "Run/Run_Instance.h"
#include "Sprite/Sprite_Query.h"

#include <cmath>
#include <cstdio>

namespace
{
// Holds the longest message text with a number of up to 24 characters.
char g_message[320];
} // namespace

// The answer points at one shared buffer, so it is good only until the next call; a text that is
// too long is cut. "Unexisting room number: " with 7 gives "Unexisting room number: 7".
const char* Run_MessageWithNumber(const char* text, double number)
{
    snprintf(g_message, sizeof g_message, "%s%.0f", text, number);
    return g_message;
}

// Answers null for a missing object (reported) or when there is no current room (silent), so
// callers must check. The Create event runs while create_done is still false.
CInstance* Run_CreateInstance(int32_t objectIndex, float x, float y)
{
    if (!Object_Exists(objectIndex))
    {
        Error_ReportRuntime(Run_MessageWithNumber("Creating instance for non-existing object: ", objectIndex),
                            false);
        return nullptr;
    }
    if (Run_Room == nullptr) return nullptr;
    CInstance* instance = Run_Room->CreateInstance(x, y, objectIndex);
    PerformInstanceEvent(instance, instance, EVENT_CREATE, 0);
    instance->create_done = true;
    return instance;
}

void Run_DestroyInstance(CInstance* instance)
{
    if (instance == nullptr || instance->destroy_done) return;
    // Set before the event, so a Destroy event that destroys its own instance returns at the check
    // above instead of recursing. The instance is only marked here, not deleted.
    instance->destroy_done = true;
    PerformInstanceEvent(instance, instance, EVENT_DESTROY, 0);
    instance->SetMarked(true);
}

void Run_ChangeInstance(CInstance* instance, int32_t objectIndex, bool performEvents)
{
    if (instance == nullptr || instance->object_index == objectIndex) return;
    if (!Object_Exists(objectIndex))
    {
        Error_ReportRuntime(Run_MessageWithNumber("Asking to change into non-existing object: ", objectIndex),
                            false);
        return;
    }
    // Runs while the instance still has its old object; the Create event below runs with the new
    // one. An instance whose Destroy event has already been started does not get it again.
    if (performEvents && !instance->destroy_done) PerformInstanceEvent(instance, instance, EVENT_DESTROY, 0);
    instance->ChangeObject(objectIndex);
    if (performEvents) PerformInstanceEvent(instance, instance, EVENT_CREATE, 0);
}

void Run_SetInstanceSprite(CInstance* instance, int32_t sprite)
{
    // Filled only to learn whether the sprite exists; on failure the instance keeps its sprite.
    SpriteCollisionInfo info;
    if (!Sprite_GetCollisionInfo(sprite, &info))
    {
        Error_ReportRuntime(Run_MessageWithNumber("Setting instance to non-existing sprite: ", sprite),
                            false);
        return;
    }
    instance->SetSpriteIndex(sprite);
}

// Moves to the nearest multiple of each step; a step of 0 or less leaves that axis alone. In the
// default rounding mode halves go to the even multiple: with a step of 32, x = 48 becomes 64 but x
// = 16 becomes 0.
void Run_Snap(CInstance* instance, float hsnap, float vsnap)
{
    float nx = instance->x, ny = instance->y;
    if (hsnap > 0.0f) nx = static_cast<float>(std::nearbyint(static_cast<double>(nx) / hsnap) * hsnap);
    if (vsnap > 0.0f) ny = static_cast<float>(std::nearbyint(static_cast<double>(ny) / vsnap) * vsnap);
    instance->SetPosition(nx, ny);
}

// The margin is the scaled sprite size, 0 without a sprite. In a room 640 wide with a 32-wide
// sprite, moving right at x = 645 gives 645 - 640 - 32 = -27. The speed test keeps that result
// from wrapping straight back, as -27 is also below 0.
void Run_Wrap(CInstance* instance, bool horizontal, bool vertical)
{
    if (Run_Room == nullptr) return;
    SpriteCollisionInfo info;
    float mw = 0.0f, mh = 0.0f;
    if (Sprite_GetCollisionInfo(instance->sprite_index, &info))
    {
        mw = info.width * instance->image_xscale;
        mh = info.height * instance->image_yscale;
    }
    const float w = static_cast<float>(Run_Room->width), h = static_cast<float>(Run_Room->height);
    float x = instance->x, y = instance->y;
    if (horizontal)
    {
        if (instance->hspeed < 0.0f && x < 0.0f)
            x = w + x + mw;
        else if (instance->hspeed > 0.0f && x >= w)
            x = x - w - mw;
    }
    if (vertical)
    {
        if (instance->vspeed < 0.0f && y < 0.0f)
            y = h + y + mh;
        else if (instance->vspeed > 0.0f && y >= h)
            y = y - h - mh;
    }
    instance->SetPosition(x, y);
}

void Run_MoveTowardsPoint(CInstance* instance, float x, float y, float speed)
{
    // The offset to the point goes in first to give the direction, and SetSpeed comes last to set
    // the length; in the other order the distance would replace the speed.
    instance->SetHspeed(x - instance->x);
    instance->SetVspeed(y - instance->y);
    instance->SetSpeed(speed);
}

// Only records a request. RoomChangeState holds either a room index or a negative code, and the
// latest request wins. A new code must also be added to RoomChangeValid, or saved games holding it
// are refused.
void Run_RoomGoto(int32_t room)
{
    if (!Room_Exists(room))
    {
        Error_ReportRuntime(Run_MessageWithNumber("Unexisting room number: ", room), true);
        RoomChangeState = -400;
        return;
    }
    RoomChangeState = room;
    RunGlobal.transition_kind = 0;
}

void Run_RoomGotoPrevious()
{
    int32_t room = Room_Previous(Run_RoomIndex);
    if (room < 0)
    {
        Error_ReportRuntime("Moving to previous room before the first room.", true);
        RoomChangeState = -400;
        return;
    }
    Run_RoomGoto(room);
}

void Run_RoomGotoNext()
{
    int32_t room = Room_Next(Run_RoomIndex);
    if (room < 0)
    {
        Error_ReportRuntime("Moving to next room after the last room.", true);
        RoomChangeState = -400;
        return;
    }
    Run_RoomGoto(room);
}

// Goes through Run_RoomGoto, so it also checks that the room exists and resets transition_kind.
void Run_RoomRestart()
{
    Run_RoomGoto(Run_RoomIndex);
}

void Run_RequestGameEnd()
{
    RoomChangeState = -100;
}

void Run_RequestGameRestart()
{
    RoomChangeState = -200;
}

// The back buffer over the whole drawing size, written as a PNG in the save area. Nothing is
// written when the pixels cannot be read (no device, or a device that refuses).
void Run_ScreenSave(const char* fileName)
{
    if (fileName == nullptr || *fileName == '\0')
    {
        Error_ReportRuntime("Trying to save screen to empty image file name.", false);
        return;
    }
    int width = g_Graphics.drawWidth, height = g_Graphics.drawHeight;
    // Width and height go in as the wanted size and come back as the size read, which the loop and
    // the writer use. The block is freed here at the end.
    uint32_t* pixels = Graphics_ReadScreenPixels(width, height, 0, 0, &width, &height);
    if (pixels == nullptr) return;
    // ARGB words to the bytes red, green, blue, alpha that the PNG writer takes.
    const size_t count = size_t(width) * size_t(height);
    for (size_t k = 0; k < count; ++k)
    {
        const uint32_t c = pixels[k];
        // Swaps red and blue: 0xFF112233 becomes 0xFF332211, which lies in little-endian memory as
        // 11 22 33 FF.
        pixels[k] = (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
    }
    write_png_file(fileName, reinterpret_cast<const uint8_t*>(pixels), width, height);
    MemoryManager_Free(pixels);
}
