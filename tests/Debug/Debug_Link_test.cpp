// A debugger session over loopback: a client thread connects to the link, passes the handshake,
// sets a breakpoint, waits (by asking for the status) until the game stops there, reads the frame,
// evaluates a watch in the stopped run, steps over a script call and resumes. The main thread
// serves the link and runs the game's code. Nothing depends on timing: each side waits for the
// other's answer.
#include "Code/Code_Function.h"
#include "Code/ScriptHarness.h"
#include "Code/VM_Debug.h"
#include "Code/VM_Exec.h"
#include "Platform/MemoryManager.h"
#include "Debug/DebugLink.h"
#include "Linux/Platform_Socket.h"
#include "Networking/Networking_Network.h"
#include "Networking/Networking_Startup.h"
#include "Networking/Networking_Socket.h"
#include "Room/Room_Main.h"
#include "ScriptPack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// The debugger's end, on the platform's sockets directly (this runs on its own thread).
struct TestDebugger
{
    int s = kNoSocket;
    std::string failure;

    ~TestDebugger() { Socket_Close(s); }
    bool Fail(const std::string& why)
    {
        if (failure.empty()) failure = why;
        return false;
    }
    bool Connect(int32_t port)
    {
        s = Socket_Open(false);
        const uint8_t loopback[4] = {127, 0, 0, 1};
        int32_t r = Socket_ConnectStart(s, loopback, port);
        if (r != 0 && r != 1) return Fail("connect start");
        // A generous bound, not a timing assumption: the server answers as soon as it is served.
        for (int i = 0; r != 0 && i < 600; ++i)
        {
            int32_t w = Socket_ConnectWait(s, 100);
            if (w == 1) r = 0;
            else if (w != 0) return Fail("connect");
        }
        return r == 0 || Fail("connect never finished");
    }
    bool Receive(void* out, size_t n)
    {
        auto* p = static_cast<uint8_t*>(out);
        for (int idle = 0; n > 0 && idle < 600;)
        {
            bool ready = false;
            if (Socket_PollReadable(&s, &ready, 1, 100000) <= 0 || !ready)
            {
                ++idle;
                continue;
            }
            int64_t got = Socket_Recv(s, p, n);
            if (got == 0) return Fail("end of stream");
            if (got < 0) continue;
            p += got;
            n -= static_cast<size_t>(got);
        }
        return n == 0 || Fail("nothing arrived");
    }
    bool Handshake()
    {
        char greeting[18];
        if (!Receive(greeting, sizeof greeting)) return false;
        if (std::memcmp(greeting, kHandshakeGreeting, 18) != 0) return Fail("greeting");
        const uint32_t reply[4] = {kHandshakeReplyMarkers[0], kHandshakeReplyMarkers[1], 16, 0};
        if (Socket_Send(s, reply, sizeof reply, 5000) != 16) return Fail("send reply");
        uint32_t answer[3];
        return Receive(answer, sizeof answer) && (answer[0] == kHandshakeAnswerMarkers[0] || Fail("answer"));
    }
    bool Send(const std::vector<uint8_t>& frame)
    {
        return Socket_Send(s, frame.data(), frame.size(), 5000) == static_cast<int64_t>(frame.size()) || Fail("send");
    }
    // The next reply of `command`: its data after the header.
    bool Reply(uint32_t command, std::vector<uint8_t>& data)
    {
        uint32_t head[3];
        if (!Receive(head, sizeof head)) return false;
        if (head[0] != DEBUG_REPLY_MAGIC || head[1] < 12 || head[2] != command) return Fail("reply header");
        data.resize(head[1] - 12);
        return data.empty() || Receive(data.data(), data.size());
    }
    // Asks for the status until the game reports itself paused.
    bool WaitPaused()
    {
        std::vector<uint8_t> data;
        for (int i = 0; i < 100000; ++i)
        {
            if (!Send(DebugRequestBuilder().U32(i).S32(0).Frame(1)) || !Reply(1, data)) return false;
            DebugReplyReader r{data.data(), data.size()};
            if (r.U32() == 1) return true;
        }
        return Fail("never paused");
    }
    // The frame reply while paused: the running code's address and position.
    bool Where(uint64_t& code, uint32_t& pc)
    {
        std::vector<uint8_t> data;
        if (!Send(DebugRequestBuilder().S32(16).Frame(10)) || !Reply(10, data)) return false;
        DebugReplyReader r{data.data(), data.size()};
        if (r.U32() != 1) return Fail("frame while not paused");
        r.Skip(12);
        code = r.U64();
        pc = r.U32();
        return !r.over || Fail("short frame");
    }
};

// A watch request for an expression compiled here, every variable and call named by fix-up.
std::vector<uint8_t> WatchFrame(uint32_t tag, const char* text)
{
    CCode expression(text, 1);
    if (!expression.Compile("watch") || !expression.m_code) return {};
    std::vector<uint8_t> code(expression.m_code->m_data, expression.m_code->m_data + expression.m_code->m_size);
    std::vector<std::pair<std::string, uint32_t>> variables, calls;
    for (uint32_t at = 0; at + 4 <= code.size();)
    {
        uint32_t word, operand = 0;
        std::memcpy(&word, code.data() + at, 4);
        uint32_t op = word >> 24, t = (word >> 16) & 15;
        if (op & 0x40) std::memcpy(&operand, code.data() + at + 4, 4);
        if (op == OPC_PUSH && t == VM_VARIABLE)
            variables.emplace_back(Code_Variable_GetName(static_cast<int32_t>(operand & VM_REF_ID_MASK)), at);
        if (op == OPC_CALL) calls.emplace_back(BuiltinFunctions[operand].name, at);
        at += 4 + ((op & 0x40) ? static_cast<uint32_t>(VM_OperandSize(t)) : 0);
    }
    DebugRequestBuilder b;
    b.U32(1).U32(tag).Text(text).U32(static_cast<uint32_t>(code.size())).Bytes(code);
    for (const auto* list : {&variables, &calls})
    {
        b.U32(static_cast<uint32_t>(list->size()));
        for (const auto& [name, at] : *list)
            b.Text(name).U32(1).U32(at);
    }
    return b.U32(0).U32(0).Frame(9);
}

bool LoadPackedWithSide(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& side)
{
    ResetGameState();
    BuiltinVariables_Init();
    Variable_InitGlobals();
    Game_SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
    Game_SetDebugData(side.data(), static_cast<uint32_t>(side.size()));
    return Game_ReadHeader(GameLoad.base, GameLoad.size, false) && LoadGameData() && PrepareGame();
}
} // namespace

TEST(DebugLink, LoopbackSessionBreaksWatchesStepsOverAndResumes)
{
    ScriptHarness h;
    ScriptPackGame game;
    game.roomCode = "a = 1;\nb = f(2);\nc = 3;\n";
    game.scripts = {{"f", "var t;\nt = argument0;\nreturn t * 2;"}};
    std::vector<uint8_t> bytes, side;
    std::string error;
    ASSERT_TRUE(ScriptPack_Build(game, bytes, error, &side)) << error;
    ASSERT_TRUE(LoadPackedWithSide(bytes, side));
    CCode* room = Room_Get(0)->creation_code;
    ASSERT_TRUE(room && room->m_code && room->m_debug && room->m_debug->m_size >= 24);
    // The line table's second and third entries start lines 2 and 3.
    int32_t lines[6];
    std::memcpy(lines, room->m_debug->m_data, sizeof lines);
    const uint32_t line2 = static_cast<uint32_t>(lines[2]), line3 = static_cast<uint32_t>(lines[4]);
    const uint64_t address = VM_CodeAddress(room->m_code, 0);
    const std::vector<uint8_t> watch = WatchFrame(7, "a * 10 + twice(3)");
    ASSERT_FALSE(watch.empty());

    const int32_t port = Debug_StartRemote(0);
    ASSERT_GT(port, 0);
    std::atomic<bool> clientDone{false};
    TestDebugger debugger;
    std::vector<std::pair<uint64_t, uint32_t>> stops;
    double watched = -1;
    std::thread client(
        [&]
        {
            std::vector<uint8_t> data;
            uint64_t code = 0;
            uint32_t pc = 0;
            bool ok = debugger.Connect(port) && debugger.Handshake() &&
                      debugger.Send(DebugRequestBuilder().U32(1).U64(address + line2).U32(1).Frame(8)) &&
                      debugger.WaitPaused() && debugger.Where(code, pc);
            if (ok) stops.emplace_back(code, pc);
            ok = ok && debugger.Send(watch) && debugger.Reply(9, data);
            if (ok)
            {
                DebugReplyReader r{data.data(), data.size()};
                r.Skip(8);
                if (r.U32() == VALUE_REAL) watched = r.F64();
            }
            ok = ok && debugger.Send(DebugRequestBuilder().U32(VM_STEP_OVER).Frame(6)) && debugger.WaitPaused() &&
                 debugger.Where(code, pc);
            if (ok) stops.emplace_back(code, pc);
            if (ok) debugger.Send(DebugRequestBuilder().Frame(4));
            // Going away also lets a game held by a half-done session go on.
            Socket_Close(debugger.s);
            debugger.s = kNoSocket;
            clientDone = true;
        });
    // Serve the link until the breakpoint is set (or the client gave up), then run the code.
    while (VM_BreakpointCount() == 0 && !clientDone)
        Debug_Update();
    Value result = Value_MakeUndefined();
    Code_Execute(h.self, h.self, room, result);
    Value_Release(result);
    // The client may still wait for an answer when something went wrong: serve until it ends.
    while (!clientDone)
        Debug_Update();
    client.join();
    EXPECT_EQ(debugger.failure, "");
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0], std::make_pair(address, line2)); // stopped before line 2 ran
    EXPECT_EQ(stops[1], std::make_pair(address, line3)); // over the call, not inside f
    EXPECT_EQ(watched, 16.0);                            // a = 1 in the stopped run
    // Resumed: the code ran to its end.
    Value c = Value_MakeUndefined();
    Variable_Get(h.self, Code_Variable_FindOrAdd("c"), ARRAY_INDEX_NONE, c);
    EXPECT_EQ(Value_AsReal(c), 3.0);
    Value_Release(c);
    Debug_StopRemote();
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_EQ(VM_BreakpointCount(), 0);
    Network_Shutdown();
}

// A break instruction the code carries (immediate 0) holds the game while a debugger is there; the
// run goes on from the instruction after it once the debugger resumes.
TEST(DebugLink, BreakInstructionHoldsTheGameUntilResumed)
{
    ScriptHarness h;
    const uint32_t words[] = {VM_Word(OPC_BREAK, 0, 0, 0), VM_Word(OPC_PUSH, VM_IMMEDIATE, 0, 5),
                              VM_Word(OPC_POPZ, VM_INT, 0, 0), VM_Word(OPC_EXIT, VM_INT, 0, 0)};
    auto* bytes = static_cast<uint8_t*>(MM_Alloc(sizeof words, false));
    std::memcpy(bytes, words, sizeof words);
    VMBuffer code(bytes, static_cast<int32_t>(sizeof words), true);
    const uint64_t address = VM_CodeAddress(&code, 0);
    const int32_t port = Debug_StartRemote(0);
    ASSERT_GT(port, 0);
    std::atomic<bool> clientDone{false};
    TestDebugger debugger;
    uint64_t where = 0;
    uint32_t pc = 99;
    std::thread client(
        [&]
        {
            bool ok = debugger.Connect(port) && debugger.Handshake() && debugger.WaitPaused() &&
                      debugger.Where(where, pc);
            if (ok) debugger.Send(DebugRequestBuilder().Frame(4));
            Socket_Close(debugger.s);
            debugger.s = kNoSocket;
            clientDone = true;
        });
    while (!Debug_IsConnected() && !clientDone)
        Debug_Update();
    VM_Execute("held", h.self, h.self, &code, nullptr, nullptr, "", VMStrings{nullptr, 0});
    while (!clientDone)
        Debug_Update();
    client.join();
    EXPECT_EQ(debugger.failure, "");
    EXPECT_EQ(where, address);
    EXPECT_EQ(pc, 0u); // held at the break itself
    EXPECT_EQ(VM_LastRunLeftover(), 0);
    Debug_StopRemote();
    Network_Shutdown();
}
