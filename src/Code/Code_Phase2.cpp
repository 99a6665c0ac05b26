// Name resolution: tokens to symbols. Calls become function ids, other names resource or constant
// values when one of that name exists, else variable ids; numbers and strings become constants.
// Each distinct text is resolved once per compile (the tables asked are searched by name) and
// equal constants share one entry of the symbol list's constants.
#include "Code/Code_Compiler.h"
#include "Code/Code_Constant.h"
#include "Code/Code_Error.h"
#include "Code/Code_Function.h"
#include "Code/Code_NameIndex.h"
#include "Code/Code_Variable.h"
#include "Platform/MemoryManager.h"

#include <cstring>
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
    for (int32_t i = 0; i < symbols.constantCount; ++i)
        Value_Release(symbols.constants[i]);
    if (symbols.constants) MemoryManager_Free(symbols.constants);
    if (symbols.items) MemoryManager_Free(symbols.items);
    symbols = CodeSymbolList{};
}

namespace
{
// What a name, number or string resolved to: the first of its texts is resolved and the rest
// take the answer. Resolving the same text again would give the same answer, since nothing a
// compile does changes the tables asked (a variable name is added on its first resolution).
struct Resolved
{
    int32_t position; // of the first such text in the token list's copy of the source
    int32_t length;
    int32_t tokenKind; // TOKEN_NAME as a call, as anything else, TOKEN_NUMBER or TOKEN_STRING
    bool call;
    int32_t kind; // the symbol kind
    int32_t id;
};

class Resolver
{
  public:
    Resolver(CCode* code, const char* text, CodeSymbolList& symbols) : m_code(code), m_text(text), m_symbols(symbols)
    {
    }
    ~Resolver()
    {
        CodeNameIndex_Free(m_index);
        if (m_resolved) MemoryManager_Free(m_resolved);
    }
    Resolver(const Resolver&) = delete;
    Resolver& operator=(const Resolver&) = delete;

    void Resolve(int32_t i);

  private:
    void ResolveFirst(const CodeToken& t, bool call, Resolved& r);
    int32_t AddConstant(Value& value);

    CCode* m_code;
    const char* m_text;
    CodeSymbolList& m_symbols;
    CodeNameIndex m_index;
    Resolved* m_resolved = nullptr;
    int32_t m_resolvedCount = 0;
    int32_t m_resolvedCapacity = 0;
    int32_t m_constantCapacity = 0;
};

// Takes the value over into a new constant entry.
int32_t Resolver::AddConstant(Value& value)
{
    if (m_symbols.constantCount >= m_constantCapacity)
    {
        m_constantCapacity = m_constantCapacity < 16 ? 16 : m_constantCapacity * 2;
        m_symbols.constants = static_cast<Value*>(
            MM_Realloc(m_symbols.constants, sizeof(Value) * static_cast<size_t>(m_constantCapacity)));
    }
    m_symbols.constants[m_symbols.constantCount] = value;
    Value_SetUndefined(value);
    return m_symbols.constantCount++;
}

void Resolver::ResolveFirst(const CodeToken& t, bool call, Resolved& r)
{
    const char* text = m_text + t.position;
    r.id = 0;
    if (t.kind == TOKEN_STRING)
    {
        auto* copy = static_cast<char*>(MM_Alloc(static_cast<size_t>(t.length) + 1, false));
        std::memcpy(copy, text, static_cast<size_t>(t.length));
        copy[t.length] = 0;
        Value value;
        Value_TakeString(value, copy);
        r.kind = SYMBOL_CONSTANT;
        r.id = AddConstant(value);
        return;
    }
    // Names and numbers are at most COMPILER_WORD_MAX bytes (the lexer refuses longer ones).
    char word[COMPILER_WORD_MAX + 1];
    std::memcpy(word, text, static_cast<size_t>(t.length));
    word[t.length] = 0;
    if (t.kind == TOKEN_NUMBER)
    {
        Value value = Value_MakeReal(NumberValue(word));
        r.kind = SYMBOL_CONSTANT;
        r.id = AddConstant(value);
        return;
    }
    if (call)
    {
        int32_t id = -1;
        if (Code_Function_Find(word, &id) && id >= 0)
        {
            r.kind = SYMBOL_FUNCTION;
            r.id = id;
        }
        else
        {
            r.kind = SYMBOL_UNKNOWN_FUNCTION;
            std::string message = std::string("Unknown function or script: ") + word;
            Code_CompileError(m_code, t.position, message.c_str());
        }
        return;
    }
    Value constant = Value_MakeReal(0.0);
    if (Constant_Resolve(word, constant))
    {
        r.kind = SYMBOL_CONSTANT;
        r.id = AddConstant(constant);
        return;
    }
    Value_Release(constant);
    r.kind = SYMBOL_VARIABLE;
    r.id = Code_Variable_FindOrAdd(word);
}

// Turns token i into its symbol; the token after it is still a token.
void Resolver::Resolve(int32_t i)
{
    const CodeToken t = m_symbols.items[i];
    CodeSymbol& s = m_symbols.items[i];
    s.id = 0;
    if (t.kind != TOKEN_NAME && t.kind != TOKEN_NUMBER && t.kind != TOKEN_STRING) return;
    // A name followed by "(" is a call.
    bool call = t.kind == TOKEN_NAME && i + 1 < m_symbols.count && m_symbols.items[i + 1].kind == TK_OPEN;
    const char* text = m_text + t.position;
    uint32_t hash = CodeName_Hash(text, static_cast<size_t>(t.length)) ^ static_cast<uint32_t>(t.kind * 2 + call);
    int32_t found = CodeNameIndex_Find(m_index, hash, [&](int32_t entry) {
        const Resolved& r = m_resolved[entry];
        return r.tokenKind == t.kind && r.call == call && r.length == t.length &&
               std::memcmp(m_text + r.position, text, static_cast<size_t>(t.length)) == 0;
    });
    if (found < 0)
    {
        Resolved r{t.position, t.length, t.kind, call, 0, 0};
        ResolveFirst(t, call, r);
        if (CodeErrorPending)
        {
            s.kind = r.kind;
            return;
        }
        if (m_resolvedCount >= m_resolvedCapacity)
        {
            m_resolvedCapacity = m_resolvedCapacity < 16 ? 16 : m_resolvedCapacity * 2;
            m_resolved = static_cast<Resolved*>(
                MM_Realloc(m_resolved, sizeof(Resolved) * static_cast<size_t>(m_resolvedCapacity)));
        }
        m_resolved[m_resolvedCount] = r;
        CodeNameIndex_Add(m_index, hash, m_resolvedCount);
        found = m_resolvedCount++;
    }
    s.kind = m_resolved[found].kind;
    s.id = m_resolved[found].id;
}
} // namespace

bool Code_Resolve(CCode* code, CodeTokenList& tokens, CodeSymbolList& symbols)
{
    CodeErrorPending = false;
    Code_FreeSymbols(symbols);
    symbols.items = tokens.items;
    symbols.count = tokens.count;
    tokens.items = nullptr;
    tokens.count = 0;
    tokens.capacity = 0;
    Resolver resolver(code, tokens.text, symbols);
    for (int32_t i = 0; i < symbols.count && !CodeErrorPending; ++i)
        resolver.Resolve(i);
    return !CodeErrorPending;
}
