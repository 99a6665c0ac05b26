// Games in the script language for the runner's tests, written with FormWriter: code as byte code
// (compiled here, its variables, calls and strings turned into VARI, FUNC and STRG references as
// the game tool does) or as source text (room and room-instance creation code: the data file holds
// event code only by index). A game is loaded with QUENBO's compiled logic installed, as the
// vantor runner has it, and played frame by frame; "out" appends to the script transcript.
#pragma once
#include "Code/ScriptHarness.h"
#include "Code/VM_Exec.h"
#include "Function/Function_Register.h"
#include "Room/Room_Main.h"
#include "Run/Run_Main.h"
#include "Run/Run_Startup.h"
#include "Runner/Runner_Main.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Compiles `text` as byte code into a new CODE entry of the writer; its index, or -1 with the
// compile error (a call of a script is not supported here).
inline int32_t Kit_AddByteCode(FormWriter& w, const std::string& name, const std::string& text, std::string& error)
{
    CodeUseTreeMode = false;
    CCode code(text.c_str(), 0);
    if (!code.Compile(name.c_str()))
    {
        error = name + ": " + (CodeErrorText ? CodeErrorText : "compile error");
        return -1;
    }
    const int32_t entry = static_cast<int32_t>(w.code.size());
    std::vector<uint8_t> bytes;
    if (code.m_code) bytes.assign(code.m_code->m_data, code.m_code->m_data + code.m_code->m_size);
    auto reference = [&](std::vector<FormNameRecord>& list, const std::string& referenced, uint32_t at)
    {
        for (FormNameRecord& r : list)
            if (r.name == referenced)
            {
                r.references.push_back({entry, at});
                return;
            }
        list.push_back(FormNameRecord{referenced, {{entry, at}}});
    };
    for (uint32_t at = 0; at + 4 <= bytes.size();)
    {
        uint32_t word, operand = 0;
        std::memcpy(&word, bytes.data() + at, 4);
        const uint32_t op = word >> 24, type = (word >> 16) & 15;
        const uint32_t step = 4 + ((op & 0x40) ? static_cast<uint32_t>(VM_OperandSize(type)) : 0);
        if (step >= 8) std::memcpy(&operand, bytes.data() + at + 4, 4);
        if ((op == OPC_PUSH && type == VM_VARIABLE) || (op == OPC_POP && (type == VM_VARIABLE || type == VM_INT)))
            reference(w.variables, Code_Variable_GetName(static_cast<int32_t>(operand & VM_REF_ID_MASK)), at);
        else if (op == OPC_CALL)
        {
            if (operand >= static_cast<uint32_t>(BuiltinFunctionCount))
            {
                error = name + ": calls something other than a built-in";
                return -1;
            }
            reference(w.functions, BuiltinFunctions[operand].name, at);
        }
        else if (op == OPC_PUSH && type == VM_STRING)
        {
            const std::string s = operand < static_cast<uint32_t>(code.m_stringCount) ? code.m_strings[operand] : "";
            uint32_t index = 0;
            while (index < w.strings.size() && w.strings[index] != s)
                ++index;
            if (index == w.strings.size()) w.strings.push_back(s);
            std::memcpy(bytes.data() + at + 4, &index, 4);
        }
        at += step;
    }
    w.code.push_back(FormCode{name, bytes});
    return entry;
}

// Every built-in as the runner registers them, "out", and the constants.
struct ScriptGameKit
{
    ScriptGameKit()
    {
        ResetGameState();
        Code_Function_Free();
        InitVNSFunctions();
        Code_Function_Add("out", F_TestOut, -1);
        Constant_RegisterBuiltins();
        BuiltinVariables_Init();
        Variable_InitGlobals();
        Error_SetTestCapture(true);
    }
    ~ScriptGameKit()
    {
        if (Run_Room) Run_FinishGame();
        Room_Free();
        Runner_SetRunning(false);
        Error_SetTestCapture(false);
        CodeUseTreeMode = false;
        Code_Function_Free();
        Constant_Free();
        ResetGameState();
    }

    // Loads the game as `vantor` does (its compiled logic installed), on the tree interpreter when
    // asked, ready for Run_Start; answers whether it loaded.
    bool Load(const std::vector<uint8_t>& bytes, bool tree)
    {
        if (Run_Room) Run_FinishGame();
        Room_Free();
        ResetGameState();
        BuiltinVariables_Init();
        Variable_InitGlobals();
        CompiledGameDescriptor compiled{};
        CompiledGame_FillDescriptor(&compiled);
        Game_SetDescriptor(compiled);
        Game_SetData(bytes.data(), static_cast<uint32_t>(bytes.size()));
        CodeUseTreeMode = tree;
        ScriptTranscript().clear();
        if (!(Game_ReadHeader(GameLoad.base, GameLoad.size, false) && LoadGameData() && PrepareGame()))
            return false;
        RunGlobal_Init();
        RunGlobal.framePacing = false;
        Runner_SetRunning(false); // the start runs the game's first room
        return true;
    }

    // Loads the game (see Load), plays it until it ends or for `frames` frames (each by `frame`,
    // the runner's own unless a test steps the stages itself), and answers the transcript,
    // followed by the last error report when there was one.
    std::string Play(const std::vector<uint8_t>& bytes, bool tree, int frames = 30,
                     int (*frame)() = Run_Frame)
    {
        if (!Load(bytes, tree)) return "the game did not load";
        Run_Start();
        for (int f = 0; f < frames && Runner_IsRunning(); ++f)
            frame();
        Run_FinishGame();
        Runner_SetRunning(false);
        CodeUseTreeMode = false;
        std::string out = ScriptTranscript();
        const char* report = Error_LastReportForTest();
        if (report && *report) out += std::string(" error: ") + report;
        return out;
    }
};

// A transcript of "out" lines with the instance lines of each frame (after its "frame," line)
// sorted: the interpreters walk `with` over an object's instances in different orders.
inline std::string SortedFrames(const std::string& transcript)
{
    std::string out;
    std::vector<std::string> lines;
    auto flush = [&]
    {
        std::sort(lines.begin(), lines.end());
        for (const std::string& l : lines)
            out += l + ";";
        lines.clear();
    };
    for (size_t at = 0; at < transcript.size();)
    {
        size_t end = transcript.find(';', at);
        if (end == std::string::npos) end = transcript.size();
        std::string line = transcript.substr(at, end - at);
        if (line.rfind("frame,", 0) == 0)
        {
            flush();
            out += line + ";";
        }
        else lines.push_back(line);
        at = end + 1;
    }
    flush();
    return out;
}
