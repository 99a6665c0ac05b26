// The tree's operators, also used by the compiler to fold constants. Kinds are compared as whole
// kind words; integer forms go through the runner's one real-to-integer conversion, so NaN and
// out-of-range operands never reach an undefined cast.
#include "Base/Convert.h"
#include "Code/Code_Compiler.h"
#include "Code/Code_Error.h"
#include "Code/Code_Text.h"
#include "Platform/MemoryManager.h"

#include <cmath>
#include <cstring>

namespace
{
// Every failed operator leaves through here, so a caller can return the result directly. The
// checks that fail run before the left operand is released or overwritten, so after false it still
// holds its old value.
bool Fail(CCode* code, int32_t position, const char* message)
{
    Code_CompileError(code, position, message);
    return false;
}

// A string value may carry a null pointer; it counts as the empty string, so strcmp never gets
// null.
const char* TextOf(const Value& v)
{
    return v.str ? v.str : "";
}

bool BothReal(const Value& a, const Value& b)
{
    return a.kind == VALUE_REAL && b.kind == VALUE_REAL;
}

// The left operand doubles as the result slot. It may still own a string, as after a string
// comparison, so it is released before the real overwrites it.
void SetResult(Value& left, double d)
{
    Value_Release(left);
    Value_SetReal(left, d);
}

// Both kinds reduce to one signed difference tested against 0: strings by byte order, reals by
// subtraction. With a NaN operand the difference is NaN, so only the not-equal test gives 1.
bool Compare(CCode* code, int32_t position, int32_t op, Value& left, const Value& right)
{
    if (left.kind != right.kind) return Fail(code, position, "Cannot compare arguments.");
    double diff;
    if (left.kind == VALUE_STRING)
        diff = std::strcmp(TextOf(left), TextOf(right));
    else
        diff = left.real - right.real;
    bool r = false;
    switch (op)
    {
    // The lexer gives "=" and ":=" this same kind, so inside an expression it means equality.
    case TK_ASSIGN:
    case OP_EQUAL: r = diff == 0; break;
    case OP_NOT_EQUAL: r = diff != 0; break;
    case OP_LESS: r = diff < 0; break;
    case OP_LESS_EQUAL: r = diff <= 0; break;
    case OP_GREATER: r = diff > 0; break;
    // Only OP_GREATER_EQUAL gets here, as Code_BinaryOp passes on no other kinds.
    default: r = diff >= 0; break;
    }
    SetResult(left, r ? 1.0 : 0.0);
    return true;
}

struct RealMessage
{
    int32_t op;
    const char* message;
};
// Also serves as the list of operators that need two reals. A new one needs an entry here and a
// case in the second switch of Code_BinaryOp; without the case its result would be 0.
constexpr RealMessage kWrongType[] = {
    {OP_AND, "Wrong type of arguments for &&."},     {OP_OR, "Wrong type of arguments for ||."},
    {OP_XOR, "Wrong type of arguments for ^^."},     {OP_PLUS, "Wrong type of arguments to +."},
    {OP_MINUS, "Wrong type of arguments to -."},     {OP_TIMES, "Wrong type of arguments to *."},
    {OP_DIVIDE, "Wrong type of arguments to /."},    {OP_DIV, "Wrong type of arguments to div."},
    {OP_MOD, "Wrong type of arguments to mod."},     {OP_BIT_OR, "Wrong type of arguments for |."},
    {OP_BIT_AND, "Wrong type of arguments for &."},  {OP_BIT_XOR, "Wrong type of arguments for ^."},
    {OP_SHIFT_LEFT, "Wrong type of arguments for <<."}, {OP_SHIFT_RIGHT, "Wrong type of arguments for >>."},
};
} // namespace

bool Code_BinaryOp(CCode* code, int32_t position, int32_t op, Value& left, const Value& right)
{
    switch (op)
    {
    case TK_ASSIGN:
    case OP_LESS:
    case OP_LESS_EQUAL:
    case OP_EQUAL:
    case OP_NOT_EQUAL:
    case OP_GREATER_EQUAL:
    case OP_GREATER:
        return Compare(code, position, op, left, right);
    case OP_PLUS:
        if (left.kind == VALUE_STRING && right.kind == VALUE_STRING)
        {
            // Joined before the release, because the left text is still being read.
            char* joined = SharedText_Join(left.str, right.str);
            if (joined == nullptr) return Fail(code, position, STRING_TOO_LONG_ERROR);
            Value_Release(left);
            Value_TakeShared(left, joined);
            return true;
        }
        break;
    case OP_TIMES:
        // Only count times text repeats; text on the left falls through to the wrong-type error.
        if (left.kind == VALUE_REAL && right.kind == VALUE_STRING)
        {
            char* text = String_Repeat(TextOf(right), Real_ToInt64Round(left.real));
            if (text == nullptr) return Fail(code, position, STRING_TOO_LONG_ERROR);
            Value_Release(left);
            Value_TakeString(left, text);
            return true;
        }
        break;
    default:
        break;
    }
    const char* wrong = nullptr;
    for (const RealMessage& m : kWrongType)
        if (m.op == op) wrong = m.message;
    if (wrong == nullptr) return Fail(code, position, "Internal error: unknown binary operator.");
    if (!BothReal(left, right)) return Fail(code, position, wrong);
    double a = left.real, b = right.real;
    double r = 0.0;
    switch (op)
    {
    // A real counts as true from 0.5 up, so 0.4 and -1 are both false. Both operands are already
    // values here, so nothing is short-circuited.
    case OP_AND: r = (a >= 0.5 && b >= 0.5) ? 1.0 : 0.0; break;
    case OP_OR: r = (a >= 0.5 || b >= 0.5) ? 1.0 : 0.0; break;
    case OP_XOR: r = ((a >= 0.5) != (b >= 0.5)) ? 1.0 : 0.0; break;
    case OP_PLUS: r = a + b; break;
    case OP_MINUS: r = a - b; break;
    case OP_TIMES: r = a * b; break;
    case OP_DIVIDE:
        if (b == 0.0) return Fail(code, position, "Division by 0.");
        r = a / b;
        break;
    case OP_DIV:
    {
        // Operands are truncated before the zero test, so 7 div 0.5 fails as a division by 0,
        // while -7 div 2 gives -3.
        int32_t x = Real_TruncToInt32OrMin(a), y = Real_TruncToInt32OrMin(b);
        if (y == 0) return Fail(code, position, "Division by 0.");
        // The minimum divided by -1 stays the minimum (no overflow trap).
        r = (x == INT32_MIN && y == -1) ? static_cast<double>(INT32_MIN) : static_cast<double>(x / y);
        break;
    }
    case OP_MOD:
        if (b == 0.0) return Fail(code, position, "Modulo by 0.");
        // Works on the reals themselves and takes the sign of the dividend: 5.5 mod 2 is 1.5, and
        // -7 mod 3 is -7 - 3 * -2 = -1.
        r = a - b * std::trunc(a / b);
        break;
    case OP_BIT_OR: r = Real_ToInt32Round(a) | Real_ToInt32Round(b); break;
    case OP_BIT_AND: r = Real_ToInt32Round(a) & Real_ToInt32Round(b); break;
    case OP_BIT_XOR: r = Real_ToInt32Round(a) ^ Real_ToInt32Round(b); break;
    case OP_SHIFT_LEFT:
        // Shifting as unsigned keeps negative operands well defined, and the mask keeps the count
        // within 0 to 31: 1 << 33 shifts by 1 and gives 2.
        r = static_cast<int32_t>(static_cast<uint32_t>(Real_ToInt32Round(a)) << (Real_ToInt32Round(b) & 31));
        break;
    // The signed shift keeps the sign: -8 >> 1 is -4.
    case OP_SHIFT_RIGHT: r = Real_ToInt32Round(a) >> (Real_ToInt32Round(b) & 31); break;
    default: break;
    }
    SetResult(left, r);
    return true;
}

// Changes the value in place; past the kind check it is a real, so there is no string to release.
bool Code_UnaryOp(CCode* code, int32_t position, int32_t op, Value& value)
{
    if (value.kind != VALUE_REAL) return Fail(code, position, "Wrong type of arguments to unary operator.");
    switch (op)
    {
    case OP_NOT: value.real = value.real < 0.5 ? 1.0 : 0.0; return true;
    case OP_PLUS: return true;
    case OP_MINUS: value.real = -value.real; return true;
    case OP_BIT_NOT: value.real = ~Real_ToInt32Round(value.real); return true;
    default: return Fail(code, position, "Internal error: unknown unary operator.");
    }
}
