// Game_Common: the access helpers of the compiled game and its one script, `sec`.
// Depends on: values and their operators, Variable_Main (built-in variables, selectors),
// Code_Function (calls by index), the runner's global slot array.
#include "Game/Game_Common.h"

#include "Base/Convert.h"
#include "Game/Game_Events.h"

namespace Quenbo
{
int32_t ToId(double d)
{
    return Real_TruncToInt32OrMin(d);
}

void PutValue(Value& dest, const Value& src)
{
    if (&dest == &src) return;
    Value_Assign(dest, src);
}

Value& Global(GlobalSlot g)
{
    // The runner allocates the array whenever the descriptor asks for global slots; a scratch
    // Value keeps a game started without one from writing through null.
    static Value scratch;
    if (GlobalSlots) return GlobalSlots[g];
    Value_Release(scratch);
    Value_SetReal(scratch, 0.0);
    return scratch;
}

double BuiltinGet(CInstance* self, VariableRecord r, int32_t index)
{
    Value v = Value_MakeReal(0.0);
    Variable_Get(self, VarId(r), index, v);
    const double d = Num(v);
    Value_Release(v);
    return d;
}

void BuiltinSetValue(CInstance* self, VariableRecord r, Value& v, int32_t index)
{
    Variable_Set(self, VarId(r), index, v);
}

void BuiltinSet(CInstance* self, VariableRecord r, double d, int32_t index)
{
    Value v = Value_MakeReal(d);
    Variable_Set(self, VarId(r), index, v);
    Value_Release(v);
}

double OtherGet(double selector, InstanceSlot s)
{
    Value v = Value_MakeReal(0.0);
    Variable_GetSlotBySelector(ToId(selector), s, ARRAY_INDEX_NONE, v);
    const double d = Num(v);
    Value_Release(v);
    return d;
}

void OtherSet(double selector, InstanceSlot s, double d)
{
    Value v = Value_MakeReal(d);
    Variable_SetSlotBySelector(ToId(selector), s, ARRAY_INDEX_NONE, v);
    Value_Release(v);
}

double OtherBuiltinGet(double selector, VariableRecord r)
{
    Value v = Value_MakeReal(0.0);
    Variable_GetBySelector(ToId(selector), VarId(r), ARRAY_INDEX_NONE, v);
    const double d = Num(v);
    Value_Release(v);
    return d;
}

void OtherBuiltinSet(double selector, VariableRecord r, double d)
{
    Value v = Value_MakeReal(d);
    Variable_SetBySelector(ToId(selector), VarId(r), ARRAY_INDEX_NONE, v);
    Value_Release(v);
}

Value& CallValues(CInstance* self, CInstance* other, Value& result, FunctionRecord f,
                  std::initializer_list<Value*> args)
{
    Value* pointers[16];
    int argc = 0;
    for (Value* a : args)
        if (argc < 16) pointers[argc++] = a;
    return Builtin_CallByIndex(self, other, result, argc, FunId(f), pointers);
}

double Call(CInstance* self, CInstance* other, Value& result, FunctionRecord f, std::initializer_list<double> args)
{
    Value values[16];
    Value* pointers[16];
    int argc = 0;
    for (double d : args)
    {
        if (argc == 16) break;
        Value_SetReal(values[argc], d);
        pointers[argc] = &values[argc];
        ++argc;
    }
    return Num(Builtin_CallByIndex(self, other, result, argc, FunId(f), pointers));
}

void Inherited(CInstance* self, CInstance* other, Value& result)
{
    Builtin_CallByIndex(self, other, result, 0, FunId(F_event_inherited), nullptr);
}

void PlaySound(CInstance* self, CInstance* other, Value& result, SoundIndex sound, bool loop)
{
    Call(self, other, result, F_audio_play_sound, {double(sound), 0.0, loop ? 1.0 : 0.0});
}

UnitResult::UnitResult()
{
    value = Value_MakeUndefined();
}

UnitResult::~UnitResult()
{
    if (Value_IsString(value) || Value_IsArray(value)) Value_Release(value);
}

double Sec(CInstance* self, CInstance* other, Value& result, double seconds)
{
    Value argument = Value_MakeReal(seconds);
    Value* args[] = {&argument};
    return Num(vns_Script_sec(self, other, result, 1, args));
}
} // namespace Quenbo

using namespace Quenbo;

// sec(seconds): the duration in steps at the current room speed. The product is not rounded;
// the alarm setter rounds what it is given. A call without an argument reads it as 0.
Value& vns_Script_sec(CInstance* self, CInstance*, Value& result, int argc, Value** args)
{
    Value speed = Value_MakeReal(0.0);
    Variable_Get(self, VarId(V_room_speed), ARRAY_INDEX_NONE, speed);
    Value zero = Value_MakeReal(0.0);
    const Value& seconds = (argc > 0 && args && args[0]) ? *args[0] : zero;
    Value product = Value_MakeUndefined();
    Value_Mul(product, speed, seconds);
    Value_Release(result);
    Value_SetReal(result, Num(product));
    Value_Release(product);
    Value_Release(speed);
    return result;
}
