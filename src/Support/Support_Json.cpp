// The JSON printer (see Support_Json.h). The text form is fixed: "{ "a": 1.000000 }", arrays
// "[ 1.000000, 2.000000 ]", empty containers "{ }" and "[ ]".
#include "Support/Support_Json.h"

#include "Base/Base_Text.h"
#include "Base/Base_WalkPath.h"
#include "Base/Convert.h"
#include "Code/Code_Error.h"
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

// The letter of a character's two-character escape, or 0 for one written as \u00XX.
char EscapeLetter(unsigned char c)
{
    switch (c)
    {
    case '\b': return 'b';
    case '\t': return 't';
    case '\n': return 'n';
    case '\r': return 'r';
    case '"': return '"';
    case '/': return '/';
    case '\\': return '\\';
    default: return 0;
    }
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
// costs a few growths instead of an append call per piece. It never grows past TEXT_LENGTH_MAX: a
// piece that would take the text past it is refused, and so is every piece after it.
class TextBuffer
{
  public:
    TextBuffer() = default;
    ~TextBuffer() { MemoryManager_Free(m_data); }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    // Room for n more characters, the caller then writing at Cursor() and calling Advance; false,
    // nothing changed, once the text would pass the bound.
    bool Reserve(size_t n)
    {
        if (m_tooLong || n > TEXT_LENGTH_MAX - m_size)
        {
            m_tooLong = true;
            return false;
        }
        if (m_size + n > m_capacity) Grow(m_size + n);
        return true;
    }
    char* Cursor() { return m_data + m_size; }
    void Advance(size_t n) { m_size += n; }
    void Put(char c)
    {
        if (Reserve(1)) m_data[m_size++] = c;
    }
    void Put(const char* text, size_t n)
    {
        if (!Reserve(n)) return;
        std::memcpy(m_data + m_size, text, n);
        m_size += n;
    }
    template <size_t N> void Put(const char (&literal)[N]) { Put(literal, N - 1); }
    size_t Size() const { return m_size; }
    const char* Data() const { return m_data; }
    bool TooLong() const { return m_tooLong; }
    // Starts a new text, keeping the block when it is at most keepBytes large.
    void Restart(size_t keepBytes)
    {
        m_size = 0;
        m_tooLong = false;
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
        if (capacity > TEXT_LENGTH_MAX) capacity = TEXT_LENGTH_MAX;
        m_data = static_cast<char*>(MemoryManager_ReallocUncleared(m_data, capacity, __FILE__, __LINE__));
        m_capacity = capacity;
    }

    char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
    bool m_tooLong = false;
};

struct Printer
{
    TextBuffer& out;
    JsonNumbers numbers;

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
        // "%lf" of 1e308 has 316 characters: they go to the side, so that the room a number
        // might take never refuses a short one near the text bound.
        constexpr size_t kMaxNumber = 400;
        char text[kMaxNumber];
        const std::to_chars_result r =
            numbers == JsonNumbers::Exact
                ? std::to_chars(text, text + kMaxNumber, d, std::chars_format::general, 17)
                : std::to_chars(text, text + kMaxNumber, d, std::chars_format::fixed, 6);
        out.Put(text, static_cast<size_t>(r.ptr - text));
    }

    void String(const char* s)
    {
        const char* p = s ? s : "";
        const char* end = p + std::strlen(p);
        // The quotes and every character as it is; each escape reserves its own extra room. Each
        // reservation is the least the rest can take, so a refused one means a text too long.
        if (!out.Reserve(static_cast<size_t>(end - p) + 2)) return;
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
            const char letter = EscapeLetter(c);
            const size_t escape = letter ? 2 : 6;
            if (!out.Reserve(escape + static_cast<size_t>(end - p) + 1)) return;
            char* e = out.Cursor();
            e[0] = '\\';
            if (letter)
                e[1] = letter;
            else
            {
                const char code[5] = {'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                std::memcpy(e + 1, code, sizeof code);
            }
            out.Advance(escape);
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

    // A container being written: a map's next member, or a list's or a script array's next
    // element (an array's rows run on as one JSON array).
    enum class Kind : uint8_t
    {
        Map,
        List,
        Array,
    };
    struct Frame
    {
        Kind kind;
        bool first;
        int32_t row, item;
        const void* container;
        const DsMapNode* node;
    };
    std::vector<Frame> frames{};
    CWalkPath path{};
    bool cyclic = false; // a container met inside itself: the text has no form for it

    // Writes the container's opening and makes it the one being written; null when there is none.
    void Open(Kind kind, const void* container, const DsMapNode* first = nullptr)
    {
        if (!container)
        {
            out.Put("null");
            return;
        }
        if (path.Contains(container))
        {
            cyclic = true;
            return;
        }
        out.Put(kind == Kind::Map ? '{' : '[');
        path.Push(container);
        frames.push_back({kind, true, 0, 0, container, first});
    }

    void OpenMap(const CDS_Map* map) { Open(Kind::Map, map, map ? map->FirstNode() : nullptr); }

    void Close()
    {
        out.Put(frames.back().kind == Kind::Map ? " }" : " ]");
        path.Pop();
        frames.pop_back();
    }

    void Key(const Value& key)
    {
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
    }

    // Writes one value; a container it names is opened, its members following from the loop.
    void Item(const Value& v)
    {
        if (v.Kind() == VALUE_REAL && (v.kind & VALUE_FLAG_NESTED_MAP))
            OpenMap(DsMapTable.Get(Real_TruncToInt32OrMin(v.real)));
        else if (v.Kind() == VALUE_REAL && (v.kind & VALUE_FLAG_NESTED_LIST))
            Open(Kind::List, DsListTable.Get(Real_TruncToInt32OrMin(v.real)));
        else if (v.Kind() == VALUE_REAL)
            Number(v.real);
        else if (v.Kind() == VALUE_STRING)
            String(v.str);
        else if (v.Kind() == VALUE_ARRAY)
            Open(Kind::Array, v.arr);
        else if (v.Kind() == VALUE_UNDEFINED)
            out.Put("{ }");
        else
            out.Put("null");
    }

    // The next member or element of the innermost open container, or its closing.
    void Step()
    {
        Frame& f = frames.back();
        switch (f.kind)
        {
        case Kind::Map:
        {
            const DsMapNode* n = f.node;
            if (!n) return Close();
            f.node = static_cast<const CDS_Map*>(f.container)->NextNode(n);
            Separator(f.first);
            Key(n->entry.key);
            return Item(n->entry.value); // may open a container: f is not used after this
        }
        case Kind::List:
        {
            const auto* list = static_cast<const CDS_List*>(f.container);
            if (f.item >= list->Size()) return Close();
            Separator(f.first);
            return Item(*list->GetItem(f.item++));
        }
        case Kind::Array:
        {
            const auto* array = static_cast<const ValueArray*>(f.container);
            while (f.row < array->rowCount && f.item == array->rows[f.row].length)
            {
                ++f.row;
                f.item = 0;
            }
            if (f.row == array->rowCount) return Close();
            Separator(f.first);
            return Item(array->rows[f.row].items[f.item++]);
        }
        }
    }

    // The whole map, its nested containers to any depth, from a stack of frames rather than the
    // machine stack. False when a container holds itself (the text is then incomplete).
    bool Document(const CDS_Map* map)
    {
        OpenMap(map);
        while (!frames.empty() && !cyclic && !out.TooLong())
            Step();
        return !cyclic && !out.TooLong();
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
    Printer printer{s_buffer, numbers};
    const bool whole = printer.Document(map);
    const bool tooLong = s_buffer.TooLong();
    if (whole) Value_TakeShared(out, SharedText_New(s_buffer.Data(), s_buffer.Size()));
    s_buffer.Restart(kKeepBuffer);
    if (tooLong)
        Script_RuntimeError("%s", STRING_TOO_LONG_ERROR);
    else if (!whole)
    {
        char text[160];
        std::snprintf(text, sizeof text,
                      "ERROR: JSON text of map %d: a list, map or array in it holds itself; no text was made", mapId);
        Error_Show(text, false);
    }
    return whole;
}
