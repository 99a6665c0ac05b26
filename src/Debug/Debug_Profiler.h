// Debug_Profiler: CProfiler, the call-tree profiler. Marks open and close around built-in calls,
// code runs and named engine phases; each mark finds or adds its node under the current node, so
// the tree sums calls and microseconds per call path. Two modes: dump mode ("-profiledump <file>
// <seconds>") rewrites a text report every that many seconds and once at the end of the run;
// stream mode (the debugger's) keeps one record per frame and hands the totals to the status
// reply (WriteToBuffer). The time spent inside the marks is measured and kept out of every total.
//
// Mark sites call Profiler_Enter / Profiler_Leave or hold a ProfileMark; all of them test
// ProfileThisFrame first, so an unprofiled frame costs one byte test per site.
// Depends on: the clock (Timing_Time), the file layer (MapWritePath), the code list and the
// built-in table (names in the report), IBuffer (the status reply). Main thread only.
#pragma once
#include <cstdint>

class IBuffer;

// Kinds of marks.
enum ProfileKind : int32_t
{
    PROFILE_BUILTIN = 0, // id: the built-in's index in the function table
    PROFILE_CODE = 1,    // id: the code object's index
    PROFILE_PHASE = 6,   // id: a ProfilePhase
};

// The engine phases (their names are the report's "[...]" rows).
enum ProfilePhase : int32_t
{
    PHASE_HANDLE_COLLISION = 0,
    PHASE_COLLISION_INSTANCE = 1,
    PHASE_COMPUTE_BOUNDING_BOX = 2,
    PHASE_PRECISE_COLLISION = 3,
    PHASE_HANDLE_STEP = 4,
    PHASE_HANDLE_INSTANCE_MOVEMENT = 5,
    PHASE_PHYSICS_WORLD_UPDATE = 6,
    PHASE_UPDATE_ACTIVE_LISTS = 7,
    PHASE_HANDLE_ALARM = 8,
    PHASE_HANDLE_MOUSE = 9,
    PHASE_HANDLE_OTHER = 10,
    PHASE_PARTICLE_UPDATE_ALL = 11,
    PHASE_DRAW_ROOM = 12,
    PHASE_DRAW_THE_ROOM = 13,
    PHASE_GRAPHICS_FLUSH = 14,
    PHASE_SPRITE_DRAW = 15,
    PHASE_SPRITE_DRAW_SIMPLE = 16,
    PHASE_SOUND_TICK = 17,
    PHASE_ROOM_SPEED_SYNC = 20, // the frame loop's wait for the next frame
    PHASE_DO_A_STEP = 21,       // the step (StepBegin .. StepEnd)
    PHASE_START_FRAME = 25,
    PHASE_END_FRAME = 26,
    PHASE_COUNT = 27,
};

// Set by FrameStart for a profiled frame; cleared by an unprofiled frame, pausing and disabling.
extern uint8_t ProfileThisFrame;

class CProfiler
{
  public:
    // Starts the profiler: dump mode with a file (enabled at once; a name without a folder part
    // lands in the save area, one with a folder is used as given), stream mode without one (the
    // debugger enables it). `interval` is in seconds; 0 writes no periodic report.
    void Start(const char* fileName, int32_t interval);
    // Marks. Callers open them only while ProfileThisFrame is set (see Profiler_Enter).
    void Enter(int32_t kind, int32_t id);
    void Leave();
    // The step bracket: the step's time and the mark of phase 21.
    void StepBegin();
    void StepEnd();
    // The frame bracket (the frame loop calls these around each frame).
    void FrameStart();
    void FrameEnd();
    void Pause(bool paused);
    // Enabling takes effect only on a started profiler (Start; Free stops it).
    void Enable(bool enabled);
    // The profiler part of the debugger's status reply (see the file comment of the .cpp).
    void WriteToBuffer(IBuffer* reply);
    // Frames and totals to 0, the tree back to its root.
    void Reset();
    // Writes the report file (totals since the start; nothing is reset).
    void Dump();
    // Frees everything (shutdown); a later Start begins afresh.
    void Free();

    // The overhead of the last profiled frame, published by FrameStart: the frame loop takes it
    // off its measured frame time.
    int64_t PublishedOverhead() const { return m_publishedOverhead; }
    bool IsInitialised() const { return m_initialised != 0; }
    bool HasDumpFile() const { return m_dumpMode != 0 && m_dumpFile != nullptr; }
    const char* DumpFileName() const { return m_dumpFile; }
    int32_t FramesProfiled() const { return m_frames; }
    int32_t NodeCount() const { return m_nodeCount; }

    // The clock (µs). Tests install a fake one; null restores Timing_Time.
    static void SetClock(int64_t (*now)());

  private:
    struct Node
    {
        uint32_t key; // kind << 28 | id
        int64_t calls;
        int64_t total;
        int32_t firstChild;
        int32_t nextSibling;
        int32_t frameTime;
    };
    struct StackEntry
    {
        int32_t kind, id, node;
        int64_t start;
    };

    int32_t AddNode(uint32_t key);
    void AppendRecord(int32_t frameTime, int32_t stepTime);
    void BuildCodeNames();
    void FreeCodeNames();
    const char* RowName(uint32_t key, char* scratch, int size) const;

    int64_t m_overhead = 0;
    int64_t m_publishedOverhead = 0;
    StackEntry* m_stack = nullptr;
    int32_t m_stackCount = 0, m_stackCapacity = 0;
    Node* m_nodes = nullptr;
    int32_t m_nodeCount = 0, m_nodeCapacity = 0;
    uint8_t m_initialised = 0;
    uint8_t m_enabled = 0;
    uint8_t m_paused = 0;
    uint8_t m_inFrame = 0;
    uint8_t m_streamMode = 0;
    uint8_t m_dumpMode = 0;
    char* m_dumpFile = nullptr;
    int64_t m_dumpTimer = 0;
    char** m_codeNames = nullptr;
    int32_t m_codeNameCount = 0;
    int32_t m_interval = 0;
    int32_t m_frames = 0;
    int64_t m_lastFrameStart = 0;
    int64_t m_totalFrameTime = 0;
    int64_t m_totalFrameInterval = 0;
    int64_t m_stepStart = 0;
    int64_t m_totalStepTime = 0;
    int64_t m_lastStepTime = 0;
    int32_t m_currentNode = 0;
    int32_t* m_records = nullptr;
    int32_t m_recordCount = 0, m_recordCapacity = 0;
};

// The one profiler of the program.
extern CProfiler Profiler;

// Mark sites: a mark is taken only while the current frame is being profiled.
inline void Profiler_Enter(int32_t kind, int32_t id)
{
    if (ProfileThisFrame) Profiler.Enter(kind, id);
}
inline void Profiler_Leave()
{
    if (ProfileThisFrame) Profiler.Leave();
}

// A mark for the length of a scope. It closes only what it opened, so a frame that stops being
// profiled inside the scope (the debugger pauses) leaves the stack alone.
class ProfileMark
{
  public:
    ProfileMark(int32_t kind, int32_t id) : m_open(ProfileThisFrame != 0)
    {
        if (m_open) Profiler.Enter(kind, id);
    }
    ~ProfileMark()
    {
        if (m_open) Profiler.Leave();
    }
    ProfileMark(const ProfileMark&) = delete;
    ProfileMark& operator=(const ProfileMark&) = delete;

  private:
    bool m_open;
};
