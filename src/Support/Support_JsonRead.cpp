// The plain JSON reader (see Support_Json.h): one pass over the text that builds the maps and
// lists as it goes, for texts inside the part of JSON where json-c's reading is known exactly.
// Anything else (comments, single quotes, NaN, numbers past what an int64 or a finite double
// holds, escapes of lone surrogates or of the zero character, raw control characters, a key met
// twice, deep nesting) makes it give up: what it made is destroyed, the id tables are put back
// as they were, and the caller hands the text to json-c. Containers get their ids in the order
// json-c's path hands them out: each before its members, in the order of the text.
#include "Support/Support_Json.h"

#include "Code/Code_Text.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManager_Pools.h"
#include "Support/DS_Common.h"
#include "Support/DS_List.h"
#include "Support/DS_Map.h"

#include <charconv>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
// Below json-c's own limit (kJsonMaxDepth), which then decides.
constexpr int kPlainMaxDepth = 100;
// Integers of up to 18 digits fit an int64; json-c reads longer ones by rules of its own.
constexpr int kPlainMaxIntDigits = 18;

bool IsSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The ids one reading made, kept for the undo. One pair of lists serves every reading (main thread
// only): growing fresh ones each time asked the heap for ever larger blocks while it was full of
// the small ones the last result's destruction returned, and glibc then sorts them all.
std::vector<int32_t> g_madeMaps, g_madeLists;

class PlainReader
{
  public:
    explicit PlainReader(const char* text) : m_p(text), m_maps(g_madeMaps), m_lists(g_madeLists)
    {
        m_maps.clear();
        m_lists.clear();
    }

    // The top map: the text's object, or (wrapDefault) a map whose only member "default" holds
    // the text's array. -1 when the text is not taken.
    int32_t Read(bool wrapDefault)
    {
        const Tables saved = {DsMapTable.count, DsMapTable.firstFree, DsListTable.count, DsListTable.firstFree};
        SkipSpace();
        int32_t id = -1;
        if (!wrapDefault && *m_p == '{')
            id = ReadObject();
        else if (wrapDefault && *m_p == '[')
            id = ReadDefault();
        SkipSpace();
        if (id >= 0 && *m_p == '\0') return id;
        Undo(saved);
        return -1;
    }

  private:
    struct Tables
    {
        int32_t mapCount, mapFree, listCount, listFree;
    };

    void SkipSpace()
    {
        while (IsSpace(*m_p)) ++m_p;
    }

    bool Expect(char c)
    {
        SkipSpace();
        if (*m_p != c) return false;
        ++m_p;
        return true;
    }

    int32_t NewMap(CDS_Map** map)
    {
        const int32_t id = DsMap_AllocId();
        *map = new CDS_Map();
        DsMapTable.slots[id] = *map;
        m_maps.push_back(id);
        return id;
    }

    int32_t NewList(CDS_List** list)
    {
        const int32_t id = DsList_AllocId();
        *list = new CDS_List();
        DsListTable.slots[id] = *list;
        m_lists.push_back(id);
        return id;
    }

    // Everything made is taken out of the tables first, so that destroying one container does
    // not reach into another through its nested marks; then the tables' counts go back.
    void Undo(const Tables& saved)
    {
        std::vector<CDS_Map*> maps;
        std::vector<CDS_List*> lists;
        for (int32_t id : m_maps) maps.push_back(DsMapTable.Detach(id));
        for (int32_t id : m_lists) lists.push_back(DsListTable.Detach(id));
        for (CDS_Map* m : maps) delete m;
        for (CDS_List* l : lists) delete l;
        DsMapTable.count = saved.mapCount;
        DsMapTable.firstFree = saved.mapFree;
        DsListTable.count = saved.listCount;
        DsListTable.firstFree = saved.listFree;
    }

    int32_t ReadDefault()
    {
        CDS_Map* map;
        const int32_t id = NewMap(&map);
        Value value{};
        if (!ReadValue(value, 1)) return -1;
        Value key{};
        Value_SetString(key, "default");
        map->AddTaken(key, value);
        return id;
    }

    // At '{'. The new map's id, or -1.
    int32_t ReadObject(int depth = 0)
    {
        ++m_p;
        CDS_Map* map;
        const int32_t id = NewMap(&map);
        if (Expect('}')) return id;
        // Members left out for their null, still keys that may not come again: a set, so an
        // object of many nulls costs one lookup a member, not a pass over every earlier null.
        std::unordered_set<std::string> nullKeys;
        do
        {
            Value key{};
            if (!Expect('"') || !ReadString(key) || !Expect(':'))
            {
                Value_Release(key);
                return -1;
            }
            Value value{};
            bool isNull = false;
            bool ok = ReadValue(value, depth + 1, &isNull) && (nullKeys.empty() || !nullKeys.contains(key.str));
            if (ok && isNull)
                ok = !map->Exists(key) && nullKeys.emplace(key.str).second;
            else if (ok)
                ok = map->AddTaken(key, value);
            Value_Release(key);
            Value_Release(value);
            if (!ok) return -1;
        } while (Expect(','));
        if (*m_p != '}') return -1;
        ++m_p;
        return id;
    }

    // At '['.
    int32_t ReadArray(int depth)
    {
        ++m_p;
        CDS_List* list;
        const int32_t id = NewList(&list);
        if (Expect(']')) return id;
        do
        {
            Value item{};
            if (!ReadValue(item, depth + 1)) return -1;
            list->AddTaken(item);
        } while (Expect(','));
        if (*m_p != ']') return -1;
        ++m_p;
        return id;
    }

    // A null is a Real 0 (as an array element reads) with *isNull set when asked.
    bool ReadValue(Value& out, int depth, bool* isNull = nullptr)
    {
        if (depth > kPlainMaxDepth) return false;
        SkipSpace();
        const char c = *m_p;
        if (c == '{' || c == '[')
        {
            const int32_t id = c == '{' ? ReadObject(depth) : ReadArray(depth);
            if (id < 0) return false;
            Value_SetReal(out, id);
            out.kind |= c == '{' ? VALUE_FLAG_NESTED_MAP : VALUE_FLAG_NESTED_LIST;
            return true;
        }
        if (c == '"')
        {
            ++m_p;
            return ReadString(out);
        }
        if (c == '-' || IsDigit(c)) return ReadNumber(out);
        static const struct
        {
            const char* word;
            double real;
            bool null;
        } kWords[] = {{"true", 1, false}, {"false", 0, false}, {"null", 0, true}};
        for (const auto& w : kWords)
        {
            const size_t n = std::strlen(w.word);
            if (std::strncmp(m_p, w.word, n) != 0) continue;
            m_p += n;
            Value_SetReal(out, w.real);
            if (isNull) *isNull = w.null;
            return true;
        }
        return false;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)? only. Integers become an int64 and then a
    // double (so "-0" reads as 0, as json-c reads it); other numbers are read correctly rounded,
    // as the C library's strtod reads them.
    bool ReadNumber(Value& out)
    {
        const char* start = m_p;
        const char* p = m_p;
        const bool negative = *p == '-';
        if (negative) ++p;
        if (!IsDigit(*p)) return false;
        const char* digits = p;
        if (*p == '0')
            ++p;
        else
            while (IsDigit(*p)) ++p;
        const int intDigits = static_cast<int>(p - digits);
        bool integer = true;
        if (*p == '.')
        {
            integer = false;
            if (!IsDigit(*++p)) return false;
            while (IsDigit(*p)) ++p;
        }
        if (*p == 'e' || *p == 'E')
        {
            integer = false;
            ++p;
            if (*p == '+' || *p == '-') ++p;
            if (!IsDigit(*p)) return false;
            while (IsDigit(*p)) ++p;
        }
        if (integer)
        {
            if (intDigits > kPlainMaxIntDigits) return false;
            int64_t v = 0;
            for (const char* d = digits; d < p; ++d) v = v * 10 + (*d - '0');
            Value_SetReal(out, static_cast<double>(negative ? -v : v));
        }
        else
        {
            double d = 0;
            const std::from_chars_result r = std::from_chars(start, p, d);
            // Past a finite double or below the smallest one: json-c's path decides.
            if (r.ec != std::errc() || r.ptr != p) return false;
            Value_SetReal(out, d);
        }
        m_p = p;
        return true;
    }

    // After the opening quote; the text goes into out as a new String. Runs of characters that
    // stand for themselves are copied whole; only a text with escapes is built in the scratch.
    bool ReadString(Value& out)
    {
        const char* p = m_p;
        const char* run = p;
        bool escaped = false;
        for (;;)
        {
            while (*p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
            if (*p == '"') break;
            if (*p != '\\') return false; // a raw control character, or the end of the text
            if (!escaped) m_scratch.clear();
            escaped = true;
            m_scratch.append(run, p);
            if (!Escape(p)) return false;
            run = p;
        }
        if (escaped) m_scratch.append(run, p);
        const char* from = escaped ? m_scratch.data() : run;
        const size_t n = escaped ? m_scratch.size() : static_cast<size_t>(p - run);
        Value_TakeShared(out, SharedText_New(from, n));
        m_p = p + 1;
        return true;
    }

    // Four hex digits at p; false at the first character that is not one.
    static bool Hex4(const char* p, uint32_t& code)
    {
        code = 0;
        for (int i = 0; i < 4; ++i)
        {
            const int h = HexValue(p[i]);
            if (h < 0) return false;
            code = code * 16 + static_cast<uint32_t>(h);
        }
        return true;
    }

    // At a backslash: appends what the escape stands for and steps over it.
    bool Escape(const char*& p)
    {
        static const char kFrom[] = "\"\\/bfnrt";
        static const char kTo[] = "\"\\/\b\f\n\r\t";
        const char e = p[1];
        if (e != 'u')
        {
            const char* at = e ? std::strchr(kFrom, e) : nullptr;
            if (!at) return false;
            m_scratch += kTo[at - kFrom];
            p += 2;
            return true;
        }
        uint32_t code = 0;
        if (!Hex4(p + 2, code)) return false;
        int length = 6;
        if (code >= 0xD800 && code <= 0xDBFF)
        {
            // A high surrogate directly followed by an escaped low one: the character they
            // stand for, in four bytes, as json-c writes it. Anything else is json-c's case.
            uint32_t low = 0;
            if (p[6] != '\\' || p[7] != 'u' || !Hex4(p + 8, low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            length = 12;
        }
        // A lone low surrogate and the zero character: json-c's rules.
        else if (code == 0 || (code >= 0xDC00 && code <= 0xDFFF))
            return false;
        AppendUtf8(code);
        p += length;
        return true;
    }

    void AppendUtf8(uint32_t code)
    {
        char bytes[4];
        int n = 0;
        if (code < 0x80)
            bytes[n++] = static_cast<char>(code);
        else
        {
            // The lead byte's marker and the number of continuation bytes by range.
            const int more = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
            static const unsigned char kLead[] = {0, 0xC0, 0xE0, 0xF0};
            bytes[n++] = static_cast<char>(kLead[more] | (code >> (6 * more)));
            for (int k = more - 1; k >= 0; --k)
                bytes[n++] = static_cast<char>(0x80 | ((code >> (6 * k)) & 0x3F));
        }
        m_scratch.append(bytes, static_cast<size_t>(n));
    }

    const char* m_p;
    std::string m_scratch;
    std::vector<int32_t>& m_maps;
    std::vector<int32_t>& m_lists;
};
} // namespace

int32_t JsonText_ReadPlain(const char* text, bool wrapDefault)
{
    if (!text) return -1;
    // A large document's containers and texts are made together and mostly dropped together:
    // cut from bulk regions, fresh memory costs a fault per 2 MiB rather than per 4 KiB. Small
    // ones take the pools as usual, so that a few kept values cannot each hold a region.
    constexpr size_t kBulkText = 64 * 1024;
    const bool bulk = std::strlen(text) >= kBulkText;
    if (bulk) MemoryManager_BeginBulk();
    PlainReader reader(text);
    const int32_t id = reader.Read(wrapDefault);
    if (bulk) MemoryManager_EndBulk();
    return id;
}
