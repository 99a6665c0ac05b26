// Function_Misc: the miscellaneous built-ins. Registered here so far: the event built-ins, which
// let a script perform events itself (event_perform, event_user, event_perform_object,
// event_inherited); the rest of the module registers after them.
#include "Base/Convert.h"
#include "Code/Code_Function.h"
#include "Code/Code_Value.h"
#include "Function/Function_Register.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"

namespace
{
int32_t ArgInt(const Value* args, int i)
{
    return Real_ToInt32Round(Value_AsReal(args[i]));
}

void F_EventPerform(Value& result, CInstance* self, CInstance* other, int, Value* args)
{
    Value_SetReal(result, 0.0);
    PerformInstanceEvent(self, other, ArgInt(args, 0), ArgInt(args, 1));
}

void F_EventUser(Value& result, CInstance* self, CInstance* other, int, Value* args)
{
    Value_SetReal(result, 0.0);
    PerformInstanceEvent(self, other, EVENT_OTHER, ArgInt(args, 0) + 10);
}

void F_EventPerformObject(Value& result, CInstance* self, CInstance* other, int, Value* args)
{
    Value_SetReal(result, 0.0);
    PerformObjectEvent(self, other, ArgInt(args, 0), ArgInt(args, 1), ArgInt(args, 2));
}

void F_EventInherited(Value& result, CInstance* self, CInstance* other, int, Value*)
{
    Value_SetReal(result, 0.0);
    CObject* object = Object_GetByIndex(CurrentEventObject);
    if (object == nullptr || object->parent == nullptr) return;
    PerformObjectEvent(self, other, object->parent->index, CurrentEventType, CurrentEventNumber);
}
} // namespace

void MiscFunctions_Register()
{
    Code_Function_Add("event_inherited", F_EventInherited, 0);
    Code_Function_Add("event_perform", F_EventPerform, 2);
    Code_Function_Add("event_user", F_EventUser, 1);
    Code_Function_Add("event_perform_object", F_EventPerformObject, 3);
}
