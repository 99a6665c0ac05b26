// The remote debugger link: see Debug_Remote.h.
#include "Debug/Debug_Remote.h"

#include "Buffer/Buffer_Table.h"
#include "Buffer/IBuffer.h"
#include "Code/Code_Console.h"
#include "Code/Code_Function.h"
#include "Code/Code_Variable.h"
#include "Code/VM_Debug.h"
#include "Code/VM_Exec.h"
#include "Debug/Debug_Profiler.h"
#include "Debug/Debug_Readout.h"
#include "Debug/Debug_Snapshot.h"
#include "Debug/Debug_String.h"
#include "Graphics/Graphics_DebugOverlay.h"
#include "Graphics/Graphics_Surface.h"
#include "Graphics/Graphics_Texture.h"
#include "Graphics/Graphics_TexturePage.h"
#include "Graphics/Graphics_VertexBatch.h"
#include "Graphics/Graphics_Window.h"
#include "Graphics/Graphics_WindowSupport.h"
#include "IO/IO_Main.h"
#include "Networking/Networking_Network.h"
#include "Networking/Networking_Socket.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"
#include "Platform/Timing.h"
#include "Run/Run_Global.h"
#include "Run/Run_Instance.h"
#include "Run/Run_Main.h"
#include "Variable/Variable_BuiltIn.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Set by a pause request and by Debug_PauseLoop; cleared by a resume, a step or the loss of the
// link. While it is set, Debug_Update collects no frame rates, a frame request gets the
// interpreter's frame instead of the globals, and mouse presses pick instances.
bool DebugPaused = false;

namespace
{
// The numbers are the protocol's command words, so they must stay fixed; 5 is not used here.
// ReadCommand answers the ones allowed inside a batch, and Debug_HandleRequest handles the rest
// itself.
enum DebugCommand : uint32_t
{
    CMD_STATUS = 1,
    CMD_STRUCTURE = 2,
    CMD_PAUSE = 3,
    CMD_RESUME = 4,
    CMD_STEP = 6,
    CMD_INSTANCES = 7,
    CMD_BREAKPOINTS = 8,
    CMD_WATCHES = 9,
    CMD_FRAME = 10,
    CMD_ARRAYS = 11,
    CMD_CONTAINERS = 12,
    CMD_RESTART = 13,
    CMD_PICKED = 14,
    CMD_BUFFERS = 15,
    CMD_SET_VALUE = 16,
    CMD_TEXTURES = 17,
    CMD_BATCH = 18,
};

// Caps the rows sent per array request. A larger array is read in several requests, each naming
// its first row.
constexpr int32_t kArrayRowsMax = 10;
// Buffers are sent in blocks of this many bytes; a request names a block number, not a byte
// offset.
constexpr int32_t kBufferBlock = 1024;

CServer* g_server = nullptr;
// The link whose loss ends the session. OnDisconnected ignores other links, so a late close of an
// older one cannot end a newer session.
CSocket* g_link = nullptr;
bool g_connected = false;
// Id of the instance last hit by a mouse press while paused, or -1 when the last press hit
// nothing.
int32_t g_pickedInstance = -1;
bool g_lastMouseDown = false;
std::string g_console;
bool g_consoleStarted = false;
std::string g_errorText;
bool g_hasErrorText = false;
// Sum and count of the frame rates since the last status reply, which sends their average and
// resets both.
double g_fpsSum = 0.0;
int32_t g_fpsCount = 0;
Thread* g_serviceThread = nullptr;
int (*g_pump)() = nullptr;

// The request's data, read with bounds: past the end every read answers 0 and the request is
// marked short.
struct Request
{
    // Points into the received frame and is not owned, so a Request must not outlive the call that
    // handles that frame.
    const uint8_t* data;
    int32_t size;
    int32_t at = 0;
    bool isShort = false;

    int32_t Remaining() const { return size - at; }
    bool Take(void* out, int32_t n)
    {
        // A read that does not fit consumes the rest and zeroes the output, so callers can read
        // several fields in a row and test isShort once afterwards.
        if (n < 0 || n > Remaining())
        {
            isShort = true;
            at = size;
            std::memset(out, 0, static_cast<size_t>(std::max(n, 0)));
            return false;
        }
        std::memcpy(out, data + at, static_cast<size_t>(n));
        at += n;
        return true;
    }
    template <typename T> T Read()
    {
        T v{};
        Take(&v, sizeof v);
        return v;
    }
    uint32_t U32() { return Read<uint32_t>(); }
    int32_t S32() { return Read<int32_t>(); }
    uint64_t U64() { return Read<uint64_t>(); }
    double F64() { return Read<double>(); }
    // A count of items of at least `itemBytes` each: more than the frame can hold marks it short.
    uint32_t Count(int32_t itemBytes)
    {
        uint32_t n = U32();
        // Dividing the remaining bytes avoids the overflow that count times size could cause. With
        // 40 bytes left and 12-byte items, 3 is accepted and 4 marks the request short. Loops and
        // allocations sized by the result are therefore bounded by the frame.
        if (isShort || n > static_cast<uint32_t>(Remaining() / std::max(itemBytes, 1)))
        {
            isShort = true;
            return 0;
        }
        return n;
    }
    // Debug_ReadText: u32 length, then that many bytes.
    std::string Text()
    {
        uint32_t n = U32();
        if (isShort || n > static_cast<uint32_t>(Remaining()))
        {
            isShort = true;
            return {};
        }
        std::string s(reinterpret_cast<const char*>(data + at), n);
        // The position moves by the full length sent, before the text is cut at a NUL, so the next
        // field is still found where the sender put it.
        at += static_cast<int32_t>(n);
        s.resize(std::strlen(s.c_str())); // a NUL among the bytes ends the text
        return s;
    }
};

uint32_t MemoryInUse()
{
    // The console text's storage belongs to the debugger link, so it is taken off the game's
    // total. The result is clamped because the reply carries a u32: 5 GB is reported as
    // 4294967295.
    int64_t total = MemoryManager_GetTotal() - static_cast<int64_t>(g_console.capacity());
    return static_cast<uint32_t>(std::clamp<int64_t>(total, 0, 0xFFFFFFFFll));
}

// --- Commands --------------------------------------------------------------------------------------
void Status(IBuffer* out, Request& in)
{
    // The client word is echoed back unchanged after the paused flag.
    uint32_t client = in.U32();
    int32_t flags = in.S32();
    if (in.isShort) return;
    DebugOut_U32(out, DebugPaused ? 1 : 0);
    DebugOut_U32(out, client);
    // Average since the previous status, cut to a whole number: 60, 58 and 59 give 177 / 3 = 59.
    // With no frames counted, as during a pause, it is 0 rather than a division by zero.
    DebugOut_S32(out, g_fpsCount > 0 ? static_cast<int32_t>(g_fpsSum / g_fpsCount) : 0);
    g_fpsSum = 0.0;
    g_fpsCount = 0;
    DebugOut_U32(out, MemoryInUse());
    DebugOut_U64(out, 0);
    Debug_WriteConsoleText(out);
    // Bit 0 of the flags turns the profiler on, and bit 1 turns frame pacing off. Both follow each
    // status request, and Debug_SetConnected restores the defaults when the link goes away.
    Profiler.Enable((flags & 1) != 0);
    RunGlobal.framePacing = (flags & 2) == 0;
    Profiler.WriteToBuffer(out);
}

void Instances(IBuffer* out, Request& in)
{
    uint32_t count = in.Count(4);
    DebugOut_U32(out, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t id = in.U32();
        DebugOut_U32(out, id);
        CInstance* instance = Instance_FindById(static_cast<int32_t>(id));
        // An id that finds nothing, or an instance already marked, is answered with 0 and no body,
        // so the reply keeps one entry per requested id.
        if (instance && !instance->marked)
        {
            DebugOut_U32(out, 1);
            Debug_WriteInstance(out, instance);
        }
        else
            DebugOut_U32(out, 0);
    }
}

// The watch code's fix-ups land only where they belong: a variable's on the operand of a push or
// pop of a variable, a function's on a call's operand, a string push's on a push word.
bool InstructionAt(const std::vector<uint8_t>& code, uint32_t offset, uint32_t* word)
{
    // Walks from the start because only the walk can tell an instruction word from operand bytes.
    // If the word at 0 has an 8-byte operand, the next instruction is at 12, and asking for offset
    // 4 fails since 12 is past it.
    for (uint32_t at = 0; at + 4 <= code.size();)
    {
        uint32_t w;
        std::memcpy(&w, code.data() + at, 4);
        if (at == offset)
        {
            *word = w;
            return true;
        }
        if (at > offset) return false;
        // Bit 0x40 of the top byte says that an operand follows; bits 16 to 19 hold the type that
        // decides its size. A negative size means the walk cannot go on.
        int32_t operand = (w >> 24) & 0x40 ? VM_OperandSize((w >> 16) & 15) : 0;
        if (operand < 0) return false;
        at += 4 + static_cast<uint32_t>(operand);
    }
    return false;
}

// One name and the places in the watch code that refer to it. Each offset is that of the
// instruction word; the id is written into the operand 4 bytes later.
struct Fixup
{
    std::string name;
    std::vector<uint32_t> offsets;
};

// Patches this run's ids into the watch's byte code, then runs it. The code is changed in place,
// even when a later fix-up fails, so the caller must pass a copy it can throw away.
bool EvaluateWatch(std::vector<uint8_t>& code, const std::vector<Fixup>& variables,
                   const std::vector<Fixup>& functions, std::vector<std::string>& strings,
                   const std::vector<uint32_t>& stringPushes, Value& result)
{
    const uint32_t size = static_cast<uint32_t>(code.size());
    // String pushes first: they make the push words the other fix-ups are checked against.
    for (uint32_t offset : stringPushes)
    {
        if (offset < 4 || offset % 4 != 0 || offset + 4 > size) return false;
        // A string push's offset names its operand, so the push word goes into the 4 bytes before
        // it. The other fix-ups name the instruction word itself.
        uint32_t push = VM_Word(OPC_PUSH, VM_STRING, 0, 0);
        std::memcpy(code.data() + offset - 4, &push, 4);
    }
    // Checked in a second pass because a stamped word changes where the following instructions
    // begin. With offsets 4 and 8, words are stamped at 0 and 4; if the first takes a 4-byte
    // operand, the second lies inside it and the watch is refused.
    for (uint32_t offset : stringPushes)
    {
        uint32_t word = 0;
        if (!InstructionAt(code, offset - 4, &word)) return false;
    }
    for (const Fixup& v : variables)
    {
        // A name this run has never seen names no variable: the watch cannot be evaluated (adding
        // it would let a debugger grow the name table without end).
        int32_t id = Code_Variable_Find(v.name.c_str());
        if (id < 0) return false;
        for (uint32_t offset : v.offsets)
        {
            uint32_t word = 0;
            uint32_t op = 0;
            if (!InstructionAt(code, offset, &word) || offset + 8 > size) return false;
            op = word >> 24;
            if ((op != OPC_PUSH && op != OPC_POP) || ((word >> 16) & 15) != VM_VARIABLE) return false;
            uint32_t operand;
            std::memcpy(&operand, code.data() + offset + 4, 4);
            // Only the id bits are replaced; the operand's other bits stay as the debugger sent
            // them.
            operand = (operand & ~VM_REF_ID_MASK) | (static_cast<uint32_t>(id) & VM_REF_ID_MASK);
            std::memcpy(code.data() + offset + 4, &operand, 4);
        }
    }
    for (const Fixup& f : functions)
    {
        int32_t id = -1;
        if (!Code_Function_Find(f.name.c_str(), &id)) return false;
        for (uint32_t offset : f.offsets)
        {
            uint32_t word = 0;
            if (!InstructionAt(code, offset, &word) || offset + 8 > size || (word >> 24) != OPC_CALL) return false;
            std::memcpy(code.data() + offset + 4, &id, 4);
        }
    }
    // The table borrows the characters of the strings, so those must not be changed or moved until
    // the evaluation returns.
    std::vector<char*> table;
    for (std::string& s : strings)
        table.push_back(s.data());
    return VM_EvaluateWatch(code.data(), static_cast<int32_t>(size), table.data(), static_cast<int32_t>(table.size()),
                            result);
}

bool ReadFixups(Request& in, std::vector<Fixup>& out)
{
    // The smallest fix-up is 8 bytes: an empty name's length word and an offset count of 0.
    uint32_t count = in.Count(8);
    for (uint32_t i = 0; i < count && !in.isShort; ++i)
    {
        Fixup f;
        f.name = in.Text();
        uint32_t n = in.Count(4);
        for (uint32_t k = 0; k < n; ++k)
            f.offsets.push_back(in.U32());
        out.push_back(std::move(f));
    }
    return !in.isShort;
}

void Watches(IBuffer* out, Request& in)
{
    uint32_t count = in.Count(24);
    DebugOut_U32(out, count);
    for (uint32_t w = 0; w < count && !in.isShort; ++w)
    {
        uint32_t tag = in.U32();
        in.Text(); // the expression as written: the byte code says it all
        uint32_t length = in.Count(1);
        // Each watch gets its own copy of the code, since EvaluateWatch patches it and the
        // received frame is const.
        std::vector<uint8_t> code(length);
        if (length > 0) in.Take(code.data(), static_cast<int32_t>(length));
        std::vector<Fixup> variables, functions;
        ReadFixups(in, variables);
        ReadFixups(in, functions);
        uint32_t stringCount = in.Count(4);
        std::vector<std::string> strings;
        for (uint32_t i = 0; i < stringCount && !in.isShort; ++i)
            strings.push_back(in.Text());
        uint32_t pushCount = in.Count(4);
        std::vector<uint32_t> pushes;
        for (uint32_t i = 0; i < pushCount; ++i)
            pushes.push_back(in.U32());
        // Checked before anything runs, so a watch cut off by the end of the frame is never
        // evaluated. Debug_HandleRequest then drops the whole reply.
        if (in.isShort) return;
        Value result = Value_MakeUndefined();
        // A watch that fails still gets its tag and a value, here a text, so the others in the
        // request are answered as usual.
        if (!EvaluateWatch(code, variables, functions, strings, pushes, result))
            Value_SetString(result, "Unable to evaluate");
        DebugOut_U32(out, tag);
        Debug_WriteValue(out, result);
        Value_Release(result);
    }
}

void Frame(IBuffer* out, Request& in)
{
    int32_t selector = in.S32();
    if (in.isShort) return;
    DebugOut_U32(out, DebugPaused ? 1 : 0);
    // While the game runs, the reply ends with the globals. The memory figure and the frame are
    // sent only during a pause.
    if (!DebugPaused)
    {
        Debug_WriteGlobals(out, selector);
        return;
    }
    DebugOut_U32(out, MemoryInUse());
    DebugOut_U64(out, 0);
    Debug_WriteFrame(out, selector);
}

void Arrays(IBuffer* out, Request& in)
{
    uint32_t count = in.Count(12);
    DebugOut_U32(out, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint64_t id = in.U64();
        int32_t first = in.S32();
        DebugOut_U64(out, id);
        // The id is looked up again on each request. An array that is gone is answered as one with
        // 0 rows, and the row loop then never touches the null pointer.
        ValueArray* array = Debug_FindArray(id);
        int32_t rows = array ? array->rowCount : 0;
        int32_t sent;
        // A negative first row asks for the whole array, if it is small: 10 rows are all sent,
        // while 11 give only the row count, and the debugger must then ask by row. From row 8 of
        // 12, 4 rows are sent; from row 8 of 25, rows 8 to 17.
        if (first < 0)
        {
            first = 0;
            sent = rows <= kArrayRowsMax ? rows : 0;
        }
        else
            sent = std::clamp(rows - first, 0, kArrayRowsMax);
        DebugOut_U32(out, static_cast<uint32_t>(rows));
        DebugOut_U32(out, static_cast<uint32_t>(first));
        DebugOut_U32(out, static_cast<uint32_t>(sent));
        for (int32_t r = first; r < first + sent; ++r)
        {
            const ValueArrayRow& row = array->rows[r];
            DebugOut_U32(out, static_cast<uint32_t>(row.length));
            for (int32_t k = 0; k < row.length; ++k)
                Debug_WriteValue(out, row.items[k]);
        }
    }
}

void Containers(IBuffer* out, Request& in)
{
    using Writer = void (*)(IBuffer*, int32_t, int32_t);
    // The index is the kind number on the wire, so the order must not change. SetValue's targets 0
    // to 5 use the same order.
    static constexpr Writer kWriters[] = {Debug_WriteList,  Debug_WriteMap,      Debug_WriteStack,
                                          Debug_WriteQueue, Debug_WritePriority, Debug_WriteGrid};
    uint32_t count = in.Count(12);
    DebugOut_U32(out, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t kind = in.U32();
        int32_t id = in.S32();
        int32_t first = in.S32();
        DebugOut_U32(out, kind);
        DebugOut_U32(out, static_cast<uint32_t>(id));
        // The start is echoed as 0 when negative, but the writer receives it as sent. An unknown
        // kind is answered with 0xFFFFFFFF in place of a body.
        DebugOut_U32(out, static_cast<uint32_t>(std::max(first, 0)));
        if (kind < std::size(kWriters)) kWriters[kind](out, id, first);
        else DebugOut_U32(out, 0xFFFFFFFFu);
    }
}

void Buffers(IBuffer* out, Request& in)
{
    uint32_t count = in.Count(8);
    DebugOut_U32(out, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        int32_t id = in.S32();
        uint32_t block = in.U32();
        DebugOut_U32(out, static_cast<uint32_t>(id));
        IBuffer* buffer = Buffer_Get(id);
        // The reply buffer itself is refused, because copying from it would read the very buffer
        // being written.
        if (!buffer || buffer == out)
        {
            DebugOut_U32(out, 0xFFFFFFFFu);
            continue;
        }
        const int64_t size = std::max(buffer->GetSize(), 0);
        int64_t offset = static_cast<int64_t>(block) * kBufferBlock;
        // A block past the end falls back to the last one. With 2500 bytes, block 5 starts at
        // 5120, so the offset becomes 2499 / 1024 * 1024 = 2048 and 452 bytes follow. An empty
        // buffer gives offset 0 and length 0.
        if (offset >= size) offset = size > 0 ? (size - 1) / kBufferBlock * kBufferBlock : 0;
        int64_t length = std::min<int64_t>(size - offset, kBufferBlock);
        for (int64_t v : {size, int64_t(buffer->GetKind()), int64_t(buffer->GetAlignment()),
                          int64_t(buffer->GetPosition()), offset, length})
            DebugOut_U32(out, static_cast<uint32_t>(v));
        if (length > 0) out->WriteRaw(buffer->GetData() + offset, 1, static_cast<int32_t>(length));
    }
}

void SetValue(IBuffer* out, Request& in)
{
    uint32_t target = in.U32();
    int32_t id = in.S32(), index = in.S32(), second = in.S32();
    uint32_t kind = in.U32();
    Value v = Value_MakeReal(0.0);
    // The kind also decides the layout of what follows: a length and bytes for a string, an 8-byte
    // double for anything else.
    if (kind == VALUE_STRING) Value_SetString(v, in.Text().c_str());
    else Value_SetReal(v, in.F64());
    if (in.isShort)
    {
        Value_Release(v);
        return;
    }
    bool done = false;
    switch (target)
    {
    case 0: done = Debug_SetListValue(id, index, v); break;
    case 1: done = Debug_SetMapValue(id, index, v); break;
    case 2: done = Debug_SetStackValue(id, index, v); break;
    case 3: done = Debug_SetQueueValue(id, index, v); break;
    case 4: done = Debug_SetPriorityValue(id, index, v); break;
    case 5: done = Debug_SetGridValue(id, index, second, v); break;
    default: break;
    }
    // The setters store a copy, so this value is released whether or not the write succeeded.
    Value_Release(v);
    DebugOut_U32(out, done ? 1 : 0);
}

void Textures(IBuffer* out, Request& in)
{
    uint32_t count = in.Count(8);
    DebugOut_U32(out, count);
    // Drawing still waiting in batches must reach its surfaces first, or the pixels read back
    // would lack it.
    if (count > 0) GraphicsFlush();
    for (uint32_t i = 0; i < count; ++i)
    {
        int32_t id = in.S32();
        bool page = in.U32() != 0;
        // The id names either a texture page directly or a surface, whose page is looked up. The
        // reply gives the page id, then the surface id, or -1 for a plain page.
        int32_t pageId = page ? id : Surface_Exists(id) ? Surface_GetTexture(id) : -1;
        TexturePage* p = TexturePage_Get(pageId);
        uint32_t* pixels = nullptr;
        if (p && p->texture && p->width > 0 && p->height > 0)
            pixels = page ? Texture_GetPixels(p->texture, 0, 0, p->width, p->height)
                          : Graphics_ReadTexturePixels(p->texture, 0, 0, p->width, p->height);
        if (!pixels)
        {
            DebugOut_S32(out, -1);
            continue;
        }
        DebugOut_S32(out, pageId);
        DebugOut_S32(out, page ? -1 : id);
        DebugOut_U32(out, static_cast<uint32_t>(p->width));
        DebugOut_U32(out, static_cast<uint32_t>(p->height));
        uint32_t bytes = static_cast<uint32_t>(p->width) * static_cast<uint32_t>(p->height) * 4;
        DebugOut_U32(out, bytes);
        out->WriteRaw(pixels, 1, static_cast<int32_t>(bytes));
        // The pixels are a copy that belongs to this function once they are read.
        MemoryManager_Free(pixels);
    }
}

// The read commands (also the sub-commands of a batch); false for any other number.
bool ReadCommand(uint32_t command, IBuffer* out, Request& in)
{
    switch (command)
    {
    case CMD_STATUS: Status(out, in); return true;
    case CMD_INSTANCES: Instances(out, in); return true;
    case CMD_WATCHES: Watches(out, in); return true;
    case CMD_FRAME: Frame(out, in); return true;
    case CMD_ARRAYS: Arrays(out, in); return true;
    case CMD_CONTAINERS: Containers(out, in); return true;
    case CMD_BUFFERS: Buffers(out, in); return true;
    case CMD_SET_VALUE: SetValue(out, in); return true;
    case CMD_TEXTURES: Textures(out, in); return true;
    default:
        OutputConsole->Output("Debug_ReadCommand: unknown command %d\n", static_cast<int32_t>(command));
        return false;
    }
}

void Batch(IBuffer* out, Request& in)
{
    uint32_t count = in.Count(4);
    DebugOut_U32(out, count);
    for (uint32_t i = 0; i < count && !in.isShort; ++i)
    {
        uint32_t command = in.U32();
        // The command word is repeated before each sub-reply, so the debugger can tell which
        // layout comes next.
        DebugOut_U32(out, command);
        // A sub-command this link does not know leaves the rest of the batch unreadable.
        if (!ReadCommand(command, out, in)) in.isShort = true;
    }
}

void SetStep(int32_t mode)
{
    // Does not go through Debug_SetPaused, which would clear the step origin just recorded and
    // bring the game window to the front on each step.
    VM_SetStepOrigin();
    DebugPaused = false;
    Profiler.Pause(false);
    VMStep.mode = std::clamp(mode, static_cast<int32_t>(VM_STEP_NONE), static_cast<int32_t>(VM_STEP_OUT));
}

void Breakpoints(Request& in)
{
    uint32_t count = in.Count(12);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint64_t address = in.U64();
        if (in.U32() != 0) VM_AddBreakpoint(address);
        else VM_RemoveBreakpoint(address);
    }
}

void ClearStepOrigin()
{
    VMStep.originLine = -1;
    VMStep.originCode = nullptr;
    VMStep.originDepth = 0;
}

void PickInstance()
{
    bool down = Mouse_ButtonDown(1, 0);
    // Acts only when the button changes, so holding it down picks once. The state is remembered on
    // release too, which arms the next press.
    if (down == g_lastMouseDown) return;
    g_lastMouseDown = down;
    if (!down) return;
    int x = 0, y = 0;
    Window_MouseToRoom(IO_GetPendingMouseX(), IO_GetPendingMouseY(), &x, &y);
    g_pickedInstance = -1;
    for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
        if (!i->marked && !i->deactivated && i->ContainsPoint(static_cast<float>(x), static_cast<float>(y), true))
        {
            g_pickedInstance = i->id;
            return;
        }
}

// --- Link hooks ------------------------------------------------------------------------------------
void OnConnected(CSocket* link)
{
    g_link = link;
    Debug_SetConnected(true);
}

void OnDisconnected(CSocket* link)
{
    if (link != g_link) return;
    // The pause is lifted and breakpoints are cleared because nobody is left to resume the game.
    // Array ids are forgotten since they belong to this link.
    g_link = nullptr;
    VM_ClearBreakpoints();
    Debug_SetPaused(false);
    Debug_SetConnected(false);
    Debug_ForgetArrays();
}

void OnFrame(CSocket* link, const uint8_t* data, int32_t size)
{
    ProcessDebugPacket(link, link->m_replyBuffer, data, size);
}

int ServiceThreadMain(Thread* thread)
{
    for (;;)
    {
        if (g_server) g_server->Service();
        // The stop flag is read under the same mutex that Debug_StopServiceThread holds to set it.
        // It is tested once per pass, so stopping waits for the current service call and, at
        // times, the 16 ms sleep.
        thread->mutex->Lock();
        bool stop = thread->terminateRequest;
        thread->mutex->Unlock();
        if (stop) return 0;
        Thread::Sleep(16);
    }
}
} // namespace

// --- State ---------------------------------------------------------------------------------------------
void Debug_InitRemoteInterface() {}

bool Debug_IsConnected()
{
    return g_connected;
}

void Debug_SetConnected(bool connected)
{
    if (connected == g_connected) return;
    g_connected = connected;
    VMDebugActive = connected;
    if (connected)
    {
        OutputConsole->Output("Debugger connected\n");
        return;
    }
    OutputConsole->Output("Debugger disconnected\n");
    // Undoes what the debugger may have left set: pacing switched off by a status request, the
    // profiler running, or a step still pending.
    RunGlobal.framePacing = true;
    Profiler.Enable(false);
    VMStep = VMStepState{};
}

void Debug_SetPaused(bool paused)
{
    Profiler.Pause(paused);
    // Worked out before DebugPaused is overwritten, so the window comes forward only on a real
    // change from paused to running.
    const bool resumed = DebugPaused && !paused;
    DebugPaused = paused;
    ClearStepOrigin();
    if (resumed) Window_BringToFront();
}

void Debug_SetPumpHook(int (*pump)())
{
    g_pump = pump;
}

void Debug_Update()
{
    if (!g_server) return;
    VMDebugLastService = Timing_Time();
    g_server->Service();
    if (DebugPaused)
    {
        PickInstance();
        if (DebugPaused) return;
    }
    g_fpsSum += DebugOverlay_GetFPSReal();
    ++g_fpsCount;
}

int Debug_PauseLoop()
{
    // The request to break has been met by coming here; left set, it would stay pending after the
    // resume.
    VMStep.breakNow = false;
    DebugPaused = true;
    Profiler.Pause(true);
    for (;;)
    {
        // Without a server or link no resume can arrive, so the loop lets the game go on instead
        // of waiting forever.
        if (!g_server || !g_connected)
        {
            Debug_SetPaused(false);
            return 0;
        }
        PickInstance();
        VMDebugLastService = Timing_Time();
        if (g_pump) g_pump();
        g_server->Service();
        // Tested before DebugPaused, because SetStep clears that flag as well; in the other order
        // a step would be taken for a plain resume. The result is 1 for a step and 0 for a resume
        // or a lost link.
        if (VMStep.mode >= 0) return 1;
        if (!DebugPaused) return 0;
        Thread::Sleep(1);
    }
}

void Debug_AddConsoleText(const char* text)
{
    if (!text) return;
    size_t n = std::strlen(text);
    if (!g_consoleStarted)
    {
        g_console.reserve(32768);
        g_consoleStarted = true;
    }
    // Text that would pass the limit is dropped whole, not cut; a shorter one may still fit later.
    // Room returns when a status reply sends the text and clears it.
    if (g_console.size() + n > static_cast<size_t>(DEBUG_CONSOLE_LIMIT)) return;
    g_console.append(text, n);
}

void Debug_WriteConsoleText(IBuffer* reply)
{
    Debug_WriteString(reply, g_console.c_str());
    g_console.clear();
}

void Debug_SetErrorText(const char* text)
{
    g_hasErrorText = text != nullptr;
    g_errorText = text ? text : "";
}

void Debug_WriteErrorText(IBuffer* reply)
{
    Debug_WriteString(reply, g_errorText.c_str());
    g_errorText.clear();
    g_hasErrorText = false;
}

void Debug_StartServiceThread()
{
    Profiler.Pause(true);
    if (g_serviceThread) return;
    VMStep.breakNow = false;
    g_serviceThread = new Thread();
    // A failed start leaves the pointer null, so Debug_ServiceThreadRunning tells the truth and a
    // later call can try again.
    if (!g_serviceThread->Start(ServiceThreadMain, nullptr))
    {
        delete g_serviceThread;
        g_serviceThread = nullptr;
    }
}

bool Debug_ServiceThreadRunning()
{
    return g_serviceThread != nullptr;
}

void Debug_StopServiceThread()
{
    Profiler.Pause(false);
    if (!g_serviceThread) return;
    g_serviceThread->mutex->Lock();
    g_serviceThread->terminateRequest = true;
    g_serviceThread->mutex->Unlock();
    // The thread must have ended before its object is deleted, since its loop uses the mutex
    // inside it.
    g_serviceThread->Wait();
    delete g_serviceThread;
    g_serviceThread = nullptr;
}

// --- Requests --------------------------------------------------------------------------------------
bool Debug_HandleRequest(IBuffer* reply, const uint8_t* frame, int32_t length)
{
    if (!reply || !frame || length < kDebuggerRequestHeaderSize)
    {
        OutputConsole->Output("Debug: request of %d bytes is too short\n", length);
        return false;
    }
    uint32_t total = 0, command = 0;
    std::memcpy(&total, frame + 8, 4);
    std::memcpy(&command, frame + 12, 4);
    // The data ends where the frame says, never past what arrived.
    const int32_t end = static_cast<int32_t>(std::min<uint32_t>(total, static_cast<uint32_t>(length)));
    Request in{frame + kDebuggerRequestHeaderSize, std::max(end - kDebuggerRequestHeaderSize, 0)};
    // The buffer is reused for each request, so only the bytes before the final position belong to
    // this reply.
    reply->Seek(0, 0);
    DebugOut_U32(reply, DEBUG_REPLY_MAGIC);
    int32_t lengthAt = DebugOut_Placeholder(reply);
    DebugOut_U32(reply, command);
    bool answer = true;
    switch (command)
    {
    case CMD_STRUCTURE: Debug_WriteGameStructure(reply); break;
    case CMD_PAUSE:
        Debug_SetPaused(true);
        VMStep.breakNow = true; // byte code that runs stops at its next instruction
        answer = false;
        break;
    case CMD_RESUME:
        Debug_SetPaused(false);
        answer = false;
        break;
    case CMD_STEP:
        SetStep(in.S32());
        answer = false;
        break;
    case CMD_BREAKPOINTS:
        Breakpoints(in);
        answer = false;
        break;
    case CMD_RESTART:
        RoomChangeState = -200;
        answer = false;
        break;
    case CMD_PICKED: DebugOut_U32(reply, static_cast<uint32_t>(g_pickedInstance)); break;
    case CMD_BATCH: Batch(reply, in); break;
    case CMD_STATUS:
    case CMD_INSTANCES:
    case CMD_WATCHES:
    case CMD_FRAME:
    case CMD_ARRAYS:
    case CMD_CONTAINERS:
    case CMD_BUFFERS:
    case CMD_SET_VALUE:
    case CMD_TEXTURES: ReadCommand(command, reply, in); break;
    default:
        OutputConsole->Output("ProcessDebugPacket called with unknown command %d\n", static_cast<int32_t>(command));
        return false;
    }
    if (in.isShort)
    {
        OutputConsole->Output("Debug: request %d is shorter than its data; not answered\n", static_cast<int32_t>(command));
        return false;
    }
    if (!answer) return false;
    // The length counts the whole reply, including the magic and the length word itself.
    DebugOut_Patch(reply, lengthAt, static_cast<uint32_t>(reply->GetPosition()));
    if (command == CMD_STRUCTURE)
        OutputConsole->Output("Debug_SendGameStructure: packet size %d\n", reply->GetPosition());
    return true;
}

void ProcessDebugPacket(CSocket* link, IBuffer* reply, const uint8_t* frame, int32_t length)
{
    if (!link || !reply) return;
    if (Debug_HandleRequest(reply, frame, length)) link->Send(reply->GetData(), reply->GetPosition());
}

int32_t Debug_StartRemote(int32_t port)
{
    // A second call keeps the running server and answers its port, whatever port was asked for.
    if (g_server) return g_server->m_socket ? g_server->m_socket->m_port : -1;
    auto* server = new CServer(false);
    if (server->Start(0, port, 4, true) != 0)
    {
        delete server;
        return -1;
    }
    g_server = server;
    NetworkDebuggerHooks hooks;
    hooks.connected = OnConnected;
    hooks.disconnected = OnDisconnected;
    hooks.frame = OnFrame;
    // Installed only once the server has started, so a failed start leaves the network's hooks as
    // they were.
    Network_SetDebuggerHooks(hooks);
    return server->m_socket->m_port;
}

void Debug_StopRemote()
{
    // Comes first because the service thread uses the server that is deleted below.
    Debug_StopServiceThread();
    if (!g_server) return;
    CServer* server = g_server;
    g_server = nullptr;
    // A copy, so removing clients cannot disturb the loop. The list's first entry is left out.
    std::vector<CSocket*> links(server->m_list.begin() + (server->m_list.empty() ? 0 : 1), server->m_list.end());
    for (CSocket* link : links)
    {
        OnDisconnected(link);
        server->RemoveClient(link);
        Network_Retire(link);
    }
    Network_SetDebuggerHooks(NetworkDebuggerHooks{});
    Debug_SetConnected(false);
    delete server;
}
