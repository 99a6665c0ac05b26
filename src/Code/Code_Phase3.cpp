// The parser: recursive descent over the symbol list into the syntax tree, and the tree's
// allocation helpers. Every routine returns as soon as an error is recorded, so only the first one
// is reported; nesting is bounded so that hostile text cannot exhaust the stack.
#include "Code/Code_Compiler.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{
// A stack of pending work for the walks below: a chain of binary operators makes a tree as deep
// as the chain is long, so they walk with this stack rather than on the C stack.
template <typename T> class WalkStack
{
  public:
    WalkStack() = default;
    ~WalkStack()
    {
        if (m_items) MemoryManager_Free(m_items);
    }
    // Copying would leave two stacks freeing the same block, so it is ruled out.
    WalkStack(const WalkStack&) = delete;
    WalkStack& operator=(const WalkStack&) = delete;
    bool Empty() const { return m_count == 0; }
    // Growth goes 0, 64, 128 and so on. The block is moved as raw bytes, so T has to be a plain
    // struct, and item must not refer into this same stack, because the realloc may move it.
    void Push(const T& item)
    {
        if (m_count >= m_capacity)
        {
            m_capacity = m_capacity < 64 ? 64 : m_capacity * 2;
            m_items = static_cast<T*>(MM_Realloc(m_items, sizeof(T) * m_capacity));
        }
        m_items[m_count++] = item;
    }
    // There is no check for an empty stack: callers test Empty first. The reference stays inside,
    // a copy goes out.
    T Pop() { return m_items[--m_count]; }

  private:
    T* m_items = nullptr;
    size_t m_count = 0;
    size_t m_capacity = 0;
};

// A child array still to be freed. The children of a node sit in one block, so a node below the
// root is freed with its siblings, not singly.
struct ChildArray
{
    CodeTreeNode* children;
    int32_t count;
};

// Frees everything below the node but leaves the node's own value to the caller. Each array is
// freed only after its nodes' values are released and their own child arrays are on the stack,
// since the pointers to those arrays live in the block being freed.
void FreeChildren(CodeTreeNode* node)
{
    WalkStack<ChildArray> pending;
    if (node->children) pending.Push(ChildArray{node->children, node->childCount});
    node->children = nullptr;
    node->childCount = 0;
    while (!pending.Empty())
    {
        ChildArray array = pending.Pop();
        for (int32_t i = 0; i < array.count; ++i)
        {
            CodeTreeNode& child = array.children[i];
            Value_Release(child.value);
            if (child.children) pending.Push(ChildArray{child.children, child.childCount});
        }
        MemoryManager_Free(array.children);
    }
}

// A node still to be visited and its distance from the node the walk began at, which counts as 0.
struct DepthItem
{
    const CodeTreeNode* node;
    int32_t depth;
};

// True when no node of the tree lies more than COMPILER_TREE_DEPTH_MAX levels below the node;
// else the position of the first node past that depth.
bool WithinDepth(const CodeTreeNode* node, int32_t& position)
{
    WalkStack<DepthItem> pending;
    pending.Push(DepthItem{node, 0});
    while (!pending.Empty())
    {
        DepthItem item = pending.Pop();
        // A node exactly COMPILER_TREE_DEPTH_MAX levels down still passes; one level more fails.
        // Leaving early loses nothing, because the stack only borrows its node pointers.
        if (item.depth > COMPILER_TREE_DEPTH_MAX)
        {
            position = item.node->position;
            return false;
        }
        // Pushed last to first, so that the first child is popped first. The walk therefore goes
        // in preorder, and that order decides which too-deep node gives the position.
        for (int32_t i = item.node->childCount - 1; i >= 0; --i)
            pending.Push(DepthItem{&item.node->children[i], item.depth + 1});
    }
    return true;
}

// Drops the old children pointer without freeing what it points to. Use it on raw memory, or on a
// node whose contents have been freed or moved elsewhere.
void InitNode(CodeTreeNode* node, int32_t position)
{
    node->kind = NODE_FRESH;
    node->op = 0;
    node->selector = 0;
    Value_SetReal(node->value, 0.0);
    node->childCount = 0;
    node->children = nullptr;
    node->position = position;
}

// Holds a cursor into the symbol list and writes into nodes its callers provide. A routine gets a
// node that is already initialised, fills it in place and leaves the cursor on the first symbol it
// did not use. After an error the partial tree stays attached to the root, so freeing the root
// frees it too.
class Parser
{
  public:
    Parser(CCode* code, const CodeSymbolList& symbols, ICodeStatementSink* sink = nullptr)
        : m_code(code), m_symbols(symbols), m_sink(sink)
    {
    }

    void Program(CodeTreeNode* root);
    void Expression(CodeTreeNode* node);
    void CheckDepth(const CodeTreeNode* tree);

  private:
    const CodeSymbol& Peek() const { return m_symbols.items[m_index]; }
    int32_t Kind() const { return Peek().kind; }
    // Stops on the last symbol, so Peek stays within the list however often this is called. A list
    // with no symbols is handled before a Parser is made.
    void Advance()
    {
        if (m_index + 1 < m_symbols.count) ++m_index;
    }
    // The flag is shared with the rest of the compiler and is not cleared by the parser:
    // Code_Resolve clears it when it starts.
    bool Failed() const { return CodeErrorPending; }
    void Error(const char* message) { Code_CompileError(m_code, Peek().position, message); }
    // Statements, expressions and primaries each count one level. "((1))" as an expression reaches
    // depth 4: one for Expression and three for Primary, namely two parentheses and the number. A
    // refused Enter has no matching Leave, which does not matter because the error ends the parse.
    bool Enter()
    {
        if (++m_depth > COMPILER_NESTING_MAX)
        {
            Error("Code is nested too deeply.");
            return false;
        }
        return true;
    }
    void Leave() { --m_depth; }

    void Statement(CodeTreeNode* parent);
    void StatementInto(CodeTreeNode* node);
    void Block(CodeTreeNode* node, const char* endMessage);
    void Assignment(CodeTreeNode* node);
    void Declaration(CodeTreeNode* node);
    void Binary(CodeTreeNode* node, int level);
    void Postfix(CodeTreeNode* node);
    void Primary(CodeTreeNode* node);
    void Variable(CodeTreeNode* node);
    void Call(CodeTreeNode* node);

    CCode* m_code;
    const CodeSymbolList& m_symbols;
    ICodeStatementSink* m_sink;
    CodeTreeNode* m_root = nullptr; // the outermost block, whose statements go to the sink
    int32_t m_index = 0;
    int32_t m_depth = 0;
};

// Text that opens with a block has that block as its root, and nothing but semicolons may follow
// it: "{a = 1} b = 2" is an error. Other text gets a root block made here. In both forms the
// root's statements pass through Statement with parent equal to m_root, so they reach the sink.
void Parser::Program(CodeTreeNode* root)
{
    m_root = root;
    if (Kind() == TOKEN_END)
    {
        root->kind = NODE_EMPTY;
        return;
    }
    if (Kind() == KW_BEGIN)
    {
        StatementInto(root);
        if (!Failed() && Kind() != TOKEN_END) Error("Program ends before end of the code.");
        return;
    }
    root->kind = NODE_BLOCK;
    root->position = Peek().position;
    while (!Failed() && Kind() != TOKEN_END)
        Statement(root);
    CodeTreeNode_TrimChildren(root);
}

// Reads one statement as a new child of parent (an empty statement adds none).
void Parser::Statement(CodeTreeNode* parent)
{
    if (Kind() == TK_SEMICOLON)
    {
        // An empty statement under if, while, with, for, repeat or do still fills its place (as an
        // empty block): the checks, the generator and the tree walk every place a statement has.
        if (parent != m_root && parent->kind != NODE_BLOCK)
            CodeTreeNode_AddChild(parent, Peek().position)->kind = NODE_BLOCK;
        Advance();
        return;
    }
    if (Kind() == TOKEN_END)
    {
        Error("Unexpected end of code reached.");
        return;
    }
    // The pointer stays good while the statement is read, because that adds children to the
    // statement and not to its parent.
    CodeTreeNode* statement = CodeTreeNode_AddChild(parent, Peek().position);
    StatementInto(statement);
    // Only outermost statements go on from here. The depth check covers nested ones as part of the
    // whole, and it comes before the sink so that the sink gets no tree that is too deep.
    if (parent != m_root || Failed()) return;
    CheckDepth(statement);
    if (m_sink && !Failed()) m_sink->TakeStatement(parent);
}

// The checks and the code generator walk the tree on the C stack: a tree deeper than they can
// walk (a long chain of operators) is refused.
void Parser::CheckDepth(const CodeTreeNode* tree)
{
    int32_t position = 0;
    if (!WithinDepth(tree, position)) Code_CompileError(m_code, position, "Expression is too complex.");
}

// Expects the opening symbol to be consumed already and consumes the closing one itself. The end
// of the code is tested here, ahead of Statement, so that the caller's message is reported.
void Parser::Block(CodeTreeNode* node, const char* endMessage)
{
    while (!Failed() && Kind() != KW_END)
    {
        if (Kind() == TOKEN_END)
        {
            Error(endMessage);
            return;
        }
        Statement(node);
    }
    CodeTreeNode_TrimChildren(node);
    if (!Failed()) Advance();
}

void Parser::StatementInto(CodeTreeNode* node)
{
    if (!Enter()) return;
    node->position = Peek().position;
    int32_t kind = Kind();
    switch (kind)
    {
    case SYMBOL_FUNCTION:
    case SYMBOL_UNKNOWN_FUNCTION:
        Call(node);
        break;
    case KW_BEGIN:
        node->kind = NODE_BLOCK;
        Advance();
        Block(node, "Symbol  } expected.");
        break;
    // Children are the condition, the statement and, if present, the else statement. An else goes
    // to the nearest if, since the inner one looks for it before returning.
    case KW_IF:
        node->kind = KW_IF;
        Advance();
        Expression(CodeTreeNode_AddChild(node, Peek().position));
        if (Failed()) break;
        if (Kind() == KW_THEN) Advance();
        Statement(node);
        if (Failed()) break;
        if (Kind() == KW_ELSE)
        {
            Advance();
            Statement(node);
        }
        break;
    case KW_WHILE:
    case KW_WITH:
        node->kind = kind;
        Advance();
        Expression(CodeTreeNode_AddChild(node, Peek().position));
        if (Failed()) break;
        if (Kind() == KW_DO) Advance();
        Statement(node);
        break;
    // The body comes first here and the condition second, the reverse of while.
    case KW_DO:
        node->kind = KW_DO;
        Advance();
        Statement(node);
        if (Failed()) break;
        if (Kind() != KW_UNTIL)
        {
            Error("Keyword until expected.");
            break;
        }
        Advance();
        Expression(CodeTreeNode_AddChild(node, Peek().position));
        break;
    // Children are start, condition, step and body. In "for (i = 0; i < 3; i += 1) x = i" the
    // first semicolon is swallowed by the start statement itself, and the second is skipped after
    // the condition. That is why both semicolon tests are optional.
    case KW_FOR:
        node->kind = KW_FOR;
        Advance();
        if (Kind() != TK_OPEN)
        {
            Error("Symbol ( expected.");
            break;
        }
        Advance();
        Statement(node);
        if (Failed()) break;
        if (Kind() == TK_SEMICOLON) Advance();
        Expression(CodeTreeNode_AddChild(node, Peek().position));
        if (Failed()) break;
        if (Kind() == TK_SEMICOLON) Advance();
        Statement(node);
        if (Failed()) break;
        if (Kind() != TK_CLOSE)
        {
            Error("Symbol ) expected.");
            break;
        }
        Advance();
        Statement(node);
        break;
    case KW_REPEAT:
        node->kind = KW_REPEAT;
        Advance();
        Expression(CodeTreeNode_AddChild(node, Peek().position));
        if (Failed()) break;
        Statement(node);
        break;
    case KW_EXIT:
    case KW_BREAK:
    case KW_CONTINUE:
        node->kind = kind;
        Advance();
        break;
    // A value is required: "return;" fails in Primary on the semicolon.
    case KW_RETURN:
        node->kind = KW_RETURN;
        Advance();
        Expression(CodeTreeNode_AddChild(node, Peek().position));
        break;
    // Child 0 is the value switched on. The labels and statements of the body follow it as one
    // flat list.
    case KW_SWITCH:
        node->kind = KW_SWITCH;
        Advance();
        Expression(CodeTreeNode_AddChild(node, Peek().position));
        if (Failed()) break;
        if (Kind() != KW_BEGIN)
        {
            Error("Symbol {  expected.");
            break;
        }
        Advance();
        Block(node, "Symbol  } expected.");
        break;
    // The node holds only the label's expression. The statements after the colon become its
    // siblings, so their order in the parent is what ties them to the label.
    case KW_CASE:
        node->kind = KW_CASE;
        Advance();
        Expression(CodeTreeNode_AddChild(node, Peek().position));
        if (Failed()) break;
        if (Kind() != TK_COLON)
        {
            Error("Symbol : expected.");
            break;
        }
        Advance();
        break;
    case KW_DEFAULT:
        node->kind = KW_DEFAULT;
        Advance();
        if (Kind() != TK_COLON)
        {
            Error("Symbol : expected.");
            break;
        }
        Advance();
        break;
    case KW_VAR:
    case KW_GLOBALVAR:
        node->kind = kind;
        Advance();
        Declaration(node);
        break;
    default:
        Assignment(node);
        break;
    }
    // Swallowing the semicolons here lets "if a b = 1; else b = 2" find its else, and keeps them
    // from being read as further empty statements.
    while (!Failed() && Kind() == TK_SEMICOLON)
        Advance();
    Leave();
}

// Each declared name becomes a child whose op is the variable id. Commas are optional, so "var a
// b" declares two names, and the list ends at the first symbol that is not a variable. "var a = 1"
// therefore fails when the next statement starts at the "=".
void Parser::Declaration(CodeTreeNode* node)
{
    while (!Failed() && Kind() == SYMBOL_VARIABLE)
    {
        if (Peek().id < 100000)
        {
            Error("Cannot redeclare a builtin variable.");
            return;
        }
        CodeTreeNode* name = CodeTreeNode_AddChild(node, Peek().position);
        name->kind = NODE_CONSTANT;
        name->op = Peek().id;
        Advance();
        if (Kind() == TK_COMMA) Advance();
    }
    CodeTreeNode_TrimChildren(node);
}

void Parser::Assignment(CodeTreeNode* node)
{
    node->kind = NODE_ASSIGN;
    CodeTreeNode* target = CodeTreeNode_AddChild(node, Peek().position);
    // Postfix and not Expression, which would take the "=" for a comparison. The right side does
    // go through Expression, so "a = b = c" assigns the result of comparing b with c.
    Postfix(target);
    if (Failed()) return;
    if (node->children[0].kind != NODE_VARIABLE)
    {
        Code_CompileError(m_code, node->children[0].position, "Variable name expected.");
        return;
    }
    int32_t op = Kind();
    // The two range tests rely on the assignment tokens being numbered without other tokens
    // between them.
    if (!((op >= TK_ASSIGN && op <= TK_DIV_ASSIGN) || (op >= TK_OR_ASSIGN && op <= TK_XOR_ASSIGN)))
    {
        Error("Assignment operator expected.");
        return;
    }
    node->op = op;
    Advance();
    Expression(CodeTreeNode_AddChild(node, Peek().position));
}

// The binary levels, loosest first; all operators of a level bind equally, left to right.
constexpr int32_t kLevels[][8] = {
    {OP_AND, OP_OR, OP_XOR, 0},
    {TK_ASSIGN, OP_LESS, OP_LESS_EQUAL, OP_EQUAL, OP_NOT_EQUAL, OP_GREATER_EQUAL, OP_GREATER, 0},
    {OP_BIT_OR, OP_BIT_AND, OP_BIT_XOR, 0},
    {OP_SHIFT_LEFT, OP_SHIFT_RIGHT, 0},
    {OP_PLUS, OP_MINUS, 0},
    {OP_TIMES, OP_DIVIDE, OP_DIV, OP_MOD, 0},
};
// Taken from the table, so a new row needs no other change. The comparison row already fills its 8
// places including the closing 0 that InLevel stops at, so one more operator there needs wider
// rows.
constexpr int kLevelCount = sizeof kLevels / sizeof kLevels[0];

bool InLevel(int level, int32_t kind)
{
    for (const int32_t* k = kLevels[level]; *k; ++k)
        if (*k == kind) return true;
    return false;
}

// Counts one nesting level, then starts at the loosest operators.
void Parser::Expression(CodeTreeNode* node)
{
    if (!Enter()) return;
    Binary(node, 0);
    Leave();
}

// Reads one operand at the next tighter level, then folds in further operators of this level. With
// "8 - 3 - 2" the node first becomes (8 - 3), which then moves down as the left side of a new
// node, giving (8 - 3) - 2 = 3. Reading the right side at level + 1 is what keeps the grouping to
// the left.
void Parser::Binary(CodeTreeNode* node, int level)
{
    if (level >= kLevelCount)
    {
        Postfix(node);
        return;
    }
    Binary(node, level + 1);
    while (!Failed() && InLevel(level, Kind()))
    {
        // The left operand read so far moves down into a new binary node.
        CodeTreeNode left = *node;
        // The contents now belong to left, so the node is overwritten and not freed.
        InitNode(node, Peek().position);
        node->kind = NODE_BINARY;
        // A lone "=" inside an expression compares (operator 101).
        node->op = Kind();
        *CodeTreeNode_AddChild(node, left.position) = left;
        Advance();
        Binary(CodeTreeNode_AddChild(node, Peek().position), level + 1);
    }
}

// Builds dotted names from the inside out: "a.b.c" ends as variable c, whose child 0 is b, whose
// child 0 is a. Each round moves the tree so far into left and reads the next name into the same
// node.
void Parser::Postfix(CodeTreeNode* node)
{
    Primary(node);
    while (!Failed() && Kind() == TK_DOT)
    {
        Advance();
        if (Kind() != SYMBOL_VARIABLE)
        {
            Error("Variable name expected.");
            return;
        }
        CodeTreeNode left = *node;
        InitNode(node, Peek().position);
        Variable(node);
        if (Failed())
        {
            // Until it is stored as child 0, left is reachable only from this local, so it has to
            // be freed here on failure.
            CodeTree_Free(&left, false);
            return;
        }
        // Variable filled child 0 with the default selector; that is released before left takes
        // its place. The node itself is part of the array, hence false.
        CodeTree_Free(&node->children[0], false);
        node->children[0] = left;
    }
}

void Parser::Primary(CodeTreeNode* node)
{
    if (!Enter()) return;
    node->position = Peek().position;
    switch (Kind())
    {
    case SYMBOL_CONSTANT:
        node->kind = NODE_CONSTANT;
        // Several symbols can share one constant entry, and the symbol list and the tree each
        // release their own values, so a plain assignment would not do.
        Value_Copy(node->value, m_symbols.constants[Peek().id]);
        Advance();
        break;
    case SYMBOL_FUNCTION:
    case SYMBOL_UNKNOWN_FUNCTION:
        Call(node);
        break;
    case SYMBOL_VARIABLE:
        Variable(node);
        break;
    case TK_OPEN:
        // Parentheses make no node of their own: the inner expression is written straight into
        // this one.
        Advance();
        Binary(node, 0);
        if (Failed()) break;
        if (Kind() != TK_CLOSE)
        {
            Error("Symbol ) expected.");
            break;
        }
        Advance();
        break;
    case OP_NOT:
    case OP_PLUS:
    case OP_MINUS:
    case OP_BIT_NOT:
        node->kind = NODE_UNARY;
        node->op = Kind();
        Advance();
        // The operand is a postfix expression, so "-a.b" negates a.b, while "-a * b" multiplies
        // (-a) by b.
        Postfix(CodeTreeNode_AddChild(node, Peek().position));
        break;
    default:
        Error("Unexpected symbol in expression.");
        break;
    }
    Leave();
}

// Child 0 is the instance the variable belongs to, the default selector unless Postfix replaces
// it. Up to two array indices follow as children 1 and 2.
void Parser::Variable(CodeTreeNode* node)
{
    node->kind = NODE_VARIABLE;
    node->op = Peek().id;
    node->position = Peek().position;
    CodeTreeNode* instance = CodeTreeNode_AddChild(node, Peek().position);
    instance->kind = NODE_CONSTANT;
    Value_SetReal(instance->value, SELECTOR_DEFAULT);
    Advance();
    if (Kind() != TK_OPEN_INDEX) return;
    Advance();
    for (;;)
    {
        // The instance counts as a child: "a[1, 2]" ends with three, and a comma after the 2 leads
        // to this error.
        if (node->childCount >= 3)
        {
            Error("Only 1- and 2-dimensional arrays are supported.");
            return;
        }
        Expression(CodeTreeNode_AddChild(node, Peek().position));
        if (Failed()) return;
        if (Kind() == TK_CLOSE_INDEX)
        {
            Advance();
            return;
        }
        if (Kind() == TOKEN_END)
        {
            Error("Symbol ] expected.");
            return;
        }
        if (Kind() != TK_COMMA)
        {
            Error("Symbol , or ] expected.");
            return;
        }
        Advance();
    }
}

// Also reached for names that resolved to no function, which are refused at once. The children are
// the arguments in order.
void Parser::Call(CodeTreeNode* node)
{
    node->kind = NODE_CALL;
    node->position = Peek().position;
    if (Kind() != SYMBOL_FUNCTION)
    {
        Error("Function name expected.");
        return;
    }
    node->op = Peek().id;
    Advance();
    if (Kind() != TK_OPEN)
    {
        Error("Symbol ( expected.");
        return;
    }
    Advance();
    if (Kind() != TK_CLOSE)
        for (;;)
        {
            // Tested before each argument is read, so 16 are accepted and a seventeenth is not.
            if (node->childCount >= 16)
            {
                Error("Wrong number of arguments to function or script.");
                return;
            }
            Expression(CodeTreeNode_AddChild(node, Peek().position));
            if (Failed()) return;
            if (Kind() == TK_CLOSE) break;
            if (Kind() == TOKEN_END)
            {
                Error("Symbol ) expected.");
                return;
            }
            if (Kind() != TK_COMMA)
            {
                Error("Symbol , or ) expected.");
                return;
            }
            Advance();
        }
    CodeTreeNode_TrimChildren(node);
    int32_t own = Code_Function_GetArgCount(node->op);
    // A negative count turns this check off, leaving only the limit of 16. The closing parenthesis
    // is still the current symbol, so a wrong count is reported at its position.
    if (own >= 0 && own != node->childCount)
    {
        Error("Wrong number of arguments to function or script.");
        return;
    }
    Advance();
}
} // namespace

// The node stores no capacity; it is worked out from the size of the memory block. The array may
// move, so pointers to earlier children of the same node are invalid after this call, and the
// returned one lasts until the array next grows or is trimmed.
CodeTreeNode* CodeTreeNode_AddChild(CodeTreeNode* node, int32_t position)
{
    size_t capacity = MemoryManager_GetSize(node->children) / sizeof(CodeTreeNode);
    size_t count = static_cast<size_t>(node->childCount);
    if (count >= capacity)
    {
        // Most nodes have one to four children: those arrays stay exact.
        size_t grown = count < 4 ? count + 1 : count * 2;
        node->children = static_cast<CodeTreeNode*>(MM_Realloc(node->children, sizeof(CodeTreeNode) * grown));
    }
    CodeTreeNode* child = &node->children[node->childCount++];
    InitNode(child, position);
    return child;
}

void CodeTreeNode_TrimChildren(CodeTreeNode* node)
{
    size_t count = static_cast<size_t>(node->childCount);
    if (MemoryManager_GetSize(node->children) <= sizeof(CodeTreeNode) * count) return;
    // The memory manager never shrinks a block in place: the children move to an exact one.
    CodeTreeNode* exact = nullptr;
    if (count > 0)
    {
        exact = static_cast<CodeTreeNode*>(MM_Alloc(sizeof(CodeTreeNode) * count, false));
        // The nodes move as raw bytes along with what they own, so only the old block is freed and
        // no value is released. Pointers to the children from before the call are invalid.
        std::memcpy(static_cast<void*>(exact), node->children, sizeof(CodeTreeNode) * count);
    }
    MemoryManager_Free(node->children);
    node->children = exact;
}

// The node must have been initialised before, since its old children and value are released first.
void CodeTreeNode_Reset(CodeTreeNode* node, int32_t position)
{
    if (node->childCount > 0 || node->children) FreeChildren(node);
    Value_Release(node->value);
    InitNode(node, position);
}

// Accepts null. Pass false for a node inside a child array or on the stack; its value is then
// already released, so it has to be initialised or overwritten before further use.
void CodeTree_Free(CodeTreeNode* node, bool freeNode)
{
    if (node == nullptr) return;
    FreeChildren(node);
    Value_Release(node->value);
    if (freeNode) MemoryManager_Free(node);
}

// What root held before is freed first. Without a sink the whole tree stays in root; with one,
// root is handed over after each outermost statement. False means that an error is pending,
// including one that was already pending at the call.
bool Code_Parse(CCode* code, const CodeSymbolList& symbols, CodeTreeNode* root, ICodeStatementSink* sink)
{
    CodeTreeNode_Reset(root, 0);
    if (symbols.count == 0)
    {
        root->kind = NODE_EMPTY;
        return true;
    }
    Parser parser(code, symbols, sink);
    parser.Program(root);
    return !CodeErrorPending;
}

bool Code_ParseExpression(CCode* code, const CodeSymbolList& symbols, CodeTreeNode* root)
{
    CodeTreeNode_Reset(root, 0);
    // Empty text counts as the constant 0 and succeeds.
    if (symbols.count == 0 || symbols.items[0].kind == TOKEN_END)
    {
        root->kind = NODE_CONSTANT;
        Value_SetReal(root->value, 0.0);
        return true;
    }
    Parser parser(code, symbols);
    parser.Expression(root);
    // Program is not used here, so no statement runs the depth check and it has to be made
    // directly.
    if (!CodeErrorPending) parser.CheckDepth(root);
    return !CodeErrorPending;
}
