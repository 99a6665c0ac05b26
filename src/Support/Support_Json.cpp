// The JSON printer (see Support_Json.h). The text form is fixed: "{ "a": 1.000000 }", arrays
// "[ 1.000000, 2.000000 ]", empty containers "{ }" and "[ ]".
#include "Support/Support_Json.h"

#include "Base/Convert.h"
#include "Code/Code_Text.h"
#include "Platform/MemoryManager.h"
#include "Support/DS_Common.h"
#include "Support/DS_List.h"
#include "Support/DS_Map.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
const char kHex[] = "0123456789abcdef";

// Control characters, the quote, the slash and the backslash.
bool NeedsEscape(unsigned char c)
{
    return c < 0x20 || c == '"' || c == '/' || c == '\\';
}

// Whether any of the eight bytes of w needs an escape. Each test answers exactly whether some
// byte matches (a false mark can only sit above a true one), and bytes from 0x80 up never match.
bool BlockNeedsEscape(uint64_t w)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    const uint64_t control = (w - kOnes * 0x20) & ~w & kHigh;
    return (control | hasZero(w ^ (kOnes * '"')) | hasZero(w ^ (kOnes * '/')) | hasZero(w ^ (kOnes * '\\'))) != 0;
}

// The first character in [p, end) that needs an escape, or end: eight bytes a test where the
// text allows.
const char* SkipPlain(const char* p, const char* end)
{
    for (; end - p >= 8; p += 8)
    {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if (!BlockNeedsEscape(w)) continue;
        while (!NeedsEscape(static_cast<unsigned char>(*p))) ++p;
        return p;
    }
    while (p < end && !NeedsEscape(static_cast<unsigned char>(*p))) ++p;
    return p;
}

// The text being written: one block from the memory manager, doubled when full, so a document
// costs a few growths instead of an append call per piece.
class TextBuffer
{
  public:
    TextBuffer() = default;
    ~TextBuffer() { MemoryManager_Free(m_data); }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    // Room for n more characters; the caller then writes at Cursor() and calls Advance.
    void Reserve(size_t n)
    {
        if (m_size + n > m_capacity) Grow(m_size + n);
    }
    char* Cursor() { return m_data + m_size; }
    void Advance(size_t n) { m_size += n; }
    void Put(char c)
    {
        Reserve(1);
        m_data[m_size++] = c;
    }
    void Put(const char* text, size_t n)
    {
        Reserve(n);
        std::memcpy(m_data + m_size, text, n);
        m_size += n;
    }
    template <size_t N> void Put(const char (&literal)[N]) { Put(literal, N - 1); }
    size_t Size() const { return m_size; }
    const char* Data() const { return m_data; }
    // Starts a new text, keeping the block when it is at most keepBytes large.
    void Restart(size_t keepBytes)
    {
        m_size = 0;
        if (m_capacity <= keepBytes) return;
        MemoryManager_Free(m_data);
        m_data = nullptr;
        m_capacity = 0;
    }

  private:
    void Grow(size_t need)
    {
        size_t capacity = m_capacity ? m_capacity : 256;
        while (capacity < need) capacity *= 2;
        m_data = static_cast<char*>(MemoryManager_ReallocUncleared(m_data, capacity, __FILE__, __LINE__));
        m_capacity = capacity;
    }

    char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

struct Printer
{
    TextBuffer& out;
    JsonNumbers numbers;
    std::vector<const void*> open; // containers being written: one met again is a cycle

    void Number(double d)
    {
        if (numbers == JsonNumbers::Exact && !std::isfinite(d))
        {
            if (std::isnan(d))
                out.Put("NaN");
            else if (d > 0)
                out.Put("Infinity");
            else
                out.Put("-Infinity");
            return;
        }
        if (numbers == JsonNumbers::Exact && d == 0 && std::signbit(d))
        {
            // "%.17g" writes "-0", which reads back as the integer 0: a fraction keeps the sign.
            out.Put("-0.0");
            return;
        }
        // The C library's conversion as printf's "%.17g" / "%lf" would write it (the digits are
        // the exact decimal value rounded the same way), without parsing a format per number.
        // "%lf" of 1e308 has 316 characters.
        constexpr size_t kMaxNumber = 400;
        out.Reserve(kMaxNumber);
        char* text = out.Cursor();
        const std::to_chars_result r =
            numbers == JsonNumbers::Exact
                ? std::to_chars(text, text + kMaxNumber, d, std::chars_format::general, 17)
                : std::to_chars(text, text + kMaxNumber, d, std::chars_format::fixed, 6);
        out.Advance(static_cast<size_t>(r.ptr - text));
    }

    void String(const char* s)
    {
        const char* p = s ? s : "";
        const char* end = p + std::strlen(p);
        // The quotes and every character as it is; each escape reserves its own extra room.
        out.Reserve(static_cast<size_t>(end - p) + 2);
        *out.Cursor() = '"';
        out.Advance(1);
        for (;;)
        {
            const char* run = p;
            p = SkipPlain(p, end);
            std::memcpy(out.Cursor(), run, static_cast<size_t>(p - run));
            out.Advance(static_cast<size_t>(p - run));
            if (p == end) break;
            const unsigned char c = static_cast<unsigned char>(*p++);
            out.Reserve(6 + static_cast<size_t>(end - p) + 1);
            char* e = out.Cursor();
            e[0] = '\\';
            switch (c)
            {
            case '\b': e[1] = 'b'; break;
            case '\t': e[1] = 't'; break;
            case '\n': e[1] = 'n'; break;
            case '\r': e[1] = 'r'; break;
            case '"': e[1] = '"'; break;
            case '/': e[1] = '/'; break;
            case '\\': e[1] = '\\'; break;
            default:
            {
                const char code[5] = {'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                std::memcpy(e + 1, code, sizeof code);
                out.Advance(6);
                continue;
            }
            }
            out.Advance(2);
        }
        *out.Cursor() = '"';
        out.Advance(1);
    }

    // The space before a container's first item, the comma and space before each other one.
    void Separator(bool& first)
    {
        if (first)
            out.Put(' ');
        else
            out.Put(", ");
        first = false;
    }

    // False when the container may not be entered (a cycle, or too deep): the caller writes null.
    bool Enter(const void* container)
    {
        if (open.size() >= static_cast<size_t>(kJsonMaxDepth)) return false;
        for (const void* c : open)
            if (c == container) return false;
        open.push_back(container);
        return true;
    }

    void Map(const CDS_Map* map)
    {
        if (!map || !Enter(map))
        {
            out.Put("null");
            return;
        }
        out.Put('{');
        bool first = true;
        for (DsMapNode* n = map->FirstNode(); n; n = map->NextNode(n))
        {
            Separator(first);
            const Value& key = n->entry.key;
            if (key.Kind() == VALUE_STRING)
                String(key.str);
            else
            {
                // The integer part, printed from the real itself: no integer type holds every
                // real's (1e300 has 301 digits; NaN and the infinities print as words), and
                // adding 0 turns the -0 of -0.5 into 0.
                char digits[330];
                std::snprintf(digits, sizeof digits, "%.0f", std::trunc(Value_AsReal(key)) + 0.0);
                String(digits);
            }
            out.Put(": ");
            Item(n->entry.value);
        }
        out.Put(" }");
        open.pop_back();
    }

    void List(const CDS_List* list)
    {
        if (!list || !Enter(list))
        {
            out.Put("null");
            return;
        }
        out.Put('[');
        bool first = true;
        for (int32_t i = 0; i < list->Size(); ++i)
        {
            Separator(first);
            Item(*list->GetItem(i));
        }
        out.Put(" ]");
        open.pop_back();
    }

    void Array(const ValueArray* array)
    {
        if (!array || !Enter(array))
        {
            out.Put("null");
            return;
        }
        out.Put('[');
        bool first = true;
        for (int32_t r = 0; r < array->rowCount; ++r)
            for (int32_t i = 0; i < array->rows[r].length; ++i)
            {
                Separator(first);
                Item(array->rows[r].items[i]);
            }
        out.Put(" ]");
        open.pop_back();
    }

    void Item(const Value& v)
    {
        if (v.Kind() == VALUE_REAL && (v.kind & VALUE_FLAG_NESTED_MAP))
            Map(DsMapTable.Get(Real_TruncToInt32OrMin(v.real)));
        else if (v.Kind() == VALUE_REAL && (v.kind & VALUE_FLAG_NESTED_LIST))
            List(DsListTable.Get(Real_TruncToInt32OrMin(v.real)));
        else if (v.Kind() == VALUE_REAL)
            Number(v.real);
        else if (v.Kind() == VALUE_STRING)
            String(v.str);
        else if (v.Kind() == VALUE_ARRAY)
            Array(v.arr);
        else if (v.Kind() == VALUE_UNDEFINED)
            out.Put("{ }");
        else
            out.Put("null");
    }
};
} // namespace

bool JsonText_EncodeMap(int32_t mapId, Value& out, JsonNumbers numbers)
{
    const CDS_Map* map = DsMapTable.Get(mapId);
    if (!map) return false;
    // One working buffer serves every encode (main thread only): a fresh one for each text costs
    // a page fault per 4 KiB it grows to, more than writing the text. Past a few MiB it goes.
    constexpr size_t kKeepBuffer = size_t(4) << 20;
    static TextBuffer s_buffer;
    s_buffer.Restart(kKeepBuffer);
    Printer printer{s_buffer, numbers, {}};
    printer.Map(map);
    Value_TakeShared(out, SharedText_New(s_buffer.Data(), s_buffer.Size()));
    s_buffer.Restart(kKeepBuffer);
    return true;
}
