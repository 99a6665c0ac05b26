// Debug_Readout: see Debug_Readout.h.
#include "Debug/Debug_Readout.h"

#include "Base/Base_WalkPath.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Code/VM_Debug.h"
#include "Debug/Debug_Remote.h"
#include "Debug/Debug_String.h"
#include "Graphics/Graphics_DrawState.h"
#include "Graphics/Graphics_RenderState.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Run/Run_Instance.h"
#include "Script/Script_Main.h"
#include "Support/DS_Grid.h"
#include "Support/DS_List.h"
#include "Support/DS_Map.h"
#include "Support/DS_Priority.h"
#include "Support/DS_StackQueue.h"
#include "Variable/Variable_BuiltIn.h"
#include "Variable/Variable_Main.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

// --- Reply words -------------------------------------------------------------------------------
namespace
{
// Writes the value's own bytes, so the argument type sets the width on the wire: 4 for a uint32_t,
// 8 for a double. The bytes go out in the machine's order, with no swapping. Callers use the
// DebugOut_ functions below, whose parameter types fix T and convert the argument first.
template <typename T> void Put(IBuffer* out, T v)
{
    out->WriteRaw(&v, sizeof v, 1);
}
} // namespace

void DebugOut_U8(IBuffer* out, uint8_t v) { Put(out, v); }
void DebugOut_U32(IBuffer* out, uint32_t v) { Put(out, v); }
void DebugOut_S32(IBuffer* out, int32_t v) { Put(out, v); }
void DebugOut_U64(IBuffer* out, uint64_t v) { Put(out, v); }
void DebugOut_F32(IBuffer* out, float v) { Put(out, v); }
void DebugOut_F64(IBuffer* out, double v) { Put(out, v); }

// Reserves a word for a count known only after the items behind it are written. It answers the
// position of that word, taken before the write, for a later DebugOut_Patch.
int32_t DebugOut_Placeholder(IBuffer* out)
{
    int32_t at = out->GetPosition();
    DebugOut_U32(out, 0);
    return at;
}

// Overwrites a word already in the buffer through its data pointer, so the write position stays at
// the end of the reply. A position whose four bytes don't lie wholly inside the buffer is ignored.
// memcpy is used because the position need not be aligned.
void DebugOut_Patch(IBuffer* out, int32_t at, uint32_t v)
{
    if (at >= 0 && at + 4 <= out->GetSize()) std::memcpy(out->GetData() + at, &v, 4);
}

// Sends a length word, the bytes, then zeros up to a multiple of four. The length word holds the
// unpadded length, so the reader must round it up to find the next item. With length 5 that makes
// 4 + 5 + 3 = 12 bytes; with length 8 no padding follows.
void Debug_WriteBytes(IBuffer* out, const uint8_t* data, uint32_t length)
{
    DebugOut_U32(out, length);
    if (length > 0) out->WriteRaw(data, 1, static_cast<int32_t>(length));
    static const uint8_t zeros[4] = {};
    if (length % 4 != 0) out->WriteRaw(zeros, 1, static_cast<int32_t>(4 - length % 4));
}

// --- Values and arrays -------------------------------------------------------------------------
namespace
{
// These two maps mirror each other and must be filled and cleared together. They hold plain
// pointers and take no reference, so an entry can outlive its array; a pointer from here may be
// compared but not followed until Reachable has found it.
std::unordered_map<const ValueArray*, uint64_t> g_arrayIds;
std::unordered_map<uint64_t, const ValueArray*> g_arrayById;
// Starts at 1 because Debug_WriteValue sends 0 for a null array.
uint64_t g_nextArrayId = 1;

// Gives an array the same id each time it is sent, until Debug_ForgetArrays. emplace leaves an
// existing entry alone, so the counter moves on only when the array is new.
uint64_t ArrayId(const ValueArray* array)
{
    auto [at, added] = g_arrayIds.emplace(array, g_nextArrayId);
    if (added) g_arrayById.emplace(g_nextArrayId++, array);
    return at->second;
}

// Whether a value holds an array: a walk from each root through the arrays inside, every array
// taken once over all the roots asked about, so one search costs the arrays the game holds and
// their items, however deep they nest and however many places share them (K[0] = K; K[1] = K, or
// a tree holding each level twice, would be 2^depth paths). Only an array held at more than one
// place can be met again (a cycle too is entered through one held from outside it and from
// inside), so only those are kept in the set.
class CArraySearch
{
  public:
    // The target is only compared by address and never read through, so it may point to an array
    // that no longer exists.
    explicit CArraySearch(const ValueArray* target) : m_target(target) {}

    // Walks depth first with its own stack of frames instead of recursion, so deep nesting can't
    // exhaust the call stack. The set of met arrays lasts over calls: false may mean that an
    // earlier call already searched this array without finding the target. After a true answer the
    // walk is left unfinished, so the object must not be asked again.
    bool In(const Value& v)
    {
        if (!Enter(v)) return false;
        // Drops any frames left from before and starts at the first item of the first row.
        m_frames.assign(1, Frame{v.arr, 0, 0});
        while (!m_frames.empty())
        {
            Frame& f = m_frames.back();
            if (f.array == m_target) return true;
            // All rows are done: going back to the parent frame resumes at its next item, since
            // the parent's index was advanced before the child was pushed.
            if (f.row == f.array->rowCount)
            {
                m_frames.pop_back();
                continue;
            }
            const ValueArrayRow& row = f.array->rows[f.row];
            // An empty row ends here at once, as item 0 already equals its length 0.
            if (f.item == row.length)
            {
                ++f.row;
                f.item = 0;
                continue;
            }
            const Value& item = row.items[f.item++];
            if (Enter(item)) m_frames.push_back(Frame{item.arr, 0, 0}); // f is not used after this
        }
        return false;
    }
    // The callback has no way to report a hit, so later variables may still be visited; testing
    // found first keeps them from starting another walk. A null list holds nothing.
    bool In(const CVariableList* list)
    {
        bool found = false;
        if (list) list->ForEachInBucketOrder([&](const VariableNode* n) { found = found || In(n->value); });
        return found;
    }

  private:
    // Whether the walk goes into v: an array not met before.
    bool Enter(const Value& v)
    {
        // The order of the tests matters: the kind is checked before arr is read as an array, and
        // the null test comes before the reference count. An array with a single holder skips the
        // set, which saves an insertion for each unshared array.
        return v.Kind() == VALUE_ARRAY && v.arr && (v.arr->refCount <= 1 || m_seen.Insert(v.arr));
    }

    // The next element is items[item] of rows[row].
    struct Frame
    {
        const ValueArray* array;
        int32_t row;
        int32_t item;
    };
    const ValueArray* m_target;
    CPointerSet m_seen;
    std::vector<Frame> m_frames;
};

// Tries the roots in turn: globals, script arguments, the running code's locals, the locals and
// arguments of the calling frames, and the variables of active instances. One search object serves
// them all, so an array shared between roots is walked once. An array held by none of these roots
// answers false, even if it is alive elsewhere.
bool Reachable(const ValueArray* target)
{
    CArraySearch search(target);
    if (search.In(GlobalVariables)) return true;
    for (const Value& a : ScriptArguments)
        if (search.In(a)) return true;
    // The frame is read only if VM_DebugCurrent answers true, that is, when code is running.
    VMDebugFrame now;
    if (VM_DebugCurrent(now) && search.In(now.locals)) return true;
    for (const VMDebugFrame& f : VM_DebugCallFrames())
    {
        if (search.In(f.locals)) return true;
        for (int32_t i = 0; i < f.argumentCount; ++i)
            if (search.In(f.arguments[i])) return true;
    }
    for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
        if (search.In(i->variables)) return true;
    return false;
}
} // namespace

// Writes the kind word, then a payload whose size depends on the kind: 8 bytes for reals, int64s,
// arrays and pointers, 4 for int32s, and a padded string for strings. Other kinds send the kind
// word alone, so the reader must know them to stay in step.
void Debug_WriteValue(IBuffer* out, const Value& value)
{
    DebugOut_U32(out, value.kind);
    switch (value.Kind())
    {
    case VALUE_REAL: DebugOut_F64(out, value.real); break;
    case VALUE_STRING: Debug_WriteString(out, value.str ? value.str : ""); break;
    // An array goes out as an id, not as its contents, so an array that contains itself can't make
    // the reply endless. The debugger's id is turned back into an array by Debug_FindArray.
    case VALUE_ARRAY: DebugOut_U64(out, value.arr ? ArrayId(value.arr) : 0); break;
    // A pointer's value is not revealed; the 0 only fills its place in the layout.
    case VALUE_PTR: DebugOut_U64(out, 0); break;
    case VALUE_INT64: DebugOut_U64(out, static_cast<uint64_t>(value.i64)); break;
    case VALUE_INT32: DebugOut_S32(out, value.i32); break;
    default: break;
    }
}

// Turns an id back into an array, or null if the id is unknown or the search no longer finds the
// array. The cheap map lookup comes first, as Reachable may walk everything the game holds. The
// pointer is handed out only after that walk has met it in a live value.
ValueArray* Debug_FindArray(uint64_t id)
{
    auto at = g_arrayById.find(id);
    if (at == g_arrayById.end() || !Reachable(at->second)) return nullptr;
    return const_cast<ValueArray*>(at->second);
}

// The id counter is deliberately not reset here: an id given out before the clearing then matches
// nothing, rather than some other array numbered afterwards.
void Debug_ForgetArrays()
{
    g_arrayIds.clear();
    g_arrayById.clear();
}

// --- State read-outs ---------------------------------------------------------------------------
void Debug_WriteVariables(IBuffer* out, const CVariableList* list, bool full)
{
    // The count is patched in after the walk. Without full, or with a null list, the word stays 0
    // and reads as an empty list.
    int32_t at = DebugOut_Placeholder(out);
    uint32_t count = 0;
    if (full && list)
        list->ForEachInBucketOrder(
            [&](const VariableNode* n)
            {
                DebugOut_U32(out, static_cast<uint32_t>(n->id));
                Debug_WriteValue(out, n->value);
                ++count;
            });
    DebugOut_Patch(out, at, count);
}

// Sends two words per active instance, its id and its object index, after a count of instances
// rather than words.
void Debug_WriteInstanceIds(IBuffer* out, bool full)
{
    int32_t at = DebugOut_Placeholder(out);
    uint32_t count = 0;
    // Without full the loop starts at null, so only the count 0 is sent.
    for (CInstance* i = full ? Instance_ActiveFirst() : nullptr; i; i = i->activeNext, ++count)
    {
        DebugOut_U32(out, static_cast<uint32_t>(i->id));
        DebugOut_U32(out, static_cast<uint32_t>(i->object_index));
    }
    DebugOut_Patch(out, at, count);
}

// Sends six bare words with no count or labels. The order of the tables in the braces is therefore
// part of the reply format: list, stack, map, queue, priority, grid.
void Debug_WriteDsCounts(IBuffer* out)
{
    for (int32_t n : {DsListTable.count, DsStackTable.count, DsMapTable.count, DsQueueTable.count,
                      DsPriorityTable.count, DsGridTable.count})
        DebugOut_U32(out, static_cast<uint32_t>(n));
}

void Debug_WriteRenderState(IBuffer* out, bool full)
{
    // A first word of 0 marks the short form; the full form starts with a nonzero word.
    if (!full)
    {
        DebugOut_U32(out, 0);
        return;
    }
    DebugOut_U32(out, 35);
    g_RenderStateCache.WriteToBuffer(out);
    DebugOut_U32(out, Draw_GetColour());
    // Clamping before scaling keeps the result in 0 to 255. An alpha of 0.5 gives 127.5, which
    // lround takes to 128.
    DebugOut_U32(out, static_cast<uint32_t>(std::lround(std::clamp(Draw_GetAlpha(), 0.0f, 1.0f) * 255.0f)));
    DebugOut_U32(out, g_DrawState.mode3D ? 1 : 0);
}

namespace
{
// Ids go out as words, so a missing instance is sent as all ones, the same bits as -1.
uint32_t IdOf(const CInstance* instance)
{
    return instance ? static_cast<uint32_t>(instance->id) : 0xFFFFFFFFu;
}
} // namespace

// Sends the current script arguments, then the calling frames. The short form is all ones rather
// than 0, because 0 is a valid argument count in the full form.
void Debug_WriteCallStack(IBuffer* out, bool full)
{
    if (!full)
    {
        DebugOut_U32(out, 0xFFFFFFFFu);
        return;
    }
    // Keeps the loop below inside the ScriptArguments slots whatever the count says, and keeps a
    // negative count from looking like the short form.
    int32_t argc = std::clamp(ScriptArgumentCount, 0, SCRIPT_ARGUMENT_SLOTS);
    DebugOut_U32(out, static_cast<uint32_t>(argc));
    for (int32_t i = 0; i < argc; ++i)
        Debug_WriteValue(out, ScriptArguments[i]);
    int32_t at = DebugOut_Placeholder(out);
    uint32_t count = 0;
    for (const VMDebugFrame& f : VM_DebugCallFrames())
    {
        // A frame without code ends the list. The count is patched in afterwards, so it covers
        // just the frames that were written.
        if (f.code == nullptr) break;
        DebugOut_U64(out, VM_CodeAddress(f.code, 0));
        DebugOut_U32(out, static_cast<uint32_t>(f.pc));
        DebugOut_U32(out, IdOf(f.self));
        DebugOut_U32(out, IdOf(f.other));
        DebugOut_U32(out, static_cast<uint32_t>(f.argumentCount));
        for (int32_t i = 0; i < f.argumentCount; ++i)
            Debug_WriteValue(out, f.arguments[i]);
        Debug_WriteVariables(out, f.locals, true);
        ++count;
    }
    DebugOut_Patch(out, at, count);
}

namespace
{
// How a field goes on the wire; each takes one 4-byte word. Debug_WriteInstance tells only F_F32
// from the rest: F_U32 and F_S32 both pass through AsWord and give the same bits.
enum Field : uint8_t
{
    F_U32,
    F_S32,
    F_F32,
};
struct InstanceField
{
    const char* name;
    Field kind;
    int32_t index; // an element of an array variable (alarm), else -1
};
// The instance record, field by field, read through the built-in variables so that every value
// is what a script would read (a variable this build does not register is sent as 0).
constexpr InstanceField kInstanceFields[] = {
    {"x", F_F32, -1}, {"y", F_F32, -1}, {"direction", F_F32, -1}, {"friction", F_F32, -1},
    {"gravity", F_F32, -1}, {"gravity_direction", F_F32, -1}, {"hspeed", F_F32, -1}, {"vspeed", F_F32, -1},
    {"speed", F_F32, -1}, {"xprevious", F_F32, -1}, {"yprevious", F_F32, -1}, {"sprite_index", F_U32, -1},
    {"image_alpha", F_F32, -1}, {"image_angle", F_F32, -1}, {"image_blend", F_U32, -1},
    {"image_index", F_F32, -1}, {"image_number", F_U32, -1}, {"image_speed", F_F32, -1},
    {"image_xscale", F_F32, -1}, {"image_yscale", F_F32, -1}, {"alarm", F_U32, 0}, {"alarm", F_U32, 1},
    {"alarm", F_U32, 2}, {"alarm", F_U32, 3}, {"alarm", F_U32, 4}, {"alarm", F_U32, 5}, {"alarm", F_U32, 6},
    {"alarm", F_U32, 7}, {"alarm", F_U32, 8}, {"alarm", F_U32, 9}, {"alarm", F_U32, 10}, {"alarm", F_U32, 11},
    {"path_index", F_U32, -1}, {"path_position", F_F32, -1}, {"path_positionprevious", F_F32, -1},
    {"path_endaction", F_U32, -1}, {"path_scale", F_F32, -1}, {"path_speed", F_F32, -1},
    {"path_orientation", F_F32, -1}, {"xstart", F_F32, -1}, {"ystart", F_F32, -1}, {"persistent", F_U32, -1},
    {"depth", F_F32, -1}, {"visible", F_U32, -1}, {"mask_index", F_S32, -1}, {"solid", F_U32, -1},
    {"bbox_top", F_S32, -1}, {"bbox_bottom", F_S32, -1}, {"bbox_left", F_S32, -1}, {"bbox_right", F_S32, -1},
    {"sprite_width", F_F32, -1}, {"sprite_height", F_F32, -1}, {"sprite_xoffset", F_F32, -1},
    {"sprite_yoffset", F_F32, -1}, {"phy_active", F_U32, -1}, {"phy_fixed_rotation", F_U32, -1},
    {"phy_rotation", F_F32, -1}, {"phy_linear_velocity_x", F_F32, -1}, {"phy_linear_velocity_y", F_F32, -1},
    {"phy_speed_x", F_F32, -1}, {"phy_speed_y", F_F32, -1}, {"phy_position_x", F_F32, -1},
    {"phy_position_y", F_F32, -1}, {"phy_angular_velocity", F_F32, -1}, {"phy_bullet", F_U32, -1},
    {"phy_com_x", F_F32, -1}, {"phy_com_y", F_F32, -1}, {"phy_dynamic", F_U32, -1}, {"phy_kinematic", F_U32, -1},
    {"phy_inertia", F_F32, -1}, {"phy_mass", F_F32, -1}, {"phy_sleeping", F_U32, -1},
    {"timeline_index", F_U32, -1}, {"timeline_running", F_U32, -1}, {"timeline_speed", F_F32, -1},
    {"timeline_position", F_F32, -1}, {"timeline_loop", F_U32, -1},
};

// Reads one built-in variable of the instance as a number. An unregistered variable, one without a
// getter and one that yields a string all answer 0, so the record keeps its fixed layout.
double ReadBuiltin(CInstance* instance, const InstanceField& f)
{
    // Physics values of an instance without a body are 0 whatever the getters say.
    if (std::strncmp(f.name, "phy_", 4) == 0 && instance->physics_object == nullptr) return 0.0;
    int32_t index = Variable_FindBuiltin(f.name);
    if (index < 0 || !BuiltinVariables[index].getter) return 0.0;
    Value v = Value_MakeReal(0.0);
    // A plain variable passes the smallest int32 in place of an element index; alarm entries pass
    // their own index, 0 to 11.
    BuiltinVariables[index].getter(instance, f.index < 0 ? static_cast<int32_t>(0x80000000u) : f.index, v);
    // The number is taken out before Value_Release, as the getter may have left something in v
    // that has to be released.
    double d = Value_IsString(v) ? 0.0 : Value_AsReal(v);
    Value_Release(v);
    return d;
}

// Rounds a double to a word that holds either an unsigned or a signed 32-bit value: 4294967295
// stays as it is and -1 becomes 0xFFFFFFFF. NaN, infinities and values outside both ranges give 0.
uint32_t AsWord(double d)
{
    if (!std::isfinite(d)) return 0;
    // Rounding comes before the range test, so 4294967295.6 becomes 4294967296 and is caught below
    // instead of overflowing the cast.
    d = std::nearbyint(d);
    if (d >= 4294967296.0 || d <= -2147483649.0) return 0;
    // Casting a negative double straight to an unsigned type is undefined in C++, so negatives go
    // through int64_t, whose conversion wraps as wanted.
    return d < 0 ? static_cast<uint32_t>(static_cast<int64_t>(d)) : static_cast<uint32_t>(d);
}
} // namespace

// Sends the id, the object index, one word per entry of kInstanceFields and then the variables. No
// field count is sent, so the order and length of that table are part of the reply format. The
// instance must not be null.
void Debug_WriteInstance(IBuffer* out, CInstance* instance)
{
    DebugOut_U32(out, static_cast<uint32_t>(instance->id));
    DebugOut_U32(out, static_cast<uint32_t>(instance->object_index));
    // Has to come before the loop, which reads the bbox_ fields.
    instance->RefreshBoundingBox();
    for (const InstanceField& f : kInstanceFields)
    {
        double d = ReadBuiltin(instance, f);
        if (f.kind == F_F32) DebugOut_F32(out, static_cast<float>(d));
        else DebugOut_U32(out, AsWord(d));
    }
    Debug_WriteVariables(out, instance->variables, true);
}

// Flag bits 8 (global variables) and 1 (instance ids) mean the same here as in Debug_WriteFrame.
// The data structure counts are sent whatever the flags.
void Debug_WriteGlobals(IBuffer* out, int32_t flags)
{
    Debug_WriteVariables(out, GlobalVariables, (flags & 8) != 0);
    Debug_WriteDsCounts(out);
    Debug_WriteInstanceIds(out, (flags & 1) != 0);
}

void Debug_WriteSurfaceList(IBuffer* out, bool full)
{
    if (!full)
    {
        DebugOut_U32(out, 0);
        return;
    }
    DebugOut_S32(out, g_TexturePageCount);
    // A page count of 0 ends the block after one word, just like the short form above; the surface
    // ids follow only a positive count.
    if (g_TexturePageCount <= 0) return;
    DebugOut_S32(out, ApplicationSurface.id);
    std::vector<int32_t> ids = Surface_ListIds();
    DebugOut_U32(out, static_cast<uint32_t>(ids.size()));
    for (int32_t id : ids)
        DebugOut_U32(out, static_cast<uint32_t>(id));
}

// Writes the state in a fixed order of sections. A section whose flag is off still sends its short
// form, so the reader can follow the reply without knowing the flags. For example, flags 9 (8 + 1)
// fill in the global variables and the instance ids. If no code is running, all ones stand in
// place of the code address, and the rest of the code part, up to the call stack, is left out.
void Debug_WriteFrame(IBuffer* out, int32_t flags)
{
    VMDebugFrame now;
    if (VM_DebugCurrent(now))
    {
        DebugOut_U64(out, VM_CodeAddress(now.code, 0));
        DebugOut_U32(out, static_cast<uint32_t>(now.pc));
        DebugOut_U32(out, IdOf(now.self));
        DebugOut_U32(out, IdOf(now.other));
        Debug_WriteVariables(out, now.locals, (flags & 16) != 0);
        // The word 1 or 0 tells the reader whether an instance record follows; it is 0 too when
        // the flag is set but there is no self.
        if ((flags & 32) && now.self)
        {
            DebugOut_U32(out, 1);
            Debug_WriteInstance(out, now.self);
        }
        else
            DebugOut_U32(out, 0);
        Debug_WriteCallStack(out, (flags & 64) != 0);
    }
    else
        DebugOut_U64(out, ~0ull);
    Debug_WriteVariables(out, GlobalVariables, (flags & 8) != 0);
    Debug_WriteConsoleText(out);
    Debug_WriteDsCounts(out);
    Debug_WriteInstanceIds(out, (flags & 1) != 0);
    Debug_WriteRenderState(out, (flags & 2) != 0);
    Debug_WriteSurfaceList(out, (flags & 4) != 0);
    Debug_WriteErrorText(out);
}

// --- Data structures ---------------------------------------------------------------------------
namespace
{
// The range rule: u32 size; a negative start sends everything from 0 when it fits, else nothing;
// otherwise at most DEBUG_RANGE_MAX from the start. Answers the count sent and the start.
int32_t Range(IBuffer* out, int32_t size, int32_t& start)
{
    DebugOut_U32(out, static_cast<uint32_t>(size));
    int32_t count;
    // A start past the end is harmless: size 10 and start 12 give -2, which the clamp turns into
    // 0. Start 7 gives 3, if DEBUG_RANGE_MAX allows that many.
    if (start < 0)
    {
        // start is a reference, so the callers' start + i then counts from 0.
        start = 0;
        // Too large a structure sends its real size with a count of 0, so the debugger can tell it
        // from an empty one and ask for it in pieces.
        count = size <= DEBUG_RANGE_MAX ? size : 0;
    }
    else
        count = std::clamp(size - start, 0, DEBUG_RANGE_MAX);
    DebugOut_U32(out, static_cast<uint32_t>(count));
    return count;
}

// Takes the place of the size word when the id names no structure, so it can't be mistaken for an
// empty one with size 0.
void Missing(IBuffer* out)
{
    DebugOut_U32(out, 0xFFFFFFFFu);
}
} // namespace

// The count from Range keeps start + i below the list's size, which is why GetItem's result is
// used without a null test.
void Debug_WriteList(IBuffer* out, int32_t id, int32_t start)
{
    CDS_List* list = DsListTable.Get(id);
    if (!list) return Missing(out);
    int32_t count = Range(out, list->Size(), start);
    for (int32_t i = 0; i < count; ++i)
        Debug_WriteValue(out, *list->GetItem(start + i));
}

// Positions count from the top of the stack, which is the end of the array. With 5 values and
// start 1, the first one sent is m_values[3].
void Debug_WriteStack(IBuffer* out, int32_t id, int32_t start)
{
    CDS_Stack* stack = DsStackTable.Get(id);
    if (!stack) return Missing(out);
    int32_t count = Range(out, stack->Size(), start);
    for (int32_t i = 0; i < count; ++i)
        Debug_WriteValue(out, stack->m_values[stack->m_count - 1 - start - i]);
}

// Positions count from the head of the queue, so m_head is added: with m_head 3 and start 2, the
// first value sent is m_values[5].
void Debug_WriteQueue(IBuffer* out, int32_t id, int32_t start)
{
    CDS_Queue* queue = DsQueueTable.Get(id);
    if (!queue) return Missing(out);
    int32_t count = Range(out, queue->Size(), start);
    for (int32_t i = 0; i < count; ++i)
        Debug_WriteValue(out, queue->m_values[queue->m_head + start + i]);
}

// Each entry is a pair: the value with its kind word, then the priority as a bare double without
// one.
void Debug_WritePriority(IBuffer* out, int32_t id, int32_t start)
{
    CDS_Priority* priority = DsPriorityTable.Get(id);
    if (!priority) return Missing(out);
    int32_t count = Range(out, priority->Size(), start);
    for (int32_t i = 0; i < count; ++i)
    {
        Debug_WriteValue(out, priority->ValueAt(start + i));
        DebugOut_F64(out, Value_AsReal(priority->PriorityAt(start + i)));
    }
}

void Debug_WriteMap(IBuffer* out, int32_t id, int32_t start)
{
    CDS_Map* map = DsMapTable.Get(id);
    if (!map) return Missing(out);
    int32_t count = Range(out, map->Size(), start);
    const DsMapNode* node = map->FirstNode();
    // Nodes can only be reached one after another, so a later start costs a longer walk. A map
    // that runs out early leaves node null, which the loop below handles.
    for (int32_t skip = 0; node && skip < start; ++skip)
        node = map->NextNode(node);
    for (int32_t i = 0; i < count; ++i)
    {
        if (!node)
        {
            // The reply still carries count entries: undefined pairs stand in for the missing ones.
            OutputConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", map->Size(), start, count);
            Debug_WriteValue(out, Value_MakeUndefined());
            Debug_WriteValue(out, Value_MakeUndefined());
            continue;
        }
        Debug_WriteValue(out, node->entry.key);
        Debug_WriteValue(out, node->entry.value);
        node = map->NextNode(node);
    }
}

// Unlike the other structures, a grid is asked for by column. After width, height and the number
// of columns come columns * height values, each column from top to bottom. A column at or beyond
// the width sends none.
void Debug_WriteGrid(IBuffer* out, int32_t id, int32_t column)
{
    CDS_Grid* grid = DsGridTable.Get(id);
    if (!grid) return Missing(out);
    const int32_t w = grid->Width(), h = grid->Height();
    DebugOut_U32(out, static_cast<uint32_t>(w));
    DebugOut_U32(out, static_cast<uint32_t>(h));
    int32_t first = 0, columns = 0;
    if (column < 0)
        columns = static_cast<int64_t>(w) * h <= 400 ? w : 0;
    else if (column < w)
    {
        first = column;
        columns = 1;
    }
    DebugOut_U32(out, static_cast<uint32_t>(columns));
    for (int32_t x = first; x < first + columns; ++x)
        for (int32_t y = 0; y < h; ++y)
            Debug_WriteValue(out, *grid->Cell(x, y));
}

// Fails if the list doesn't exist or GetItem gives no slot for the index.
bool Debug_SetListValue(int32_t id, int32_t index, const Value& value)
{
    CDS_List* list = DsListTable.Get(id);
    Value* item = list ? list->GetItem(index) : nullptr;
    if (!item) return false;
    Value_Assign(*item, value);
    return true;
}

// n is the position in walk order, as in Debug_WriteMap, not a key. Only the value is replaced, so
// the node keeps its key and its place. An n past the end runs node to null and fails.
bool Debug_SetMapValue(int32_t id, int32_t n, const Value& value)
{
    CDS_Map* map = DsMapTable.Get(id);
    if (!map || n < 0) return false;
    DsMapNode* node = map->FirstNode();
    for (int32_t i = 0; node && i < n; ++i)
        node = map->NextNode(node);
    if (!node) return false;
    Value_Assign(node->entry.value, value);
    return true;
}

// Uses the same count from the top as Debug_WriteStack, so a position taken from that reply names
// the same value while the stack is unchanged.
bool Debug_SetStackValue(int32_t id, int32_t fromTop, const Value& value)
{
    CDS_Stack* stack = DsStackTable.Get(id);
    if (!stack || fromTop < 0 || fromTop >= stack->Size()) return false;
    Value_Assign(stack->m_values[stack->m_count - 1 - fromTop], value);
    return true;
}

// fromHead is checked against the size before m_head is added, so it can't reach array slots
// outside the queue's own values.
bool Debug_SetQueueValue(int32_t id, int32_t fromHead, const Value& value)
{
    CDS_Queue* queue = DsQueueTable.Get(id);
    if (!queue || fromHead < 0 || fromHead >= queue->Size()) return false;
    Value_Assign(queue->m_values[queue->m_head + fromHead], value);
    return true;
}

// The index is not checked here; SetValue's answer decides success.
bool Debug_SetPriorityValue(int32_t id, int32_t index, const Value& value)
{
    CDS_Priority* priority = DsPriorityTable.Get(id);
    return priority && priority->SetValue(index, value);
}

// Both coordinates are checked first, because SetCell's outcome is not looked at and true is
// answered after it.
bool Debug_SetGridValue(int32_t id, int32_t x, int32_t y, const Value& value)
{
    CDS_Grid* grid = DsGridTable.Get(id);
    if (!grid || x < 0 || y < 0 || x >= grid->Width() || y >= grid->Height()) return false;
    grid->SetCell(x, y, value);
    return true;
}
