// The lexer: source text to tokens. The text is copied into the token list followed by three
// blanks, so that looking one or two characters ahead never reads past the end; tokens point into
// that copy rather than holding texts of their own.
#include "Code/Code_Compiler.h"
#include "Code/Code_Error.h"
#include "Code/Code_Main.h"
#include "Code/Code_Object.h"
#include "Platform/MemoryManager.h"

#include <cstring>

namespace
{
// The text being lexed (the token list's copy) and its length with the padding.
const char* g_buffer = nullptr;
int32_t g_length = 0;
int32_t g_pos = 0;

struct Keyword
{
    const char* word;
    int32_t kind;
    int32_t length;
    constexpr Keyword(const char* w, int32_t k) : word(w), kind(k), length(0)
    {
        while (w[length]) ++length;
    }
};
constexpr Keyword kKeywords[] = {
    {"begin", KW_BEGIN},   {"end", KW_END},       {"if", KW_IF},           {"then", KW_THEN},
    {"else", KW_ELSE},     {"while", KW_WHILE},   {"do", KW_DO},           {"for", KW_FOR},
    {"until", KW_UNTIL},   {"repeat", KW_REPEAT}, {"exit", KW_EXIT},       {"break", KW_BREAK},
    {"continue", KW_CONTINUE}, {"with", KW_WITH}, {"return", KW_RETURN},   {"switch", KW_SWITCH},
    {"case", KW_CASE},     {"default", KW_DEFAULT}, {"var", KW_VAR},       {"globalvar", KW_GLOBALVAR},
    {"and", OP_AND},       {"or", OP_OR},         {"not", OP_NOT},         {"xor", OP_XOR},
    {"div", OP_DIV},       {"mod", OP_MOD},
};

struct Operator
{
    const char* text;
    int32_t kind;
};
constexpr Operator kPairs[] = {
    {":=", TK_ASSIGN},      {"+=", TK_ADD_ASSIGN},   {"-=", TK_SUB_ASSIGN}, {"*=", TK_MUL_ASSIGN},
    {"/=", TK_DIV_ASSIGN},  {"|=", TK_OR_ASSIGN},    {"&=", TK_AND_ASSIGN}, {"^=", TK_XOR_ASSIGN},
    {"&&", OP_AND},         {"||", OP_OR},           {"^^", OP_XOR},        {"<=", OP_LESS_EQUAL},
    {"==", OP_EQUAL},       {"!=", OP_NOT_EQUAL},    {"<>", OP_NOT_EQUAL},  {">=", OP_GREATER_EQUAL},
    {"<<", OP_SHIFT_LEFT},  {">>", OP_SHIFT_RIGHT},
};
constexpr Operator kSingles[] = {
    {"=", TK_ASSIGN},  {"(", TK_OPEN},      {")", TK_CLOSE},      {";", TK_SEMICOLON}, {",", TK_COMMA},
    {"[", TK_OPEN_INDEX}, {"]", TK_CLOSE_INDEX}, {".", TK_DOT},   {":", TK_COLON},     {"{", KW_BEGIN},
    {"}", KW_END},     {"!", OP_NOT},       {"<", OP_LESS},       {">", OP_GREATER},   {"+", OP_PLUS},
    {"-", OP_MINUS},   {"*", OP_TIMES},     {"/", OP_DIVIDE},     {"%", OP_MOD},       {"|", OP_BIT_OR},
    {"&", OP_BIT_AND}, {"^", OP_BIT_XOR},   {"~", OP_BIT_NOT},
};

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool IsWordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool IsWordChar(char c) { return IsWordStart(c) || IsDigit(c); }

bool LineMarkerAt(int32_t pos)
{
    return (pos == 0 || g_buffer[pos - 1] == '\n') && pos + 6 <= g_length && std::strncmp(g_buffer + pos, "#line ", 6) == 0;
}

void SkipBlanksAndComments()
{
    for (;;)
    {
        while (g_pos < g_length && static_cast<signed char>(g_buffer[g_pos]) <= 32)
            ++g_pos;
        // A line comment, or a "#line <name> <number>" line, which says where the text after it
        // comes from (script_pack marks code from a description so) and is no code.
        if ((g_pos + 1 < g_length && g_buffer[g_pos] == '/' && g_buffer[g_pos + 1] == '/') || LineMarkerAt(g_pos))
        {
            while (g_pos < g_length && g_buffer[g_pos] != '\r' && g_buffer[g_pos] != '\n')
                ++g_pos;
            continue;
        }
        if (g_pos + 1 < g_length && g_buffer[g_pos] == '/' && g_buffer[g_pos + 1] == '*')
        {
            g_pos += 2;
            while (g_pos < g_length && !(g_buffer[g_pos] == '*' && g_pos + 1 < g_length && g_buffer[g_pos + 1] == '/'))
                ++g_pos;
            g_pos = g_pos + 2 <= g_length ? g_pos + 2 : g_length;
            continue;
        }
        return;
    }
}

// One token; a word longer than the word limit is an error token (kind -1 with its length).
CodeToken LexToken()
{
    SkipBlanksAndComments();
    CodeToken token{TOKEN_END, g_pos, {0}};
    if (g_pos >= g_length) return token;
    char c = g_buffer[g_pos];
    int32_t start = g_pos;
    if (c == '$')
    {
        ++g_pos;
        while (g_pos < g_length && IsHex(g_buffer[g_pos]))
            ++g_pos;
        token.kind = TOKEN_NUMBER;
    }
    else if (IsDigit(c) || (c == '.' && IsDigit(g_buffer[g_pos + 1])))
    {
        bool point = false;
        while (g_pos < g_length && (IsDigit(g_buffer[g_pos]) || (g_buffer[g_pos] == '.' && !point)))
        {
            if (g_buffer[g_pos] == '.') point = true;
            ++g_pos;
        }
        token.kind = TOKEN_NUMBER;
    }
    else if (IsWordStart(c))
    {
        while (g_pos < g_length && IsWordChar(g_buffer[g_pos]))
            ++g_pos;
        token.kind = TOKEN_NAME;
        int32_t n = g_pos - start;
        if (n >= 2 && n <= 9)
            for (const Keyword& k : kKeywords)
                if (k.length == n && std::memcmp(k.word, g_buffer + start, static_cast<size_t>(n)) == 0)
                {
                    token.kind = k.kind;
                    return token;
                }
    }
    else if (c == '"' || c == '\'')
    {
        ++g_pos;
        int32_t textStart = g_pos;
        // The three padding blanks are not part of the text.
        int32_t textEnd = g_length - 3;
        while (g_pos < textEnd && g_buffer[g_pos] != c)
            ++g_pos;
        token.kind = TOKEN_STRING;
        token.position = textStart;
        token.length = (g_pos < textEnd ? g_pos : textEnd) - textStart;
        if (g_pos < textEnd) ++g_pos;
        return token;
    }
    else
    {
        for (const Operator& op : kPairs)
            if (op.text[0] == c && op.text[1] == g_buffer[g_pos + 1])
            {
                g_pos += 2;
                token.kind = op.kind;
                return token;
            }
        for (const Operator& op : kSingles)
            if (op.text[0] == c)
            {
                g_pos += 1;
                token.kind = op.kind;
                return token;
            }
        token.kind = TOKEN_ERROR;
        return token;
    }
    token.length = g_pos - start;
    if (token.length > COMPILER_WORD_MAX) token.kind = TOKEN_ERROR;
    return token;
}
} // namespace

void Code_FreeTokens(CodeTokenList& tokens)
{
    if (tokens.items) MemoryManager_Free(tokens.items);
    if (tokens.text) MemoryManager_Free(tokens.text);
    tokens = CodeTokenList{};
}

bool Code_Lex(CCode* code, CodeTokenList& tokens)
{
    CodeErrorPending = false;
    Code_FreeTokens(tokens);
    const char* source = Code_GetSourceText(code);
    size_t length = std::strlen(source);
    if (length > static_cast<size_t>(COMPILER_TEXT_MAX))
    {
        Code_CompileError(code, 0, "Code text is too long.");
        return false;
    }
    tokens.text = static_cast<char*>(MM_Alloc(length + 4, false));
    std::memcpy(tokens.text, source, length);
    std::memcpy(tokens.text + length, "   ", 4);
    g_buffer = tokens.text;
    g_length = static_cast<int32_t>(length) + 3;
    g_pos = 0;
    // Code has a token every two bytes or more: room for that many (not touched until written)
    // means a large list is rarely grown, which would copy it.
    tokens.capacity = static_cast<int32_t>(length / 2) + 16;
    tokens.items = static_cast<CodeToken*>(MM_Alloc(sizeof(CodeToken) * static_cast<size_t>(tokens.capacity), false));
    for (;;)
    {
        if (tokens.count >= tokens.capacity)
        {
            // Every token but the last takes a byte at least.
            tokens.capacity = static_cast<int32_t>(length) + 1;
            tokens.items = static_cast<CodeToken*>(
                MM_Realloc(tokens.items, sizeof(CodeToken) * static_cast<size_t>(tokens.capacity)));
        }
        CodeToken token = LexToken();
        tokens.items[tokens.count++] = token;
        if (token.kind == TOKEN_ERROR)
        {
            Code_CompileError(code, token.position, token.length > 0 ? "Name or number is too long." : "Unexpected symbol.");
            return false;
        }
        if (token.kind == TOKEN_END) return true;
    }
}
