// Name resolution: tokens to symbols. Calls become function ids, other names resource or constant
// values when one of that name exists, else variable ids; numbers and strings become constants.
#include "Code/Code_Compiler.h"
#include "Code/Code_Constant.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_Variable.h"
#include "Platform/MemoryManager.h"

#include <string>

namespace
{
double NumberValue(const char* text)
{
    double value = 0.0;
    if (text[0] == '$')
    {
        for (const char* p = text + 1; *p; ++p)
        {
            int digit = *p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10;
            value = value * 16.0 + digit;
        }
        return value;
    }
    const char* p = text;
    for (; *p && *p != '.'; ++p)
        value = value * 10.0 + (*p - '0');
    if (*p == '.')
    {
        double place = 0.1;
        for (++p; *p; ++p)
        {
            value += (*p - '0') * place;
            place /= 10.0;
        }
    }
    return value;
}
} // namespace

void Code_FreeSymbols(CodeSymbolList& symbols)
{
    for (int32_t i = 0; i < symbols.count; ++i)
        Value_Release(symbols.items[i].value);
    if (symbols.items) MemoryManager_Free(symbols.items);
    symbols = CodeSymbolList{};
}

bool Code_Resolve(CCode* code, const CodeTokenList& tokens, CodeSymbolList& symbols)
{
    CodeErrorPending = false;
    Code_FreeSymbols(symbols);
    if (tokens.count == 0) return true;
    symbols.items = static_cast<CodeSymbol*>(MM_Alloc(sizeof(CodeSymbol) * tokens.count, true));
    for (int32_t i = 0; i < tokens.count; ++i)
        Value_SetReal(symbols.items[i].value, 0.0);
    symbols.count = tokens.count;
    for (int32_t i = 0; i < tokens.count && !CodeErrorPending; ++i)
    {
        const CodeToken& t = tokens.items[i];
        CodeSymbol& s = symbols.items[i];
        s.kind = t.kind;
        s.position = t.position;
        s.id = 0;
        switch (t.kind)
        {
        case TOKEN_NAME:
            if (i + 1 < tokens.count && tokens.items[i + 1].kind == TK_OPEN)
            {
                int32_t id = -1;
                if (Code_Function_Find(t.text, &id) && id >= 0)
                {
                    s.kind = SYMBOL_FUNCTION;
                    s.id = id;
                }
                else
                {
                    s.kind = SYMBOL_UNKNOWN_FUNCTION;
                    std::string message = std::string("Unknown function or script: ") + t.text;
                    Code_CompileError(code, t.position, message.c_str());
                }
            }
            else
            {
                Value constant = Value_MakeReal(0.0);
                if (Constant_Resolve(t.text, constant))
                {
                    s.kind = SYMBOL_CONSTANT;
                    Value_Copy(s.value, constant);
                    Value_Release(constant);
                }
                else
                {
                    Value_Release(constant);
                    s.kind = SYMBOL_VARIABLE;
                    s.id = Code_Variable_FindOrAdd(t.text);
                }
            }
            break;
        case TOKEN_NUMBER:
            s.kind = SYMBOL_CONSTANT;
            Value_SetReal(s.value, NumberValue(t.text));
            break;
        case TOKEN_STRING:
            s.kind = SYMBOL_CONSTANT;
            Value_SetString(s.value, t.text);
            break;
        default:
            break;
        }
    }
    return !CodeErrorPending;
}
