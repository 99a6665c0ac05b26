// JSON text to nested ds containers and back: the wrapping rules of json_decode, the fixed text
// form of json_encode (checked against Python's json reading it), and hostile input.
#include "Support/Support_Json.h"

#include "Function/Function_DS.h"
#include "Support/DS_List.h"
#include "Support/DS_Map.h"
#include "Support/DS_TestUtil.h"
#include "Support/PythonOracle.h"

#include <string>

namespace
{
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
        return text;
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

    // A map that contains itself is written with null where it comes back.
    int32_t self = Decode("{}");
    Value marked;
    Value_SetReal(marked, self);
    marked.kind |= VALUE_FLAG_NESTED_MAP;
    V key("me");
    DsMap_GetById(self)->Add(key.v, marked);
    EXPECT_EQ(Encode(self), R"({ "me": null })");
    DsMap_GetById(self)->Delete(key.v);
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
} // namespace
