// Game_Events: the compiled functions of the game, one per script table entry: the script, the
// objects' events, the rooms' creation code and the level's instance creation code. The runner
// reaches them only through the script table (Game_Descriptor.cpp).
#pragma once
#include <cstdint>

class CInstance;
struct Value;

Value& vns_Script_sec(CInstance* self, CInstance* other, Value& result, int argc, Value** args);

// objBox
void vns_Object_objBox_Create_0(CInstance* self, CInstance* other);
void vns_Object_objBox_Alarm_1(CInstance* self, CInstance* other);
void vns_Object_objBox_Alarm_0(CInstance* self, CInstance* other);
void vns_Object_objBox_Step_0(CInstance* self, CInstance* other);
void vns_Object_objBox_Draw_73(CInstance* self, CInstance* other);
void vns_Object_objBox_Draw_0(CInstance* self, CInstance* other);
// objControl
void vns_Object_objControl_Create_0(CInstance* self, CInstance* other);
void vns_Object_objControl_Alarm_0(CInstance* self, CInstance* other);
void vns_Object_objControl_Step_2(CInstance* self, CInstance* other);
void vns_Object_objControl_Step_1(CInstance* self, CInstance* other);
void vns_Object_objControl_Step_0(CInstance* self, CInstance* other);
void vns_Object_objControl_Other_3(CInstance* self, CInstance* other);
void vns_Object_objControl_Draw_72(CInstance* self, CInstance* other);
void vns_Object_objControl_Draw_64(CInstance* self, CInstance* other);
// objBoxRot
void vns_Object_objBoxRot_Alarm_1(CInstance* self, CInstance* other);
void vns_Object_objBoxRot_Step_0(CInstance* self, CInstance* other);
// objPlayer
void vns_Object_objPlayer_Create_0(CInstance* self, CInstance* other);
void vns_Object_objPlayer_Alarm_2(CInstance* self, CInstance* other);
void vns_Object_objPlayer_Step_0(CInstance* self, CInstance* other);
void vns_Object_objPlayer_Draw_0(CInstance* self, CInstance* other);
// objHurt, objBackDraw, objCheck, objFinish
void vns_Object_objHurt_Create_0(CInstance* self, CInstance* other);
void vns_Object_objHurt_Step_0(CInstance* self, CInstance* other);
void vns_Object_objBackDraw_Draw_0(CInstance* self, CInstance* other);
void vns_Object_objCheck_Create_0(CInstance* self, CInstance* other);
void vns_Object_objCheck_Step_0(CInstance* self, CInstance* other);
void vns_Object_objFinish_Create_0(CInstance* self, CInstance* other);
void vns_Object_objFinish_Step_0(CInstance* self, CInstance* other);
// objTitle, objEnd
void vns_Object_objTitle_Create_0(CInstance* self, CInstance* other);
void vns_Object_objTitle_Step_0(CInstance* self, CInstance* other);
void vns_Object_objTitle_Draw_64(CInstance* self, CInstance* other);
void vns_Object_objTitle_Draw_0(CInstance* self, CInstance* other);
void vns_Object_objEnd_Create_0(CInstance* self, CInstance* other);
void vns_Object_objEnd_Step_0(CInstance* self, CInstance* other);
void vns_Object_objEnd_Draw_64(CInstance* self, CInstance* other);
void vns_Object_objEnd_Draw_0(CInstance* self, CInstance* other);
// Rooms
void vns_Room_room2_Create(CInstance* self, CInstance* other);
void vns_Room_game_Create(CInstance* self, CInstance* other);
void vns_Room_rend_Create(CInstance* self, CInstance* other);
void vns_Room_room1_Create(CInstance* self, CInstance* other);

// The backdrop's drawing, shared by objBackDraw and the title and end screens.
void Game_DrawBackdrop(CInstance* self, CInstance* other, Value& result);

// The level's instance creation codes, code indexes 38 .. 262 (Game_Instances.cpp).
constexpr int32_t GAME_FIRST_INSTANCE_CODE = 38;
constexpr int32_t GAME_LAST_INSTANCE_CODE = 262;
// The function of instance creation code n, or null outside 38 .. 262.
using GameInstanceCode = void (*)(CInstance* self, CInstance* other);
GameInstanceCode Game_InstanceCode(int32_t n);
