// Debug_Profiler: see the header.
//
// The status reply (WriteToBuffer), when not inside a frame and some frame was profiled: s32
// frames, f32 total frame ms, f32 total step ms, f32 total frame interval ms, s32 node count;
// when the count is above 1 per node u32 key code (kind * 100000 + id), u32 calls, u32 total µs
// (low words), s32 first child, s32 next sibling; then u32 1 and the record stream's words in
// stream mode (the stream is then emptied), else u32 0; the totals are then reset. Otherwise a
// lone s32 0.
//
// One record per profiled frame in stream mode: frame µs, step µs, node count n and, when n is
// above 1, per node its key code, its µs in this frame and (next sibling & 0xFFFF) << 16 |
// (first child & 0xFFFF).
#include "Debug/Debug_Profiler.h"

#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Code/Code_Function.h"
#include "Code/Code_Main.h"
#include "Code/Code_Value.h"
#include "Debug/Debug_Startup.h"
#include "Function/Function_Platform_Services.h"
#include "Platform/MemoryManager.h"
#include "Platform/Timing.h"
#include "Runner/Runner_CommandLine.h"
#include "Runner/Runner_Main.h"
#include "Support/Support_File.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

// FrameStart sets this for a frame to be profiled. Pausing, disabling or freeing the profiler
// clears it at once, and FrameEnd then leaves the frame out of the totals.
uint8_t ProfileThisFrame = 0;
CProfiler Profiler;

namespace
{
// The phase id is the index, so the names must stay in the order of the phase constants.
const char* const kPhaseNames[PHASE_COUNT] = {"HandleCollision",
                                              "Collision_Instance",
                                              "Compute_BoundingBox",
                                              "PreciseCollision",
                                              "HandleStep",
                                              "HandleInstanceMovement",
                                              "PhysicsWorldUpdate",
                                              "UpdateActiveLists",
                                              "HandleAlarm",
                                              "HandleMouse",
                                              "HandleOther",
                                              "ParticleSystem_UpdateAll",
                                              "DrawRoom",
                                              "DrawTheRoom",
                                              "GraphicsFlush",
                                              "SpriteDraw",
                                              "SpriteDrawSimple",
                                              "SoundTick",
                                              "ProcessMessages",
                                              "Mainloop_Process",
                                              "RoomSpeedSync",
                                              "DoAStep",
                                              "RoundTrip",
                                              "ProfileCode",
                                              "TickDebugger",
                                              "Start_Frame",
                                              "End_Frame"};

const char* const kPlatformNames[] = {
    "Win32", "MacOSX",         "PSP",  "iOS", "Android", "Symbian", "Linux", "WindowsPhone",
    "Tizen", "Windows8Native", "WiiU", "3DS", "PSVita",  "BB10",    "PS4",   "XboxOne"};

constexpr int32_t kNodeStart = 128;
constexpr int32_t kStackStep = 10;
constexpr int32_t kRecordStartWords = 32768; // 131,072 bytes
constexpr int kLineMax = 1023;               // a report line before its newline, NUL included

// While this is null, the platform timer is used. It is shared by all profiler objects.
int64_t (*s_clock)() = nullptr;

int64_t Now()
{
    return s_clock ? s_clock() : Timing_Time();
}

// The kind takes the top four bits and the id the lower 28, so one comparison matches both. Kind 2
// with id 5 gives 0x20000005.
uint32_t KeyOf(int32_t kind, int32_t id)
{
    return static_cast<uint32_t>(kind) << 28 | (static_cast<uint32_t>(id) & 0x0FFFFFFFu);
}

int32_t KindOf(uint32_t key)
{
    return static_cast<int32_t>(key >> 28);
}

int32_t IdOf(uint32_t key)
{
    return static_cast<int32_t>(key & 0x0FFFFFFFu);
}

// The decimal form sent in replies and records: kind 2 with id 5 gives 200005. Codes stay distinct
// as long as ids are below 100,000.
int32_t KeyCode(uint32_t key)
{
    return KindOf(key) * 100000 + IdOf(key);
}

double Ratio(double a, double b)
{
    // A report with no frames or calls yet prints zeros rather than inf and nan.
    return b > 0 ? a / b : 0.0;
}

// One report line: formatted into at most 1,022 characters, then the newline.
void Line(FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(FILE* f, const char* format, ...)
{
    char text[kLineMax];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fputs(text, f);
    // The newline is written apart from the text, so a line that was cut still ends properly.
    std::fputc('\n', f);
}

void PutS32(IBuffer* b, int32_t v)
{
    b->Write(6, Value_MakeReal(v));
}
void PutU32(IBuffer* b, uint32_t v)
{
    b->Write(5, Value_MakeReal(v));
}
void PutF32(IBuffer* b, double v)
{
    b->Write(8, Value_MakeReal(v));
}

bool HasFolderPart(const char* name)
{
    return std::strchr(name, '/') || std::strchr(name, '\\');
}
} // namespace

// The clock has to count microseconds, since the report divides by 1,000 for milliseconds. Null
// brings back the platform timer.
void CProfiler::SetClock(int64_t (*now)())
{
    s_clock = now;
}

// Appends a node without links and returns its index. The table may move, so references to nodes
// do not survive this call while indexes do.
int32_t CProfiler::AddNode(uint32_t key)
{
    // The table grows while one slot is still free: with 128 slots, the node added at count 127
    // doubles it to 256. An empty table starts at 128.
    if (m_nodeCount >= m_nodeCapacity - 1)
    {
        m_nodeCapacity = m_nodeCapacity > 0 ? m_nodeCapacity * 2 : kNodeStart;
        m_nodes = static_cast<Node*>(MM_Realloc(m_nodes, sizeof(Node) * static_cast<size_t>(m_nodeCapacity)));
    }
    m_nodes[m_nodeCount] = {key, 0, 0, -1, -1, 0};
    return m_nodeCount++;
}

// A null file name selects stream mode, a name selects dump mode. Any earlier run is freed first,
// because AddNode builds on an empty table with zero counts.
void CProfiler::Start(const char* fileName, int32_t interval)
{
    Free();
    m_initialised = 1;
    m_enabled = m_paused = m_inFrame = 0;
    m_streamMode = fileName == nullptr;
    m_dumpMode = fileName != nullptr;
    m_dumpTimer = 0;
    m_interval = interval;
    m_frames = 0;
    m_lastFrameStart = m_totalFrameTime = m_totalFrameInterval = 0;
    m_totalStepTime = m_lastStepTime = m_stepStart = 0;
    m_overhead = m_publishedOverhead = 0;
    m_stackCapacity = kStackStep;
    m_stack = static_cast<StackEntry*>(MM_Alloc(sizeof(StackEntry) * kStackStep, true));
    m_stackCount = 0;
    // Node 0 is the root of the call tree. It is current whenever no entry is open, and so the
    // first Enter needs it to exist.
    AddNode(0);
    m_currentNode = 0;
    // Stream mode prepares its record buffer but stays off until Enable is called. Dump mode is
    // enabled right away.
    if (m_streamMode)
    {
        m_recordCapacity = kRecordStartWords;
        m_records = static_cast<int32_t*>(MM_Alloc(sizeof(int32_t) * kRecordStartWords, false));
        m_recordCount = 0;
        return;
    }
    m_enabled = 1;
    // A name with a folder part is used as given; a bare name is mapped to the place where files
    // are written.
    if (HasFolderPart(fileName))
    {
        m_dumpFile = String_Duplicate(fileName);
        return;
    }
    char path[kFilePathMax];
    MapWritePath(path, sizeof path, fileName);
    // A refused name keeps its text: the report then fails to open and says so.
    m_dumpFile = String_Duplicate(path[0] ? path : fileName);
}

// Looks for the key among the current node's children and appends a new last child when it is
// absent. The same function called from two places thus has two nodes. The profiler must have been
// started, as the node table is used without a check.
void CProfiler::Enter(int32_t kind, int32_t id)
{
    const int64_t t0 = Now();
    const uint32_t key = KeyOf(kind, id);
    int32_t last = -1, node = m_nodes[m_currentNode].firstChild;
    while (node >= 0 && m_nodes[node].key != key)
    {
        last = node;
        node = m_nodes[node].nextSibling;
    }
    if (node < 0)
    {
        node = AddNode(key); // may move the table: link by index afterwards
        if (last < 0)
            m_nodes[m_currentNode].firstChild = node;
        else
            m_nodes[last].nextSibling = node;
    }
    m_currentNode = node;
    // The stack grows before the entry is taken by reference, so that reference stays valid to the
    // end of the method.
    if (m_stackCount == m_stackCapacity)
    {
        m_stackCapacity += kStackStep;
        m_stack = static_cast<StackEntry*>(
            MM_Realloc(m_stack, sizeof(StackEntry) * static_cast<size_t>(m_stackCapacity)));
    }
    StackEntry& entry = m_stack[m_stackCount++];
    entry = {kind, id, node, 0};
    const int64_t t1 = Now();
    // The time spent in here is added to the overhead and taken off every later reading. With t0 =
    // 100, t1 = 103 and no earlier overhead, start becomes 100, and a Leave at 150 gives 150 - 3 -
    // 100 = 47, the time since t1.
    m_overhead += t1 - t0;
    entry.start = t1 - m_overhead;
}

void CProfiler::Leave()
{
    // The clock is read first, so this method's own work is not charged to the entry being closed.
    const int64_t t = Now();
    // The stack can be empty when FrameStart or Reset dropped entries that were still open. Their
    // Leave is then ignored.
    if (m_stackCount == 0) return;
    const StackEntry& entry = m_stack[--m_stackCount];
    const int64_t elapsed = t - m_overhead - entry.start;
    Node& n = m_nodes[entry.node];
    ++n.calls;
    // The time includes that of nested entries, less the overhead they caused.
    n.total += elapsed;
    n.frameTime += static_cast<int32_t>(elapsed);
    // The enclosing entry's node becomes current again, or the root when none is left, so the next
    // Enter searches the right children.
    m_currentNode = m_stackCount > 0 ? m_stack[m_stackCount - 1].node : 0;
}

void CProfiler::StepBegin()
{
    // The start is stored less the overhead so far, so StepEnd takes off only what is added during
    // the step. Starting at 1000 with overhead 10 and ending at 1500 with 30 gives 1470 - 990 =
    // 480.
    m_stepStart = Now() - m_overhead;
    m_lastStepTime = 0;
    Enter(PROFILE_PHASE, PHASE_DO_A_STEP);
}

void CProfiler::StepEnd()
{
    // The phase is closed first, so the stack returns to what it was before StepBegin.
    Leave();
    m_lastStepTime = Now() - m_overhead - m_stepStart;
    m_totalStepTime += m_lastStepTime;
}

void CProfiler::FrameStart()
{
    if (!m_enabled || m_paused)
    {
        ProfileThisFrame = 0;
        // Zero marks a gap: the first frame after a pause adds no interval, so the paused time
        // stays out of the total.
        m_lastFrameStart = 0;
        return;
    }
    ProfileThisFrame = 1;
    m_inFrame = 1;
    // The finished frame's overhead is kept apart before the counter starts again from zero for
    // this frame.
    m_publishedOverhead = m_overhead;
    m_overhead = 0;
    // Entries left open by the previous frame are dropped, so one missing Leave cannot shift the
    // tree of later frames.
    m_stackCount = 0;
    m_currentNode = 0;
    const int64_t t = Now();
    if (m_lastFrameStart != 0) m_totalFrameInterval += t - m_lastFrameStart;
    m_lastFrameStart = t;
}

void CProfiler::FrameEnd()
{
    // The mark is cleared even for a frame that was not profiled, because WriteToBuffer sends
    // nothing but a zero while it is set.
    m_inFrame = 0;
    if (!ProfileThisFrame) return;
    ++m_frames;
    const int64_t now = Now();
    // The overhead was reset at the frame's start, so it covers this frame alone.
    const int64_t frameTime = now - m_lastFrameStart - m_overhead;
    m_totalFrameTime += frameTime;
    if (m_streamMode) AppendRecord(static_cast<int32_t>(frameTime), static_cast<int32_t>(m_lastStepTime));
    // An interval of zero or less turns periodic dumps off. The first profiled frame only starts
    // the timer.
    if (m_dumpMode && m_interval > 0)
    {
        if (m_dumpTimer == 0)
        {
            m_dumpTimer = now;
        }
        else if (now - m_dumpTimer > static_cast<int64_t>(m_interval) * 1000000)
        {
            Dump();
            m_dumpTimer = now;
        }
    }
}

void CProfiler::AppendRecord(int32_t frameTime, int32_t stepTime)
{
    // A tree with only its root writes three words. Three nodes need 3 + 3 * 3 = 12.
    const int32_t words = 3 + (m_nodeCount > 1 ? 3 * m_nodeCount : 0);
    if (m_recordCount + words > m_recordCapacity)
    {
        // Doubling ends only when the capacity is above zero, which Start guarantees in stream
        // mode.
        while (m_recordCount + words > m_recordCapacity)
            m_recordCapacity *= 2;
        m_records = static_cast<int32_t*>(
            MM_Realloc(m_records, sizeof(int32_t) * static_cast<size_t>(m_recordCapacity)));
    }
    int32_t* out = m_records + m_recordCount;
    *out++ = frameTime;
    *out++ = stepTime;
    *out++ = m_nodeCount;
    if (m_nodeCount > 1)
        for (int32_t i = 0; i < m_nodeCount; ++i)
        {
            // A missing link is -1, and its low 16 bits appear in the record as 0xFFFF.
            Node& n = m_nodes[i];
            *out++ = KeyCode(n.key);
            *out++ = n.frameTime;
            *out++ = static_cast<int32_t>((static_cast<uint32_t>(n.nextSibling) & 0xFFFF) << 16 |
                                          (static_cast<uint32_t>(n.firstChild) & 0xFFFF));
            // Clearing the frame time makes the next record hold its own frame only. The node's
            // calls and total go on adding up.
            n.frameTime = 0;
        }
    m_recordCount += words;
}

// Pausing in the middle of a frame discards that frame. After resuming, profiling starts again
// with the next FrameStart.
void CProfiler::Pause(bool paused)
{
    m_paused = paused;
    if (paused) ProfileThisFrame = 0;
}

void CProfiler::Enable(bool enabled)
{
    // Only a started profiler has its tables: a request to profile a run that never started the
    // profiler leaves it off.
    m_enabled = enabled && m_initialised;
    if (!m_enabled) ProfileThisFrame = 0;
}

void CProfiler::WriteToBuffer(IBuffer* reply)
{
    // Inside a frame the tree still has open entries that the Reset below would drop, so the reply
    // has to wait for the frame's end.
    if (m_inFrame || m_frames == 0 || !m_initialised)
    {
        PutS32(reply, 0);
        return;
    }
    PutS32(reply, m_frames);
    PutF32(reply, static_cast<double>(m_totalFrameTime) / 1000.0);
    PutF32(reply, static_cast<double>(m_totalStepTime) / 1000.0);
    PutF32(reply, static_cast<double>(m_totalFrameInterval) / 1000.0);
    PutS32(reply, m_nodeCount);
    if (m_nodeCount > 1)
        for (int32_t i = 0; i < m_nodeCount; ++i)
        {
            const Node& n = m_nodes[i];
            PutU32(reply, static_cast<uint32_t>(KeyCode(n.key)));
            PutU32(reply, static_cast<uint32_t>(n.calls));
            PutU32(reply, static_cast<uint32_t>(n.total));
            PutS32(reply, n.firstChild);
            PutS32(reply, n.nextSibling);
        }
    if (m_streamMode)
    {
        PutU32(reply, 1);
        for (int32_t i = 0; i < m_recordCount; ++i)
            PutS32(reply, m_records[i]);
        // The buffer keeps its capacity for the next records.
        m_recordCount = 0;
    }
    else
    {
        PutU32(reply, 0);
    }
    // Each full reply therefore covers only the frames since the one before it.
    Reset();
}

// Empties the tree but keeps its memory, then puts the root back, which Enter relies on. The
// record stream is left alone.
void CProfiler::Reset()
{
    m_frames = 0;
    m_totalFrameTime = m_totalFrameInterval = m_totalStepTime = m_lastStepTime = 0;
    m_stackCount = 0;
    m_nodeCount = 0;
    if (m_nodes) AddNode(0);
    m_currentNode = 0;
}

void CProfiler::BuildCodeNames()
{
    int32_t count = 0;
    // The table is sized by the largest index, not by the number of entries, because the index is
    // the position in it.
    for (CCode* c = CodeList; c; c = c->m_next)
        if (c->m_index >= count) count = c->m_index + 1;
    m_codeNameCount = count;
    m_codeNames =
        count > 0 ? static_cast<char**>(MM_Alloc(sizeof(char*) * static_cast<size_t>(count), true)) : nullptr;
    // The list runs newest first; walking it whole leaves the oldest name of an index in place.
    for (CCode* c = CodeList; c; c = c->m_next)
        if (c->m_index >= 0 && c->m_name)
        {
            // A name stored earlier for the same index is freed before it is replaced. The slots
            // must therefore start as null.
            MemoryManager_Free(m_codeNames[c->m_index]);
            m_codeNames[c->m_index] = String_Duplicate(c->m_name);
        }
}

void CProfiler::FreeCodeNames()
{
    for (int32_t i = 0; i < m_codeNameCount; ++i)
        MemoryManager_Free(m_codeNames[i]);
    MemoryManager_Free(m_codeNames);
    // The null pointer makes the next Dump build the names anew.
    m_codeNames = nullptr;
    m_codeNameCount = 0;
}

// The result may point into scratch, so it has to be used before the next call with the same
// buffer. An id is masked to 28 bits and cannot be negative, so upper bounds are enough.
const char* CProfiler::RowName(uint32_t key, char* scratch, int size) const
{
    const int32_t id = IdOf(key);
    switch (KindOf(key))
    {
    case PROFILE_PHASE:
        if (id < PHASE_COUNT)
        {
            std::snprintf(scratch, static_cast<size_t>(size), "[%s]", kPhaseNames[id]);
            return scratch;
        }
        break;
    case PROFILE_CODE:
        if (id < m_codeNameCount && m_codeNames[id]) return m_codeNames[id];
        break;
    case PROFILE_BUILTIN:
        if (id < BuiltinFunctionCount) return BuiltinFunctions[id].name;
        break;
    default:
        break;
    }
    return "<?>";
}

// Writes the totals since the last reset and changes none of them, so periodic dumps each replace
// the file with a fuller report.
void CProfiler::Dump()
{
    if (!m_initialised || !m_dumpFile) return;
    FILE* f = std::fopen(m_dumpFile, "w");
    DebugConsole->Output("Dumping profile data to %s\n", m_dumpFile);
    if (!f)
    {
        DebugConsole->Output("...FAILED to open file\n");
        return;
    }
    // The names are built at the first dump and kept until Free.
    if (!m_codeNames) BuildCodeNames();

    struct Row
    {
        uint32_t key;
        int64_t calls, total;
    };
    std::vector<Row> rows;
    // The loop starts at 1 because the root stands for no call.
    for (int32_t i = 1; i < m_nodeCount; ++i)
    {
        const Node& n = m_nodes[i];
        // Nodes with the same key under different parents become one row: 300 µs in one place and
        // 200 µs in another are listed as 500.
        auto it = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.key == n.key; });
        if (it == rows.end())
            rows.push_back({n.key, n.calls, n.total});
        else
            it->calls += n.calls, it->total += n.total;
    }
    // The costliest rows come first, and rows with equal totals keep the order in which they were
    // found.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.total > b.total; });

    const int32_t os = Platform_GetOSType();
    const char* platform = os >= 0 && os < 16 ? kPlatformNames[os] : "?";
    const char* game = Runner_GetGameFileName();
    const double frames = m_frames;
    const double frameMs = static_cast<double>(m_totalFrameTime) / 1000.0;
    Line(f, "%s (%s)\n", game ? game : "", platform);
    Line(f, "%-30s %d", "Frame Count:", m_frames);
    Line(f, "%-30s %d", "Frame total ms:", static_cast<int32_t>(m_totalFrameTime / 1000));
    Line(f, "%-30s %.2f", "Average frame time(ms):", Ratio(frameMs, frames));
    Line(f, "%-30s %.2f",
         "Average step time(ms):", Ratio(static_cast<double>(m_totalStepTime) / 1000.0, frames));
    Line(f, "%s", "");
    Line(f, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    char scratch[64];
    for (const Row& r : rows)
    {
        const double ms = static_cast<double>(r.total) / 1000.0;
        // The three figures are time per frame, time per call and calls per frame. For 6,000 µs in
        // 3 calls over 2 frames they are 3.000, 2.000 and 1.500.
        Line(f, "%-50s %-12.3f %-12.3f %.3f", RowName(r.key, scratch, sizeof scratch), Ratio(ms, frames),
             Ratio(ms, static_cast<double>(r.calls)), Ratio(static_cast<double>(r.calls), frames));
    }
    std::fclose(f);
}

// Pointers and counts go back to their empty state because Start calls this and then builds on
// them. The call may come at any time, even before a first Start.
void CProfiler::Free()
{
    ProfileThisFrame = 0;
    m_initialised = m_enabled = 0;
    m_dumpMode = m_streamMode = 0;
    MemoryManager_Free(m_stack);
    MemoryManager_Free(m_nodes);
    MemoryManager_Free(m_records);
    MemoryManager_Free(m_dumpFile);
    m_stack = nullptr;
    m_nodes = nullptr;
    m_records = nullptr;
    m_dumpFile = nullptr;
    m_stackCount = m_stackCapacity = m_nodeCount = m_nodeCapacity = m_recordCount = m_recordCapacity = 0;
    FreeCodeNames();
}

// --- Start-up and shutdown calls (Debug_Startup.h) ---------------------------------------------
void Profiler_StartFromCommandLine()
{
    const RunnerSwitches& s = CommandLine_Switches();
    // Without a dump file the profiler stays unstarted, and Enable then keeps it off.
    if (s.profileDumpFile) Profiler.Start(s.profileDumpFile, s.profileDumpSeconds);
}

bool Profiler_HasDumpFile()
{
    return Profiler.HasDumpFile();
}

void Profiler_Dump()
{
    Profiler.Dump();
}

void Profiler_Free()
{
    Profiler.Free();
}
