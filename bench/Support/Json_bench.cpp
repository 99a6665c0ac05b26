// json_decode and json_encode on a document of save-like records, the pair of Python's json.loads
// and json.dumps on the same text (bench/python/json_records.py; bench/json_compare.py runs both
// interleaved and checks the results equal):
// - Decode: json_decode of the text into maps and lists, then ds_map_destroy of the result (Python:
//   json.loads, then the result dropped);
// - Encode: json_encode of the decoded map (Python: json.dumps of the loaded document).
// 3,000 records (about 760 KB): an object per record with nested objects, a list of strings,
// integers, reals of at most 6 decimals (so json_encode's "%lf" text reads back to the same
// numbers), booleans and a few escapes and non-ASCII letters. The document and json_encode's text
// of it are written to /tmp/vantor_json_records.json and /tmp/vantor_json_records.encoded.json
// for the anchor's check.
// - ShapeDecode/<k>: json_decode and ds_map_destroy of one of the four documents of
//   bench/python/json_shapes.py (deep nesting, many small objects, long strings with escapes and
//   surrogate pairs, many numbers with exponents), read from the folder VANTOR_JSON_SHAPES
//   (default /tmp/vantor_json_shapes; bench/json_compare.py --shapes writes it). The exact text
//   of each result goes beside its document (<name>.encoded.json) for the anchor's check.
#include "Function/Function_DS.h"
#include "Support/Support_Json.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
constexpr int kRecords = 3000;
constexpr const char* kDocumentPath = "/tmp/vantor_json_records.json";
constexpr const char* kEncodedPath = "/tmp/vantor_json_records.encoded.json";

void WriteFile(const char* path, const std::string& text)
{
    if (FILE* f = std::fopen(path, "wb"))
    {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

std::string Record(int i)
{
    static const char* kItems[] = {"sword", "shield", "potion", "key", "map", "lantern", "rope"};
    static const char* kNames[] = {"Ada", "Bj\\u00f6rn", "Chlo\xc3\xa9", "Dmitri", "Eve \\\"the quick\\\"", "Fen"};
    char head[512];
    std::snprintf(head, sizeof head,
                  "{\"id\": %d, \"name\": \"%s %d\", \"level\": %d, \"score\": %d.%03d, \"alive\": %s, "
                  "\"pos\": {\"x\": %d.25, \"y\": -%d.5, \"room\": \"room_%d\"}, "
                  "\"stats\": {\"hp\": %d, \"mp\": %d.75, \"xp\": %d, \"speed\": 1.%06d}, \"items\": [",
                  i, kNames[i % 6], i, 1 + i % 60, i * 37, i % 1000, i % 3 ? "true" : "false", i % 1280, i % 720,
                  i % 40, 100 - i % 100, i % 50, i * 113, (i * 7919) % 1000000);
    std::string r = head;
    for (int k = 0; k < 1 + i % 5; ++k) r += std::string(k ? ", " : "") + "\"" + kItems[(i + k) % 7] + "\"";
    r += "], \"note\": \"";
    r += i % 10 == 0 ? "line one\\nline two" : "checkpoint reached";
    r += "\"}";
    return r;
}

const std::string& Document()
{
    static const std::string doc = []
    {
        std::string d = "{\"version\": 3, \"title\": \"save records\", \"records\": [";
        for (int i = 0; i < kRecords; ++i) d += (i ? ", " : "") + Record(i);
        d += "]}";
        WriteFile(kDocumentPath, d);
        return d;
    }();
    return doc;
}

std::string Encode(int32_t id, JsonNumbers numbers = JsonNumbers::Printf)
{
    Value out{};
    JsonText_EncodeMap(id, out, numbers);
    std::string text = out.str;
    Value_Release(out);
    return text;
}

void BM_JsonRecords_Decode(benchmark::State& state)
{
    const std::string& doc = Document();
    Value text{};
    Value_SetString(text, doc.c_str());
    int32_t id = Json_Decode(text);
    if (id < 0)
    {
        state.SkipWithError("the document did not decode");
        return;
    }
    WriteFile(kEncodedPath, Encode(id));
    DsMap_Destroy(id);
    for (auto _ : state)
    {
        id = Json_Decode(text);
        DsMap_Destroy(id);
    }
    Value_Release(text);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
    state.counters["bytes"] = double(doc.size());
}

void BM_JsonRecords_Encode(benchmark::State& state)
{
    const std::string& doc = Document();
    Value text{};
    Value_SetString(text, doc.c_str());
    const int32_t id = Json_Decode(text);
    Value_Release(text);
    if (id < 0)
    {
        state.SkipWithError("the document did not decode");
        return;
    }
    size_t size = 0;
    for (auto _ : state)
    {
        Value out{};
        JsonText_EncodeMap(id, out);
        benchmark::DoNotOptimize(out.str);
        size = std::char_traits<char>::length(out.str);
        Value_Release(out);
    }
    DsMap_Destroy(id);
    // Bytes of the document, as the decode counts them, so the two rates compare.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
    state.counters["text"] = double(size);
}
const char* const kShapes[] = {"deep", "objects", "strings", "numbers"};

void BM_JsonShapeDecode(benchmark::State& state)
{
    const char* folder = std::getenv("VANTOR_JSON_SHAPES");
    const std::string base =
        std::string(folder ? folder : "/tmp/vantor_json_shapes") + "/" + kShapes[state.range(0)];
    std::ifstream in(base + ".json", std::ios::binary);
    std::stringstream doc;
    doc << in.rdbuf();
    if (!in || doc.str().empty())
    {
        state.SkipWithError("no document: write them with bench/python/json_shapes.py write <folder>");
        return;
    }
    state.SetLabel(kShapes[state.range(0)]);
    Value text{};
    Value_SetString(text, doc.str().c_str());
    int32_t id = Json_Decode(text);
    if (id < 0)
    {
        Value_Release(text);
        state.SkipWithError("the document did not decode");
        return;
    }
    WriteFile((base + ".encoded.json").c_str(), Encode(id, JsonNumbers::Exact));
    DsMap_Destroy(id);
    // Whether our own reader took the document (else json-c read it).
    const int32_t plain = JsonText_ReadPlain(text.str, false);
    state.counters["plain"] = plain >= 0 ? 1 : 0;
    if (plain >= 0) DsMap_Destroy(plain);
    for (auto _ : state)
    {
        id = Json_Decode(text);
        DsMap_Destroy(id);
    }
    Value_Release(text);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.str().size()));
}
} // namespace

BENCHMARK(BM_JsonRecords_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonRecords_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonShapeDecode)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
