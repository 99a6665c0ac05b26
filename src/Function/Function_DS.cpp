// Function_DS: the ds_* built-ins. Handlers only read and check arguments and call into the
// containers (Support/DS_*). Conventions: the id is argument 0 rounded (halves to even) unless a
// handler says otherwise; a bad id is "Data structure with index does not exist." (not fatal)
// and the handler returns with the result as far as it had set it; results are reals.
#include "Function/Function_DS.h"

#include "Base/Convert.h"
#include "Code/Code_Error.h"
#include "Function/Function_Register.h"
#include "Support/DS_Grid.h"
#include "Support/DS_List.h"
#include "Support/DS_Priority.h"
#include "Support/DS_Secure.h"
#include "Support/DS_StackQueue.h"
#include "Support/Support_Startup.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

// Turns script calls on stacks, queues, lists, maps, priority queues and grids into operations on
// container objects held in one id table per kind. A typical handler converts argument 0 to an id,
// fetches the container from its table, applies the remaining arguments and stores the answer in
// result; templates and small helpers carry the bodies that differ just by table, method or
// operation. kDsBuiltins pairs the script names with the handlers for registration. The engine
// functions at the end work on the same tables, some directly and some by running a handler on
// arguments built by hand, so script and engine code can use each other's ids.
const char* const kDsBadIdMessage = "Data structure with index does not exist.";

namespace
{
// Gives the handlers one signature, which must fit BuiltinHandler for the table below to take
// their addresses. The two instance pointers have no names, so a handler cannot use them and
// engine code can pass nullptr for both.
#define DS_HANDLER(name) void name([[maybe_unused]] Value& result, CInstance*, CInstance*, [[maybe_unused]] int argc, [[maybe_unused]] Value* args)

// A number argument as a real. Strings, arrays and the other kinds give NaN, which every
// conversion below turns into an id or position that names nothing (never id 0 by accident).
double Num(const Value& v)
{
    // A real whose kind word carries a nested flag fails this test and is picked up by the switch
    // on Kind().
    if (v.kind == VALUE_REAL) return v.real; // nearly every argument, its kind word plain
    switch (v.Kind())
    {
    case VALUE_REAL: return v.real;
    case VALUE_INT32: return v.i32;
    // A double holds whole numbers exactly up to 2^53, so a larger int64 may lose its low bits;
    // that is far beyond what an int32 id can name.
    case VALUE_INT64: return static_cast<double>(v.i64);
    default: return std::numeric_limits<double>::quiet_NaN();
    }
}
// The usual conversion for ids, indexes and cell positions: 2.5 gives 2, 3.5 gives 4.
int32_t Round(const Value& v)
{
    return Real_ToInt32Round(Num(v));
}
// Cuts the fraction off, so 2.7 gives 2 where Round gives 3. Swapping one for the other in a
// handler changes which container a fractional id reaches.
int32_t Trunc(const Value& v)
{
    return Real_TruncToInt32OrMin(Num(v));
}

// The false marks the report as not fatal, so control comes back and the caller still has to leave
// its handler itself.
void BadId()
{
    Error_ReportRuntime(kDsBadIdMessage, false);
}

// Handlers are called with what the source passed; the compiler checks the registered count, but
// a bad call must not read past the arguments.
bool EnoughArgs(int argc, int needed)
{
    // Extra arguments pass, which lets ds_queue_enqueue take several values and the read handlers
    // look for an optional third argument.
    if (argc >= needed) return true;
    Error_ReportRuntime("Illegal argument count", false);
    return false;
}

// Returns null after reporting, so callers just leave and must not report again. The pointer is
// borrowed: the table owns the container until Detach. Code that treats a missing container as
// normal calls table.Get instead.
template <class T> T* Lookup(DsIdTable<T>& table, int32_t id)
{
    T* c = table.Get(id);
    if (!c) BadId();
    return c;
}

// For paths where result may hold something that has to be released first; handlers that call
// Value_SetReal directly count on result arriving without such content.
void SetRealResult(Value& result, double d)
{
    Value_Release(result);
    Value_SetReal(result, d);
}

// A copy whose flag byte is cleared: a nested container reads as its plain id.
void CopyPlain(Value& result, const Value& v)
{
    Value_Assign(result, v);
    // The mask is applied to the copy, so the element inside the container keeps its nested mark.
    result.kind &= VALUE_KIND_MASK;
}

// A lookup's answer: a copy of what it found, with the flag byte of its kind word cleared (a nested
// container reads as its plain id), or Undefined when it found nothing. The interpreters hand a
// handler a Real 0 result, so the Undefined is set here.
void AnswerPlain(Value& result, const Value* found)
{
    if (found) CopyPlain(result, *found);
    else
    {
        Value_Release(result);
        Value_SetUndefined(result);
    }
}

// The same with the whole kind word kept (the priority queue's answers).
void AnswerWhole(Value& result, const Value* found)
{
    if (found) Value_Assign(result, *found);
    else
    {
        Value_Release(result);
        Value_SetUndefined(result);
    }
}

// A writer's text; for one it refused, the failure's empty text and the error: the text bound's
// error that + and * give (which ends the run), or the report that an array in the container
// holds itself (the game goes on, as json_encode's and game_save's do).
void SetWrittenText(Value& result, char* text, DsTextStatus status, const char* name)
{
    Value_Release(result);
    if (status == DsTextStatus::Made)
    {
        // The buffer passes to result here, which is why neither this function nor WriteIn frees
        // it.
        Value_TakeString(result, text);
        return;
    }
    // Set ahead of the error calls, so that result holds a valid string again after the release
    // above when the game goes on.
    Value_SetString(result, "");
    if (status == DsTextStatus::TooLong)
    {
        Script_RuntimeError("%s", STRING_TOO_LONG_ERROR);
        return;
    }
    char message[128];
    // snprintf stops at the buffer's size, so a long name would shorten the message and not run
    // past the 128 bytes.
    std::snprintf(message, sizeof message, "ERROR: %s: an array in it holds itself; no text was made",
                  name);
    Error_Show(message, false);
}

// Whether argument k is a number; when it is not, the number reader reports it (so a text
// passed as an id names no container instead of container 0).
bool NumberArg(Value* args, int k)
{
    switch (args[k].Kind())
    {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: return true;
    // Called for its error report alone; the number it returns is dropped.
    default: Arg_GetReal(args, k); return false;
    }
}

// The legacy switch of the read built-ins: exactly three arguments and the third above 0.
bool LegacyArg(int argc, Value* args)
{
    // argc is tested first so that args[2] is not read when it was not passed. A third argument of
    // 1 turns the switch on, 0 or -1 leaves it off, and a call with four arguments counts as off.
    return argc == 3 && Arg_GetInt32(args, 2) > 0;
}

// --- Shared ---------------------------------------------------------------------------------

DS_HANDLER(F_DsSetPrecision)
{
    if (!EnoughArgs(argc, 1)) return;
    double p = Num(args[0]);
    // One setting for the program, not one per container. The sign is dropped, so -0.01 sets 0.01,
    // and an argument that is no number leaves the old precision in place.
    if (!std::isnan(p)) DsPrecision = std::fabs(p);
}

// Asks the tables through Get, because a missing container is an ordinary answer here and Lookup
// would report it. Ids are counted per kind: id 3 may be a live list while no map 3 exists, so the
// type has to come with the id.
DS_HANDLER(F_DsExists)
{
    Value_SetReal(result, 1.0);
    if (!EnoughArgs(argc, 2)) return;
    int32_t id = Round(args[0]);
    bool live;
    switch (Round(args[1]))
    {
    case DS_TYPE_MAP: live = DsMapTable.Get(id) != nullptr; break;
    case DS_TYPE_LIST: live = DsListTable.Get(id) != nullptr; break;
    case DS_TYPE_STACK: live = DsStackTable.Get(id) != nullptr; break;
    case DS_TYPE_QUEUE: live = DsQueueTable.Get(id) != nullptr; break;
    case DS_TYPE_GRID: live = DsGridTable.Get(id) != nullptr; break;
    case DS_TYPE_PRIORITY: live = DsPriorityTable.Get(id) != nullptr; break;
    // A type outside the six above answers 0 without a report.
    default: live = false; break;
    }
    if (!live) result.real = 0.0;
}

// The create / destroy / clear / copy / size / empty / write / read built-ins of the four
// sequence-like kinds share their shape.
template <class T> void CreateIn(Value& result, DsIdTable<T>& table)
{
    // From here the table owns the container, and the id that Add returns is what the script keeps
    // to reach it.
    Value_SetReal(result, table.Add(new T()));
}
template <class T> void DestroyIn(DsIdTable<T>& table, int argc, Value* args)
{
    if (!EnoughArgs(argc, 1)) return;
    int32_t id = Round(args[0]);
    if (!Lookup(table, id)) return;
    // Lookup above just checks and reports. Detach empties the slot before the delete, so the
    // table does not keep a pointer to a dead object, and a second destroy while the slot is empty
    // reports a bad id.
    delete table.Detach(id);
}
// Argument 0 is the destination and argument 1 the source. Both are looked up before anything is
// changed, so a bad source leaves the destination as it was, and when both are bad one report is
// made, for the destination.
template <class T> void CopyIn(DsIdTable<T>& table, int argc, Value* args)
{
    if (!EnoughArgs(argc, 2)) return;
    T* dest = Lookup(table, Round(args[0]));
    if (!dest) return;
    T* source = Lookup(table, Round(args[1]));
    if (!source) return;
    dest->CopyFrom(source);
}
// Serves two built-ins: empty chooses between a 1 or 0 answer and the element count. A bad id
// leaves result as it came in, and DsQueue_Size relies on that to notice the failure.
template <class T> void SizeIn(Value& result, DsIdTable<T>& table, int argc, Value* args, bool empty)
{
    if (!EnoughArgs(argc, 1)) return;
    T* c = Lookup(table, Round(args[0]));
    if (!c) return;
    Value_SetReal(result, empty ? (c->Empty() ? 1.0 : 0.0) : c->Size());
}
// The name goes along just for the error message. WriteText fills status, and SetWrittenText
// decides from it what becomes of the text.
template <class T>
void WriteIn(Value& result, DsIdTable<T>& table, int argc, Value* args, const char* name)
{
    if (!EnoughArgs(argc, 1)) return;
    T* c = Lookup(table, Round(args[0]));
    if (!c) return;
    DsTextStatus status;
    char* text = c->WriteText(&status);
    SetWrittenText(result, text, status, name);
}
template <class T> void ReadIn(DsIdTable<T>& table, int argc, Value* args)
{
    // The number check has to come before the id is used, since a text as id must end the call
    // here with its own report.
    if (!EnoughArgs(argc, 2) || !NumberArg(args, 0)) return;
    T* c = Lookup(table, Arg_GetInt32(args, 0));
    if (!c) return;
    const char* text = Arg_GetString(args, 1);
    // Leaving before ReadText keeps the old contents when no text could be read from argument 1.
    if (!text) return;
    c->ReadText(text, LegacyArg(argc, args));
}

// --- ds_stack -------------------------------------------------------------------------------

DS_HANDLER(F_DsStackCreate)
{
    CreateIn(result, DsStackTable);
}
DS_HANDLER(F_DsStackDestroy)
{
    DestroyIn(DsStackTable, argc, args);
}
DS_HANDLER(F_DsStackClear)
{
    if (!EnoughArgs(argc, 1)) return;
    if (CDS_Stack* s = Lookup(DsStackTable, Round(args[0]))) s->Clear();
}
DS_HANDLER(F_DsStackCopy)
{
    CopyIn(DsStackTable, argc, args);
}
DS_HANDLER(F_DsStackSize)
{
    SizeIn(result, DsStackTable, argc, args, false);
}
DS_HANDLER(F_DsStackEmpty)
{
    SizeIn(result, DsStackTable, argc, args, true);
}
DS_HANDLER(F_DsStackPush)
{
    // The id is truncated here, unlike the other stack built-ins.
    CDS_Stack* s = argc >= 2 ? DsStackTable.Get(Trunc(args[0])) : nullptr;
    // Too few arguments and a dead id share this path, so a push with an id and no value gives the
    // bad-id report and not one about the argument count.
    if (!s)
    {
        BadId();
        return;
    }
    // Values go on from left to right, so pushing 1, 2, 3 in one call leaves 3 on top.
    for (int i = 1; i < argc; ++i) s->Push(args[i]);
}
DS_HANDLER(F_DsStackPop)
{
    if (!EnoughArgs(argc, 1)) return;
    CDS_Stack* s = Lookup(DsStackTable, Round(args[0]));
    if (!s) return;
    // Set first so that an empty stack, for which Pop returns null, answers 0.
    Value_SetReal(result, 0.0);
    if (Value* v = s->Pop()) Value_Assign(result, *v);
}
DS_HANDLER(F_DsStackTop)
{
    if (!EnoughArgs(argc, 1)) return;
    CDS_Stack* s = Lookup(DsStackTable, Round(args[0]));
    if (!s) return;
    // An empty stack answers 0 here too, so a script that stores zeros needs ds_stack_empty to
    // tell the two cases apart.
    Value_SetReal(result, 0.0);
    if (Value* v = s->Top()) Value_Assign(result, *v);
}
DS_HANDLER(F_DsStackWrite)
{
    WriteIn(result, DsStackTable, argc, args, "ds_stack_write");
}
DS_HANDLER(F_DsStackRead)
{
    ReadIn(DsStackTable, argc, args);
}

// --- ds_queue -------------------------------------------------------------------------------

DS_HANDLER(F_DsQueueCreate)
{
    CreateIn(result, DsQueueTable);
}
DS_HANDLER(F_DsQueueDestroy)
{
    DestroyIn(DsQueueTable, argc, args);
}
DS_HANDLER(F_DsQueueClear)
{
    if (!EnoughArgs(argc, 1)) return;
    if (CDS_Queue* q = Lookup(DsQueueTable, Round(args[0]))) q->Clear();
}
DS_HANDLER(F_DsQueueCopy)
{
    CopyIn(DsQueueTable, argc, args);
}
DS_HANDLER(F_DsQueueSize)
{
    SizeIn(result, DsQueueTable, argc, args, false);
}
DS_HANDLER(F_DsQueueEmpty)
{
    SizeIn(result, DsQueueTable, argc, args, true);
}
DS_HANDLER(F_DsQueueEnqueue)
{
    // An id alone is accepted and adds nothing, whereas ds_stack_push and ds_list_add report such
    // a call.
    if (!EnoughArgs(argc, 1)) return;
    CDS_Queue* q = Lookup(DsQueueTable, Round(args[0]));
    if (!q) return;
    // Joined from left to right, so the first value after the id is the first of them to come out.
    for (int i = 1; i < argc; ++i) q->Enqueue(args[i]);
}
// The queue method to run comes in as a member pointer. Its null return, for an empty queue,
// leaves the 0 that is set just before the call.
void QueueRead(Value& result, int argc, Value* args, Value* (CDS_Queue::*take)())
{
    if (!EnoughArgs(argc, 1)) return;
    CDS_Queue* q = Lookup(DsQueueTable, Round(args[0]));
    if (!q) return;
    Value_SetReal(result, 0.0);
    if (Value* v = (q->*take)()) Value_Assign(result, *v);
}
DS_HANDLER(F_DsQueueDequeue)
{
    QueueRead(result, argc, args, &CDS_Queue::Dequeue);
}
DS_HANDLER(F_DsQueueHead)
{
    if (!EnoughArgs(argc, 1)) return;
    CDS_Queue* q = Lookup(DsQueueTable, Round(args[0]));
    if (!q) return;
    Value_SetReal(result, 0.0);
    if (Value* v = q->Head()) Value_Assign(result, *v);
}
DS_HANDLER(F_DsQueueTail)
{
    if (!EnoughArgs(argc, 1)) return;
    CDS_Queue* q = Lookup(DsQueueTable, Round(args[0]));
    if (!q) return;
    Value_SetReal(result, 0.0);
    if (Value* v = q->Tail()) Value_Assign(result, *v);
}
DS_HANDLER(F_DsQueueWrite)
{
    WriteIn(result, DsQueueTable, argc, args, "ds_queue_write");
}
DS_HANDLER(F_DsQueueRead)
{
    ReadIn(DsQueueTable, argc, args);
}

// --- ds_list --------------------------------------------------------------------------------

CDS_List* ListArg(int argc, Value* args, int needed)
{
    // Null stands for too few arguments as well as for a dead id. Either has been reported by
    // then, so handlers simply do nothing more.
    if (!EnoughArgs(argc, needed)) return nullptr;
    return Lookup(DsListTable, Round(args[0]));
}

DS_HANDLER(F_DsListCreate)
{
    int32_t id = DsList_AllocId();
    // Allocating the id does not make the object: the slot must be filled here before the id goes
    // out. Stacks, queues and priority queues get both steps from the table's Add.
    DsListTable.slots[id] = new CDS_List();
    Value_SetReal(result, id);
}
DS_HANDLER(F_DsListDestroy)
{
    if (!EnoughArgs(argc, 1)) return;
    int32_t id = Round(args[0]);
    // InRange takes the place of Lookup because Lookup would also report a slot that was emptied
    // earlier; here an id outside the table is the one case reported.
    if (!DsListTable.InRange(id))
    {
        BadId();
        return;
    }
    // Detach gives null for an emptied slot, and deleting a null pointer does nothing.
    delete DsListTable.Detach(id); // an emptied slot is ignored silently
}
DS_HANDLER(F_DsListClear)
{
    if (CDS_List* l = ListArg(argc, args, 1)) l->Clear();
}
DS_HANDLER(F_DsListCopy)
{
    CopyIn(DsListTable, argc, args);
}
DS_HANDLER(F_DsListSize)
{
    SizeIn(result, DsListTable, argc, args, false);
}
DS_HANDLER(F_DsListEmpty)
{
    SizeIn(result, DsListTable, argc, args, true);
}
DS_HANDLER(F_DsListAdd)
{
    // As with ds_stack_push, a call without a value ends in the bad-id report, but the id is
    // rounded here and not truncated.
    CDS_List* l = argc >= 2 ? DsListTable.Get(Round(args[0])) : nullptr;
    if (!l)
    {
        BadId();
        return;
    }
    // Appended in argument order, so adding 1, 2, 3 in one call puts 3 at the end.
    for (int i = 1; i < argc; ++i) l->Add(args[i]);
}
DS_HANDLER(F_DsListInsert)
{
    // The position is passed on as converted; what happens for one outside the list is decided by
    // CDS_List, not by the handler.
    if (CDS_List* l = ListArg(argc, args, 3)) l->Insert(Round(args[1]), args[2]);
}
DS_HANDLER(F_DsListReplace)
{
    if (CDS_List* l = ListArg(argc, args, 3)) l->Replace(Round(args[1]), args[2]);
}
DS_HANDLER(F_DsListDelete)
{
    if (CDS_List* l = ListArg(argc, args, 2)) l->Delete(Round(args[1]));
}
DS_HANDLER(F_DsListFindIndex)
{
    if (!EnoughArgs(argc, 2)) return;
    CDS_List* l = Lookup(DsListTable, Trunc(args[0])); // truncated, unlike the other list built-ins
    if (!l) return;
    Value_SetReal(result, l->FindIndex(args[1]));
}
DS_HANDLER(F_DsListFindValue)
{
    CDS_List* l = ListArg(argc, args, 2);
    if (!l) return;
    AnswerPlain(result, l->GetItem(Round(args[1])));
}
void MarkElement(Value& result, int argc, Value* args, uint32_t flag)
{
    CDS_List* l = ListArg(argc, args, 2);
    if (!l) return;
    Value* v = l->GetItem(Round(args[1]));
    // The flag is set on the stored element, while the answer below is a copy without it. Setting
    // it twice is the same as setting it once, and a position without an element is skipped and
    // answers Undefined.
    if (v) v->kind |= flag;
    AnswerPlain(result, v);
}
DS_HANDLER(F_DsListMarkAsList)
{
    MarkElement(result, argc, args, ValueFlag_NestedList);
}
DS_HANDLER(F_DsListMarkAsMap)
{
    MarkElement(result, argc, args, ValueFlag_NestedMap);
}
DS_HANDLER(F_DsListSort)
{
    // True from 0.5 upward. An argument that is no number becomes NaN, fails the comparison and
    // counts as false.
    if (CDS_List* l = ListArg(argc, args, 2)) l->Sort(Num(args[1]) >= 0.5);
}
DS_HANDLER(F_DsListShuffle)
{
    if (CDS_List* l = ListArg(argc, args, 1)) l->Shuffle();
}
DS_HANDLER(F_DsListWrite)
{
    WriteIn(result, DsListTable, argc, args, "ds_list_write");
}
DS_HANDLER(F_DsListRead)
{
    ReadIn(DsListTable, argc, args);
}
DS_HANDLER(F_DsListSet)
{
    // The last parameter is an optional output. Null means nothing is wanted back;
    // ds_list_set_post passes result there.
    if (CDS_List* l = ListArg(argc, args, 3)) l->Set(Round(args[1]), args[2], nullptr);
}
DS_HANDLER(F_DsListSetPost)
{
    CDS_List* l = ListArg(argc, args, 3);
    if (!l) return;
    int32_t pos = Round(args[1]);
    // A negative position is dropped before it reaches Set, and result stays as it came in.
    if (pos >= 0) l->Set(pos, args[2], &result);
}
DS_HANDLER(F_DsListSetPre)
{
    CDS_List* l = ListArg(argc, args, 3);
    if (!l) return;
    l->Set(Round(args[1]), args[2], nullptr);
    // Answers the value that was passed and does not read it back from the list, so the answer
    // does not depend on what Set did with the position.
    Value_Assign(result, args[2]);
}

// --- ds_map ---------------------------------------------------------------------------------

CDS_Map* MapArg(int argc, Value* args, int needed)
{
    // Reports like ListArg and does not touch result, so a handler that must answer 0 for a bad
    // map sets that 0 before calling.
    if (!EnoughArgs(argc, needed)) return nullptr;
    return Lookup(DsMapTable, Round(args[0]));
}

DS_HANDLER(F_DsMapCreate)
{
    // A bucket count is taken from a single argument alone, truncated, so 16.9 asks for 16; with
    // no argument, or with more than one, the default applies.
    int32_t buckets = argc == 1 ? Trunc(args[0]) : CDS_Map::kDefaultBuckets;
    int32_t id = DsMap_AllocId();
    DsMapTable.slots[id] = new CDS_Map(buckets);
    Value_SetReal(result, id);
}
DS_HANDLER(F_DsMapDestroy)
{
    if (!EnoughArgs(argc, 1)) return;
    int32_t id = Round(args[0]);
    // The same rule as for lists: an id outside the table is reported, while a map that was
    // already destroyed passes quietly.
    if (!DsMapTable.InRange(id))
    {
        BadId();
        return;
    }
    delete DsMapTable.Detach(id); // an emptied slot is ignored silently
}
DS_HANDLER(F_DsMapClear)
{
    if (CDS_Map* m = MapArg(argc, args, 1)) m->Clear();
}
DS_HANDLER(F_DsMapCopy)
{
    if (!EnoughArgs(argc, 2)) return;
    CDS_Map* dest = Lookup(DsMapTable, Round(args[0]));
    if (!dest) return;
    CDS_Map* source = Lookup(DsMapTable, Round(args[1]));
    if (!source) return;
    dest->CopyFrom(source);
}
DS_HANDLER(F_DsMapSize)
{
    SizeIn(result, DsMapTable, argc, args, false);
}
DS_HANDLER(F_DsMapEmpty)
{
    SizeIn(result, DsMapTable, argc, args, true);
}
DS_HANDLER(F_DsMapAdd)
{
    // Set before the checks so that a bad id or a short call answers 0, the same as when Add
    // refuses the entry.
    Value_SetReal(result, 0.0);
    if (CDS_Map* m = MapArg(argc, args, 3)) result.real = m->Add(args[1], args[2]) ? 1.0 : 0.0;
}
DS_HANDLER(F_DsMapSet)
{
    if (CDS_Map* m = MapArg(argc, args, 3)) m->Set(args[1], args[2], nullptr);
}
DS_HANDLER(F_DsMapSetPre)
{
    if (!EnoughArgs(argc, 3)) return;
    // Assigned before the lookup, so the answer is the passed value even when the id turns out
    // bad. ds_list_set_pre differs: there a bad id leaves result alone.
    Value_Assign(result, args[2]);
    if (CDS_Map* m = Lookup(DsMapTable, Round(args[0]))) m->Set(args[1], args[2], nullptr);
}
DS_HANDLER(F_DsMapSetPost)
{
    if (CDS_Map* m = MapArg(argc, args, 3)) m->Set(args[1], args[2], &result);
}

// The value of the list and map forms: a plain Real naming a live container of that kind, stored
// with the nested mark so that the map owns it. False (reported) otherwise.
bool NestedValue(const Value& v, bool isMap, Value& marked)
{
    // Compares the whole kind word, so an integer or an already marked real is refused even if its
    // number names a live container. The test also guards the reads of v.real behind it. The id is
    // truncated for the check: 4.8 looks for container 4.
    bool live = v.kind == VALUE_REAL &&
                (isMap ? DsMapTable.Get(Real_TruncToInt32OrMin(v.real)) != nullptr
                       : DsListTable.Get(Real_TruncToInt32OrMin(v.real)) != nullptr);
    if (!live)
    {
        Error_ReportRuntime(isMap ? "Invalid map index for value" : "Invalid list index for value", false);
        return false;
    }
    Value_SetReal(marked, v.real);
    marked.kind |= isMap ? ValueFlag_NestedMap : ValueFlag_NestedList;
    return true;
}
// The body of four handlers: isMap picks the kind the value must name, replace picks Replace over
// Add. The outer map is checked first, so a call with both ids wrong reports the map alone. The
// marked value is built separately, so the script's own argument does not get the flag, and a
// refused value leaves the answer at 0.
void AddNested(Value& result, int argc, Value* args, bool isMap, bool replace)
{
    Value_SetReal(result, 0.0);
    CDS_Map* m = MapArg(argc, args, 3);
    if (!m) return;
    Value marked;
    if (!NestedValue(args[2], isMap, marked)) return;
    bool done = replace ? m->Replace(args[1], marked) : m->Add(args[1], marked);
    result.real = done ? 1.0 : 0.0;
}
DS_HANDLER(F_DsMapAddList)
{
    AddNested(result, argc, args, false, false);
}
DS_HANDLER(F_DsMapAddMap)
{
    AddNested(result, argc, args, true, false);
}
DS_HANDLER(F_DsMapReplace)
{
    Value_SetReal(result, 0.0);
    if (CDS_Map* m = MapArg(argc, args, 3)) result.real = m->Replace(args[1], args[2]) ? 1.0 : 0.0;
}
DS_HANDLER(F_DsMapReplaceList)
{
    AddNested(result, argc, args, false, true);
}
DS_HANDLER(F_DsMapReplaceMap)
{
    AddNested(result, argc, args, true, true);
}
DS_HANDLER(F_DsMapDelete)
{
    if (CDS_Map* m = MapArg(argc, args, 2)) m->Delete(args[1]);
}
DS_HANDLER(F_DsMapExists)
{
    CDS_Map* m = MapArg(argc, args, 2);
    if (!m) return;
    Value_SetReal(result, m->Exists(args[1]) ? 1.0 : 0.0);
}
DS_HANDLER(F_DsMapFindValue)
{
    CDS_Map* m = MapArg(argc, args, 2);
    if (!m) return;
    DsMapEntry* e = m->Find(args[1]);
    // A missing key answers Undefined, which a script can tell apart from a stored 0.
    AnswerPlain(result, e ? &e->value : nullptr);
}
DS_HANDLER(F_DsMapFindPrevious)
{
    CDS_Map* m = MapArg(argc, args, 2);
    if (!m) return;
    DsMapEntry* e = m->FindPrevious(args[1]);
    // The answer is the neighbouring entry's key, not its value; Undefined says there is no such
    // entry.
    AnswerPlain(result, e ? &e->key : nullptr);
}
DS_HANDLER(F_DsMapFindNext)
{
    CDS_Map* m = MapArg(argc, args, 2);
    if (!m) return;
    DsMapEntry* e = m->FindNext(args[1]);
    AnswerPlain(result, e ? &e->key : nullptr);
}
DS_HANDLER(F_DsMapFindFirst)
{
    CDS_Map* m = MapArg(argc, args, 1);
    if (!m) return;
    DsMapEntry* e = m->FindFirst();
    // An empty map answers Undefined straight away, so a walk that goes on with ds_map_find_next
    // can test its start and its end in the same way.
    AnswerPlain(result, e ? &e->key : nullptr);
}
DS_HANDLER(F_DsMapFindLast)
{
    CDS_Map* m = MapArg(argc, args, 1);
    if (!m) return;
    DsMapEntry* e = m->FindLast();
    AnswerPlain(result, e ? &e->key : nullptr);
}
DS_HANDLER(F_DsMapWrite)
{
    CDS_Map* m = MapArg(argc, args, 1);
    if (!m) return;
    DsTextStatus status;
    char* text = m->WriteText(&status);
    SetWrittenText(result, text, status, "ds_map_write");
}
DS_HANDLER(F_DsMapRead)
{
    if (!EnoughArgs(argc, 2) || !NumberArg(args, 0)) return;
    // The arguments are read before the map is looked up, so their own reports come ahead of a
    // bad-id report.
    double id = Arg_GetReal(args, 0);
    const char* text = Arg_GetString(args, 1);
    if (argc >= 3) Arg_GetReal(args, 2); // the legacy switch: checked, without effect here
    CDS_Map* m = Lookup(DsMapTable, Real_ToInt32Round(id));
    // Both tests stand before ReadText, so a dead id or a missing text changes no map.
    if (!m || !text) return;
    m->ReadText(text);
}
// Secure map files: the write's success is not reported to the script.
DS_HANDLER(F_DsMapSecureSave)
{
    Value_SetReal(result, 0.0);
    // The kind has to be tested before str is read, because that member means something just for
    // strings. Another kind ends the call without a report.
    if (!EnoughArgs(argc, 2) || args[1].Kind() != VALUE_STRING) return;
    DsMap_SecureSave(Real_ToInt32Round(Value_AsReal(args[0])), args[1].str);
}
DS_HANDLER(F_DsMapSecureLoad)
{
    // Stays the answer when the argument is missing or is not a string; otherwise DsMap_SecureLoad
    // supplies it.
    Value_SetReal(result, -1.0);
    if (!EnoughArgs(argc, 1) || args[0].Kind() != VALUE_STRING) return;
    Value_SetReal(result, DsMap_SecureLoad(args[0].str));
}

// --- ds_priority ----------------------------------------------------------------------------

CDS_Priority* PriorityArg(int argc, Value* args, int needed)
{
    // The same contract as ListArg: null has already been reported.
    if (!EnoughArgs(argc, needed)) return nullptr;
    return Lookup(DsPriorityTable, Round(args[0]));
}

DS_HANDLER(F_DsPriorityCreate)
{
    CreateIn(result, DsPriorityTable);
}
DS_HANDLER(F_DsPriorityDestroy)
{
    DestroyIn(DsPriorityTable, argc, args);
}
DS_HANDLER(F_DsPriorityClear)
{
    if (CDS_Priority* p = PriorityArg(argc, args, 1)) p->Clear();
}
DS_HANDLER(F_DsPriorityCopy)
{
    CopyIn(DsPriorityTable, argc, args);
}
DS_HANDLER(F_DsPrioritySize)
{
    SizeIn(result, DsPriorityTable, argc, args, false);
}
DS_HANDLER(F_DsPriorityEmpty)
{
    SizeIn(result, DsPriorityTable, argc, args, true);
}
DS_HANDLER(F_DsPriorityAdd)
{
    // Argument 1 is the value and argument 2 its priority, the order that
    // ds_priority_change_priority uses too.
    if (CDS_Priority* p = PriorityArg(argc, args, 3)) p->Add(args[1], args[2]);
}
DS_HANDLER(F_DsPriorityChangePriority)
{
    if (CDS_Priority* p = PriorityArg(argc, args, 3)) p->ChangePriority(args[1], args[2]);
}
DS_HANDLER(F_DsPriorityFindPriority)
{
    CDS_Priority* p = PriorityArg(argc, args, 2);
    if (!p) return;
    // A value that is not in the queue answers Undefined, which differs from a priority of 0.
    AnswerWhole(result, p->FindPriority(args[1]));
}
DS_HANDLER(F_DsPriorityDeleteValue)
{
    if (CDS_Priority* p = PriorityArg(argc, args, 2)) p->DeleteValue(args[1]);
}
DS_HANDLER(F_DsPriorityDeleteMin)
{
    // DeleteMin writes the answer into result itself, while FindMin returns a pointer that goes
    // through AnswerWhole.
    if (CDS_Priority* p = PriorityArg(argc, args, 1)) p->DeleteMin(result);
}
DS_HANDLER(F_DsPriorityFindMin)
{
    CDS_Priority* p = PriorityArg(argc, args, 1);
    if (!p) return;
    AnswerWhole(result, p->FindMin());
}
DS_HANDLER(F_DsPriorityDeleteMax)
{
    if (CDS_Priority* p = PriorityArg(argc, args, 1)) p->DeleteMax(result);
}
DS_HANDLER(F_DsPriorityFindMax)
{
    CDS_Priority* p = PriorityArg(argc, args, 1);
    if (!p) return;
    AnswerWhole(result, p->FindMax());
}
DS_HANDLER(F_DsPriorityWrite)
{
    WriteIn(result, DsPriorityTable, argc, args, "ds_priority_write");
}
DS_HANDLER(F_DsPriorityRead)
{
    ReadIn(DsPriorityTable, argc, args);
}

// --- ds_grid --------------------------------------------------------------------------------

CDS_Grid* GridArg(int argc, Value* args, int needed)
{
    if (!EnoughArgs(argc, needed)) return nullptr;
    return Lookup(DsGridTable, Round(args[0]));
}
// Rounds arguments 1 to 4 and has the grid clip them to its own cells. It does not look at argc,
// so callers must have checked for at least five arguments.
DsGridRect RectArgs(const CDS_Grid* g, Value* args)
{
    return g->ClipRect(Round(args[1]), Round(args[2]), Round(args[3]), Round(args[4]));
}
// The three numbers stay unrounded, so 2.5 remains 2.5 here where a rectangle corner would become
// 2. Callers must have checked for at least four arguments.
DsGridDisk DiskArgs(Value* args)
{
    return DsGridDisk{Num(args[1]), Num(args[2]), Num(args[3])};
}
// The fixed words take 39 characters and two int32 values at most 11 each, 61 in all, so the text
// fits the buffer whatever the sizes.
void ReportGridTooLarge(int32_t w, int32_t h)
{
    char text[128];
    std::snprintf(text, sizeof text, "Error: Can not make a grid of %d x %d cells", w, h);
    Error_ReportRuntime(text, false);
}

DS_HANDLER(F_DsGridCreate)
{
    if (!EnoughArgs(argc, 2)) return;
    int32_t w = Round(args[0]), h = Round(args[1]);
    int32_t id = DsGrid_Create(w, h);
    // A negative id is how DsGrid_Create refuses a size. The report is not fatal, and the negative
    // id is still handed to the script as the answer.
    if (id < 0) ReportGridTooLarge(w, h);
    Value_SetReal(result, id);
}
DS_HANDLER(F_DsGridDestroy)
{
    DestroyIn(DsGridTable, argc, args);
}
DS_HANDLER(F_DsGridCopy)
{
    CopyIn(DsGridTable, argc, args);
}
DS_HANDLER(F_DsGridResize)
{
    CDS_Grid* g = GridArg(argc, args, 3);
    if (!g) return;
    // Tested on the values as given: 0.4 passes here and rounds to an empty grid below.
    if (!(Num(args[1]) > 0.0) || !(Num(args[2]) > 0.0))
    {
        // The true makes this report fatal, unlike the one for a refused size below. Because the
        // tests are written as negated comparisons, a NaN from an argument that is no number ends
        // up here as well.
        Error_ReportRuntime("Error: Can not resize a grid with a dimension of 0\n", true);
        return;
    }
    int32_t w = Round(args[1]), h = Round(args[2]);
    // False means the grid refused the size, which gets the same non-fatal report as in
    // ds_grid_create.
    if (!g->Resize(w, h)) ReportGridTooLarge(w, h);
}
DS_HANDLER(F_DsGridWidth)
{
    Value_SetReal(result, 0.0);
    if (CDS_Grid* g = GridArg(argc, args, 1)) result.real = g->Width();
}
DS_HANDLER(F_DsGridHeight)
{
    Value_SetReal(result, 0.0);
    if (CDS_Grid* g = GridArg(argc, args, 1)) result.real = g->Height();
}
DS_HANDLER(F_DsGridClear)
{
    if (CDS_Grid* g = GridArg(argc, args, 2)) g->Clear(args[1]);
}
void GridApplyAt(int argc, Value* args, DsGridOp op, Value* previous)
{
    if (!EnoughArgs(argc, 4)) return;
    int32_t id = Round(args[0]);
    CDS_Grid* g = Lookup(DsGridTable, id);
    if (!g) return;
    int32_t x = Round(args[1]), y = Round(args[2]);
    // Has to be read before ApplyAt changes the cell. Outside the grid there is no cell to read,
    // so previous keeps what it held.
    if (previous && g->InRange(x, y)) Value_Assign(*previous, *g->Cell(x, y));
    // Called for a position outside the grid as well, so that case is left to ApplyAt, which is
    // also given the grid's id.
    g->ApplyAt(id, op, x, y, args[3]);
}
DS_HANDLER(F_DsGridSet)
{
    GridApplyAt(argc, args, DS_GRID_SET, nullptr);
}
DS_HANDLER(F_DsGridSetPre)
{
    // Needed here although GridApplyAt checks too, because args[3] is read after that call; a
    // short call is then reported once.
    if (!EnoughArgs(argc, 4)) return;
    GridApplyAt(argc, args, DS_GRID_SET, nullptr);
    Value_Assign(result, args[3]);
}
DS_HANDLER(F_DsGridSetPost)
{
    GridApplyAt(argc, args, DS_GRID_SET, &result);
}
DS_HANDLER(F_DsGridAdd)
{
    GridApplyAt(argc, args, DS_GRID_ADD, nullptr);
}
DS_HANDLER(F_DsGridMultiply)
{
    GridApplyAt(argc, args, DS_GRID_MULTIPLY, nullptr);
}
// Takes six arguments: the id, four corners and the value. Set, add and multiply differ by op
// alone.
void GridRegion(int argc, Value* args, DsGridOp op)
{
    CDS_Grid* g = GridArg(argc, args, 6);
    if (g) g->ApplyRegion(op, RectArgs(g, args), args[5]);
}
DS_HANDLER(F_DsGridSetRegion)
{
    GridRegion(argc, args, DS_GRID_SET);
}
DS_HANDLER(F_DsGridAddRegion)
{
    GridRegion(argc, args, DS_GRID_ADD);
}
DS_HANDLER(F_DsGridMultiplyRegion)
{
    GridRegion(argc, args, DS_GRID_MULTIPLY);
}
// The value is argument 4 here, one place earlier than for a region, because a disk is given by
// three numbers and a rectangle by four.
void GridDisk(int argc, Value* args, DsGridOp op)
{
    CDS_Grid* g = GridArg(argc, args, 5);
    if (g) g->ApplyDisk(op, DiskArgs(args), args[4]);
}
DS_HANDLER(F_DsGridSetDisk)
{
    GridDisk(argc, args, DS_GRID_SET);
}
DS_HANDLER(F_DsGridAddDisk)
{
    GridDisk(argc, args, DS_GRID_ADD);
}
DS_HANDLER(F_DsGridMultiplyDisk)
{
    GridDisk(argc, args, DS_GRID_MULTIPLY);
}
void GridGridRegion(int argc, Value* args, DsGridOp op)
{
    if (!EnoughArgs(argc, 8)) return;
    CDS_Grid* g = Lookup(DsGridTable, Round(args[0]));
    if (!g) return;
    CDS_Grid* source = Lookup(DsGridTable, Round(args[1]));
    if (!source) return;
    // The coordinates are rounded but not clipped, since RectArgs works against a single grid and
    // two are involved here; ApplyGridRegion gets them as they are. The same id may be given
    // twice, and then g and source are one object.
    g->ApplyGridRegion(op, source, Round(args[2]), Round(args[3]), Round(args[4]), Round(args[5]), Round(args[6]),
                       Round(args[7]));
}
DS_HANDLER(F_DsGridSetGridRegion)
{
    GridGridRegion(argc, args, DS_GRID_SET);
}
DS_HANDLER(F_DsGridAddGridRegion)
{
    GridGridRegion(argc, args, DS_GRID_ADD);
}
DS_HANDLER(F_DsGridMultiplyGridRegion)
{
    GridGridRegion(argc, args, DS_GRID_MULTIPLY);
}
DS_HANDLER(F_DsGridGet)
{
    CDS_Grid* g = GridArg(argc, args, 3);
    if (!g) return;
    int32_t x = Round(args[1]), y = Round(args[2]);
    // Cell is reached just for a position inside the grid; elsewhere the answer is 0 and this
    // handler makes no report.
    if (g->InRange(x, y))
        Value_Assign(result, *g->Cell(x, y));
    else
        SetRealResult(result, 0.0);
}
// The release-mode forms: no reports, and still nothing outside a grid.
DS_HANDLER(F_DsGridSetUnchecked)
{
    if (argc < 4) return;
    // Get and not Lookup, so a dead id gives a null that the test below skips without a report.
    CDS_Grid* g = DsGridTable.Get(Round(args[0]));
    int32_t x = Round(args[1]), y = Round(args[2]);
    if (g && g->InRange(x, y)) g->SetCell(x, y, args[3]);
}
DS_HANDLER(F_DsGridGetUnchecked)
{
    CDS_Grid* g = argc >= 3 ? DsGridTable.Get(Round(args[0])) : nullptr;
    // With too few arguments args is not read: g is null, both positions are -1, and the call
    // falls through to the answer 0.
    int32_t x = argc >= 3 ? Round(args[1]) : -1, y = argc >= 3 ? Round(args[2]) : -1;
    if (g && g->InRange(x, y))
        Value_Assign(result, *g->Cell(x, y));
    else
        SetRealResult(result, 0.0);
}
using RectStat = void (CDS_Grid::*)(Value&, const DsGridRect&) const;
using DiskStat = void (CDS_Grid::*)(Value&, const DsGridDisk&) const;
// The method comes in as a member pointer: this function checks the arguments and clips the
// rectangle, and the method fills result. For a bad id it is not run and result stays as it was.
void GridRectStat(Value& result, int argc, Value* args, RectStat stat)
{
    if (CDS_Grid* g = GridArg(argc, args, 5)) (g->*stat)(result, RectArgs(g, args));
}
void GridDiskStat(Value& result, int argc, Value* args, DiskStat stat)
{
    if (CDS_Grid* g = GridArg(argc, args, 4)) (g->*stat)(result, DiskArgs(args));
}
DS_HANDLER(F_DsGridGetSum)
{
    GridRectStat(result, argc, args, &CDS_Grid::GetSum);
}
DS_HANDLER(F_DsGridGetMax)
{
    GridRectStat(result, argc, args, &CDS_Grid::GetMax);
}
DS_HANDLER(F_DsGridGetMin)
{
    GridRectStat(result, argc, args, &CDS_Grid::GetMin);
}
DS_HANDLER(F_DsGridGetMean)
{
    GridRectStat(result, argc, args, &CDS_Grid::GetMean);
}
DS_HANDLER(F_DsGridGetDiskSum)
{
    GridDiskStat(result, argc, args, &CDS_Grid::GetDiskSum);
}
DS_HANDLER(F_DsGridGetDiskMax)
{
    GridDiskStat(result, argc, args, &CDS_Grid::GetDiskMax);
}
DS_HANDLER(F_DsGridGetDiskMin)
{
    GridDiskStat(result, argc, args, &CDS_Grid::GetDiskMin);
}
DS_HANDLER(F_DsGridGetDiskMean)
{
    GridDiskStat(result, argc, args, &CDS_Grid::GetDiskMean);
}
// What a value search answers: 0 exists, 1 column, 2 row.
void GridFind(Value& result, int argc, Value* args, bool disk, int what)
{
    // The id, three disk numbers and the value make 5; the id, four corners and the value make 6.
    CDS_Grid* g = GridArg(argc, args, disk ? 5 : 6);
    if (!g) return;
    // Starting values of -1 lie outside the grid, so a column or row the search does not write
    // cannot be taken for a real cell.
    int32_t x = -1, y = -1;
    bool found = disk ? g->FindValueDisk(DiskArgs(args), args[4], &x, &y)
                      : g->FindValue(RectArgs(g, args), args[5], &x, &y);
    Value_SetReal(result, what == 0 ? (found ? 1.0 : 0.0) : (what == 1 ? x : y));
}
DS_HANDLER(F_DsGridValueExists)
{
    GridFind(result, argc, args, false, 0);
}
DS_HANDLER(F_DsGridValueX)
{
    GridFind(result, argc, args, false, 1);
}
DS_HANDLER(F_DsGridValueY)
{
    GridFind(result, argc, args, false, 2);
}
DS_HANDLER(F_DsGridValueDiskExists)
{
    GridFind(result, argc, args, true, 0);
}
DS_HANDLER(F_DsGridValueDiskX)
{
    GridFind(result, argc, args, true, 1);
}
DS_HANDLER(F_DsGridValueDiskY)
{
    GridFind(result, argc, args, true, 2);
}
DS_HANDLER(F_DsGridShuffle)
{
    if (CDS_Grid* g = GridArg(argc, args, 1)) g->Shuffle();
}
DS_HANDLER(F_DsGridWrite)
{
    WriteIn(result, DsGridTable, argc, args, "ds_grid_write");
}
DS_HANDLER(F_DsGridRead)
{
    if (!EnoughArgs(argc, 2) || !NumberArg(args, 0)) return;
    int32_t id = Arg_GetInt32(args, 0);
    const char* text = Arg_GetString(args, 1);
    // Three or more arguments are accepted here, while LegacyArg asks for exactly three. As in
    // ds_map_read, the arguments are read before the lookup.
    bool legacy = argc >= 3 && Arg_GetInt32(args, 2) > 0;
    CDS_Grid* g = Lookup(DsGridTable, id);
    if (!g || !text) return;
    g->ReadText(text, legacy);
}
DS_HANDLER(F_DsGridSort)
{
    // Stricter than the other handlers and silent about it: exactly three arguments, each of them
    // a real, or nothing happens. The loop is what permits the direct reads of .real below.
    if (argc != 3) return;
    for (int i = 0; i < 3; ++i)
        if (args[i].Kind() != VALUE_REAL) return;
    CDS_Grid* g = Lookup(DsGridTable, Real_TruncToInt32OrMin(args[0].real));
    if (!g) return;
    // Argument 1 is truncated, so 1.9 becomes 1. The direction is 1 above 0.5 and -1 otherwise;
    // exactly 0.5 therefore counts as off here, though ds_list_sort takes it as true.
    g->SortRows(Real_TruncToInt32OrMin(args[1].real), args[2].real > 0.5 ? 1 : -1);
}

#undef DS_HANDLER

// Each row holds the script name, the handler and the registered argument count. The count is -1
// for push, enqueue and list add, which take a varying number of values. The names ds_grid_set and
// ds_grid_get are repeated in DsGrid_SetChecked and must stay the same in both places.
const DsBuiltinEntry kDsBuiltins[] = {
    {"ds_set_precision", F_DsSetPrecision, 1},
    {"ds_exists", F_DsExists, 2},

    {"ds_stack_create", F_DsStackCreate, 0},
    {"ds_stack_destroy", F_DsStackDestroy, 1},
    {"ds_stack_clear", F_DsStackClear, 1},
    {"ds_stack_copy", F_DsStackCopy, 2},
    {"ds_stack_size", F_DsStackSize, 1},
    {"ds_stack_empty", F_DsStackEmpty, 1},
    {"ds_stack_push", F_DsStackPush, -1},
    {"ds_stack_pop", F_DsStackPop, 1},
    {"ds_stack_top", F_DsStackTop, 1},
    {"ds_stack_write", F_DsStackWrite, 1},
    {"ds_stack_read", F_DsStackRead, 2},

    {"ds_queue_create", F_DsQueueCreate, 0},
    {"ds_queue_destroy", F_DsQueueDestroy, 1},
    {"ds_queue_clear", F_DsQueueClear, 1},
    {"ds_queue_copy", F_DsQueueCopy, 2},
    {"ds_queue_size", F_DsQueueSize, 1},
    {"ds_queue_empty", F_DsQueueEmpty, 1},
    {"ds_queue_enqueue", F_DsQueueEnqueue, -1},
    {"ds_queue_dequeue", F_DsQueueDequeue, 1},
    {"ds_queue_head", F_DsQueueHead, 1},
    {"ds_queue_tail", F_DsQueueTail, 1},
    {"ds_queue_write", F_DsQueueWrite, 1},
    {"ds_queue_read", F_DsQueueRead, 2},

    {"ds_list_create", F_DsListCreate, 0},
    {"ds_list_destroy", F_DsListDestroy, 1},
    {"ds_list_clear", F_DsListClear, 1},
    {"ds_list_copy", F_DsListCopy, 2},
    {"ds_list_size", F_DsListSize, 1},
    {"ds_list_empty", F_DsListEmpty, 1},
    {"ds_list_add", F_DsListAdd, -1},
    {"ds_list_insert", F_DsListInsert, 3},
    {"ds_list_replace", F_DsListReplace, 3},
    {"ds_list_delete", F_DsListDelete, 2},
    {"ds_list_find_index", F_DsListFindIndex, 2},
    {"ds_list_find_value", F_DsListFindValue, 2},
    {"ds_list_mark_as_list", F_DsListMarkAsList, 2},
    {"ds_list_mark_as_map", F_DsListMarkAsMap, 2},
    {"ds_list_sort", F_DsListSort, 2},
    {"ds_list_shuffle", F_DsListShuffle, 1},
    {"ds_list_write", F_DsListWrite, 1},
    {"ds_list_read", F_DsListRead, 2},
    {"ds_list_set", F_DsListSet, 3},
    {"ds_list_set_post", F_DsListSetPost, 3},
    {"ds_list_set_pre", F_DsListSetPre, 3},

    {"ds_map_create", F_DsMapCreate, 0},
    {"ds_map_destroy", F_DsMapDestroy, 1},
    {"ds_map_clear", F_DsMapClear, 1},
    {"ds_map_copy", F_DsMapCopy, 2},
    {"ds_map_size", F_DsMapSize, 1},
    {"ds_map_empty", F_DsMapEmpty, 1},
    {"ds_map_add", F_DsMapAdd, 3},
    {"ds_map_set", F_DsMapSet, 3},
    {"ds_map_set_pre", F_DsMapSetPre, 3},
    {"ds_map_set_post", F_DsMapSetPost, 3},
    {"ds_map_add_list", F_DsMapAddList, 3},
    {"ds_map_add_map", F_DsMapAddMap, 3},
    {"ds_map_replace", F_DsMapReplace, 3},
    {"ds_map_replace_list", F_DsMapReplaceList, 3},
    {"ds_map_replace_map", F_DsMapReplaceMap, 3},
    {"ds_map_delete", F_DsMapDelete, 2},
    {"ds_map_exists", F_DsMapExists, 2},
    {"ds_map_find_value", F_DsMapFindValue, 2},
    {"ds_map_find_previous", F_DsMapFindPrevious, 2},
    {"ds_map_find_next", F_DsMapFindNext, 2},
    {"ds_map_find_first", F_DsMapFindFirst, 1},
    {"ds_map_find_last", F_DsMapFindLast, 1},
    {"ds_map_write", F_DsMapWrite, 1},
    {"ds_map_read", F_DsMapRead, 2},
    {"ds_map_secure_save", F_DsMapSecureSave, 2},
    {"ds_map_secure_load", F_DsMapSecureLoad, 1},

    {"ds_priority_create", F_DsPriorityCreate, 0},
    {"ds_priority_destroy", F_DsPriorityDestroy, 1},
    {"ds_priority_clear", F_DsPriorityClear, 1},
    {"ds_priority_copy", F_DsPriorityCopy, 2},
    {"ds_priority_size", F_DsPrioritySize, 1},
    {"ds_priority_empty", F_DsPriorityEmpty, 1},
    {"ds_priority_add", F_DsPriorityAdd, 3},
    {"ds_priority_change_priority", F_DsPriorityChangePriority, 3},
    {"ds_priority_find_priority", F_DsPriorityFindPriority, 2},
    {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2},
    {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1},
    {"ds_priority_find_min", F_DsPriorityFindMin, 1},
    {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1},
    {"ds_priority_find_max", F_DsPriorityFindMax, 1},
    {"ds_priority_write", F_DsPriorityWrite, 1},
    {"ds_priority_read", F_DsPriorityRead, 2},

    {"ds_grid_create", F_DsGridCreate, 2},
    {"ds_grid_destroy", F_DsGridDestroy, 1},
    {"ds_grid_copy", F_DsGridCopy, 2},
    {"ds_grid_resize", F_DsGridResize, 3},
    {"ds_grid_width", F_DsGridWidth, 1},
    {"ds_grid_height", F_DsGridHeight, 1},
    {"ds_grid_clear", F_DsGridClear, 2},
    {"ds_grid_set", F_DsGridSet, 4},
    {"ds_grid_set_pre", F_DsGridSetPre, 4},
    {"ds_grid_set_post", F_DsGridSetPost, 4},
    {"ds_grid_add", F_DsGridAdd, 4},
    {"ds_grid_multiply", F_DsGridMultiply, 4},
    {"ds_grid_set_region", F_DsGridSetRegion, 6},
    {"ds_grid_add_region", F_DsGridAddRegion, 6},
    {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6},
    {"ds_grid_set_disk", F_DsGridSetDisk, 5},
    {"ds_grid_add_disk", F_DsGridAddDisk, 5},
    {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5},
    {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8},
    {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8},
    {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8},
    {"ds_grid_get", F_DsGridGet, 3},
    {"ds_grid_get_sum", F_DsGridGetSum, 5},
    {"ds_grid_get_max", F_DsGridGetMax, 5},
    {"ds_grid_get_min", F_DsGridGetMin, 5},
    {"ds_grid_get_mean", F_DsGridGetMean, 5},
    {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4},
    {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4},
    {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4},
    {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4},
    {"ds_grid_value_exists", F_DsGridValueExists, 6},
    {"ds_grid_value_x", F_DsGridValueX, 6},
    {"ds_grid_value_y", F_DsGridValueY, 6},
    {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5},
    {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5},
    {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5},
    {"ds_grid_shuffle", F_DsGridShuffle, 1},
    {"ds_grid_write", F_DsGridWrite, 1},
    {"ds_grid_read", F_DsGridRead, 2},
    {"ds_grid_sort", F_DsGridSort, 3},
};

// Runs a handler for engine code with plain arguments; the result is released unless kept.
void CallHandler(BuiltinHandler handler, int argc, Value* args, Value* keep = nullptr)
{
    Value result;
    // A handler may release or overwrite its result, so it must hold a valid value before the
    // call. If the handler leaves early, this Undefined is what the caller gets.
    Value_SetUndefined(result);
    handler(result, nullptr, nullptr, argc, args);
    if (keep)
        Value_Assign(*keep, result);
    // Comes after the assignment to keep, which needs the result intact.
    Value_Release(result);
}
} // namespace

// Hands out the static table itself, so the caller must not free it. The count is worked out from
// the array, so a new row needs no other change here.
const DsBuiltinEntry* DSFunctions_Table(int32_t* count)
{
    *count = static_cast<int32_t>(sizeof(kDsBuiltins) / sizeof(kDsBuiltins[0]));
    return kDsBuiltins;
}

void DSFunctions_Register()
{
    for (const DsBuiltinEntry& e : kDsBuiltins) Code_Function_Add(e.name, e.handler, e.argCount);
}

// Swaps the handlers behind two names, so scripts need no change. The unchecked forms have no row
// in kDsBuiltins and are put in use just through here; other grid built-ins, such as ds_grid_add,
// keep their checks in either mode.
void DsGrid_SetChecked(bool checked)
{
    Code_Function_Replace("ds_grid_set", checked ? F_DsGridSet : F_DsGridSetUnchecked);
    Code_Function_Replace("ds_grid_get", checked ? F_DsGridGet : F_DsGridGetUnchecked);
}

// --- Engine operations ----------------------------------------------------------------------

int32_t DsMap_Create()
{
    int32_t id = DsMap_AllocId();
    // Uses the same id source and table as ds_map_create, so scripts can work with a map made
    // here.
    DsMapTable.slots[id] = new CDS_Map();
    return id;
}

void DsMap_Destroy(int32_t id)
{
    Value arg = Value_MakeReal(id);
    // Runs the script handler so that engine callers get the same treatment: a report for an id
    // outside the table, silence for a map already destroyed.
    CallHandler(F_DsMapDestroy, 1, &arg);
}

void DsMap_Clear(int32_t id)
{
    if (CDS_Map* m = Lookup(DsMapTable, id)) m->Clear();
}

CDS_Map* DsMap_GetById(int32_t id)
{
    // A dead id gives null without a report, so callers must test for it. The table still owns the
    // map, and the pointer must not be used once that map is destroyed.
    return DsMapTable.Get(id);
}

namespace
{
// Runs a map handler with (id, key, value); the value is released afterwards.
void MapCall(BuiltinHandler handler, int32_t id, const char* key, Value value)
{
    Value args[3];
    Value_SetReal(args[0], id);
    Value_SetString(args[1], key);
    // A plain member copy: args[2] takes over whatever value holds, and the release at the end
    // covers it. Callers such as DsMap_AddString must therefore not release their value again.
    args[2] = value;
    // No keep is passed, so whether the entry was added does not get back to the engine caller.
    CallHandler(handler, 3, args);
    // Key and value may own a string; args[0] is a plain real and needs no release.
    Value_Release(args[1]);
    Value_Release(args[2]);
}
} // namespace

void DsMap_AddInt(int32_t id, const char* key, int32_t value)
{
    MapCall(F_DsMapAdd, id, key, Value_MakeReal(value));
}

void DsMap_AddReal(int32_t id, const char* key, double value)
{
    MapCall(F_DsMapAdd, id, key, Value_MakeReal(value));
}

void DsMap_AddInt64(int32_t id, const char* key, int64_t value)
{
    Value v;
    // Kept as an int64 because a real could not hold each value above 2^53 exactly:
    // 9007199254740993 would turn into 9007199254740992.
    Value_SetInt64(v, value);
    MapCall(F_DsMapAdd, id, key, v);
}

void DsMap_AddString(int32_t id, const char* key, const char* text)
{
    Value v;
    Value_SetString(v, text);
    MapCall(F_DsMapAdd, id, key, v);
}

void DsMap_AddList(int32_t id, const char* key, int32_t listId)
{
    // Uses the handler that marks the value, so listId must name a live list. Once the entry is
    // in, the map owns the list and the caller must not destroy it separately.
    MapCall(F_DsMapAddList, id, key, Value_MakeReal(listId));
}

int32_t DsList_Create()
{
    Value result;
    Value_SetUndefined(result);
    F_DsListCreate(result, nullptr, nullptr, 0, nullptr);
    // The id was stored as a real; a double holds an int32 exactly, so the cast gives back the
    // same number.
    return static_cast<int32_t>(result.real);
}

void DsList_Clear(int32_t id)
{
    if (CDS_List* l = Lookup(DsListTable, id)) l->Clear();
}

void DsList_AddInt64(int32_t id, int64_t value)
{
    CDS_List* l = Lookup(DsListTable, id);
    if (!l) return;
    Value v;
    Value_SetInt64(v, value);
    l->Add(v);
}

void DsList_AddMap(int32_t id, int32_t mapId)
{
    CDS_List* l = Lookup(DsListTable, id);
    if (!l) return;
    l->Add(Value_MakeReal(mapId));
    // The map goes in as a plain id first and is marked afterwards by position, so nothing may
    // change the list between the two steps. With 3 elements before the call the size is now 4,
    // and Size() - 1 gives position 3, the new one.
    Value args[2] = {Value_MakeReal(id), Value_MakeReal(l->Size() - 1)};
    CallHandler(F_DsListMarkAsMap, 2, args);
}

int32_t DsQueue_Create()
{
    Value result;
    Value_SetUndefined(result);
    F_DsQueueCreate(result, nullptr, nullptr, 0, nullptr);
    return static_cast<int32_t>(result.real);
}

// The variable arguments are n pairs of a double and a const char*, so n counts pairs and not
// arguments. A text that is not null is enqueued and its double ignored; with a null text the
// double is enqueued. For n = 2 the arguments 1.5, null, 0.0, "a" enqueue 1.5 and then "a". The
// types must match exactly: an integer 0 in place of 0.0 makes va_arg undefined behaviour.
void DsQueue_EnqueueValues(int32_t id, int32_t n, ...)
{
    // Returns before va_start, so no va_end is owed on this path.
    if (id < 0 || n <= 0) return;
    va_list list;
    va_start(list, n);
    for (int32_t i = 0; i < n; ++i)
    {
        // Both halves of the pair must be read in this order even though one is used, or the next
        // turn would start at the wrong argument.
        double real = va_arg(list, double);
        const char* text = va_arg(list, const char*);
        Value args[2];
        Value_SetReal(args[0], id);
        if (text)
            Value_SetString(args[1], text);
        else
            Value_SetReal(args[1], real);
        CallHandler(F_DsQueueEnqueue, 2, args);
        // Frees the string made for this turn; for a real there is nothing to free.
        Value_Release(args[1]);
    }
    va_end(list);
}

void DsQueue_Dequeue(int32_t id, Value& out)
{
    if (id < 0) return;
    Value arg = Value_MakeReal(id);
    // The old content is released first, so out must hold a valid value on entry. A negative id
    // returns before this and leaves out untouched.
    Value_Release(out);
    F_DsQueueDequeue(out, nullptr, nullptr, 1, &arg);
}

int32_t DsQueue_Size(int32_t id)
{
    if (id < 0) return 0;
    Value arg = Value_MakeReal(id);
    Value result;
    Value_SetUndefined(result);
    F_DsQueueSize(result, nullptr, nullptr, 1, &arg);
    // A bad id leaves the result Undefined, and the kind test turns that into 0, the same answer
    // as for an empty queue.
    return result.Kind() == VALUE_REAL ? Real_ToInt32Round(result.real) : 0;
}

void DsQueue_Clear(int32_t id)
{
    // A negative id is ignored quietly, while a dead id of 0 or more reaches the handler and is
    // reported.
    if (id < 0) return;
    Value arg = Value_MakeReal(id);
    CallHandler(F_DsQueueClear, 1, &arg);
}
