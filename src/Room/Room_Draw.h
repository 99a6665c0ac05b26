// Room drawing: turns the current room into one frame. Manages the application surface, lets
// views follow their objects, performs the pre-draw, draw-begin, draw, draw-end, post-draw and
// GUI events, merges instances, tiles and particle systems by depth, and copies the application
// surface to the window. The live room is reached through IRoomDrawScene, which the rooms area
// implements over its room, views, instance list and tiles (tests implement it directly).
// Depends on the drawing core (surfaces, transforms, drawing state, the GUI projection).
// Main thread only.
#pragma once
#include <cstdint>

#include "Room/Room_Main.h"

// Draw event numbers (event type 8).
enum : int
{
    EV_DRAW = 0,
    EV_DRAW_GUI = 64,
    EV_DRAW_BEGIN = 72,
    EV_DRAW_END = 73,
    EV_DRAW_GUI_BEGIN = 74,
    EV_DRAW_GUI_END = 75,
    EV_DRAW_PRE = 76,
    EV_DRAW_POST = 77
};

// The rooms area's view record (Room_Main.h) is what the scene hands out.
using RoomDrawView = RoomView;

class IRoomDrawScene
{
  public:
    virtual ~IRoomDrawScene() = default;
    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    virtual bool ShowColour() const = 0;
    virtual uint32_t Colour() const = 0;
    virtual bool ViewsEnabled() const = 0;
    virtual bool ClearDisplayBuffer() const = 0;
    virtual bool ClearViewBackground() const = 0;
    virtual RoomDrawView* View(int index) = 0; // 0..7
    // The position (x, y, bounding box brought up to date) of what a view follows: an instance id
    // above 99999, else the first instance of that object or its descendants that is neither
    // marked nor deactivated. False when there is none.
    virtual bool FollowPosition(int32_t object, float* x, float* y) = 0;
    // Performs draw event `number` on every active instance from the deepest, skipping marked,
    // deactivated and invisible ones and those without the event; calls `beforeFirst` (when set)
    // just before the first one. Returns how many were performed.
    virtual int PerformDrawEvent(int number, void (*beforeFirst)()) = 0;
    // The depth-ordered sources of the merge, each from its deepest element; null / -1 at the end.
    // Instances skip marked, deactivated and invisible ones; tiles skip invisible ones.
    virtual void* FirstInstance(float* depth) = 0;
    virtual void* NextInstance(void* instance, float* depth) = 0;
    // Its draw event when its object (or an ancestor) has one, else its default sprite drawing.
    virtual void DrawInstance(void* instance) = 0;
    virtual int NextTile(int previous, float* depth) = 0; // -1 starts; -1 when none is left
    virtual void DrawTile(int tile, int left, int top, int right, int bottom) = 0;
    // Background (foreground = false) or foreground layers over the view rectangle.
    virtual void DrawBackgrounds(bool foreground, int left, int top, int right, int bottom) = 0;
};

// The scene DrawRoom draws; null (the default) draws the live room (Run_Room).
void Room_SetDrawScene(IRoomDrawScene* scene);
// The scene over the live room.
IRoomDrawScene* Room_LiveDrawScene();

extern int32_t ViewCurrent;
// The instance whose default sprite is being drawn (null otherwise).
extern CInstance* InstanceBeingDrawn;

// At a room start: the drawing size becomes the right-most and bottom-most edge of the visible
// views' ports (at least 8 x 8), or the room's size without views, limited to the screen.
void Room_ApplyDisplaySize();
void Room_UpdateViews();
void DrawRoom();
// The draw event `number` over the scene's instances.
void Draw_PerformEvent(int number);
bool Draw_PerformEventWithClear(int number, bool clear);
