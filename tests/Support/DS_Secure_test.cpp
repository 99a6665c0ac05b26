// Secure map files: round trips of awkward values, the machine tag against an independent HKDF,
// and files that must not load (foreign, short, tampered, not JSON).
#include "Support/DS_Secure.h"

#include "Base/Base_Hash.h"
#include "Function/Function_DS.h"
#include "Linux/Platform.h"
#include "Platform/MemoryManager.h"
#include "Support/DS_Map.h"
#include "Support/DS_TestUtil.h"
#include "Support/FileTestRoot.h"
#include "Support/PythonOracle.h"
#include "Support/Support_Json.h"

#include <cmath>
#include <string>

namespace
{
class SecureFiles : public FileTestRoot
{
  protected:
    void TearDown() override
    {
        // The tests leave the maps they decode or load in the table, so it is emptied here to keep
        // them out of the next test.
        DsTables_Reset();
        FileTestRoot::TearDown();
    }
    static std::string Tag(const char* id)
    {
        // The returned text belongs to the caller, so it is copied before being freed.
        char* t = DsMap_MachineTagFor(id);
        std::string s = t;
        MemoryManager_Free(t);
        return s;
    }
    static double Real(int32_t map, const char* key)
    {
        V k(key);
        DsMapEntry* e = DsMap_GetById(map)->Find(k.v);
        // A missing key gives -12345, so a lost entry fails its comparison instead of
        // dereferencing null. The map id itself must be valid.
        return e ? e->value.real : -12345;
    }
};

TEST_F(SecureFiles, RoundTripKeepsExactNumbersAndNesting)
{
    V text(R"({"small": 1e-7, "third": 0.1, "big": 1e300, "o": {"l": [1, "two"]}})");
    int32_t id = Json_Decode(text.v);
    ASSERT_GE(id, 0);
    V nanKey("nan"), infKey("inf"), ninfKey("ninf");
    CDS_Map* m = DsMap_GetById(id);
    // JSON has no number form for NaN or the infinities, so these entries are added directly
    // rather than through the decoded text.
    m->Add(nanKey.v, Value_MakeReal(std::nan("")));
    m->Add(infKey.v, Value_MakeReal(INFINITY));
    m->Add(ninfKey.v, Value_MakeReal(-INFINITY));
    ASSERT_TRUE(DsMap_SecureSave(id, "s/map.dat"));

    std::string file = ReadText(save + "/s/map.dat");
    ASSERT_GT(file.size(), 80u);
    char* own = DsMap_MachineTag();
    // The tag fills the first 80 characters: two SHA-1 blocks of 20 bytes, written as hex. The
    // body follows it.
    EXPECT_EQ(file.substr(0, 80), own);
    MemoryManager_Free(own);

    int32_t back = DsMap_SecureLoad("s/map.dat");
    ASSERT_GE(back, 0);
    EXPECT_EQ(Real(back, "small"), 1e-7);
    EXPECT_EQ(Real(back, "third"), 0.1);
    EXPECT_EQ(Real(back, "big"), 1e300);
    EXPECT_TRUE(std::isnan(Real(back, "nan")));
    EXPECT_EQ(Real(back, "inf"), INFINITY);
    EXPECT_EQ(Real(back, "ninf"), -INFINITY);
    V o("o");
    DsMapEntry* nested = DsMap_GetById(back)->Find(o.v);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->value.kind, VALUE_REAL | VALUE_FLAG_NESTED_MAP);
    EXPECT_FALSE(DsMap_SecureSave(9999, "none.dat"));
}

TEST_F(SecureFiles, TagIsHkdfSha1OfTheMachineId)
{
    std::string out;
    // The id is first condensed into a key, then each block hashes the previous block, the label
    // and a counter. Two rounds give 40 bytes, printed as 80 hex digits.
    const char* py = "import hmac,hashlib\n"
                     "label=b'vantor runner: secure ds_map file tag v1'\n"
                     "prk=hmac.new(label,b'0123abcd',hashlib.sha1).digest()\n"
                     "t=b'';okm=b''\n"
                     "for i in (1,2):\n"
                     "  t=hmac.new(prk,t+label+bytes([i]),hashlib.sha1).digest();okm+=t\n"
                     "print(okm.hex())\n";
    if (!Python_Run(py, out)) GTEST_SKIP() << "python3 unavailable";
    EXPECT_EQ(Tag("0123abcd") + "\n", out);
    EXPECT_NE(Tag("0123abcd"), Tag("0123abce"));
    char* id = nullptr;
    Platform_GetMachineGuid(&id);
    ASSERT_NE(id, nullptr);
    // A line break kept in the id would enter the hash and change the tag.
    EXPECT_EQ(std::string(id).find('\n'), std::string::npos);
    MemoryManager_Free(id);
}

TEST_F(SecureFiles, ForeignShortTamperedAndMalformedFilesDoNotLoad)
{
    V text(R"({"a": 1})");
    int32_t id = Json_Decode(text.v);
    ASSERT_TRUE(DsMap_SecureSave(id, "good.dat"));
    std::string good = ReadText(save + "/good.dat");

    std::string foreign = Tag("another machine") + good.substr(80);
    std::string tampered = good;
    // The replacement is still a hex digit but certainly a different one, so only the tag's
    // content is wrong, not its form.
    tampered[3] = tampered[3] == 'a' ? 'b' : 'a';
    // The tag is the correct one here, so the refusal has to come from the body.
    std::string notJson = good.substr(0, 80) + "bm90IGpzb24A"; // "not json\0"
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"foreign", foreign}, {"tampered", tampered}, {"short", good.substr(0, 40)}, {"not json", notJson},
        {"empty body", good.substr(0, 80)},
    };
    // Comparing the count afterwards catches a load that returns -1 but leaves a map behind in the
    // table.
    int32_t before = DsMapTable.count;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteText(save + "/bad.dat", c.bytes);
        EXPECT_EQ(DsMap_SecureLoad("bad.dat"), -1);
    }
    EXPECT_EQ(DsMapTable.count, before) << "no map was created";
    EXPECT_EQ(DsMap_SecureLoad("missing.dat"), -1);
    // These bytes load from the save area, so only their location can cause the refusal.
    WriteText(prog + "/shipped.dat", good);
    EXPECT_EQ(DsMap_SecureLoad("shipped.dat"), -1) << "the save area only";
}
} // namespace
