// The tree interpreter: runs a syntax tree directly ("-oldexec"). Every error is recorded once
// through Code_CompileError and makes the statement answer -1, which ends the run; a quit, a spent
// step budget and a stack running low answer -1 too, ending every run of the nest. Scalar reads
// and stores use the runner's "whole value" index, so a variable holding an array is read and
// replaced whole, as in the other paths.
#include "Base/Convert.h"
#include "Code/Code_Compiler.h"
#include "Code/Code_Error.h"
#include "Code/Code_Exec.h"
#include "Code/Code_Text.h"
#include "Code/Code_Function.h"
#include "Code/Code_Main.h"
#include "Code/Code_Pump.h"
#include "Code/Code_Variable.h"
#include "Code/VM_Exec.h"
#include "Extension/Extension_Main.h"
#include "Object/Object_Main.h"
#include "Option/Option_Main.h"
#include "Run/Run_Instance.h"
#include "Script/Script_Main.h"
#include "Variable/Variable_Main.h"

#include <string>
#include <vector>

int64_t CodeTreeStepBudget = 0;
uintptr_t CodeTreeStackFloor = 0;

namespace
{
// True once the step budget is spent; it stays spent (one step left that is never taken).
bool BudgetSpent()
{
    if (CodeTreeStepBudget <= 0) return false;
    if (CodeTreeStepBudget == 1) return true;
    --CodeTreeStepBudget;
    return false;
}

int32_t Fail(CodeExecContext& ctx, int32_t position, const char* message)
{
    Code_CompileError(ctx.code, position, message);
    return EXEC_ERROR;
}

// Ends the whole nest of tree runs, as the byte code ends its run: returning "exit" would end only
// the innermost code, and its caller would go on with a value that code never returned.
int32_t StopNest()
{
    Code_StopTreeRuns();
    return EXEC_ERROR;
}

// The tree recurses on the machine stack for every sub-expression and statement; a frame below the
// floor stops the nest with the box of a script call nested too deep rather than overrunning.
inline bool StackLow()
{
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < CodeTreeStackFloor;
}

int32_t StackOverflow(const CodeExecContext& ctx)
{
    Code_StackOverflow(ctx.code->m_name);
    return StopNest();
}

struct Reference
{
    int32_t selector;
    int32_t id;
    int32_t index;
    bool indexed;
};

// An index child's value as the index it names (rounded), and as the code gave it (for the
// report of an index too large for 32 bits, which rounds to the no-index marker); its bounds are
// the caller's to check.
int32_t EvalIndex(CodeExecContext& ctx, const CodeTreeNode& child, int32_t& out, double& given)
{
    Value v = Value_MakeUndefined();
    int32_t r = Code_EvalExpression(ctx, &child, v);
    if (r != EXEC_OK)
    {
        Value_Release(v);
        return r;
    }
    if (v.kind != VALUE_REAL)
    {
        Value_Release(v);
        return Fail(ctx, child.position, "Wrong type of array index");
    }
    out = Real_ToInt32Round(v.real);
    given = out == ARRAY_INDEX_NONE ? v.real : out;
    return EXEC_OK;
}

int32_t IndexBoundsFail(CodeExecContext& ctx, const CodeTreeNode& child, double row, double column)
{
    char text[128];
    ArrayIndex_BoundsText(text, sizeof text, row, column);
    return Fail(ctx, child.position, text);
}

// The encoded index of a[k] or a[i, j]; each index is checked before the next is evaluated, as
// the byte code checks them.
int32_t EvalArrayIndex(CodeExecContext& ctx, const CodeTreeNode* node, int32_t& index)
{
    int32_t first = 0, second = 0, r;
    double firstGiven = 0, secondGiven = 0;
    const CodeTreeNode& row = node->children[1];
    if ((r = EvalIndex(ctx, row, first, firstGiven)) != EXEC_OK) return r;
    if (node->childCount < 3)
    {
        // Refused as the byte code refuses it (where a 1-D index may run on into later rows).
        if (!ArrayIndex_NamesElement(first))
        {
            char text[128];
            ArrayIndex_Bounds1Text(text, sizeof text, firstGiven);
            return Fail(ctx, row.position, text);
        }
        if (first < 0) return Fail(ctx, row.position, "Negative array index");
        if (first >= ARRAY_ROW_STRIDE) return Fail(ctx, row.position, "Array index >= 32000");
        index = first;
        return EXEC_OK;
    }
    if (!ArrayIndex_InRange(first)) return IndexBoundsFail(ctx, row, firstGiven, 0);
    const CodeTreeNode& column = node->children[2];
    if ((r = EvalIndex(ctx, column, second, secondGiven)) != EXEC_OK) return r;
    if (!ArrayIndex_Make2(first, second, index)) return IndexBoundsFail(ctx, column, first, secondGiven);
    return EXEC_OK;
}

int32_t EvalReference(CodeExecContext& ctx, const CodeTreeNode* node, Reference& ref)
{
    ref.id = node->op;
    ref.index = ARRAY_INDEX_NONE;
    ref.indexed = false;
    if (node->kind == NODE_SIMPLE_VARIABLE)
    {
        ref.selector = node->selector;
        return EXEC_OK;
    }
    Value v = Value_MakeUndefined();
    int32_t r = Code_EvalExpression(ctx, &node->children[0], v);
    if (r != EXEC_OK)
    {
        Value_Release(v);
        return r;
    }
    if (v.kind != VALUE_REAL)
    {
        Value_Release(v);
        return Fail(ctx, node->children[0].position, "Wrong type of variable index");
    }
    ref.selector = Real_ToInt32Round(v.real);
    if (node->childCount >= 2)
    {
        if ((r = EvalArrayIndex(ctx, node, ref.index)) != EXEC_OK) return r;
        ref.indexed = true;
    }
    return EXEC_OK;
}

bool Read(CodeExecContext& ctx, const Reference& ref, Value& out)
{
    Value_Release(out);
    switch (ref.selector)
    {
    case SELECTOR_SELF: return Variable_Get(ctx.self, ref.id, ref.index, out);
    case SELECTOR_OTHER: return Variable_Get(ctx.other, ref.id, ref.index, out);
    case SELECTOR_GLOBAL: return Variable_GetGlobal(ref.id, ref.index, out);
    case SELECTOR_DEFAULT:
        return Variable_IsGlobalDeclared(ref.id) ? Variable_GetGlobal(ref.id, ref.index, out)
                                                 : Variable_Get(ctx.self, ref.id, ref.index, out);
    case SELECTOR_LOCAL: return ctx.locals != nullptr && ctx.locals->Get(ref.id, ref.index, out);
    case SELECTOR_NOONE: return false;
    default: return Variable_GetBySelector(ref.selector, ref.id, ref.index, out);
    }
}

bool Store(CodeExecContext& ctx, const Reference& ref, Value& in)
{
    switch (ref.selector)
    {
    case SELECTOR_SELF: return Variable_Set(ctx.self, ref.id, ref.index, in);
    case SELECTOR_OTHER: return Variable_Set(ctx.other, ref.id, ref.index, in);
    case SELECTOR_GLOBAL: Variable_SetGlobal(ref.id, ref.index, in); return true;
    case SELECTOR_DEFAULT:
        if (!Variable_IsGlobalDeclared(ref.id)) return Variable_Set(ctx.self, ref.id, ref.index, in);
        Variable_SetGlobal(ref.id, ref.index, in);
        return true;
    case SELECTOR_LOCAL:
        if (ctx.locals == nullptr) ctx.locals = new CVariableList();
        ctx.locals->Set(ref.id, ref.index, in);
        return true;
    case SELECTOR_NOONE: return false;
    default: return Variable_SetBySelector(ref.selector, ref.id, ref.index, in);
    }
}

int32_t UnknownVariable(CodeExecContext& ctx, const CodeTreeNode* node, const Reference& ref)
{
    std::string message = std::string("Unknown variable ") + Code_Variable_GetName(ref.id);
    if (ref.indexed) message += " or array index out of bounds";
    return Fail(ctx, node->position, message.c_str());
}

int32_t ReadVariable(CodeExecContext& ctx, const CodeTreeNode* node, Value& out)
{
    Reference ref;
    int32_t r = EvalReference(ctx, node, ref);
    if (r != EXEC_OK) return r;
    ctx.position = node->position; // where an error the variables report finds this run
    if (Read(ctx, ref, out)) return EXEC_OK;
    if (Options.unsetVariableErrors)
    {
        Value_Release(out);
        Value_SetReal(out, 0.0);
        return EXEC_OK;
    }
    return UnknownVariable(ctx, node, ref);
}

int32_t Assign(CodeExecContext& ctx, const CodeTreeNode* node, Value& out)
{
    Reference ref;
    int32_t r = EvalReference(ctx, &node->children[0], ref);
    if (r != EXEC_OK) return r;
    Value value = Value_MakeUndefined();
    r = Code_EvalExpression(ctx, &node->children[1], value);
    if (r != EXEC_OK)
    {
        Value_Release(value);
        return r;
    }
    Value_Release(out);
    ctx.position = node->children[0].position; // where an error the variables report finds this run
    if (node->op == TK_ASSIGN)
        Value_Copy(out, value);
    else
    {
        if (!Read(ctx, ref, out))
        {
            Value_Release(value);
            if (Options.unsetVariableErrors)
            {
                Value_Release(out);
                Value_SetReal(out, 0.0);
                return EXEC_OK;
            }
            return UnknownVariable(ctx, &node->children[0], ref);
        }
        static constexpr int32_t kOps[][2] = {{TK_ADD_ASSIGN, OP_PLUS},    {TK_SUB_ASSIGN, OP_MINUS},
                                              {TK_MUL_ASSIGN, OP_TIMES},   {TK_DIV_ASSIGN, OP_DIVIDE},
                                              {TK_OR_ASSIGN, OP_BIT_OR},   {TK_AND_ASSIGN, OP_BIT_AND},
                                              {TK_XOR_ASSIGN, OP_BIT_XOR}};
        int32_t op = 0;
        for (const auto& pair : kOps)
            if (pair[0] == node->op) op = pair[1];
        if (!Code_BinaryOp(ctx.code, node->position, op, out, value))
        {
            Value_Release(value);
            return EXEC_ERROR;
        }
    }
    Value_Release(value);
    if (!Store(ctx, ref, out)) return Fail(ctx, node->position, "Cannot assign to the variable");
    return EXEC_OK;
}

// Evaluates a condition that must be a Real; the message names the statement's expectation.
int32_t Condition(CodeExecContext& ctx, const CodeTreeNode& node, const char* message, double& out)
{
    Value v = Value_MakeUndefined();
    int32_t r = Code_EvalExpression(ctx, &node, v);
    if (r == EXEC_OK && v.kind != VALUE_REAL) r = Fail(ctx, node.position, message);
    out = v.real;
    Value_Release(v);
    return r;
}

// Every loop round counts toward the script pump, as the byte code's branches do; true when the
// pump ran there and reported a quit (window closed, SIGTERM, SIGINT), so that a game stuck in a
// loop still ends (the loop then stops the nest). A quit signal stops the loop at its next round.
inline bool QuitAfterPump()
{
    return CodePump_QuitHere() || CodePump_Count();
}

// Loops test in single precision: 0.5 keeps a while loop going although if calls it false.
inline bool LoopTrue(double d)
{
    return static_cast<float>(d) >= 0.5f;
}

// The loop body's result: true when the loop goes on; r becomes what the loop answers.
inline bool BodyGoesOn(int32_t& r)
{
    if (r == EXEC_OK || r == EXEC_CONTINUE)
    {
        r = EXEC_OK;
        return true;
    }
    if (r == EXEC_BREAK) r = EXEC_OK;
    return false;
}

int32_t With(CodeExecContext& ctx, const CodeTreeNode* node, Value& out)
{
    Value v = Value_MakeUndefined();
    int32_t r = Code_EvalExpression(ctx, &node->children[0], v);
    if (r == EXEC_OK && v.kind != VALUE_REAL) r = Fail(ctx, node->children[0].position, "Object id expected");
    int32_t selector = r == EXEC_OK ? Real_ToInt32Round(v.real) : 0;
    Value_Release(v);
    if (r != EXEC_OK) return r;
    if (selector == SELECTOR_LOCAL) return Fail(ctx, node->position, "Cannot use local in with statement.");
    if (selector == SELECTOR_GLOBAL) return Fail(ctx, node->position, "Cannot use global in with statement.");
    // The set is collected before the body runs: the body may create or destroy instances.
    std::vector<CInstance*> set;
    auto walkable = [](CInstance* i) { return i && !i->marked && !i->deactivated; };
    if (selector == SELECTOR_SELF || selector == SELECTOR_DEFAULT) set.push_back(ctx.self);
    else if (selector == SELECTOR_OTHER) set.push_back(ctx.other);
    else if (selector == SELECTOR_ALL)
    {
        for (CInstance* i = Instance_ActiveFirst(); i; i = i->activeNext)
            if (walkable(i)) set.push_back(i);
    }
    else if (selector >= 100000)
    {
        CInstance* i = Instance_FindById(selector);
        if (walkable(i)) set.push_back(i);
    }
    else if (selector >= 0)
    {
        if (CObject* object = Object_GetByIndex(selector))
            for (InstanceNode* n = object->instancesWithDescendants.head; n; n = n->next)
                if (walkable(n->instance)) set.push_back(n->instance);
    }
    CInstance* savedSelf = ctx.self;
    CInstance* savedOther = ctx.other;
    r = EXEC_OK;
    for (size_t k = 0; k < set.size(); ++k)
    {
        // An instance the body destroyed or deactivated for an earlier one is not visited.
        CInstance* instance = set[k];
        if (instance == nullptr || (k > 0 && !walkable(instance))) continue;
        ctx.self = instance;
        ctx.other = savedSelf;
        r = Code_ExecStatement(ctx, &node->children[1], out);
        if (!BodyGoesOn(r)) break;
    }
    ctx.self = savedSelf;
    ctx.other = savedOther;
    return r;
}

bool SameCase(const Value& a, const Value& b)
{
    if (a.kind != b.kind) return false;
    if (a.kind == VALUE_REAL) return a.real == b.real;
    if (a.kind == VALUE_STRING)
        return SharedText_Equal(a.str, b.str); // a null text reads as the empty one
    return false;
}

int32_t Switch(CodeExecContext& ctx, const CodeTreeNode* node, Value& out)
{
    Value value = Value_MakeUndefined();
    int32_t r = Code_EvalExpression(ctx, &node->children[0], value);
    int32_t start = -1;
    for (int32_t i = 1; r == EXEC_OK && i < node->childCount && start < 0; ++i)
    {
        const CodeTreeNode& label = node->children[i];
        if (label.kind == KW_DEFAULT) start = i + 1;
        else if (label.kind == NODE_CONSTANT_CASE)
        {
            if (SameCase(value, label.children[0].value)) start = i + 1;
        }
        else if (label.kind == KW_CASE)
        {
            Value c = Value_MakeUndefined();
            r = Code_EvalExpression(ctx, &label.children[0], c);
            if (r == EXEC_OK && SameCase(value, c)) start = i + 1;
            Value_Release(c);
        }
    }
    Value_Release(value);
    if (r != EXEC_OK || start < 0) return r;
    for (int32_t i = start; i < node->childCount; ++i)
    {
        int32_t kind = node->children[i].kind;
        if (kind == KW_CASE || kind == KW_DEFAULT || kind == NODE_CONSTANT_CASE) continue;
        Value_Release(out);
        r = Code_ExecStatement(ctx, &node->children[i], out);
        if (r == EXEC_BREAK) return EXEC_OK;
        if (r != EXEC_OK) return r;
    }
    return EXEC_OK;
}

int32_t Loop(CodeExecContext& ctx, const CodeTreeNode* node, Value& out)
{
    int32_t r = EXEC_OK;
    double c = 0.0;
    switch (node->kind)
    {
    case KW_WHILE:
        for (;;)
        {
            if (QuitAfterPump()) return StopNest();
            if ((r = Condition(ctx, node->children[0], "bool expression expected", c)) != EXEC_OK) return r;
            if (!LoopTrue(c)) return EXEC_OK;
            r = Code_ExecStatement(ctx, &node->children[1], out);
            if (!BodyGoesOn(r)) return r;
        }
    case KW_DO:
        for (;;)
        {
            if (QuitAfterPump()) return StopNest();
            r = Code_ExecStatement(ctx, &node->children[0], out);
            if (!BodyGoesOn(r)) return r;
            if ((r = Condition(ctx, node->children[1], "bool expression expected", c)) != EXEC_OK) return r;
            if (LoopTrue(c)) return EXEC_OK;
        }
    case KW_FOR:
        if ((r = Code_ExecStatement(ctx, &node->children[0], out)) != EXEC_OK) return r;
        for (;;)
        {
            if (QuitAfterPump()) return StopNest();
            if ((r = Condition(ctx, node->children[1], "Expression expected", c)) != EXEC_OK) return r;
            if (!LoopTrue(c)) return EXEC_OK;
            r = Code_ExecStatement(ctx, &node->children[3], out);
            if (!BodyGoesOn(r)) return r;
            if ((r = Code_ExecStatement(ctx, &node->children[2], out)) != EXEC_OK) return r;
        }
    default: // repeat
    {
        if ((r = Condition(ctx, node->children[0], "Repeat count must be a number", c)) != EXEC_OK) return r;
        int32_t n = Real_ToInt32Round(c);
        for (int32_t i = 0; i < n; ++i)
        {
            if (QuitAfterPump()) return StopNest();
            r = Code_ExecStatement(ctx, &node->children[1], out);
            if (!BodyGoesOn(r)) return r;
        }
        return EXEC_OK;
    }
    }
}
} // namespace

int32_t Code_CallFunction(CodeExecContext& ctx, const CodeTreeNode* node, Value& out)
{
    Value args[16];
    int32_t argc = node->childCount < 16 ? node->childCount : 16;
    int32_t r = EXEC_OK;
    int32_t evaluated = 0;
    for (; evaluated < argc; ++evaluated)
    {
        Value_SetUndefined(args[evaluated]);
        r = Code_EvalExpression(ctx, &node->children[evaluated], args[evaluated]);
        if (r != EXEC_OK)
        {
            ++evaluated;
            break;
        }
    }
    int32_t id = node->op;
    if (id == FUNCTION_ID_SCRIPT_EXECUTE)
    {
        // Byte code runs this pseudo id itself; the tree calls the registered built-in (none:
        // an unknown function).
        int32_t row = Code_Function_FindBuiltin("script_execute");
        id = row >= 0 ? row : BuiltinFunctionCount;
    }
    if (r == EXEC_OK)
    {
        Value_Release(out);
        ctx.position = node->position; // where an error report finds this run meanwhile
        if (id >= 0 && id < FUNCTION_ID_SCRIPT_BASE)
        {
            if (id >= BuiltinFunctionCount || BuiltinFunctions[id].handler == nullptr)
                r = Fail(ctx, node->position, "Unknown function.");
            else
            {
                Value_SetReal(out, 0.0);
                BuiltinFunctionEntry* entry = &BuiltinFunctions[id];
                ++entry->callCount;
                Builtin_Run(entry, id, out, ctx.self, ctx.other, argc, args);
                // A quit signal leaves the script here, as it leaves byte code.
                if (CodePump_QuitHere()) r = StopNest();
            }
        }
        else if (id >= FUNCTION_ID_SCRIPT_BASE && id < FUNCTION_ID_EXTENSION_BASE)
        {
            if (!Script_Perform(id - FUNCTION_ID_SCRIPT_BASE, ctx.self, ctx.other, argc, out, args))
                r = Fail(ctx, node->position, "Unknown script.");
        }
        else if (!Extension_CallFromCode(id - FUNCTION_ID_EXTENSION_BASE, ctx.self, ctx.other, argc, args, out))
            r = Fail(ctx, node->position, "Unknown extension function.");
        // A run nested in the call overflowed, failed (its error is reported) or saw a quit: this
        // one ends too.
        if (r == EXEC_OK && Code_TreeRunStopping()) r = EXEC_ERROR;
    }
    for (int32_t i = 0; i < evaluated; ++i)
        Value_Release(args[i]);
    return r;
}

int32_t Code_EvalExpression(CodeExecContext& ctx, const CodeTreeNode* node, Value& out)
{
    if (StackLow()) return StackOverflow(ctx);
    switch (node->kind)
    {
    case NODE_CONSTANT:
        Value_Release(out);
        Value_Copy(out, node->value);
        return EXEC_OK;
    case NODE_CALL: return Code_CallFunction(ctx, node, out);
    case NODE_VARIABLE:
    case NODE_SIMPLE_VARIABLE: return ReadVariable(ctx, node, out);
    case NODE_UNARY:
    {
        int32_t r = Code_EvalExpression(ctx, &node->children[0], out);
        if (r != EXEC_OK) return r;
        return Code_UnaryOp(ctx.code, node->position, node->op, out) ? EXEC_OK : EXEC_ERROR;
    }
    case NODE_BINARY:
    {
        int32_t r = Code_EvalExpression(ctx, &node->children[0], out);
        if (r != EXEC_OK) return r;
        // No short-circuit: the right operand is always evaluated.
        Value right = Value_MakeUndefined();
        r = Code_EvalExpression(ctx, &node->children[1], right);
        if (r == EXEC_OK && !Code_BinaryOp(ctx.code, node->position, node->op, out, right)) r = EXEC_ERROR;
        Value_Release(right);
        return r;
    }
    default: return Fail(ctx, node->position, "(Sub-)expression expected.");
    }
}

int32_t Code_ExecStatement(CodeExecContext& ctx, const CodeTreeNode* node, Value& out)
{
    if (BudgetSpent()) return StopNest();
    if (StackLow()) return StackOverflow(ctx);
    switch (node->kind)
    {
    case NODE_CALL: return Code_CallFunction(ctx, node, out);
    case KW_IF:
    {
        double c = 0.0;
        int32_t r = Condition(ctx, node->children[0], "Expression expected", c);
        if (r != EXEC_OK) return r;
        if (c > 0.5) return Code_ExecStatement(ctx, &node->children[1], out);
        if (node->childCount > 2) return Code_ExecStatement(ctx, &node->children[2], out);
        return EXEC_OK;
    }
    case KW_WHILE:
    case KW_DO:
    case KW_FOR:
    case KW_REPEAT: return Loop(ctx, node, out);
    case KW_EXIT: return EXEC_EXIT;
    case KW_BREAK: return EXEC_BREAK;
    case KW_CONTINUE: return EXEC_CONTINUE;
    case KW_WITH: return With(ctx, node, out);
    case KW_RETURN:
    {
        int32_t r = Code_EvalExpression(ctx, &node->children[0], out);
        return r == EXEC_OK ? EXEC_EXIT : EXEC_ERROR;
    }
    case KW_SWITCH: return Switch(ctx, node, out);
    case KW_CASE:
    case NODE_CONSTANT_CASE: return Fail(ctx, node->position, "Case statement only allowed inside switch statement.");
    case KW_DEFAULT: return Fail(ctx, node->position, "Default statement only allowed inside switch statement.");
    case KW_VAR: return EXEC_OK;
    case KW_GLOBALVAR:
        for (int32_t i = 0; i < node->childCount; ++i)
            Variable_DeclareGlobal(node->children[i].op);
        return EXEC_OK;
    case NODE_ASSIGN: return Assign(ctx, node, out);
    case NODE_BLOCK:
        for (int32_t i = 0; i < node->childCount; ++i)
        {
            Value_Release(out);
            int32_t r = Code_ExecStatement(ctx, &node->children[i], out);
            if (r != EXEC_OK) return r;
        }
        return EXEC_OK;
    default: return Fail(ctx, node->position, "Statement expected.");
    }
}

int32_t Code_ExecProgram(CodeExecContext& ctx, const CodeTreeNode* root, Value& out)
{
    if (root->kind == NODE_EMPTY) return EXEC_OK;
    if (root->kind != NODE_BLOCK) return Fail(ctx, root->position, "This is not a program.");
    return Code_ExecStatement(ctx, root, out);
}
