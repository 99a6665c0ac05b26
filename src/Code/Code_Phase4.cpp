// The checks after parsing: one post-order walk in source order that makes declared names local
// from their declaration on, turns variables with a constant instance into simple variables, folds
// operations on constants and marks constant case labels.
#include "Base/Convert.h"
#include "Code/Code_Compiler.h"
#include "Code/Code_Error.h"
#include "Code/Code_Startup.h"
#include "Code/Code_Variable.h"
#include "Platform/MemoryManager.h"

namespace
{
// The ids declared local so far, and a mark per variable-name id for finding them at once (only
// names of the table can be declared). The marks are cleared after each check.
int32_t g_locals[COMPILER_LOCALS_MAX];
int32_t g_localCount = 0;
uint8_t* g_localMarks = nullptr;
size_t g_localMarkCount = 0;

bool IsLocal(int32_t id)
{
    // For an id below VARIABLE_ID_FIRST_NAMED the subtraction wraps to a huge n; the first test of
    // the return rejects it before the marks are read.
    size_t n = static_cast<size_t>(id) - VARIABLE_ID_FIRST_NAMED;
    return id >= VARIABLE_ID_FIRST_NAMED && n < g_localMarkCount && g_localMarks[n];
}

// The caller checks beforehand that g_locals has room, as nothing here tests the count.
void MarkLocal(int32_t id)
{
    g_locals[g_localCount++] = id;
    if (id < VARIABLE_ID_FIRST_NAMED) return;
    size_t n = static_cast<size_t>(id) - VARIABLE_ID_FIRST_NAMED;
    if (n >= g_localMarkCount)
    {
        // Sizes double from 1024, so n = 5000 gives 8192 marks.
        size_t grown = g_localMarkCount < 1024 ? 1024 : g_localMarkCount;
        while (grown <= n) grown *= 2;
        g_localMarks = static_cast<uint8_t*>(MM_Realloc(g_localMarks, grown));
        g_localMarkCount = grown;
    }
    g_localMarks[n] = 1;
}

// Resets just the marks of the ids listed, so the cost follows the locals declared and not the
// size of the table. The marks stay allocated for the next check.
void ClearLocals()
{
    for (int32_t i = 0; i < g_localCount; ++i)
        if (g_locals[i] >= VARIABLE_ID_FIRST_NAMED)
            g_localMarks[static_cast<size_t>(g_locals[i]) - VARIABLE_ID_FIRST_NAMED] = 0;
    g_localCount = 0;
}

// Turns the node into the constant value (taken over), dropping its children.
void MakeConstant(CodeTreeNode* node, Value& value)
{
    int32_t position = node->position;
    CodeTreeNode_Reset(node, position);
    node->kind = NODE_CONSTANT;
    node->value = value;
    // The node holds the value's text or array now, so releasing the caller's value later must not
    // drop that reference.
    Value_SetUndefined(value);
}

void Visit(CCode* code, CodeTreeNode* node)
{
    // Children come first, so operands are already folded when their parent is looked at: in 2 + 3
    // * 4 the product becomes 12, then the sum 14.
    for (int32_t i = 0; i < node->childCount && !CodeErrorPending; ++i)
        Visit(code, &node->children[i]);
    if (CodeErrorPending) return;
    switch (node->kind)
    {
    case KW_VAR:
        for (int32_t i = 0; i < node->childCount; ++i)
        {
            // A table name declared again takes no second slot of g_locals.
            if (IsLocal(node->children[i].op)) continue;
            if (g_localCount >= COMPILER_LOCALS_MAX)
            {
                Code_CompileError(code, node->children[i].position, "Too many local variables.");
                return;
            }
            MarkLocal(node->children[i].op);
        }
        break;
    case NODE_VARIABLE:
    {
        CodeTreeNode& instance = node->children[0];
        if (instance.kind != NODE_CONSTANT) break;
        // Must run before the selector is read below. A use that precedes its var still finds the
        // name unmarked and keeps the default instance.
        if (instance.value.kind == VALUE_REAL && instance.value.real == static_cast<double>(SELECTOR_DEFAULT) && IsLocal(node->op))
            instance.value.real = SELECTOR_LOCAL;
        // With further children the node stays a NODE_VARIABLE, though its instance may just have
        // become SELECTOR_LOCAL.
        if (node->childCount != 1) break;
        if (instance.value.kind != VALUE_REAL)
        {
            Code_CompileError(code, instance.position, "Left hand side must be a real value.");
            return;
        }
        node->kind = NODE_SIMPLE_VARIABLE;
        node->selector = Real_ToInt32Round(instance.value.real);
        break;
    }
    case NODE_UNARY:
        if (node->children[0].kind == NODE_CONSTANT)
        {
            // The operation changes a copy, so when it fails the node still has its operand.
            Value v;
            Value_Copy(v, node->children[0].value);
            if (!Code_UnaryOp(code, node->position, node->op, v))
            {
                Value_Release(v);
                return;
            }
            MakeConstant(node, v);
        }
        break;
    case NODE_BINARY:
        if (node->children[0].kind == NODE_CONSTANT && node->children[1].kind == NODE_CONSTANT)
        {
            Value v;
            Value_Copy(v, node->children[0].value);
            if (!Code_BinaryOp(code, node->position, node->op, v, node->children[1].value))
            {
                Value_Release(v);
                return;
            }
            MakeConstant(node, v);
        }
        break;
    case KW_CASE:
        // The label was folded before this, so case 1 + 2 counts as constant too.
        if (node->children[0].kind == NODE_CONSTANT) node->kind = NODE_CONSTANT_CASE;
        break;
    default:
        break;
    }
}
} // namespace

bool Code_Check(CCode* code, CodeTreeNode* root)
{
    ClearLocals();
    CodeErrorPending = false;
    if (root) Visit(code, root);
    ClearLocals();
    return !CodeErrorPending;
}

void Code_CheckBegin()
{
    ClearLocals();
}

// Marks carry over from one statement to the next until Code_CheckEnd. CodeErrorPending is not
// reset here, so an error already pending makes the answer false. The statement must not be null.
bool Code_CheckStatement(CCode* code, CodeTreeNode* statement)
{
    Visit(code, statement);
    return !CodeErrorPending;
}

void Code_CheckEnd()
{
    ClearLocals();
}

void Compiler_Free()
{
    // Comes before the free because it writes to the marks.
    ClearLocals();
    if (g_localMarks) MemoryManager_Free(g_localMarks);
    g_localMarks = nullptr;
    g_localMarkCount = 0;
}
