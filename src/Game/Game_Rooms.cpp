// Game_Rooms: the rooms' creation code: the title room centres and doubles the window and starts
// the music, the level sets the projection and creates its controller, the end room its screen,
// and the unused grid room lays out 96 coloured boxes.
// Depends on: Game_Common and the instance creation direct entry.
#include "Game/Game_Common.h"
#include "Game/Game_Events.h"
#include "Run/Run_Main.h"

#include <cmath>

using namespace Quenbo;

namespace
{
UnitResult s_title, s_game, s_end, s_grid;

constexpr double kCursorCross = -3;
constexpr double kWindowWidth = 1280, kWindowHeight = 720;
} // namespace

void vns_Room_room2_Create(CInstance* self, CInstance* other)
{
    Value& r = s_title.value;
    // Still at the room's size, the window goes where the doubled window will be centred.
    const double x = Call(self, other, r, F_display_get_width) * 0.5 - Call(self, other, r, F_window_get_width);
    const double y = Call(self, other, r, F_display_get_height) * 0.5 - Call(self, other, r, F_window_get_height);
    Call(self, other, r, F_window_set_position, {x, y});
    PlaySound(self, other, r, SND_MUS, true);
    Run_CreateInstance(OBJ_TITLE, 0.0f, 0.0f);
    Call(self, other, r, F_window_set_size, {kWindowWidth, kWindowHeight});
}

void vns_Room_game_Create(CInstance* self, CInstance* other)
{
    Value& r = s_game.value;
    SetGlobal(G_fov, 0.25);
    SetGlobal(G_viewCenterX, View(self, V_view_xview) + View(self, V_view_wview) * 0.5);
    SetGlobal(G_viewCenterY, View(self, V_view_yview) + View(self, V_view_hview) * 0.5);
    Call(self, other, r, F_window_set_cursor, {kCursorCross});
    Run_CreateInstance(OBJ_CONTROL, 0.0f, 0.0f);
    // Drawing stays off until the controller's begin step turns it on.
    Call(self, other, r, F_draw_enable_drawevent, {0});
}

void vns_Room_rend_Create(CInstance*, CInstance*)
{
    Run_CreateInstance(OBJ_END, 0.0f, 0.0f);
}

void vns_Room_room1_Create(CInstance* self, CInstance* other)
{
    Value& r = s_grid.value;
    SetGlobal(G_fov, 0.25);
    Run_CreateInstance(OBJ_CONTROL, 0.0f, 0.0f);
    Call(self, other, r, F_window_set_size, {kWindowWidth, kWindowHeight});
    for (double i = 0; Lt(i, 15); i += 2)
    {
        for (double j = 0; Lt(j, 23); j += 2)
        {
            CInstance* box = Run_CreateInstance(OBJ_BOX, float(32 * j - 32), float(32 * i - 32));
            if (!box) continue;
            const double id = box->id;
            OtherBuiltinSet(id, V_image_xscale, 1.8);
            OtherBuiltinSet(id, V_image_yscale, 1.8);
            Call(self, other, r, F_make_colour_hsv, {std::fmod(i * 10 + j * 10, 255), 200, 255});
            Value colour;
            Value_Copy(colour, r);
            Variable_SetSlotBySelector(ToId(id), S_col, ARRAY_INDEX_NONE, colour);
            Value_Release(colour);
        }
    }
    Call(self, other, r, F_draw_enable_drawevent, {0});
}
