// A live room for the motion tests: four objects, sprites drawn from text art, instances placed
// by hand, and calls of the game built-ins by name.
#pragma once
#include "Runner/GameFixture.h"

#include "Code/Code_Function.h"
#include "Function/Function_Register.h"
#include "Graphics/Graphics_Bitmap32.h"
#include "Motion/Motion_Startup.h"
#include "Room/Room_Main.h"
#include "Room/Room_Startup.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_Main.h"
#include "Sprite/Sprite_Main.h"
#include "Sprite/Sprite_Readers.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

class MotionTest : public ::testing::Test
{
  protected:
    // Object indices of the test game.
    static constexpr int32_t kWall = 0;  // solid
    static constexpr int32_t kBall = 1;  // not solid
    static constexpr int32_t kBrick = 2; // solid, child of wall
    static constexpr int32_t kGhost = 3; // not solid, no sprite

    void SetUp() override
    {
        int32_t id;
        if (!Code_Function_Find("place_meeting", &id)) GameFunctions_Register();
        FormWriter w = MinimalGame();
        w.rooms[0]->width = 200;
        w.rooms[0]->height = 100;
        w.AddObject("wall").solid = true;
        w.AddObject("ball");
        w.AddObject("brick", kWall).solid = true;
        w.AddObject("ghost");
        ASSERT_TRUE(LoadContainer(w.Build()));
        RunGlobal_Init();
        RunGlobal.framePacing = false;
        Run_Start();
        ASSERT_NE(Run_Room, nullptr);
        box10 = Art({"##########", "##########", "##########", "##########", "##########", "##########",
                     "##########", "##########", "##########", "##########"},
                    false);
    }

    void TearDown() override
    {
        if (Run_Room) Run_FinishGame();
        CarryList_Free();
        Room_Free();
        Sprite_Clear();
        MPGrid_FreeAll();
        ResetGameState();
        Runner_SetRunning(false);
    }

    // A one-frame sprite from rows of '#' (solid) and '.' (clear), origin at its top-left.
    static int32_t Art(std::initializer_list<const char*> rows, bool precise)
    {
        const int h = int(rows.size()), w = int(std::strlen(*rows.begin()));
        std::vector<uint32_t> px;
        for (const char* row : rows)
            for (int x = 0; x < w; ++x)
                px.push_back(row[x] == '#' ? 0xFFFFFFFFu : 0x00FFFFFFu);
        CSprite* s = new CSprite();
        CBitmap32** frames = static_cast<CBitmap32**>(MM_Alloc(sizeof(CBitmap32*), true));
        frames[0] = CBitmap32::FromPixels(px.data(), w, h);
        s->AdoptBitmaps(frames, 1);
        s->precise = !precise; // SetPrecise acts on a change only
        s->SetPrecise(precise);
        return Sprite_Append(s);
    }

    static CInstance* Place(int32_t object, float x, float y, int32_t sprite = -1)
    {
        CInstance* i = Run_Room->CreateInstance(x, y, object);
        if (sprite >= 0) i->SetSpriteIndex(sprite);
        return i;
    }

    // Calls a built-in by name with real arguments (or the Values given) and answers its result.
    static Value CallValues(const char* name, CInstance* self, std::vector<Value> args,
                            CInstance* other = nullptr)
    {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
        std::vector<Value*> pointers;
        for (Value& v : args)
            pointers.push_back(&v);
        Value result{}; // Undefined after the call when the handler sets nothing
        Builtin_CallByIndex(self, other, result, int(args.size()), id, pointers.data());
        for (Value& v : args)
            Value_Release(v);
        return result;
    }

    static double Call(const char* name, CInstance* self, std::initializer_list<double> args,
                       CInstance* other = nullptr)
    {
        std::vector<Value> values;
        for (double d : args)
        {
            Value v{};
            Value_SetReal(v, d);
            values.push_back(v);
        }
        Value r = CallValues(name, self, values, other);
        const double d = Value_AsReal(r);
        Value_Release(r);
        return d;
    }

    int32_t box10 = -1;
};
