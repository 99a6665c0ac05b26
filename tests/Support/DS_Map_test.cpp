// ds_map: iteration order against zlib's CRC-32, key identity, the walk of find_next and
// find_previous, the map text format, and the asynchronous result map builders.
#include "Support/DS_Map.h"
#include "Support/DS_TestUtil.h"
#include "Platform/MemoryManager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A key of map_order.txt: "s xHEXBYTES" (a string) or "r xHEXBYTES" (a little-endian double).
V KeyFromLine(const std::string& kind, const std::string& hex)
{
    std::string bytes;
    for (size_t i = 1; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    if (kind == "s") return V(bytes.c_str());
    double d;
    std::memcpy(&d, bytes.data(), 8);
    return V(d);
}

struct Orders
{
    std::vector<V> insert, order4096, order8;
};
Orders LoadOrders()
{
    Orders o;
    std::ifstream f(std::string(VANTOR_TEST_DATA_DIR) + "/ds/map_order.txt");
    std::string word, hex;
    std::vector<V>* into = nullptr;
    while (f >> word)
    {
        if (word == "insert") into = &o.insert;
        else if (word == "order")
        {
            f >> hex;
            into = hex == "8" ? &o.order8 : &o.order4096;
        }
        else
        {
            f >> hex;
            into->push_back(KeyFromLine(word, hex));
        }
    }
    return o;
}

bool SameKey(const Value& a, const Value& b)
{
    if (a.kind != b.kind) return false;
    if (a.kind == VALUE_STRING) return std::strcmp(a.str, b.str) == 0;
    return a.i64 == b.i64; // bit patterns: 0 and -0 differ
}
} // namespace

using DsMapTest = DsTest;

TEST_F(DsMapTest, IterationOrderFollowsZlibCrc)
{
    Orders o = LoadOrders();
    ASSERT_GT(o.insert.size(), 300u);
    for (int buckets : {4096, 8})
    {
        SCOPED_TRACE(buckets);
        CDS_Map map(buckets);
        for (const V& k : o.insert) ASSERT_TRUE(map.Add(k.v, V(1.0).v));
        const std::vector<V>& expect = buckets == 8 ? o.order8 : o.order4096;
        size_t i = 0;
        for (DsMapNode* n = map.FirstNode(); n; n = map.NextNode(n), ++i)
        {
            ASSERT_LT(i, expect.size());
            ASSERT_TRUE(SameKey(n->entry.key, expect[i].v)) << "position " << i;
        }
        EXPECT_EQ(i, expect.size());
        EXPECT_TRUE(SameKey(map.FindLast()->key, expect.back().v));
        // The script walk gives the same order forwards and backwards.
        EXPECT_TRUE(SameKey(map.FindNext(expect[0].v)->key, expect[1].v));
        EXPECT_TRUE(SameKey(map.FindPrevious(expect[2].v)->key, expect[1].v));
        EXPECT_EQ(map.FindNext(expect.back().v), nullptr);
        EXPECT_EQ(map.FindPrevious(expect[0].v), nullptr);
    }
    // One bucket: insertion order.
    CDS_Map one(1);
    for (const V& k : o.insert) one.Add(k.v, V(1.0).v);
    size_t i = 0;
    for (DsMapNode* n = one.FirstNode(); n; n = one.NextNode(n)) ASSERT_TRUE(SameKey(n->entry.key, o.insert[i++].v));
}

TEST_F(DsMapTest, KeysMatchByKindAndExactPayload)
{
    CDS_Map map;
    EXPECT_TRUE(map.Add(V(0.0).v, V("plus").v));
    EXPECT_TRUE(map.Add(V(-0.0).v, V("minus").v));
    EXPECT_TRUE(map.Add(V("1").v, V(1.0).v));
    EXPECT_FALSE(map.Add(V(0.0).v, V("again").v));
    EXPECT_EQ(map.Size(), 3);
    EXPECT_STREQ(map.Find(V(-0.0).v)->value.str, "minus");
    EXPECT_FALSE(map.Exists(V(1.0).v));
    // Int32 keys are found again whatever their unused payload bytes held.
    Value a, b;
    Value_SetInt32(a, 7);
    b = a;
    reinterpret_cast<uint8_t*>(&b)[6] = 0xAB;
    EXPECT_TRUE(map.Add(a, V(7.0).v));
    EXPECT_TRUE(map.Exists(b));
    // The walk of find_next knows only reals, strings and Int64.
    Value i32;
    Value_SetInt32(i32, 7);
    EXPECT_EQ(map.FindNext(i32), nullptr);
    EXPECT_EQ(map.FindPrevious(V().v), nullptr);
}

TEST_F(DsMapTest, ZeroAndNegativeBucketCountsStillWork)
{
    for (int buckets : {0, -5, 3})
    {
        CDS_Map map(buckets);
        for (int i = 0; i < 20; ++i) map.Add(V(i).v, V(i).v);
        EXPECT_EQ(map.Size(), 20);
        EXPECT_EQ(map.Find(V(13).v)->value.real, 13.0);
        EXPECT_TRUE(map.Delete(V(13).v));
        EXPECT_FALSE(map.Exists(V(13).v));
    }
}

TEST_F(DsMapTest, TextFormat)
{
    struct Case
    {
        V key, value;
        const char* text;
    };
    const Case cases[] = {
        {1.0, "A", "2:3FF0:41"},
        {"a", 0.0, "1:61:"},
        {-2.0, "", "2:C0:"},
        {"k", Int64V(5), "1:6B:0000000000000005"},
    };
    for (const Case& c : cases)
    {
        CDS_Map map;
        map.Add(c.key.v, c.value.v);
        EXPECT_EQ(TakeText(map.WriteText()), c.text);
        CDS_Map back;
        back.Add(V("old").v, V(1.0).v);
        ASSERT_TRUE(back.ReadText(c.text));
        ASSERT_EQ(back.Size(), 1) << c.text;
        const DsMapEntry* e = back.FindFirst();
        EXPECT_EQ(e->key.kind, c.key.Kind());
        // Only "is a String" survives: an Int64 comes back as a Real with the same bits.
        EXPECT_EQ(e->value.kind, c.value.Kind() == VALUE_STRING ? VALUE_STRING : VALUE_REAL);
        if (c.value.Kind() != VALUE_STRING)
        {
            EXPECT_EQ(e->value.i64, c.value.v.i64);
        }
    }
    CDS_Map empty;
    EXPECT_EQ(TakeText(empty.WriteText()), "");

    // Two entries, in iteration order, separated by one comma.
    CDS_Map two(1);
    two.Add(V("x").v, V(1.0).v);
    two.Add(V(2.0).v, V(3.0).v);
    EXPECT_EQ(TakeText(two.WriteText()), "1:78:3FF0,0:40:4008");
}

TEST_F(DsMapTest, MalformedTextsStayInsideTheText)
{
    // Truncated entries, odd digit counts, fields longer than 8 bytes, lower-case digits.
    const char* texts[] = {"3",  "3:", "0:3FF0", "0:3FF0:", "0:123456789ABCDEF0123:1", "1:6:7", "2:::,,,",
                           ",",  "0:F:F,", "1:6162636:a", "3:zz:zz", "0:::"};
    for (const char* t : texts)
    {
        CDS_Map map;
        EXPECT_TRUE(map.ReadText(t)) << t;
        EXPECT_LE(map.Size(), 4) << t;
    }
    CDS_Map map;
    map.ReadText("0:3FF0:4000,0:3FF0:4008"); // a key twice: two entries, lookups find the first
    EXPECT_EQ(map.Size(), 2);
    EXPECT_EQ(map.Find(V(1.0).v)->value.real, 2.0);
}

TEST_F(DsMapTest, ResultMapBuilders)
{
    int32_t id = DsMap_CreateFromTriples(4, "status", 0.0, static_cast<const char*>(nullptr), "result", 0.0, "text",
                                         "status", 9.0, static_cast<const char*>(nullptr), "empty", 5.0, "");
    CDS_Map* map = DsMap_GetById(id);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 3);
    EXPECT_EQ(map->Find(V("status").v)->value.real, 0.0); // the first of a duplicate key wins
    EXPECT_STREQ(map->Find(V("result").v)->value.str, "text");
    EXPECT_EQ(map->Find(V("empty").v)->value.kind, VALUE_STRING);

    EXPECT_FALSE(DsMap_AddRealFast(id, "status", 4.0));
    EXPECT_EQ(map->Find(V("status").v)->value.real, 0.0);
    EXPECT_TRUE(DsMap_AddStringFast(id, "new", "n"));
    EXPECT_FALSE(DsMap_AddRealFast(id + 7, "x", 1.0)) << "no map: nothing touched";
    EXPECT_FALSE(DsMap_AddStringFast(-1, "x", "y"));

    EXPECT_EQ(DsMap_GetById(DsMap_CreateFromTriples(0)) ->Size(), 0);
    EXPECT_TRUE(map->AddRealOrString("k", 5.0, nullptr));
    EXPECT_FALSE(map->AddRealOrString("k", 6.0, "x"));
    EXPECT_EQ(map->Find(V("k").v)->value.real, 5.0);
}

// The key index grows with the map and closes the holes deletions leave: every key stays
// findable, and the script walk still follows the buckets' order.
TEST_F(DsMapTest, IndexFindsEveryKeyThroughGrowthAndDeletion)
{
    CDS_Map map;
    const int n = 5000;
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(map.Add(V(i).v, V(i * 2).v));
    for (int i = 0; i < n; i += 3) ASSERT_TRUE(map.Delete(V(i).v));
    for (int i = 0; i < n; ++i)
    {
        const DsMapEntry* e = map.Find(V(i).v);
        if (i % 3 == 0)
            ASSERT_EQ(e, nullptr) << i;
        else
            ASSERT_TRUE(e && e->value.real == i * 2) << i;
    }
    int walked = 1;
    const DsMapNode* node = map.FirstNode();
    for (const DsMapEntry* e = map.FindFirst(); (e = map.FindNext(e->key)) != nullptr; ++walked)
    {
        node = map.NextNode(node);
        ASSERT_EQ(&node->entry, e);
    }
    EXPECT_EQ(walked, map.Size());
    // Cleared and filled again, the index starts over.
    map.Clear();
    EXPECT_EQ(map.Find(V(1).v), nullptr);
    ASSERT_TRUE(map.Add(V("a").v, V(1.0).v));
    EXPECT_EQ(map.Find(V("a").v)->value.real, 1.0);
}

// A text naming a key twice holds both entries; lookups and the walk find the first, and deleting
// it leaves the second findable.
TEST_F(DsMapTest, DuplicateKeysFromTextResolveToTheFirst)
{
    CDS_Map map;
    char* text = nullptr;
    {
        CDS_Map source;
        source.Add(V("k").v, V(1.0).v);
        text = source.WriteText();
    }
    std::string twice = std::string(text) + "," + text;
    MemoryManager_Free(text);
    twice.replace(twice.rfind(':') + 1, std::string::npos, "4000000000000000"); // 2.0
    ASSERT_TRUE(map.ReadText(twice.c_str()));
    ASSERT_EQ(map.Size(), 2);
    EXPECT_EQ(map.Find(V("k").v)->value.real, 1.0);
    EXPECT_EQ(map.FindNext(V("k").v)->value.real, 2.0);
    ASSERT_TRUE(map.Delete(V("k").v));
    EXPECT_EQ(map.Find(V("k").v)->value.real, 2.0);
}

// The order scripts see depends on the bucket count alone: ascending (hash AND (count - 1)), then
// addition within a bucket, however the map stores its chains. Checked against that rule,
// computed apart from the map, at every size while the storage grows, after deletions and
// re-additions, forwards and through the script walk backwards, for odd and power-of-two counts.
TEST_F(DsMapTest, OrderFollowsTheBucketCountAtEverySize)
{
    std::vector<V> keys;
    for (int i = 0; i < 12000; ++i)
    {
        switch (i % 4)
        {
        case 0: keys.emplace_back(("key" + std::to_string(i * 7919)).c_str()); break;
        case 1: keys.emplace_back(i * 0.25); break;
        case 2: keys.emplace_back(-i - 0.5); break;
        default: keys.push_back(Int64V(int64_t(i) << 20)); break;
        }
    }
    for (int buckets : {1, 3, 8, 100, 4096, 5000, 1 << 20})
    {
        SCOPED_TRACE(buckets);
        CDS_Map map(buckets);
        std::vector<const V*> added;
        auto check = [&]
        {
            std::vector<const V*> expect = added;
            const uint32_t mask = uint32_t(buckets - 1);
            std::stable_sort(expect.begin(), expect.end(), [mask](const V* a, const V* b)
                             { return (DsMap_Hash(a->v) & mask) < (DsMap_Hash(b->v) & mask); });
            size_t i = 0;
            for (DsMapNode* n = map.FirstNode(); n; n = map.NextNode(n), ++i)
                if (i >= expect.size() || !SameKey(n->entry.key, expect[i]->v))
                    return ::testing::AssertionFailure() << "at " << i << " of " << expect.size();
            if (i != expect.size()) return ::testing::AssertionFailure() << "walked " << i << " of " << expect.size();
            return ::testing::AssertionSuccess();
        };
        for (size_t i = 0; i < keys.size(); ++i)
        {
            ASSERT_TRUE(map.Add(keys[i].v, V(double(i)).v));
            added.push_back(&keys[i]);
            if (i < 200 || (i & (i + 1)) == 0)
            {
                ASSERT_TRUE(check()) << "after " << i + 1 << " additions";
            }
        }
        std::vector<const V*> kept, dropped;
        for (size_t i = 0; i < added.size(); ++i) (i % 7 == 3 ? dropped : kept).push_back(added[i]);
        for (const V* k : dropped) ASSERT_TRUE(map.Delete(k->v));
        added = kept;
        ASSERT_TRUE(check()) << "after deletions";
        for (const V* k : dropped) ASSERT_TRUE(map.Add(k->v, V(1.0).v));
        added.insert(added.end(), dropped.begin(), dropped.end());
        ASSERT_TRUE(check()) << "after re-additions";

        // The script walk backwards visits the reverse of the walk forwards.
        std::vector<const DsMapEntry*> forward;
        for (DsMapNode* n = map.FirstNode(); n; n = map.NextNode(n)) forward.push_back(&n->entry);
        size_t back = forward.size();
        for (const DsMapEntry* e = map.FindLast(); e; e = map.FindPrevious(e->key))
            ASSERT_EQ(e, forward[--back]);
        EXPECT_EQ(back, 0u);

        // The text form keeps the order: read into a map of the same count, it walks the same
        // (an Int64 key comes back as a Real of the same bits).
        CDS_Map copy(buckets);
        ASSERT_TRUE(copy.ReadText(TakeText(map.WriteText()).c_str()));
        DsMapNode* c = copy.FirstNode();
        for (const DsMapEntry* e : forward)
        {
            ASSERT_NE(c, nullptr);
            if (e->key.kind == VALUE_STRING)
                ASSERT_TRUE(SameKey(c->entry.key, e->key));
            else
                ASSERT_EQ(c->entry.key.i64, e->key.i64);
            c = copy.NextNode(c);
        }
        EXPECT_EQ(c, nullptr);

        // Cleared, the map starts again from nothing and keeps the same rule.
        map.Clear();
        added.clear();
        EXPECT_EQ(map.FirstNode(), nullptr);
        for (size_t i = 0; i < 50; ++i)
        {
            ASSERT_TRUE(map.Add(keys[i].v, V(1.0).v));
            added.push_back(&keys[i]);
        }
        ASSERT_TRUE(check()) << "after clearing";
    }
}
