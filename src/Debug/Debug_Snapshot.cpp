// Debug_Snapshot: the game-structure reply of the remote debugger (command 2): every code object
// with its byte code, the objects with their event handlers, the scripts, the names of built-in
// functions and variables and of the named variables, the game data's strings, the rooms with
// their creation codes and instance creation codes, and the time lines. Each code reference
// carries its index and its code address (VM_CodeAddress: identity << 32, offset 0), which the
// debugger sends back to set breakpoints. The string table's address is sent as 0: no raw
// address leaves the game. A straight read-only walk over the runner's tables.
#include "Debug/Debug_Snapshot.h"

#include "Buffer/IBuffer.h"
#include "Code/Code_Function.h"
#include "Code/Code_Main.h"
#include "Code/Code_Variable.h"
#include "Code/VM_Debug.h"
#include "Debug/Debug_Readout.h"
#include "Debug/Debug_String.h"
#include "Object/Object_Event.h"
#include "Object/Object_Main.h"
#include "Room/Room_Main.h"
#include "Runner/Runner_Form.h"
#include "Script/Script_Main.h"
#include "TimeLine/TimeLine_Class.h"
#include "TimeLine/TimeLine_Main.h"
#include "Variable/Variable_BuiltIn.h"

#include <vector>

namespace
{
// Turns the runner's loaded tables into one binary reply for a debugger. Debug_WriteGameStructure
// writes a tag, then calls the matching section writer, and they all append to the same buffer in
// a fixed order. Where the number of entries is known up front it is written first; where slots
// may be skipped, a placeholder is reserved and patched after the walk. No section length is sent,
// so a reader reaches the next tag only by parsing each field before it, and a field added here
// must be read there too.
constexpr uint32_t kSnapshotVersion = 4;
constexpr uint32_t kPlatformLinux = 0; // the number the profiler dump names for this platform

// Each letter goes through uint8_t before the shift so that a negative char cannot spread sign
// bits over the others. "VER_" becomes 0x5645525F; the literal's terminating zero is not read.
void Tag(IBuffer* out, const char tag[4])
{
    // The four letters read from the word's high byte down.
    DebugOut_U32(out, static_cast<uint32_t>(static_cast<uint8_t>(tag[0])) << 24 |
                          static_cast<uint32_t>(static_cast<uint8_t>(tag[1])) << 16 |
                          static_cast<uint32_t>(static_cast<uint8_t>(tag[2])) << 8 | static_cast<uint8_t>(tag[3]));
}

// Accepts null, so a missing code object and one without byte code both give null and end up as
// address 0.
const VMBuffer* CodeOf(const CCode* code)
{
    return code ? code->m_code : nullptr;
}

// u32 index and u64 address of a code object (address 0 when it has no byte code).
void CodeReference(IBuffer* out, const CCode* code)
{
    // The code object is read here without a test, so callers skip null ones first; only missing
    // byte code is tolerated.
    DebugOut_U32(out, static_cast<uint32_t>(code->m_index));
    DebugOut_U64(out, CodeOf(code) ? VM_CodeAddress(CodeOf(code), 0) : 0);
}

// Each table entry is the offset of a record: a u32 length, then the text and its zero. With a
// record at 1000 and length 5, the text starts at 1004 and 6 bytes must lie in bounds. A record
// that does not fit gives null, which is sent as "<null>" so the string numbering stays intact.
const char* GameString(int32_t i)
{
    uint32_t record = Form_U32(GameLoad.stringOffsets + 4 * static_cast<uint64_t>(i));
    uint32_t length = 0;
    if (!Form_ReadU32(record, length) || !Form_InBounds(record + 4, length + 1)) return nullptr;
    return reinterpret_cast<const char*>(GameLoad.base + record + 4);
}
} // namespace

void Debug_WriteCodeSection(IBuffer* out)
{
    // The list is linked and the count goes out before the entries, so it is walked once to
    // collect and count, then written.
    std::vector<const CCode*> codes;
    for (const CCode* c = CodeList; c; c = c->m_next)
        codes.push_back(c);
    DebugOut_U32(out, static_cast<uint32_t>(codes.size()));
    for (const CCode* c : codes)
    {
        DebugOut_U32(out, static_cast<uint32_t>(c->m_index));
        Debug_WriteString(out, c->m_name);
        const VMBuffer* code = CodeOf(c);
        // Code without byte code still gets an entry, with zero bytes, so the count above stays
        // true.
        Debug_WriteBytes(out, code ? code->m_data : nullptr, code ? static_cast<uint32_t>(code->m_size) : 0);
    }
}

void Debug_WriteObjectSection(IBuffer* out)
{
    // Empty object slots are skipped, so the count is known only after the loop; the entry carries
    // the object's own index because its place in the reply may differ.
    int32_t at = DebugOut_Placeholder(out);
    uint32_t sent = 0;
    for (int32_t i = 0; i < Object_Count(); ++i)
    {
        CObject* o = Object_GetByIndex(i);
        if (!o) continue;
        ++sent;
        for (int32_t v : {o->index, static_cast<int32_t>(o->flags & 7u), o->spriteIndex, o->maskIndex, o->depth,
                          o->parentIndex})
            DebugOut_U32(out, static_cast<uint32_t>(v));
        Debug_WriteString(out, o->name);
        // All eleven lists are written even when empty, because no type number is sent: the
        // position gives the type. An object without events sends eleven zero counts.
        for (int32_t type = 0; type < 11; ++type)
        {
            const EventList& list = o->events[type];
            int32_t count = DebugOut_Placeholder(out);
            uint32_t present = 0;
            for (int32_t n = 0; n < list.count; ++n)
            {
                const CEvent* e = list.events ? list.events[n] : nullptr;
                if (!e || !e->code) continue;
                // The slot number goes with each event since empty slots are left out: with slots
                // 0 and 3 filled, the count is 2 and the entries are numbered 0 and 3.
                DebugOut_U32(out, static_cast<uint32_t>(n));
                CodeReference(out, e->code);
                Debug_WriteString(out, e->code->m_name);
                ++present;
            }
            DebugOut_Patch(out, count, present);
        }
    }
    DebugOut_Patch(out, at, sent);
}

void Debug_WriteScriptSection(IBuffer* out)
{
    int32_t at = DebugOut_Placeholder(out);
    uint32_t sent = 0;
    for (int32_t i = 0; i < Script_Count(); ++i)
    {
        CScript* s = Script_Get(i);
        // The null test must come first. A script with no code index is left out, and the others
        // are identified by code index, not by their place in the script table.
        if (!s || s->GetCodeIndex() < 0) continue;
        DebugOut_U32(out, static_cast<uint32_t>(s->GetCodeIndex()));
        DebugOut_U64(out, CodeOf(s->GetCode()) ? VM_CodeAddress(CodeOf(s->GetCode()), 0) : 0);
        Debug_WriteString(out, s->GetName());
        ++sent;
    }
    DebugOut_Patch(out, at, sent);
}

void Debug_WriteNameSection(IBuffer* out)
{
    DebugOut_U32(out, static_cast<uint32_t>(BuiltinFunctionCount));
    for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
        Debug_WriteString(out, BuiltinFunctions[i].name);
    int32_t at = DebugOut_Placeholder(out);
    uint32_t named = 0;
    // Unnamed entries are dropped without a trace in the reply, and no index is sent, so a name's
    // place here can differ from its table index.
    for (int32_t i = 0; i < BuiltinVariableCount; ++i)
        if (BuiltinVariables[i].name)
        {
            Debug_WriteString(out, BuiltinVariables[i].name);
            ++named;
        }
    DebugOut_Patch(out, at, named);
    const int32_t count = Code_Variable_Count();
    DebugOut_U32(out, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        // The full variable id is sent, offset included, so the reader need not know where named
        // ids begin.
        DebugOut_U32(out, static_cast<uint32_t>(VARIABLE_ID_FIRST_NAMED + i));
        Debug_WriteString(out, Code_Variable_GetName(VARIABLE_ID_FIRST_NAMED + i));
    }
    DebugOut_U64(out, 0);
    // Without an offset table the count is 0, which keeps GameString from reading through a null
    // table.
    const int32_t strings = GameLoad.stringOffsets ? GameLoad.stringCount : 0;
    DebugOut_U32(out, static_cast<uint32_t>(strings));
    for (int32_t i = 0; i < strings; ++i)
        Debug_WriteString(out, GameString(i));
}

void Debug_WriteRoomSection(IBuffer* out)
{
    DebugOut_U32(out, static_cast<uint32_t>(Room_Count()));
    for (int32_t r = 0; r < Room_Count(); ++r)
    {
        // An empty room slot still sends a name, the missing-code mark and a count of 0, so an
        // entry's position remains the room number.
        CRoom* room = Room_Get(r);
        Debug_WriteString(out, room ? room->name : nullptr);
        // A room without creation code sends the single word 0xFFFFFFFF and no address, so a
        // reader must test the index before it expects the u64.
        if (room && room->creation_code && room->creation_code->m_index >= 0)
            CodeReference(out, room->creation_code);
        else
            DebugOut_U32(out, 0xFFFFFFFFu);
        int32_t at = DebugOut_Placeholder(out);
        uint32_t sent = 0;
        for (int32_t i = 0; room && room->instance_codes && i < room->instance_record_count; ++i)
        {
            const RoomInstanceRecord& record = room->instance_records[i];
            const CCode* code = room->instance_codes[i];
            // The three tests also protect CodeReference, which needs a code object.
            if (record.id < 0 || !code || code->m_index < 0) continue;
            CodeReference(out, code);
            Debug_WriteString(out, Game_DebugInstanceName(record.id));
            DebugOut_U32(out, static_cast<uint32_t>(record.id));
            ++sent;
        }
        DebugOut_Patch(out, at, sent);
    }
}

void Debug_WriteTimeLineSection(IBuffer* out)
{
    DebugOut_U32(out, static_cast<uint32_t>(TimeLine_Count()));
    for (int32_t t = 0; t < TimeLine_Count(); ++t)
    {
        CTimeLine* line = TimeLine_Get(t);
        Debug_WriteString(out, line ? TimeLine_GetName(t) : nullptr);
        const int32_t moments = line ? line->GetCount() : 0;
        DebugOut_U32(out, static_cast<uint32_t>(moments));
        for (int32_t m = 0; m < moments; ++m)
        {
            DebugOut_U32(out, static_cast<uint32_t>(line->GetTime(m)));
            TimeLineAction action = line->GetEvent(m);
            const CEvent* event = TimeLineAction_Event(action);
            const CCode* code = event ? event->code : nullptr;
            // An action whose event has no code may name a script instead; the script's code then
            // stands for the moment. If neither gives code, the moment is still sent, to match the
            // count.
            if (!code && TimeLineAction_IsScript(action))
                if (CScript* s = Script_Get(TimeLineAction_Script(action))) code = s->GetCode();
            // Unlike a room's creation code, both words are always written here: a moment without
            // code sends index -1 and address 0.
            DebugOut_U32(out, static_cast<uint32_t>(code ? code->m_index : -1));
            DebugOut_U64(out, CodeOf(code) ? VM_CodeAddress(CodeOf(code), 0) : 0);
        }
    }
}

void Debug_WriteGameStructure(IBuffer* out)
{
    Tag(out, "VER_");
    DebugOut_U32(out, kSnapshotVersion);
    DebugOut_U32(out, kPlatformLinux);
    Tag(out, "CODE");
    Debug_WriteCodeSection(out);
    Tag(out, "OBJ_");
    Debug_WriteObjectSection(out);
    Tag(out, "SCRT");
    Debug_WriteScriptSection(out);
    Tag(out, "FUNC");
    Debug_WriteNameSection(out);
    Tag(out, "CCOD");
    Debug_WriteRoomSection(out);
    Tag(out, "TMLN");
    Debug_WriteTimeLineSection(out);
}
