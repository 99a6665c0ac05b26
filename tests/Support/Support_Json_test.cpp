// JSON text to nested ds containers and back: the wrapping rules of json_decode, the fixed text
// form of json_encode (checked against Python's json reading it), and hostile input.
#include "Support/Support_Json.h"

#include "Code/ValueShapes.h"
#include "Function/Function_DS.h"
#include "Platform/MemoryManager.h"
#include "Support/DS_List.h"
#include "Support/DS_Map.h"
#include "Support/DS_TestUtil.h"
#include "Support/PythonOracle.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>

namespace
{
// The whole of a decoded tree with its container ids, in walk order: two readers that agree on
// this agree on everything a script can see.
std::string Dump(const Value& v);
std::string DumpMap(int32_t id)
{
    const CDS_Map* m = DsMapTable.Get(id);
    if (!m) return "<no map " + std::to_string(id) + ">";
    std::string out = "M" + std::to_string(id) + "{";
    for (const DsMapNode* n = m->FirstNode(); n; n = m->NextNode(n))
        out += Dump(n->entry.key) + ":" + Dump(n->entry.value) + ",";
    return out + "}";
}
std::string Dump(const Value& v)
{
    if (v.kind == (VALUE_REAL | VALUE_FLAG_NESTED_MAP)) return DumpMap(int32_t(v.real));
    if (v.kind == (VALUE_REAL | VALUE_FLAG_NESTED_LIST))
    {
        const CDS_List* l = DsListTable.Get(int32_t(v.real));
        if (!l) return "<no list>";
        std::string out = "L" + std::to_string(int32_t(v.real)) + "[";
        for (int32_t i = 0; i < l->Size(); ++i) out += Dump(*l->GetItem(i)) + ",";
        return out + "]";
    }
    if (v.kind == VALUE_STRING) return "\"" + std::string(v.str) + "\"";
    char bits[32];
    std::snprintf(bits, sizeof bits, "%x:%016llx", v.kind, static_cast<unsigned long long>(v.i64));
    return bits;
}

class Json : public ::testing::Test
{
  protected:
    void TearDown() override { DsTables_Reset(); }

    static int32_t Decode(const char* text)
    {
        V arg(text);
        return Json_Decode(arg.v);
    }
    static std::string Encode(int32_t id)
    {
        Value out{};
        if (!JsonText_EncodeMap(id, out)) return "<no map>";
        std::string text = out.str;
        Value_Release(out);
        ExpectMeasured(id, JsonNumbers::Printf, text);
        return text;
    }
    // What json_encode measures before it writes is the text's length, and the bound it tries
    // first is never below it (else a text past the bound would be written before it is refused).
    static void ExpectMeasured(int32_t id, JsonNumbers numbers, const std::string& text)
    {
        EXPECT_EQ(JsonText_MeasureForTest(id, numbers, false), text.size()) << text;
        EXPECT_GE(JsonText_MeasureForTest(id, numbers, true), text.size()) << text;
    }
    static const Value* Member(int32_t map, const char* key)
    {
        CDS_Map* m = DsMap_GetById(map);
        V k(key);
        DsMapEntry* e = m ? m->Find(k.v) : nullptr;
        return e ? &e->value : nullptr;
    }
    static std::string Text(int32_t map, const char* key)
    {
        const Value* v = Member(map, key);
        return v && v->Kind() == VALUE_STRING ? v->str : "<none>";
    }
};

TEST_F(Json, NonObjectsAreWrappedAsDefault)
{
    int32_t word = Decode("hello");
    EXPECT_EQ(Text(word, "default"), "hello");
    EXPECT_EQ(DsMap_GetById(word)->Size(), 1);

    V real(2.5);
    EXPECT_EQ(Text(Json_Decode(real.v), "default"), "2.50");

    int32_t array = Decode("  [1, \"x\", null] ");
    const Value* d = Member(array, "default");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, VALUE_REAL | VALUE_FLAG_NESTED_LIST);
    CDS_List* list = DsListTable.Get(int32_t(d->real));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Size(), 3);
    EXPECT_EQ(list->GetItem(2)->real, 0) << "null element";

    // Quotes in wrapped text may not smuggle members in.
    EXPECT_EQ(Decode("a\", \"x\": \"1"), -1);
    EXPECT_EQ(Decode("[1], \"x\": [2]"), -1);
    EXPECT_EQ(Decode("{\"a\": 1"), -1) << "a broken object, and its wrapping does not parse either";
}

TEST_F(Json, ObjectsNestAndNullMembersAreLeftOut)
{
    int32_t id = Decode(R"({"n": 1.5, "t": true, "s": "x\u00e9", "o": {"k": [1, {"z": null}]}, "gone": null})");
    ASSERT_GE(id, 0);
    EXPECT_EQ(Member(id, "gone"), nullptr);
    EXPECT_EQ(Member(id, "n")->real, 1.5);
    EXPECT_EQ(Member(id, "t")->real, 1);
    EXPECT_EQ(Text(id, "s"), "x\xc3\xa9");
    const Value* o = Member(id, "o");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->kind, VALUE_REAL | VALUE_FLAG_NESTED_MAP);
    EXPECT_EQ(Encode(int32_t(o->real)), R"({ "k": [ 1.000000, { } ] })");

    // Destroying the top map destroys what it owns.
    int32_t nested = int32_t(o->real);
    DsMap_Destroy(id);
    EXPECT_EQ(DsMap_GetById(nested), nullptr);
}

TEST_F(Json, EncodeTextFormAndEscapes)
{
    int32_t id = Decode(R"({"a": 1})");
    EXPECT_EQ(Encode(id), R"({ "a": 1.000000 })");
    EXPECT_EQ(Encode(Decode("{}")), "{ }");
    EXPECT_EQ(Encode(9999), "<no map>");

    int32_t text = Decode(R"({"e": "q\" s/ b\\ \b\t\n\r\f\u0001"})");
    EXPECT_EQ(Encode(text), R"({ "e": "q\" s\/ b\\ \b\t\n\r\u000c\u0001" })");

    // A map that contains itself has no text: it is refused as a missing map is (an error says
    // so), rather than written with null where it comes back.
    int32_t self = Decode("{}");
    Value marked;
    Value_SetReal(marked, self);
    marked.kind |= VALUE_FLAG_NESTED_MAP;
    V key("me");
    DsMap_GetById(self)->Add(key.v, marked);
    EXPECT_EQ(Encode(self), "<no map>");
    DsMap_GetById(self)->Delete(key.v);
}

// Escapes are found wherever they stand in a text (the printer tests eight characters at a time),
// and characters next to the escaped ones in value, the DEL and bytes from 0x80 up, go over as
// they are; in keys and values alike, and in texts made of nothing but escapes.
TEST_F(Json, EscapesAreFoundAtEveryPlaceOfAText)
{
    auto reference = [](const std::string& text)
    {
        std::string out = "\"";
        for (unsigned char c : text)
        {
            static const char kFrom[] = "\b\t\n\r\"/\\";
            static const char kTo[] = "btnr\"/\\";
            if (const char* at = c ? std::strchr(kFrom, c) : nullptr)
                out += std::string("\\") + kTo[at - kFrom];
            else if (c < 0x20)
            {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", c);
                out += code;
            }
            else
                out += char(c);
        }
        return out + "\"";
    };
    const char kSpecial[] = {'"', '/', '\\', '\b', '\t', '\n', '\r', '\x01', '\x1f', '\x0c',
                             '\x20', '!', '#', '.', '0', '[', ']', '\x7f', '\x80', '\xa2', '\xdc', '\xff'};
    std::vector<std::string> texts;
    for (size_t length : {1, 7, 8, 9, 15, 16, 17, 23, 40})
        for (size_t at = 0; at < length; ++at)
            for (char c : kSpecial)
            {
                std::string text(length, at % 2 ? 'a' : '\xc3');
                text[at] = c;
                text[length - 1 - at] = kSpecial[(at + size_t(c & 0x7f)) % sizeof kSpecial];
                texts.push_back(text);
            }
    texts.push_back(std::string(5000, '\x01') + std::string(5000, '"'));
    for (const std::string& text : texts)
    {
        const int32_t id = Decode("{}");
        V key(text.c_str()), value(text.c_str());
        DsMap_GetById(id)->Add(key.v, value.v);
        ASSERT_EQ(Encode(id), "{ " + reference(text) + ": " + reference(text) + " }") << text;
        DsMap_Destroy(id);
    }
}

// Real keys print their integer part, however large or odd the real; marks on reals that name
// no container (NaN, far out of range) are null.
TEST_F(Json, RealKeysAndMarksOfAnyRealEncode)
{
    const struct
    {
        double key;
        const char* text;
    } keys[] = {{2.7, "2"},
                {-2.7, "-2"},
                {-0.5, "0"},
                {5e9, "5000000000"},
                {1e20, "100000000000000000000"},
                {NAN, "nan"},
                {INFINITY, "inf"},
                {-INFINITY, "-inf"}};
    for (const auto& k : keys)
    {
        int32_t id = Decode("{}");
        V key(k.key), one(1.0);
        DsMap_GetById(id)->Add(key.v, one.v);
        EXPECT_EQ(Encode(id), std::string(R"({ ")") + k.text + R"(": 1.000000 })") << k.text;
    }
    int32_t hugeKey = Decode("{}");
    V key(1e300), one(1.0);
    DsMap_GetById(hugeKey)->Add(key.v, one.v);
    EXPECT_EQ(Encode(hugeKey).size(), std::strlen(R"({ "": 1.000000 })") + 301); // 1 and 300 more digits

    for (double bad : {double(NAN), 1e300, -1e300})
        for (uint32_t flag : {VALUE_FLAG_NESTED_MAP, VALUE_FLAG_NESTED_LIST})
        {
            int32_t id = Decode("{}");
            Value marked;
            Value_SetReal(marked, bad);
            marked.kind |= flag;
            V key("m");
            DsMap_GetById(id)->Add(key.v, marked);
            EXPECT_EQ(Encode(id), R"({ "m": null })") << bad;
        }
}

// A map holding a 24-level tree of arrays that each hold the level below twice (2^24 places, 25
// arrays) has a text of about 340 MB: it is refused at once, with the text bound's error, and no
// large block is made (the text was written up to the bound, 256 MiB, before the refusal).
TEST_F(Json, SharedArraysPastTheBoundAreRefusedBeforeAnyTextIsMade)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Error_SetTestCapture(true);
            Value tree = SharedTree(24);
            const int32_t id = Decode("{}");
            V key("t");
            DsMap_GetById(id)->Add(key.v, tree);
            // Any block of 16 MiB or more ends the process as an exhausted heap does.
            MemoryManager_SetFailureThreshold(size_t(16) << 20);
            Value out{};
            const bool made = JsonText_EncodeMap(id, out);
            const bool said = std::strstr(Error_LastReportForTest(), STRING_TOO_LONG_ERROR) != nullptr;
            std::_Exit(!made && said ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Json, PythonReadsWhatWeWrite)
{
    int32_t id = Decode(R"({"list": [1, 2.25, "x\"y", {"deep": [[]]}], "u": "\u00fc\t"})");
    std::string script = "import json,sys\nd=json.loads(sys.argv[1] if len(sys.argv)>1 else " +
                         std::string("open('/dev/stdin').read())\n");
    std::string text = Encode(id), out;
    std::string py = "import json\nd=json.loads(r'''" + text +
                     "''')\nprint(json.dumps(d, sort_keys=True, ensure_ascii=True))\n";
    if (!Python_Run(py, out)) GTEST_SKIP() << "python3 unavailable";
    EXPECT_EQ(out, "{\"list\": [1.0, 2.25, \"x\\\"y\", {\"deep\": [[]]}], \"u\": \"\\u00fc\\t\"}\n");
}

TEST_F(Json, HostileInputIsRefusedWithoutHarm)
{
    std::string deep(100000, '[');
    EXPECT_EQ(Decode(("{\"a\":" + deep).c_str()), -1);
    std::string nested = "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}";
    EXPECT_EQ(Decode(nested.c_str()), -1) << "deeper than the limit";
    std::string ok = "{\"a\":" + std::string(100, '[') + std::string(100, ']') + "}";
    EXPECT_GE(Decode(ok.c_str()), 0);
    EXPECT_EQ(Decode("{\"a\": 1} trailing"), -1);
    V none;
    EXPECT_EQ(Json_Decode(none.v), -1);
}

TEST_F(Json, DecodeIntoAddsToAnExistingMap)
{
    int32_t target = Decode(R"({"keep": "old"})");
    EXPECT_EQ(JsonText_DecodeInto(R"({"keep": "new", "add": [1]})", target), -1);
    EXPECT_EQ(Text(target, "keep"), "old");
    EXPECT_NE(Member(target, "add"), nullptr);
    EXPECT_EQ(JsonText_DecodeInto("[1]", -1), -1) << "not an object";
}

// An escaped surrogate pair is one character of four bytes, and our reader takes it (a document
// with such characters is not handed to json-c).
TEST_F(Json, EscapedSurrogatePairsReadAsOneCharacter)
{
    const int32_t id = JsonText_ReadPlain(R"({"s": "\ud83d\ude00-\uD834\uDD1E-\udbff\udfff"})", false);
    ASSERT_GE(id, 0);
    EXPECT_EQ(Text(id, "s"), "\xF0\x9F\x98\x80-\xF0\x9D\x84\x9E-\xF4\x8F\xBF\xBF");
}

// Our plain reader against json-c on the same texts: whatever it takes, json-c reads to the same
// tree with the same ids; what it leaves, it leaves without a trace in the id tables.
TEST_F(Json, PlainReaderAgreesWithJsonC)
{
    const char* cases[] = {
        R"({"a": 1, "b": [true, false, null], "c": {"d": "e"}, "n": null})",
        R"({"i": -0, "j": 123456789012345678, "k": -9007199254740993, "f": -0.0, "e": 1E+2, "g": 2.5e-3})",
        R"({"tiny": 4.9e-324, "sub": 2.2250738585072011e-308, "big": 1.7976931348623157e308})",
        R"({"esc": "\"\\\/\b\f\n\r\t", "u": "\u0041\u00e9\u20ac\uFFFF", "raw": ")" "\xc3\xa9\xff" "\"}",
        R"({"": "", "x": [], "y": {}, "z": [[[]], {"q": [{}]}]})",
        "  {\"a\"\t:\r[ 1 ,\n2 ] }  ",
        R"({"pairs": "\ud83d\ude00 \uD800\uDC00\udbff\udfff", "mix": "a\n\ud834\udd1e\"b\u00e9"})",
        // Not plain: json-c decides (it may accept or refuse).
        R"({"a": 1, "a": 2})", R"({"a": null, "a": 2})", R"({"a": 1, "b": 2, "a": null})",
        R"({"a": null, "b": null, "c": 1, "b": 3})", R"({"x": null, "y": null, "x": null})",
        R"({"a": null, "o": {"a": null, "b": 1}, "b": null, "c": [{"b": null}]})",
        R"({"big": 1234567890123456789012})", R"({"huge": 1e400})", R"({"nan": NaN, "inf": -Infinity})",
        R"({"lone": "\udc00"})", R"({"zero": "a\u0000b"})", R"({"high": "\ud800"})",
        R"({"high": "\ud800x"})", R"({"high": "\ud800\u0041"})", R"({"two": "\ud800\ud800"})",
        R"({"cut": "\ud800\udc"})", R"({"cut": "\ud800\)",
        R"({'single': 1})", R"({"c": 1 /* note */})", R"({"t": [1, 2,]})", R"({"lead": 01})",
        "{\"ctl\": \"a\tb\"}", R"({"T": True})", R"({"dot": 1.})", R"({"bad": "\x"})", "{\"v\":\v1}",
        R"({"a": 1} x)", R"({"a": )", R"({"a")", "{", "", "[1, 2]",
    };
    std::vector<std::string> texts(std::begin(cases), std::end(cases));
    // Random documents: numbers of every length and exponent, escapes, raw bytes, repeats.
    std::mt19937 rng(20261215);
    auto pick = [&rng](int n) { return int(rng() % uint32_t(n)); };
    std::function<std::string(int)> value = [&](int depth) -> std::string
    {
        switch (pick(depth > 4 ? 4 : 7))
        {
        case 0:
        {
            std::string digits = std::to_string(rng()) + std::to_string(rng());
            return (pick(2) ? "-" : "") + digits.substr(0, size_t(1 + pick(21)));
        }
        case 1:
        {
            char text[64];
            double d;
            uint64_t bits = (uint64_t(rng()) << 32) | rng();
            std::memcpy(&d, &bits, 8);
            if (!std::isfinite(d)) d = 1.5;
            if (pick(2))
                std::snprintf(text, sizeof text, "%.17g", d);
            else
                std::snprintf(text, sizeof text, "%.*e", pick(3) + 1, d);
            return text;
        }
        case 2:
        {
            std::string s = "\"";
            for (int i = pick(8); i > 0; --i)
            {
                static const char* bits[] = {"a",      "\\n",    "\\\"",     "\\u00e9", "\xe2\x82\xac",
                                             "\xff",   "\\/",    "k",       "\\u12Ab", "text ",
                                             "\\ud83d\\ude00", "\\u0000", "\\ud800"};
                // The last two (json-c's own cases) come one time in forty.
                s += bits[pick(40) == 0 ? 11 + pick(2) : pick(11)];
            }
            return s + "\"";
        }
        case 3: return pick(3) == 0 ? "null" : (pick(2) ? "true" : "false");
        case 4:
        case 5:
        {
            std::string s = "{";
            for (int i = pick(5); i > 0; --i)
                s += "\"k" + std::to_string(pick(40)) + "\": " + value(depth + 1) + (i > 1 ? ", " : "");
            return s + "}";
        }
        default:
        {
            std::string s = "[";
            for (int i = pick(5); i > 0; --i) s += value(depth + 1) + (i > 1 ? "," : "");
            return s + "]";
        }
        }
    };
    for (int i = 0; i < 1500; ++i)
        texts.push_back(i % 5 == 4 ? "[" + value(1) + ", " + value(1) + "]"
                                   : "{\"root\": " + value(0) + ", \"r2\": " + value(1) + "}");
    int taken = 0;
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        // An array is read as json_decode reads it: wrapped as the member "default".
        const bool array = text[0] == '[';
        DsTables_Reset();
        Decode("{}"); // a map and a list already there: ids do not start at 0
        DsListTable.Add(new CDS_List());
        const int32_t maps = DsMapTable.count, lists = DsListTable.count;
        const int32_t mapFree = DsMapTable.firstFree, listFree = DsListTable.firstFree;
        const int32_t plain = JsonText_ReadPlain(text.c_str(), array);
        if (plain < 0)
        {
            EXPECT_EQ(DsMapTable.count, maps) << "left behind";
            EXPECT_EQ(DsListTable.count, lists) << "left behind";
            EXPECT_EQ(DsMapTable.firstFree, mapFree);
            EXPECT_EQ(DsListTable.firstFree, listFree);
            continue;
        }
        ++taken;
        const std::string mine = DumpMap(plain);
        DsTables_Reset();
        Decode("{}");
        DsListTable.Add(new CDS_List());
        const int32_t library =
            JsonText_ReadLibrary(array ? ("{ \"default\" : " + text + " }").c_str() : text.c_str());
        ASSERT_EQ(plain, library);
        ASSERT_EQ(mine, DumpMap(library));
    }
    EXPECT_GT(taken, 700) << "the plain reader takes most plain texts";
}

// Numbers come out exactly as printf's "%lf" and "%.17g" write them, and the exact form (but for
// negative zero, which "%.17g" writes as the integer -0) reads back to the same double.
TEST_F(Json, NumbersAreWrittenAsPrintfWritesThem)
{
    std::vector<double> values = {0.0, -0.0, 0.5, 1e-7, 5e-7, -5e-7, 4.9999995e-7, 123456.0000005, 0.1, 2.675,
                                  1e15, 1e16, 1e17, 1e21, 1e22, 1e300, -1.7976931348623157e308, 2.2250738585072014e-308,
                                  4.9e-324, 9007199254740993.0, NAN, -NAN, INFINITY, -INFINITY};
    std::mt19937_64 rng(42);
    for (int i = 0; i < 3000; ++i)
    {
        const uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, 8);
        values.push_back(i % 2 ? d : double(int64_t(bits % 2000000001) - 1000000000) / 1024.0);
    }
    const int32_t id = Decode("{}");
    V key("v");
    for (double d : values)
    {
        char printf6[400], printf17[64];
        std::snprintf(printf6, sizeof printf6, "%lf", d);
        std::snprintf(printf17, sizeof printf17, "%.17g", d);
        DsMap_GetById(id)->Replace(key.v, V(d).v);
        Value out{};
        ASSERT_TRUE(JsonText_EncodeMap(id, out));
        EXPECT_EQ(std::string(out.str), std::string("{ \"v\": ") + printf6 + " }");
        ExpectMeasured(id, JsonNumbers::Printf, out.str);
        Value_Release(out);
        ASSERT_TRUE(JsonText_EncodeMap(id, out, JsonNumbers::Exact));
        ExpectMeasured(id, JsonNumbers::Exact, out.str);
        if (std::isfinite(d))
        {
            const std::string exact = d == 0 && std::signbit(d) ? "-0.0" : printf17;
            EXPECT_EQ(std::string(out.str), std::string("{ \"v\": ") + exact + " }");
            const int32_t back = JsonText_DecodeInto(out.str, -1);
            const Value* v = Member(back, "v");
            ASSERT_TRUE(v && v->Kind() == VALUE_REAL) << out.str;
            EXPECT_EQ(std::memcmp(&v->real, &d, 8), 0) << out.str;
            DsMap_Destroy(back);
        }
        Value_Release(out);
    }
}

} // namespace
