// The script compiler's data and phases: Code_Lex turns source text into tokens, Code_Resolve
// turns tokens into symbols (functions, constants, variables), Code_Parse / Code_ParseExpression
// build the syntax tree and Code_Check marks locals, makes simple variables and folds constants.
// The tree interpreter (Code_Exec) runs the tree; the code generator turns it into byte code.
// Every phase records its first error through Code_CompileError and stops.
// Depends on: Code_Error, Code_Function, Code_Constant, Code_Variable, values. Main thread only;
// compiles never overlap (the locals of Code_Check are process-wide).
#pragma once
#include <cstdint>
#include <vector>

#include "Code/Code_Value.h"

class CCode;
class CInstance;
class CVariableList;

// Limits that keep hostile text from exhausting the stack or memory: each is a compile error at
// the position where it is passed.
constexpr int32_t COMPILER_WORD_MAX = 511;              // bytes of one name or number
constexpr int32_t COMPILER_NESTING_MAX = 100;           // statements and expressions inside each other
constexpr int32_t COMPILER_TREE_DEPTH_MAX = 5000;       // levels of a statement's or expression's tree
constexpr int32_t COMPILER_LOCALS_MAX = 10000;          // ids declared with var in one code object
constexpr int32_t COMPILER_TEXT_MAX = 16 * 1024 * 1024; // bytes of source text

// Token kinds besides the keyword, punctuation and operator codes.
enum : int32_t
{
    TOKEN_END = -2,
    TOKEN_ERROR = -1,
    TOKEN_NAME = 0,
    TOKEN_NUMBER = 1,
    TOKEN_STRING = 2,
};

// Keywords (11..30), assignments and punctuation (101..116), operators (201..222).
enum : int32_t
{
    KW_BEGIN = 11, KW_END = 12, KW_IF = 13, KW_THEN = 14, KW_ELSE = 15, KW_WHILE = 16, KW_DO = 17,
    KW_FOR = 18, KW_UNTIL = 19, KW_REPEAT = 20, KW_EXIT = 21, KW_BREAK = 22, KW_CONTINUE = 23,
    KW_WITH = 24, KW_RETURN = 25, KW_SWITCH = 26, KW_CASE = 27, KW_DEFAULT = 28, KW_VAR = 29,
    KW_GLOBALVAR = 30,
    TK_ASSIGN = 101, TK_ADD_ASSIGN = 102, TK_SUB_ASSIGN = 103, TK_MUL_ASSIGN = 104,
    TK_DIV_ASSIGN = 105, TK_OPEN = 106, TK_CLOSE = 107, TK_SEMICOLON = 108, TK_COMMA = 109,
    TK_OPEN_INDEX = 110, TK_CLOSE_INDEX = 111, TK_DOT = 112, TK_COLON = 113, TK_OR_ASSIGN = 114,
    TK_AND_ASSIGN = 115, TK_XOR_ASSIGN = 116,
    OP_AND = 201, OP_OR = 202, OP_NOT = 203, OP_LESS = 204, OP_LESS_EQUAL = 205, OP_EQUAL = 206,
    OP_NOT_EQUAL = 207, OP_GREATER_EQUAL = 208, OP_GREATER = 209, OP_PLUS = 210, OP_MINUS = 211,
    OP_TIMES = 212, OP_DIVIDE = 213, OP_DIV = 214, OP_MOD = 215, OP_XOR = 216, OP_BIT_OR = 217,
    OP_BIT_AND = 218, OP_BIT_XOR = 219, OP_BIT_NOT = 220, OP_SHIFT_LEFT = 221, OP_SHIFT_RIGHT = 222,
};

// A token, which resolution turns into a symbol in place. A token's text is `length` bytes of the
// token list's copy of the source from `position` (the inside of a string's quotes); an error
// token has length 0 for an unexpected symbol and the word's length for a name or number past the
// word limit. A symbol's kind is a symbol kind below or a token kind copied through; its id is its
// entry in the symbol list's constants for a constant (equal constants share one entry), else the
// function or variable id.
struct CodeToken
{
    int32_t kind;
    int32_t position;
    union
    {
        int32_t length; // a token's
        int32_t id;     // a symbol's
    };
};
using CodeSymbol = CodeToken;

// The list owns a copy of the source followed by three blanks (so looking one or two characters
// ahead never reads past the end).
struct CodeTokenList
{
    CodeToken* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    char* text = nullptr;
};

// Symbol kinds besides the token kinds copied through.
enum : int32_t
{
    SYMBOL_UNKNOWN_FUNCTION = -1,
    SYMBOL_CONSTANT = 5,
    SYMBOL_FUNCTION = 6,
    SYMBOL_VARIABLE = 7,
};

struct CodeSymbolList
{
    CodeSymbol* items = nullptr;
    int32_t count = 0;
    Value* constants = nullptr;
    int32_t constantCount = 0;
};

// Syntax tree node kinds.
enum : int32_t
{
    NODE_FRESH = -1,
    NODE_EMPTY = -2,
    NODE_CONSTANT = 5,
    NODE_CALL = 6,
    NODE_VARIABLE = 7,
    NODE_SIMPLE_VARIABLE = 8,
    NODE_CONSTANT_CASE = 31,
    NODE_ASSIGN = 101,
    NODE_BLOCK = 1000,
    NODE_UNARY = 1010,
    NODE_BINARY = 1011,
};

// Instance selectors of variables and with.
enum : int32_t
{
    SELECTOR_SELF = -1,
    SELECTOR_OTHER = -2,
    SELECTOR_ALL = -3,
    SELECTOR_NOONE = -4,
    SELECTOR_GLOBAL = -5,
    SELECTOR_DEFAULT = -6,
    SELECTOR_LOCAL = -7,
};

struct CodeTreeNode
{
    int32_t kind;
    int32_t op;       // operator token, function id or variable id
    int32_t selector; // simple variables
    int32_t position;
    Value value; // constants
    // One managed array owned by the node; it may hold room for more children than childCount.
    CodeTreeNode* children;
    int32_t childCount;
};

// --- Phases ---------------------------------------------------------------------------------
bool Code_Lex(CCode* code, CodeTokenList& tokens);
void Code_FreeTokens(CodeTokenList& tokens);
// Resolves the tokens in place: the symbol list takes the token list's items over (the token list
// keeps its text, which the caller frees with Code_FreeTokens).
bool Code_Resolve(CCode* code, CodeTokenList& tokens, CodeSymbolList& symbols);
void Code_FreeSymbols(CodeSymbolList& symbols);

// Takes each statement of a program's outermost block as soon as the parser has read it, before
// the next one is read, so that a compile can check it, generate its code and drop it from the
// tree instead of holding the whole program's tree at once.
class ICodeStatementSink
{
  public:
    virtual ~ICodeStatementSink() = default;
    // The statement is the block's last child. The sink may free it and take it out of the block.
    // An error it records and clears (CodeErrorPending back to false) lets the parse go on.
    virtual void TakeStatement(CodeTreeNode* block) = 0;
};

bool Code_Parse(CCode* code, const CodeSymbolList& symbols, CodeTreeNode* root, ICodeStatementSink* sink = nullptr);
bool Code_ParseExpression(CCode* code, const CodeSymbolList& symbols, CodeTreeNode* root);
bool Code_Check(CCode* code, CodeTreeNode* root);
// Code_Check in steps over a program's outermost statements in source order (what Code_Check does
// for a whole block): begin, each statement, end.
void Code_CheckBegin();
bool Code_CheckStatement(CCode* code, CodeTreeNode* statement);
void Code_CheckEnd();

// --- Trees ----------------------------------------------------------------------------------
// Frees the node's subtree and makes it a fresh node at the position.
void CodeTreeNode_Reset(CodeTreeNode* node, int32_t position);
// Adds a fresh child at the position and answers it (the children array may move). The array
// grows by doubling past a few children, so a block of n statements costs O(n).
CodeTreeNode* CodeTreeNode_AddChild(CodeTreeNode* node, int32_t position);
// Gives back the room a grown children array holds beyond childCount.
void CodeTreeNode_TrimChildren(CodeTreeNode* node);
// Releases every Value and children array of the tree; frees the node itself when asked.
void CodeTree_Free(CodeTreeNode* node, bool freeNode);

// --- Tree interpreter -----------------------------------------------------------------------
enum : int32_t
{
    EXEC_OK = 0,
    EXEC_ERROR = -1,
    EXEC_EXIT = -2,
    EXEC_BREAK = -3,
    EXEC_CONTINUE = -4,
};

struct CodeExecContext
{
    CInstance* self;
    CInstance* other;
    CVariableList* locals;
    CCode* code;
    // The run this one is nested in (a script call, or a built-in running code), and where this
    // one stands in its code's text: at the call or variable access in progress (whose errors the
    // variables and built-ins report themselves), or at the error it failed with.
    const CodeExecContext* caller;
    int32_t position;
};

int32_t Code_EvalExpression(CodeExecContext& context, const CodeTreeNode* node, Value& out);
int32_t Code_ExecStatement(CodeExecContext& context, const CodeTreeNode* node, Value& out);
// Fuzzing and tests: when above 0, tree runs stop (the whole nest, without a report) once this many
// statements have run less one; every later statement then stops too until the budget is set again.
extern int64_t CodeTreeStepBudget;
int32_t Code_ExecProgram(CodeExecContext& context, const CodeTreeNode* root, Value& out);
int32_t Code_CallFunction(CodeExecContext& context, const CodeTreeNode* node, Value& out);
// The tree's operators: the result replaces the operand (the left one for binary operators).
bool Code_UnaryOp(CCode* code, int32_t position, int32_t op, Value& value);
bool Code_BinaryOp(CCode* code, int32_t position, int32_t op, Value& left, const Value& right);
// Runs nested in a tree run (a script call, or a built-in running code again), as many as byte
// code allows script calls. They nest on the C stack, on a stack of their own sized for them (see
// Code_Main.cpp); past the bound, or with too little of that stack left, the whole nest stops as
// byte code stops its run: with the "Stack overflow..." box.
constexpr int32_t TREE_RUN_DEPTH_MAX = 4000;
// True while the runs of a tree nest end: one overflowed, failed with an error already reported,
// or saw a quit. A call that returns then ends its own run too, and no run starts in the nest.
bool Code_TreeRunStopping();
// Ends every run of the running tree nest without an error report (a quit, a spent step budget,
// too little stack left); the caller returns EXEC_ERROR on its way out.
void Code_StopTreeRuns();
// The "Stack overflow..." box naming the code that made the call, shown by both interpreters
// when their runs nest too deep (only CodeErrorPending during a debugger evaluation).
void Code_StackOverflow(const char* name);
// Where the running tree code stands, for an error report: the running code's name, text and
// position in it, then each run it is nested in at its call (innermost first); the innermost's
// locals (null when it made none) and self. False when no tree code runs.
struct CodeTreePlace
{
    const char* name;
    const char* source;
    int32_t position;
};
struct CodeTreeErrorContext
{
    std::vector<CodeTreePlace> places;
    const CVariableList* locals;
    CInstance* self;
};
bool Code_GetTreeErrorContext(CodeTreeErrorContext& out);
// The first recorded error of compiling or tree-executing code (see Code_CompileError): its
// message alone, and its position in its code's text.
const char* Code_RecordedError(int32_t* position);
