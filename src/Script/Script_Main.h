// Script_Main: the script table (clear, SCPT loading, preparing, lookup, shutdown), CScript and
// Script_Perform, through which every script call runs, with the 16 global argument slots and the
// argument count. Scripts are functions of the compiled game reached through their script-table
// entry. Depends on: Runner_Form (descriptor, container access), Code_Main (CCode), values.
// Main thread only.
#pragma once
#include <cstdint>

#include "Code/Code_Value.h"

class CCode;
class CInstance;
struct ScriptTableEntry;

constexpr int32_t SCRIPT_ARGUMENT_SLOTS = 16;

// The arguments of the running script (argument0 .. argument15) and their count (argument_count).
extern Value ScriptArguments[SCRIPT_ARGUMENT_SLOTS];
extern int32_t ScriptArgumentCount;

class CScript
{
  public:
    explicit CScript(const char* name);
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // Reads a {name offset, code index} record; false when it lies outside the container.
    bool Load(const uint8_t* record, uint8_t* base);
    bool Prepare();
    CCode* GetCode() const { return m_code; }
    // No script carries its text in this build: always "".
    const char* GetText() const { return ""; }
    const char* GetName() const { return m_name; }
    int32_t GetCodeIndex() const { return m_codeIndex; }
    const ScriptTableEntry* GetEntry() const { return m_entry; }

  private:
    void* m_textStream = nullptr; // never filled in this build
    CCode* m_code = nullptr;
    const ScriptTableEntry* m_entry = nullptr;
    int32_t m_codeIndex = -1;
    const char* m_name; // points into the game data
};

void Script_Clear();
// The SCPT reader: u32 count, then count u32 offsets of {name offset, code index} records (0 = no
// script). False when a count, offset or name lies outside the container.
bool Script_Load(uint8_t* body, uint32_t length, uint8_t* base);
// Binds every script to the script-table entry of its code index; false when an index has no entry.
bool Script_Prepare();
bool Script_Exists(int32_t index);
CScript* Script_Get(int32_t index);
const char* Script_GetName(int32_t index);
int32_t Script_Find(const char* name);
int32_t Script_Count();
// Runs script index with at most 16 arguments; false when the index names no script. The caller's
// arguments and argument count are restored afterwards.
bool Script_Perform(int32_t index, CInstance* self, CInstance* other, int32_t argc, Value& result,
                    const Value* args);
void Script_Shutdown();

// Library initialisation code: each text is compiled as "Library.<n>" and run once at game start
// with a throw-away instance; a compile error is an aborting error. False when there is none.
bool Library_RunInitCode();
// Appends a text to the library initialisation table (embedders and tests; game data has none).
void Library_AddInitCode(const char* text);
void Library_FreeInitCode();
// Releases the argument slots (shutdown).
void Code_FreeArguments();
