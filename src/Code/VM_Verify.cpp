// The verifier for byte code this run did not generate (the CODE chunk): the interpreter trusts
// the types its instructions name, so such code runs only when every position has one type stack
// that never underflows, every branch lands on an instruction, environments pair up, calls and
// variables name what exists, and only Values remain wherever the code can end.
#include "Code/VM_Exec.h"

#include "Code/Code_Console.h"
#include "Code/Code_Function.h"
#include "Code/Code_Variable.h"
#include "Extension/Extension_Main.h"
#include "Runner/Runner_Form.h"
#include "Script/Script_Main.h"
#include "Variable/Variable_BuiltIn.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// A push that would make the type stack deeper than this refuses the code: 1,024 items pass, one
// more does not.
constexpr size_t kDepthMax = 1024;

// What holds on arrival at a word position, before its instruction runs: the number of open
// environments and the item types, with the top of the stack last.
struct State
{
    bool seen = false;
    int32_t env = 0;
    std::vector<uint8_t> types;
};

// The whole opcode byte must match, so a byte outside the list is refused before its type fields
// are used to size an operand.
bool KnownOpcode(uint32_t op)
{
    static const uint32_t kKnown[] = {OPC_CONV, OPC_MUL, OPC_DIV, OPC_REM, OPC_MOD, OPC_ADD, OPC_SUB, OPC_AND,
                                      OPC_OR, OPC_XOR, OPC_NEG, OPC_NOT, OPC_SHL, OPC_SHR, OPC_SLT, OPC_SLE,
                                      OPC_SEQ, OPC_SNE, OPC_SGE, OPC_SGT, OPC_POP, OPC_DUP, OPC_RET, OPC_EXIT,
                                      OPC_POPZ, OPC_B, OPC_BT, OPC_BF, OPC_PUSHENV, OPC_POPENV, OPC_PUSH,
                                      OPC_CALL, OPC_BREAK};
    for (uint32_t k : kKnown)
        if (k == op) return true;
    return false;
}

// Floats and booleans do not count as numbers here, so BinaryResult finds no numeric form for
// them.
bool Num(uint8_t t)
{
    return t == VM_DOUBLE || t == VM_INT || t == VM_LONG;
}

// The result type of a binary operation, or 255 when the pair has no result form.
uint8_t BinaryResult(uint32_t op, uint8_t left, uint8_t right)
{
    bool text = op == OPC_ADD || op == OPC_MUL;
    bool logic = op == OPC_AND || op == OPC_OR || op == OPC_XOR || op == OPC_SHL || op == OPC_SHR;
    // Two numbers take the wider type: int with int stays int, a double on either side gives
    // double, and int with long gives long.
    if (Num(left) && Num(right))
    {
        if (left == VM_INT && right == VM_INT) return VM_INT;
        return (left == VM_DOUBLE || right == VM_DOUBLE) ? VM_DOUBLE : VM_LONG;
    }
    if (left == VM_STRING && right == VM_STRING && text) return VM_STRING;
    if (left == VM_BOOL && right == VM_BOOL && logic) return VM_BOOL;
    bool lv = left == VM_VARIABLE, rv = right == VM_VARIABLE;
    // A Value combined with a number or another Value gives a Value, whichever side it is on.
    if ((lv && (Num(right) || rv)) || (rv && Num(left)))
    {
        // A shift with a long on either side has no form together with a Value.
        if ((op == OPC_SHL || op == OPC_SHR) && (left == VM_LONG || right == VM_LONG)) return 255;
        return VM_VARIABLE;
    }
    if (((lv && right == VM_STRING) || (rv && left == VM_STRING)) && (text || op == OPC_SUB)) return VM_VARIABLE;
    return 255;
}

// The condition for leaving the code. An environment still open fails it even when the stack is
// empty.
bool OnlyValues(const State& s)
{
    for (uint8_t t : s.types)
        if (t != VM_VARIABLE) return false;
    return s.env == 0;
}

// Built-in ids are checked through their name, since an unused id answers with the fixed unknown
// text. Named variables are numbered without gaps from VARIABLE_ID_FIRST_NAMED, so with three of
// them only the first three ids pass.
bool VariableExists(int32_t id)
{
    if (id < VARIABLE_ID_FIRST_NAMED)
        return id >= 0 && std::strcmp(Variable_BuiltinName(id), "<unknown built-in variable>") != 0;
    return id - VARIABLE_ID_FIRST_NAMED < Code_Variable_Count();
}

bool CallExists(int32_t id, int32_t argc)
{
    if (argc > 16) return false;
    if (id >= 0 && id < FUNCTION_ID_SCRIPT_BASE)
    {
        if (id >= BuiltinFunctionCount || BuiltinFunctions[id].handler == nullptr) return false;
        int32_t own = BuiltinFunctions[id].argCount;
        // A negative count in the table accepts any number of arguments up to the 16 allowed
        // above; otherwise the call must pass exactly that many.
        return own < 0 || own == argc;
    }
    if (id == FUNCTION_ID_SCRIPT_EXECUTE) return true;
    if (id >= FUNCTION_ID_SCRIPT_BASE && id < FUNCTION_ID_EXTENSION_BASE)
        return Script_Exists(id - FUNCTION_ID_SCRIPT_BASE);
    // The answer -100 is taken to mean that the id names no function. The argument count itself is
    // not compared for these ids.
    return Code_Function_GetArgCount(id) != -100;
}
} // namespace

namespace
{
// The verifier's walk; with `out`, the type stack found at each word position.
bool Analyse(const uint8_t* code, int32_t size, int32_t stringCount, char* message, int32_t messageSize,
             std::vector<State>* out);
} // namespace

bool VM_Verify(const uint8_t* code, int32_t size, int32_t stringCount, char* message, int32_t messageSize)
{
    return Analyse(code, size, stringCount, message, messageSize, nullptr);
}

// Gives the types on the stack before the instruction at the position, by repeating the verifier's
// whole walk. It answers false for refused code and for a position that no path reaches. A
// position equal to size is allowed and gives the stack at the end of the code.
bool VM_TypeStackAt(const uint8_t* code, int32_t size, int32_t position, std::vector<uint8_t>& types)
{
    types.clear();
    std::vector<State> states;
    // The largest string count is passed because the caller gives none, so string indexes do not
    // decide the result here.
    if (position < 0 || position > size || position % 4 != 0 ||
        !Analyse(code, size, 0x7FFFFFFF, nullptr, 0, &states))
        return false;
    const State& at = states[static_cast<size_t>(position / 4)];
    if (!at.seen) return false;
    types = at.types;
    return true;
}

namespace
{
// Works in two passes: a sweep in memory order marks where instructions start, then a worklist
// follows the paths from position 0 with an empty stack. A position is queued only on its first
// arrival, so loops end and each instruction is checked once.
bool Analyse(const uint8_t* code, int32_t size, int32_t stringCount, char* message, int32_t messageSize,
             std::vector<State>* out)
{
    // The text must start empty, because the end of the walk looks at it to learn whether a
    // refusal has already been written.
    if (message && messageSize > 0) message[0] = 0;
    auto refuse = [&](int32_t at, const char* why) {
        if (message && messageSize > 0) std::snprintf(message, static_cast<size_t>(messageSize), "position %d: %s", at, why);
        return false;
    };
    if (size < 0 || size % 4 != 0) return refuse(0, "length is not a whole number of words");
    // Instruction boundaries first.
    std::vector<uint8_t> start(static_cast<size_t>(size / 4) + 1, 0);
    // Branch targets can be judged only once all starts are known, as a branch may go forward.
    for (int32_t at = 0; at < size;)
    {
        uint32_t word;
        std::memcpy(&word, code + at, 4);
        uint32_t op = word >> 24;
        if (!KnownOpcode(op)) return refuse(at, "unknown opcode");
        start[static_cast<size_t>(at / 4)] = 1;
        int32_t step = 4 + ((op & 0x40) ? VM_OperandSize((word >> 16) & 15) : 0);
        if (at + step > size) return refuse(at, "operand runs past the end");
        at += step;
    }
    // The extra slot is for position size, where a path runs off the end of the code.
    std::vector<State> states(static_cast<size_t>(size / 4) + 1);
    std::vector<int32_t> work{0};
    states[0].seen = true;
    // Hands a state to a successor. The first arrival stores and queues it, and later ones must
    // bring exactly the same types and environment count. As a stored state never changes
    // afterwards, no position needs a second visit.
    auto flow = [&](int32_t from, int32_t to, const State& s) {
        if (to < 0 || to > size || to % 4 != 0 || (to < size && !start[static_cast<size_t>(to / 4)]))
            return refuse(from, "branch does not land on an instruction");
        State& target = states[static_cast<size_t>(to / 4)];
        if (!target.seen)
        {
            target = s;
            target.seen = true;
            work.push_back(to);
            return true;
        }
        if (target.types != s.types || target.env != s.env) return refuse(to, "type stacks differ where paths meet");
        return true;
    };
    while (!work.empty())
    {
        int32_t at = work.back();
        work.pop_back();
        // A copy is changed, so the stored state keeps describing the stack before the
        // instruction. Later arrivals and VM_TypeStackAt depend on that.
        State s = states[static_cast<size_t>(at / 4)];
        if (at == size)
        {
            if (!OnlyValues(s)) return refuse(at, "code ends with items other than Values on the stack");
            continue;
        }
        uint32_t word;
        std::memcpy(&word, code + at, 4);
        uint32_t op = word >> 24;
        uint8_t t1 = (word >> 16) & 15, t2 = (word >> 20) & 15;
        int32_t next = at + 4 + ((op & 0x40) ? VM_OperandSize(t1) : 0);
        uint32_t operand = 0;
        // Four bytes are enough, since the cases below use the operand only as a variable
        // reference, string index or function id.
        if (op & 0x40 && VM_OperandSize(t1) >= 4) std::memcpy(&operand, code + at + 4, 4);
        // A wanted type of 255 accepts whatever is on top. A mismatch has already removed the
        // item, which does not matter because the failure ends the walk.
        auto pop = [&](uint8_t want) {
            if (s.types.empty()) return false;
            uint8_t t = s.types.back();
            s.types.pop_back();
            return want == 255 || t == want;
        };
        auto push = [&](uint8_t t) {
            s.types.push_back(t);
            return s.types.size() <= kDepthMax;
        };
        // The distance is a signed 24-bit count of words from this instruction: at position 8, a
        // distance of 3 leads to 20.
        int32_t branch = at + 4 * (static_cast<int32_t>(word << 8) >> 8);
        bool ok = true;
        bool fallsThrough = true;
        switch (op)
        {
        case OPC_PUSH:
            if (t1 == VM_IMMEDIATE) ok = push(VM_INT);
            else if (t1 == VM_STRING || t1 == VM_DEBUG_STRING)
                ok = t1 == VM_STRING && static_cast<int64_t>(operand) < stringCount && push(VM_STRING);
            else if (t1 == VM_VARIABLE)
            {
                ok = VariableExists(static_cast<int32_t>(operand & VM_REF_ID_MASK));
                // Each of the two flags that is clear costs one int from the stack. With both
                // clear, two ints are replaced by one Value.
                if (ok && !(operand & VM_REF_NO_INDEX)) ok = pop(VM_INT);
                if (ok && !(operand & VM_REF_IMMEDIATE)) ok = pop(VM_INT);
                ok = ok && push(VM_VARIABLE);
            }
            else ok = t1 <= VM_BOOL && push(t1);
            break;
        case OPC_POP:
            ok = (t1 == VM_VARIABLE || t1 == VM_INT) && t2 <= VM_STRING && t2 != VM_FLOAT &&
                 VariableExists(static_cast<int32_t>(operand & VM_REF_ID_MASK));
            // The first type tells where the stored item lies: for VM_INT it is on top of the
            // reference's ints, for VM_VARIABLE beneath them. The pops have to follow that order.
            if (ok && t1 == VM_INT) ok = pop(t2);
            if (ok && !(operand & VM_REF_NO_INDEX)) ok = pop(VM_INT);
            if (ok && !(operand & VM_REF_IMMEDIATE)) ok = pop(VM_INT);
            if (ok && t1 == VM_VARIABLE) ok = pop(t2);
            break;
        case OPC_DUP:
        {
            // The low 16 bits hold the count less one, so 0 duplicates one item and 1 duplicates
            // two.
            size_t n = (word & 0xFFFF) + 1u;
            // The count is compared with the depth first, otherwise the index in the next loop
            // would wrap below zero.
            ok = t1 <= VM_STRING && n <= s.types.size();
            for (size_t k = 0; ok && k < n; ++k)
                ok = s.types[s.types.size() - 1 - k] == t1;
            for (size_t k = 0; ok && k < n; ++k)
                ok = push(t1);
            break;
        }
        case OPC_CONV: ok = t1 <= VM_STRING && t2 <= VM_STRING && pop(t1) && push(t2); break;
        case OPC_NEG:
        case OPC_NOT: ok = t1 <= VM_STRING && t1 != VM_STRING && pop(t1) && push(t1); break;
        case OPC_SLT: case OPC_SLE: case OPC_SEQ: case OPC_SNE: case OPC_SGE: case OPC_SGT:
            // The first type is the top item and the second the one beneath it. The result is a
            // boolean for every comparison.
            ok = t1 <= VM_STRING && t2 <= VM_STRING && pop(t1) && pop(t2) && push(VM_BOOL);
            break;
        case OPC_B:
            ok = flow(at, branch, s);
            fallsThrough = false;
            break;
        case OPC_BT:
        case OPC_BF:
            // The condition is popped before the branch state is handed on, so both paths continue
            // without it.
            ok = !s.types.empty() && (s.types.back() == VM_BOOL || s.types.back() == VM_INT) && pop(255) &&
                 flow(at, branch, s);
            break;
        case OPC_PUSHENV:
            ok = pop(VM_INT);
            // The environment counts as open on the branch as well, because the popenv it leads to
            // demands an open one.
            ++s.env;
            // No instance: straight to the matching popenv, which gives the record back.
            ok = ok && flow(at, branch, s);
            break;
        case OPC_POPENV:
            // This form only closes the environment: its low 24 bits are a fixed pattern, not a
            // distance to follow.
            if ((word & 0xFFFFFF) == 0xF00000)
            {
                ok = s.env > 0;
                --s.env;
                break;
            }
            // The branch goes back with the environment still open, and only the fall-through has
            // it closed. With one open, the target sees 1 and the next instruction 0.
            ok = s.env > 0 && flow(at, branch, s);
            --s.env;
            break;
        case OPC_CALL:
        {
            int32_t n = static_cast<int32_t>(word & 0xFFFF);
            ok = t1 == VM_INT && CallExists(static_cast<int32_t>(operand), n);
            // Arguments must already be Values, and the call replaces them with a single Value. A
            // call without arguments still pushes its result.
            for (int32_t k = 0; ok && k < n; ++k)
                ok = pop(VM_VARIABLE);
            ok = ok && push(VM_VARIABLE);
            break;
        }
        case OPC_RET:
            // At least one Value must be there to return. More may lie beneath it, as for exit.
            ok = t1 == VM_VARIABLE && !s.types.empty() && OnlyValues(s);
            fallsThrough = false;
            break;
        case OPC_EXIT:
            ok = OnlyValues(s);
            fallsThrough = false;
            break;
        case OPC_POPZ: ok = t1 <= VM_STRING && pop(t1); break;
        case OPC_BREAK:
            // This form needs an int on top and leaves it there. Other forms do not touch the type
            // stack.
            if ((word & 0xFFFF) == 0xFFFF) ok = !s.types.empty() && s.types.back() == VM_INT;
            break;
        default:
        {
            // A pair without a result form is an interpreter error when it runs, which stops the
            // run; the generator types it as below, and so does the check.
            uint8_t r = BinaryResult(op, t2, t1);
            if (r == 255) r = static_cast<uint8_t>(VM_FailedBinaryType(t1, t2));
            // The first type is on top and is therefore the right operand, which is why
            // BinaryResult was given the second type first.
            ok = t1 <= VM_STRING && t2 <= VM_STRING && pop(t1) && pop(t2) && push(r);
            break;
        }
        }
        if (!ok)
        {
            // When flow has already written a refusal, its more exact position and reason are kept
            // rather than overwritten.
            if (message && message[0] && std::strstr(message, "position")) return false;
            return refuse(at, "instruction does not fit its operands or the type stack");
        }
        // Falling through passes the same test as a branch, so an instruction reached both ways
        // must find equal stacks.
        if (fallsThrough && !flow(at, next, s)) return false;
    }
    // The states are handed over only after the whole walk has succeeded.
    if (out) *out = std::move(states);
    return true;
}
} // namespace

// A game without byte code passes, as there is nothing to check. Otherwise the first refused entry
// ends the check.
bool VM_VerifyGameCode()
{
    if (!GameLoad.byteCodePresent || !GameLoad.codeOffsets) return true;
    for (int32_t i = 0; i < GameLoad.codeCount; ++i)
    {
        uint32_t entry = Form_U32(GameLoad.codeOffsets + 4 * i);
        uint32_t length = 0;
        // The order matters: the 8-byte header must be in bounds before its length is read, and
        // that length before the code behind it is touched.
        if (!Form_InBounds(entry, 8) || !Form_ReadU32(entry + 4, length) || !Form_InBounds(entry + 8, length))
            return false;
        char why[160];
        if (!VM_Verify(GameLoad.base + entry + 8, static_cast<int32_t>(length), GameLoad.stringCount, why, sizeof why))
        {
            bool ok = true;
            const char* name = Form_String(Form_U32(GameLoad.base + entry), &ok);
            DebugConsole->Output("Game data: code entry %d (%s) refused at %s\n", i, name ? name : "", why);
            return false;
        }
    }
    return true;
}
