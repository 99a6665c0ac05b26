// Fuzz target: json_decode over arbitrary text; whatever decodes must encode, and the exact
// encoding must decode again to a map that encodes to the same text. Whatever our plain reader
// takes, json-c must read to a map that encodes to the same text.
#include "Function/Function_DS.h"
#include "Support/Support_Json.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
std::string Exact(int32_t id)
{
    Value out{};
    if (!JsonText_EncodeMap(id, out, JsonNumbers::Exact)) std::abort();
    std::string text = out.str;
    Value_Release(out);
    return text;
}

void CompareWithLibrary(const char* text, bool wrapDefault)
{
    const int32_t plain = JsonText_ReadPlain(text, wrapDefault);
    if (plain < 0) return;
    const std::string wrapped = wrapDefault ? "{ \"default\" : " + std::string(text) + " }" : text;
    const int32_t library = JsonText_ReadLibrary(wrapped.c_str());
    if (library < 0 || Exact(plain) != Exact(library)) std::abort();
    DsMap_Destroy(plain);
    DsMap_Destroy(library);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CompareWithLibrary(text.c_str(), false);
    CompareWithLibrary(text.c_str(), true);
    Value arg{};
    Value_SetString(arg, text.c_str());
    int32_t id = Json_Decode(arg);
    Value_Release(arg);
    if (id < 0) return 0;
    Value printed{};
    if (!JsonText_EncodeMap(id, printed)) std::abort();
    Value_Release(printed);
    std::string first = Exact(id);
    int32_t again = JsonText_DecodeInto(first.c_str(), -1);
    if (again < 0) std::abort();
    if (Exact(again) != first) std::abort();
    DsMap_Destroy(id);
    DsMap_Destroy(again);
    return 0;
}
