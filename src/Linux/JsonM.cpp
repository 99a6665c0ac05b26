// The JSON reader over json-c (see Support/Support_Json.h); plain texts go through our own
// reader first, which gives up on anything where json-c's reading could differ.
//
// Texts that are not objects are wrapped as the member "default" before parsing. Since the text
// goes into the wrapper as it stands, a wrapped parse counts only when it yields exactly that one
// member holding what was wrapped: otherwise quotes in the text could add members of their own.
#include "Support/Support_Json.h"

#include "Code/Code_Console.h"
#include "Platform/MemoryManager.h"
#include "Support/DS_Common.h"
#include "Support/DS_List.h"
#include "Support/DS_Map.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <json-c/json.h>
#include <string>

namespace
{
// A parse's answer: the object, or null; tooDeep when json-c stopped on its depth limit
// (kJsonMaxDepth): the text is JSON nested too deep, not text to be wrapped as a string, and
// decoding says so rather than give a part or a string.
struct Parsed
{
    json_object* root = nullptr;
    bool tooDeep = false;
};

Parsed Parse(const std::string& text)
{
    json_tokener* tokener = json_tokener_new_ex(kJsonMaxDepth);
    if (!tokener) return {};
    json_object* root = json_tokener_parse_ex(tokener, text.c_str(), static_cast<int>(text.size()));
    size_t used = json_tokener_get_parse_end(tokener);
    bool complete = json_tokener_get_error(tokener) == json_tokener_success;
    const bool tooDeep = json_tokener_get_error(tokener) == json_tokener_error_depth;
    json_tokener_free(tokener);
    // Trailing bytes other than white space make the text malformed.
    while (complete && used < text.size() && std::isspace(static_cast<unsigned char>(text[used])))
        ++used;
    if (!complete || used != text.size() || !json_object_is_type(root, json_type_object))
    {
        json_object_put(root);
        return {nullptr, tooDeep};
    }
    return {root, false};
}

void ToValue(json_object* item, Value& out);

int32_t NewList(json_object* array)
{
    int32_t id = DsList_AllocId();
    auto* list = new CDS_List();
    DsListTable.slots[id] = list;
    size_t n = json_object_array_length(array);
    for (size_t i = 0; i < n; ++i)
    {
        Value v{};
        ToValue(json_object_array_get_idx(array, i), v);
        list->AddTaken(v);
    }
    return id;
}

void FillMap(CDS_Map* map, json_object* object)
{
    json_object_object_foreach(object, key, item)
    {
        if (!item) continue; // null members are left out
        Value k{};
        Value_SetString(k, key);
        if (!map->Exists(k))
        {
            Value v{};
            ToValue(item, v);
            map->AddTaken(k, v);
        }
        Value_Release(k);
    }
}

int32_t NewMap(json_object* object)
{
    int32_t id = DsMap_AllocId();
    auto* map = new CDS_Map();
    DsMapTable.slots[id] = map;
    FillMap(map, object);
    return id;
}

void ToValue(json_object* item, Value& out)
{
    switch (json_object_get_type(item))
    {
    case json_type_boolean:
        Value_SetReal(out, json_object_get_boolean(item) ? 1 : 0);
        break;
    case json_type_int:
    case json_type_double:
        Value_SetReal(out, json_object_get_double(item));
        break;
    case json_type_string:
        Value_SetString(out, json_object_get_string(item));
        break;
    case json_type_object:
        Value_SetReal(out, NewMap(item));
        out.kind |= VALUE_FLAG_NESTED_MAP;
        break;
    case json_type_array:
        Value_SetReal(out, NewList(item));
        out.kind |= VALUE_FLAG_NESTED_LIST;
        break;
    default:
        Value_SetReal(out, 0); // null array elements
        break;
    }
}

// Exactly one member "default" of the expected shape.
bool IsOnlyDefault(json_object* root, json_type type, const char* text)
{
    if (json_object_object_length(root) != 1) return false;
    json_object* member = nullptr;
    if (!json_object_object_get_ex(root, "default", &member) || !json_object_is_type(member, type)) return false;
    return !text || std::strcmp(json_object_get_string(member), text) == 0;
}

// The parse of a wrapped text, counted only when it is exactly the one member of that shape.
Parsed ParseWrapped(const std::string& wrapped, json_type type, const char* text)
{
    Parsed p = Parse(wrapped);
    if (p.root && !IsOnlyDefault(p.root, type, text))
    {
        json_object_put(p.root);
        p.root = nullptr;
    }
    return p;
}

Parsed ParseWrappedText(const char* text)
{
    return ParseWrapped(std::string("{ \"default\" : \"") + text + "\" }", json_type_string, text);
}

Parsed ParseScriptText(const char* text)
{
    const char* first = text;
    while (*first && std::isspace(static_cast<unsigned char>(*first)))
        ++first;
    const char* last = text + std::strlen(text);
    while (last > first && std::isspace(static_cast<unsigned char>(last[-1])))
        --last;
    char open = *first, close = last > first ? last[-1] : '\0';
    Parsed p;
    if (open == '{' && close == '}')
        p = Parse(text);
    else if (open == '[' && close == ']')
        p = ParseWrapped(std::string("{ \"default\" : ") + text + " }", json_type_array, nullptr);
    else
        p = ParseWrappedText(text);
    return p.root || p.tooDeep ? p : ParseWrappedText(text);
}

int32_t Build(json_object* root, int32_t mapId)
{
    if (!root) return -1;
    int32_t result = -1;
    if (CDS_Map* target = mapId >= 0 ? DsMapTable.Get(mapId) : nullptr)
        FillMap(target, root);
    else if (mapId < 0)
        result = NewMap(root);
    json_object_put(root);
    return result;
}

// The containers of a parse (none when it failed); a parse refused for its depth is reported.
int32_t BuildChecked(const Parsed& p, int32_t mapId)
{
    if (!p.root && p.tooDeep)
        OutputConsole->Output("WARNING: JSON text nested deeper than %d levels was not decoded\n", kJsonMaxDepth);
    return Build(p.root, mapId);
}
} // namespace

int32_t JsonText_ReadLibrary(const char* text)
{
    return text ? BuildChecked(Parse(text), -1) : -1;
}

int32_t JsonText_DecodeInto(const char* text, int32_t mapId)
{
    if (!text) return -1;
    if (mapId < 0)
    {
        const int32_t id = JsonText_ReadPlain(text, false);
        if (id >= 0) return id;
    }
    return BuildChecked(Parse(text), mapId);
}

int32_t Json_Decode(const Value& argument)
{
    if (argument.Kind() == VALUE_REAL)
    {
        char text[400];
        std::snprintf(text, sizeof text, "{ \"default\" : \"%.2f\" }", argument.real);
        return Build(Parse(text).root, -1);
    }
    if (argument.Kind() != VALUE_STRING || !argument.str) return -1;
    // An object, or an array (which json-c's path wraps as "default"); the plain reader takes
    // neither when the text starts otherwise.
    const int32_t id = JsonText_ReadPlain(argument.str, false);
    if (id >= 0) return id;
    const int32_t wrapped = JsonText_ReadPlain(argument.str, true);
    if (wrapped >= 0) return wrapped;
    return BuildChecked(ParseScriptText(argument.str), -1);
}
