// The JSON printer (see Support_Json.h). The text form is fixed: "{ "a": 1.000000 }", arrays
// "[ 1.000000, 2.000000 ]", empty containers "{ }" and "[ ]".
#include "Support/Support_Json.h"

#include "Base/Convert.h"
#include "Platform/MemoryManager.h"
#include "Support/DS_Common.h"
#include "Support/DS_List.h"
#include "Support/DS_Map.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char kHex[] = "0123456789abcdef";

// Control characters, the quote, the slash and the backslash (and the terminating zero, which
// ends a run too).
bool NeedsEscape(unsigned char c)
{
    return c < 0x20 || c == '"' || c == '/' || c == '\\';
}

struct Printer
{
    std::string out;
    JsonNumbers numbers;
    std::vector<const void*> open; // containers being written: one met again is a cycle

    void Number(double d)
    {
        if (numbers == JsonNumbers::Exact && !std::isfinite(d))
        {
            out += std::isnan(d) ? "NaN" : (d > 0 ? "Infinity" : "-Infinity");
            return;
        }
        if (numbers == JsonNumbers::Exact && d == 0 && std::signbit(d))
        {
            // "%.17g" writes "-0", which reads back as the integer 0: a fraction keeps the sign.
            out += "-0.0";
            return;
        }
        // The C library's conversion as printf's "%.17g" / "%lf" would write it (the digits are
        // the exact decimal value rounded the same way), without parsing a format per number.
        // "%lf" of 1e308 has 316 characters.
        char text[400];
        const std::to_chars_result r =
            numbers == JsonNumbers::Exact
                ? std::to_chars(text, text + sizeof text, d, std::chars_format::general, 17)
                : std::to_chars(text, text + sizeof text, d, std::chars_format::fixed, 6);
        out.append(text, r.ptr);
    }

    void String(const char* s)
    {
        out += '"';
        const char* p = s ? s : "";
        for (;;)
        {
            // Characters that need no escape go over as one run.
            const char* run = p;
            while (!NeedsEscape(static_cast<unsigned char>(*p))) ++p;
            out.append(run, p);
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == 0) break;
            ++p;
            switch (c)
            {
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '/': out += "\\/"; break;
            case '\\': out += "\\\\"; break;
            default:
            {
                const char esc[7] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15], '\0'};
                out += esc;
            }
            }
        }
        out += '"';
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
            out += "null";
            return;
        }
        out += '{';
        bool first = true;
        for (DsMapNode* n = map->FirstNode(); n; n = map->NextNode(n))
        {
            out += first ? " " : ", ";
            first = false;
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
            out += ": ";
            Item(n->entry.value);
        }
        out += " }";
        open.pop_back();
    }

    void List(const CDS_List* list)
    {
        if (!list || !Enter(list))
        {
            out += "null";
            return;
        }
        out += '[';
        for (int32_t i = 0; i < list->Size(); ++i)
        {
            out += i == 0 ? " " : ", ";
            Item(*list->GetItem(i));
        }
        out += " ]";
        open.pop_back();
    }

    void Array(const ValueArray* array)
    {
        if (!array || !Enter(array))
        {
            out += "null";
            return;
        }
        out += '[';
        bool first = true;
        for (int32_t r = 0; r < array->rowCount; ++r)
            for (int32_t i = 0; i < array->rows[r].length; ++i)
            {
                out += first ? " " : ", ";
                first = false;
                Item(array->rows[r].items[i]);
            }
        out += " ]";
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
            out += "{ }";
        else
            out += "null";
    }
};
} // namespace

bool JsonText_EncodeMap(int32_t mapId, Value& out, JsonNumbers numbers)
{
    const CDS_Map* map = DsMapTable.Get(mapId);
    if (!map) return false;
    Printer printer{{}, numbers, {}};
    printer.Map(map);
    char* text = static_cast<char*>(MM_Alloc(printer.out.size() + 1, false));
    std::memcpy(text, printer.out.c_str(), printer.out.size() + 1);
    Value_TakeString(out, text);
    return true;
}
