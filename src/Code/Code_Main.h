// Code_Main (code objects): CCode, one piece of runnable script code bound by index to an entry of
// the compiled script table (or made from source text for the compiler), the code table of
// Code_Add, and Code_Execute, the one entry through which every code object runs for a pair of
// instances. Depends on: Runner_Form (descriptor, CODE entries), Code_Error, values.
// Main thread only.
#pragma once
#include <cstdint>

#include "Code/Code_Value.h"

class CInstance;
struct ScriptTableEntry;
struct CodeTreeNode;
struct VMSideForm;

// A block of byte code or a debug line table. Over the CODE chunk it points into the game data
// and does not own its bytes.
class VMBuffer
{
  public:
    VMBuffer(uint8_t* data, int32_t size, bool owns) : m_size(size), m_data(data), m_owns(owns) {}
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;
    int32_t m_size;
    uint8_t* m_data;
    bool m_owns;
    // The interpreter's decoded form of the bytes, made on the first run (freed with the buffer).
    VMSideForm* m_side = nullptr;
};

enum CodeKind : int32_t
{
    CODE_STATEMENTS = 1,
    CODE_EXPRESSION = 2,
    CODE_CONSTANT = 3,
};

class CCode
{
  public:
    // From source text (not copied, not owned); kind 2 when expression is 1.
    CCode(const char* source, int expression);
    // By index: a compiled-table entry in a compiled build, else the CODE entry of that index.
    CCode(int32_t index, int expression);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    const char* GetSource() const { return m_source; }
    // Compiles the source text under a name (whitespace becomes "_"): tree, then byte code unless
    // "-oldexec" was given (a program's statements are generated as they are parsed). False with
    // the error recorded through Code_CompileError.
    bool Compile(const char* name);

    CCode* m_next = nullptr;
    int32_t m_kind = CODE_STATEMENTS;
    bool m_compiled = false;
    const char* m_source = "";
    char* m_ownedSource = nullptr; // the side file's source of byte code by index (a copy)
    // The syntax tree: whole for expressions and under "-oldexec"; a program compiled to byte code
    // keeps only its root (its statements are dropped once their code is generated).
    CodeTreeNode* m_tree = nullptr;
    Value m_constant = {};
    VMBuffer* m_code = nullptr;
    VMBuffer* m_debug = nullptr;
    const char* m_text = "";
    char* m_name = nullptr;
    int32_t m_index = -1;
    const ScriptTableEntry* m_entry = nullptr;
    bool m_fromText = false;
    bool m_listed = false;
    // The byte code was generated in this run (trusted); other byte code passed the verifier.
    bool m_generated = false;
    // String constants of generated code, indexed by push.s (game-data code indexes STRG).
    char** m_strings = nullptr;
    int32_t m_stringCount = 0;
};

// The list of code objects made by index (newest first) and its count.
extern CCode* CodeList;
extern int32_t CodeListCount;
// "-oldexec": run code objects in the tree interpreter instead of byte code.
extern bool CodeUseTreeMode;

// Adds a new code object to the code table; the number of the entry, or -1 when the table cannot
// grow.
int32_t Code_Add(int32_t index, int expression);
CCode* Code_GetByIndex(int32_t number);
int32_t Code_TableCount();
// Deletes every code object of the code table and empties it.
void Code_ClearTable();

// Runs a code object for (self, other). See the file comment of Code_Main.cpp for the paths.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, Value& result);
// Code_Execute; on failure shows the recorded error as a non-fatal report, unless the tree
// interpreter reported it where it happened (its run errors are fatal, as the byte code's are).
bool Code_ExecuteReport(CInstance* self, CInstance* other, CCode* code, Value& result);
