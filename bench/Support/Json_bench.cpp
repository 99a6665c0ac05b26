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
// - ShapeDecode/<k>: json_decode and ds_map_destroy of one of the five documents of
//   bench/python/json_shapes.py (deep nesting, many small objects, long strings with escapes and
//   surrogate pairs, many numbers with exponents, a flat object of 50,000 members), read from the
//   folder VANTOR_JSON_SHAPES (default /tmp/vantor_json_shapes; bench/json_compare.py --shapes
//   writes it). The exact text of each result goes beside its document (<name>.encoded.json) for
//   the anchor's check.
// - ShapeEncode/<k>: the encode (exact numbers, so the anchor's check reads the same data back)
//   of that decoded document; the anchor is json.dumps of json.loads' result.
// - FirstDecode: the first json_decode of the process, of the 20 MB document large.json of that
//   folder (run alone in a fresh process: bench/json_compare.py --first).
// - NullMembers/<n>/<numbers>: json_decode and destroy of one object of n members, all null (0)
//   or all numbers (1): the nulls are left out but still keys that may not repeat.
// - TextsMemory: resident memory of the process around the decode of an array of 3,000,000
//   one-character texts: before, with the result, after its destroy, and after the quiet point
//   that follows (MemoryManager_GiveBack), in MiB (run alone: the peak is the process's).
#include "Code/Code_Error.h"
#include "Function/Function_DS.h"
#include "../../tests/Code/ValueShapes.h"
#include "Linux/Platform.h"
#include "Platform/MemoryManager.h"
#include "Platform/MemoryManager_Pools.h"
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

// The timed encodes of the decoded document: the counters' "text" is the length of the result.
void TimeEncode(benchmark::State& state, const std::string& doc, JsonNumbers numbers)
{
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
        JsonText_EncodeMap(id, out, numbers);
        benchmark::DoNotOptimize(out.str);
        size = std::char_traits<char>::length(out.str);
        Value_Release(out);
    }
    DsMap_Destroy(id);
    state.counters["text"] = double(size);
}

void BM_JsonRecords_Encode(benchmark::State& state)
{
    const std::string& doc = Document();
    TimeEncode(state, doc, JsonNumbers::Printf);
    // Bytes of the document, as the decode counts them, so the two rates compare.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
const char* const kShapes[] = {"deep", "objects", "strings", "numbers", "flat"};

// The text of <folder>/<name>.json (the folder of VANTOR_JSON_SHAPES); the base path without
// ".json" in *base. Empty when there is none.
std::string ShapeDocument(const char* name, std::string* base)
{
    const char* folder = std::getenv("VANTOR_JSON_SHAPES");
    *base = std::string(folder ? folder : "/tmp/vantor_json_shapes") + "/" + name;
    std::ifstream in(*base + ".json", std::ios::binary);
    std::stringstream doc;
    doc << in.rdbuf();
    return in ? doc.str() : std::string();
}

// The shape's document into *doc, labelled; false (the benchmark skipped) when there is none.
bool LoadShape(benchmark::State& state, const char* name, std::string* doc, std::string* base)
{
    *doc = ShapeDocument(name, base);
    if (doc->empty())
    {
        state.SkipWithError("no document: write them with bench/python/json_shapes.py write <folder>");
        return false;
    }
    state.SetLabel(name);
    return true;
}

void BM_JsonShapeDecode(benchmark::State& state)
{
    std::string doc, base;
    if (!LoadShape(state, kShapes[state.range(0)], &doc, &base)) return;
    Value text{};
    Value_SetString(text, doc.c_str());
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
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

void BM_JsonShapeEncode(benchmark::State& state)
{
    std::string doc, base;
    if (!LoadShape(state, kShapes[state.range(0)], &doc, &base)) return;
    TimeEncode(state, doc, JsonNumbers::Exact);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

void BM_JsonFirstDecode(benchmark::State& state)
{
    std::string doc, base;
    if (!LoadShape(state, "large", &doc, &base)) return;
    Value text{};
    Value_SetString(text, doc.c_str());
    int32_t id = -1;
    for (auto _ : state) id = Json_Decode(text);
    Value_Release(text);
    if (id < 0) state.SkipWithError("the document did not decode");
    DsMap_Destroy(id);
    state.counters["bytes"] = double(doc.size());
}

void BM_JsonNullMembers(benchmark::State& state)
{
    const int64_t members = state.range(0);
    std::string doc = "{";
    for (int64_t i = 0; i < members; ++i)
        doc += (i ? ", \"k" : "\"k") + std::to_string(i) + (state.range(1) ? "\": 1" : "\": null");
    doc += "}";
    Value text{};
    Value_SetString(text, doc.c_str());
    for (auto _ : state)
    {
        const int32_t id = Json_Decode(text);
        if (id < 0)
        {
            state.SkipWithError("the document did not decode");
            break;
        }
        DsMap_Destroy(id);
    }
    Value_Release(text);
}

double ResidentMiB()
{
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096.0 / (1 << 20);
}

void BM_JsonTextsMemory(benchmark::State& state)
{
    constexpr int kTexts = 3000000;
    std::string doc = "[";
    for (int i = 0; i < kTexts; ++i)
    {
        doc += i ? ", \"" : "\"";
        doc += char('a' + i % 26);
        doc += '"';
    }
    doc += "]";
    Value text{};
    Value_SetString(text, doc.c_str());
    doc = std::string();
    double before = 0, decoded = 0, destroyed = 0, quiet = 0;
    for (auto _ : state)
    {
        before = ResidentMiB();
        const int32_t id = Json_Decode(text);
        decoded = ResidentMiB();
        DsMap_Destroy(id);
        destroyed = ResidentMiB();
        MemoryManager_GiveBack();
        quiet = ResidentMiB();
    }
    Value_Release(text);
    PlatformProcessUsage usage{};
    Platform_GetProcessUsage(&usage);
    state.counters["before_MiB"] = before;
    state.counters["decoded_MiB"] = decoded;
    state.counters["destroyed_MiB"] = destroyed;
    state.counters["quiet_MiB"] = quiet;
    state.counters["peak_MiB"] = double(usage.peakResidentKiB) / 1024.0;
}
// json_encode of a map holding a tree of `levels` arrays, each holding the one below twice
// (2^levels places): 20 levels make a 25 MB text, 24 levels one past the text bound, which is
// refused. Counters: the text's length (0: refused) and the process's peak resident memory (run
// a case alone for its own peak).
void BM_JsonSharedTree(benchmark::State& state)
{
    Value tree = SharedTree(state.range(0));
    const int32_t id = DsMap_Create();
    Value key{};
    Value_SetString(key, "t");
    DsMap_GetById(id)->Add(key, tree);
    Value_Release(key);
    Value_Release(tree);
    // The refusal's runtime error returns here instead of ending the run.
    Error_SetTestCapture(true);
    const bool dialogs = ErrorDialogsEnabled;
    ErrorDialogsEnabled = false;
    size_t size = 0;
    for (auto _ : state)
    {
        Value out{};
        size = JsonText_EncodeMap(id, out) ? std::char_traits<char>::length(out.str) : 0;
        Value_Release(out);
        Error_ResetState();
    }
    Error_SetTestCapture(false);
    ErrorDialogsEnabled = dialogs;
    DsMap_Destroy(id);
    PlatformProcessUsage usage{};
    Platform_GetProcessUsage(&usage);
    state.counters["text"] = double(size);
    state.counters["peak_MiB"] = double(usage.peakResidentKiB) / 1024.0;
}
} // namespace

BENCHMARK(BM_JsonRecords_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonRecords_Encode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonShapeDecode)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonShapeEncode)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonFirstDecode)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonNullMembers)->ArgsProduct({{4000, 40000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonTextsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonSharedTree)->Arg(20)->Arg(24)->Unit(benchmark::kMillisecond);
