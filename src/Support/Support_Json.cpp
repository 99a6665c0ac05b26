// The JSON printer (see Support_Json.h). The text form is fixed: "{ "a": 1.000000 }", arrays
// "[ 1.000000, 2.000000 ]", empty containers "{ }" and "[ ]".
#include "Support/Support_Json.h"

#include "Base/Base_Text.h"
#include "Base/Base_WalkPath.h"
#include "Base/Convert.h"
#include "Code/Code_Error.h"
#include "Code/Code_Text.h"
#include "Code/Code_ValueMeasure.h"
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
// In line in the printer's text loop (the measure's exact pass calls it too).
__attribute__((always_inline)) inline const char* SkipPlain(const char* p, const char* end)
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

// The longest text NumberText writes: "%lf" of 1e308 has 316 characters.
constexpr size_t kNumberTextMax = 400;

// A number's text as printf's "%.17g" (Exact: NaN, Infinity, -Infinity, and -0.0 for negative
// zero) or "%lf" would write it (the C library's conversion: the digits are the exact decimal value
// rounded the same way, without parsing a format per number); its length.
size_t NumberText(double d, JsonNumbers numbers, char (&text)[kNumberTextMax])
{
    auto word = [&](const char* w)
    {
        const size_t n = std::strlen(w);
        std::memcpy(text, w, n);
        return n;
    };
    if (numbers == JsonNumbers::Exact && !std::isfinite(d))
        return word(std::isnan(d) ? "NaN" : d > 0 ? "Infinity" : "-Infinity");
    // "%.17g" writes "-0", which reads back as the integer 0: a fraction keeps the sign.
    if (numbers == JsonNumbers::Exact && d == 0 && std::signbit(d)) return word("-0.0");
    char* const end = text + kNumberTextMax;
    const std::to_chars_result r = numbers == JsonNumbers::Exact
                                       ? std::to_chars(text, end, d, std::chars_format::general, 17)
                                       : std::to_chars(text, end, d, std::chars_format::fixed, 6);
    return static_cast<size_t>(r.ptr - text);
}

// The most digits the whole part of a finite number has once rounded up: that of 2^(e + 1) above
// it, from its exponent bits alone (0.30103 is just above log10 2).
size_t WholeDigitsAtMost(double a)
{
    uint64_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const int e = static_cast<int>((bits >> 52) & 0x7FF) - 1023; // below 1: negative
    return e < 0 ? 1 : static_cast<size_t>(e + 1) * 30103 / 100000 + 1;
}

// At most what NumberText writes for d, from its exponent alone.
size_t NumberTextAtMost(double d, JsonNumbers numbers)
{
    // "%.17g": a sign, 17 digits, the point and an exponent ("-1.2345678901234567e-308"); the
    // words are shorter.
    if (numbers == JsonNumbers::Exact) return 24;
    if (!std::isfinite(d)) return 4; // "-nan", "-inf"
    return 1 + WholeDigitsAtMost(d) + 7; // a sign, the whole part, six decimals
}

// The integer part of a number key, printed from the real itself: no integer type holds every
// real's (1e300 has 301 digits; NaN and the infinities print as words), and adding 0 turns the
// -0 of -0.5 into 0. Its length.
constexpr size_t kKeyDigitsMax = 330;
size_t KeyDigits(const Value& key, char (&digits)[kKeyDigitsMax])
{
    const int n = std::snprintf(digits, sizeof digits, "%.0f", std::trunc(Value_AsReal(key)) + 0.0);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// The length of a text written as a JSON string: its quotes, every character as it is, and the
// escapes' extra characters.
size_t EscapedLength(const char* s)
{
    const char* p = s ? s : "";
    const char* end = p + std::strlen(p);
    size_t n = static_cast<size_t>(end - p) + 2;
    for (p = SkipPlain(p, end); p != end; p = SkipPlain(p, end))
        n += EscapeLetter(static_cast<unsigned char>(*p++)) ? 1 : 5;
    return n;
}

// The text being written: one block from the memory manager, doubled when full, so a document
// costs a few growths instead of an append call per piece. It never grows past its bound (at most
// TEXT_LENGTH_MAX): a piece that would take the text past it is refused, and so is every piece
// after it.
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
        if (m_tooLong || n > m_bound - m_size)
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
    // Starts a new text of at most `bound` characters, keeping the block when it is at most
    // keepBytes large.
    void Restart(size_t keepBytes, size_t bound = TEXT_LENGTH_MAX)
    {
        m_size = 0;
        m_tooLong = false;
        m_bound = bound;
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
    size_t m_bound = TEXT_LENGTH_MAX;
    bool m_tooLong = false;
};

struct Printer
{
    TextBuffer& out;
    JsonNumbers numbers;

    void Number(double d)
    {
        // The text goes to the side first, so that the room a number might take never refuses a
        // short one near the text bound.
        char text[kNumberTextMax];
        out.Put(text, NumberText(d, numbers, text));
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
            char digits[kKeyDigitsMax];
            KeyDigits(key, digits);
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
// The text the printer writes, as Value_Measure counts it: exactly, or (bounded) at most, each
// number from its exponent alone and each text at six characters a byte, which needs no
// formatting and no look at the text's characters.
struct JsonMeasure
{
    enum class Kind : uint8_t
    {
        Map,
        List,
        Array,
    };
    struct Cursor
    {
        Kind kind;
        bool first;
        int32_t row, item;
        const void* container;
        const DsMapNode* node;
    };
    static constexpr bool kStopsForQuit = true;
    // Only a long text is worth keeping: a shorter container measured again at each of its places
    // costs no more than its own text, and a document of many small maps and lists keeps none.
    static constexpr size_t kKeptFrom = 1024;

    JsonNumbers numbers;
    bool bounded;

    // As Printer::Item tells them apart.
    const void* Container(const Value& v)
    {
        if (v.Kind() == VALUE_REAL && (v.kind & VALUE_FLAG_NESTED_MAP))
            return DsMapTable.Get(Real_TruncToInt32OrMin(v.real));
        if (v.Kind() == VALUE_REAL && (v.kind & VALUE_FLAG_NESTED_LIST))
            return DsListTable.Get(Real_TruncToInt32OrMin(v.real));
        return v.Kind() == VALUE_ARRAY ? v.arr : nullptr;
    }
    const void* Container(const Cursor& at) { return at.container; }
    size_t Scalar(const Value& v)
    {
        const uint32_t marks = VALUE_FLAG_NESTED_MAP | VALUE_FLAG_NESTED_LIST;
        if (v.Kind() == VALUE_REAL && (v.kind & marks)) return 4; // null: no such container
        switch (v.Kind())
        {
        case VALUE_REAL: return Number(v.real);
        case VALUE_STRING: return Text(v.str);
        case VALUE_UNDEFINED: return 3; // { }
        default: return 4;              // null, also for an array without a record
        }
    }
    // An array by its count; a map or list may be named by marks at several places, with no count.
    bool Shared(const Value& v) { return v.Kind() != VALUE_ARRAY || v.arr->refCount > 1; }
    size_t Begin(const Value& v, Cursor& at)
    {
        const void* c = Container(v);
        if (v.Kind() == VALUE_ARRAY)
            at = {Kind::Array, true, 0, 0, c, nullptr};
        else if (v.kind & VALUE_FLAG_NESTED_MAP)
            at = {Kind::Map, true, 0, 0, c, static_cast<const CDS_Map*>(c)->FirstNode()};
        else
            at = {Kind::List, true, 0, 0, c, nullptr};
        return 1; // { or [
    }
    // As Printer::Step writes them.
    const Value* Next(Cursor& at, size_t& n)
    {
        const Value* item = nullptr;
        switch (at.kind)
        {
        case Kind::Map:
            if (const DsMapNode* node = at.node)
            {
                at.node = static_cast<const CDS_Map*>(at.container)->NextNode(node);
                n += Key(node->entry.key) + 2; // ": "
                item = &node->entry.value;
            }
            break;
        case Kind::List:
        {
            const auto* list = static_cast<const CDS_List*>(at.container);
            if (at.item < list->Size()) item = list->GetItem(at.item++);
            break;
        }
        case Kind::Array:
        {
            const auto* array = static_cast<const ValueArray*>(at.container);
            while (at.row < array->rowCount && at.item == array->rows[at.row].length)
            {
                ++at.row;
                at.item = 0;
            }
            if (at.row < array->rowCount) item = &array->rows[at.row].items[at.item++];
            break;
        }
        }
        if (!item)
        {
            n += 2; // " }" or " ]"
            return nullptr;
        }
        n += at.first ? 1 : 2; // " " or ", "
        at.first = false;
        return item;
    }
    bool Cycle(size_t&) { return false; }

    size_t Number(double d)
    {
        if (bounded) return NumberTextAtMost(d, numbers);
        char text[kNumberTextMax];
        return NumberText(d, numbers, text);
    }
    // A Value's text is a shared one, whose byte count (at least its length up to a NUL) is kept.
    size_t Text(const char* s)
    {
        if (bounded) return 6 * SharedText_Bytes(s) + 2;
        return EscapedLength(s);
    }
    size_t Key(const Value& key)
    {
        if (key.Kind() == VALUE_STRING) return Text(key.str);
        if (bounded)
        {
            const double d = Value_AsReal(key);
            return 2 + (std::isfinite(d) ? 1 + WholeDigitsAtMost(d) : 4);
        }
        char digits[kKeyDigitsMax];
        return KeyDigits(key, digits) + 2;
    }
};

// The length of the map's text, measured without writing it: first within bounds that cost no
// formatting (nearly every text is far shorter than the bound whatever its characters), then, only
// when those pass the bound, exactly.
ValueMeasure MeasureText(int32_t mapId, JsonNumbers numbers, bool bounded, size_t& length)
{
    Value top;
    Value_SetReal(top, mapId);
    top.kind |= VALUE_FLAG_NESTED_MAP;
    JsonMeasure form{numbers, bounded};
    return Value_Measure(top, form, TEXT_LENGTH_MAX, length);
}

ValueMeasure MeasureDocument(int32_t mapId, JsonNumbers numbers, size_t& length)
{
    const ValueMeasure m = MeasureText(mapId, numbers, true, length);
    return m == ValueMeasure::TooLong ? MeasureText(mapId, numbers, false, length) : m;
}

void ReportCycle(int32_t mapId)
{
    char text[160];
    std::snprintf(text, sizeof text,
                  "ERROR: JSON text of map %d: a list, map or array in it holds itself; no text was made",
                  mapId);
    Error_Show(text, false);
}
} // namespace

bool JsonText_EncodeMap(int32_t mapId, Value& out, JsonNumbers numbers)
{
    const CDS_Map* map = DsMapTable.Get(mapId);
    if (!map) return false;
    // One working buffer serves every encode (main thread only): a fresh one for each text costs
    // a page fault per 4 KiB it grows to, more than writing the text. Past a few MiB it goes.
    constexpr size_t kKeepBuffer = size_t(4) << 20;
    static TextBuffer s_buffer;
    // A text that fits the kept buffer is written at once. One that does not is measured before any
    // more of it is written, and one past the text bound is refused then: containers held at
    // several places are written at each, so a few arrays can stand for gigabytes of text.
    bool whole = false;
    for (const size_t bound : {kKeepBuffer, TEXT_LENGTH_MAX})
    {
        s_buffer.Restart(kKeepBuffer, bound);
        Printer printer{s_buffer, numbers};
        whole = printer.Document(map);
        if (whole || !s_buffer.TooLong() || bound == TEXT_LENGTH_MAX) break;
        size_t length = 0;
        switch (MeasureDocument(mapId, numbers, length))
        {
        case ValueMeasure::Fits: break;
        case ValueMeasure::TooLong: Script_RuntimeError("%s", STRING_TOO_LONG_ERROR); return false;
        case ValueMeasure::Cyclic: ReportCycle(mapId); return false;
        case ValueMeasure::Quit: return false; // no text rather than a cut one
        }
    }
    const bool tooLong = s_buffer.TooLong();
    if (whole) Value_TakeShared(out, SharedText_New(s_buffer.Data(), s_buffer.Size()));
    s_buffer.Restart(kKeepBuffer);
    if (tooLong)
        Script_RuntimeError("%s", STRING_TOO_LONG_ERROR);
    else if (!whole)
        ReportCycle(mapId);
    return whole;
}

size_t JsonText_MeasureForTest(int32_t mapId, JsonNumbers numbers, bool bounded)
{
    size_t length = 0;
    if (!DsMapTable.Get(mapId)) return SIZE_MAX;
    return MeasureText(mapId, numbers, bounded, length) == ValueMeasure::Fits ? length : SIZE_MAX;
}
