// HashTable and PointerArray: duplicate keys, bucket order, iteration, deletion modes, growth.
#include "Platform/Hash.h"
#include "Platform/List.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
// Counts its live objects, so a test can tell whether the table destroyed a value or merely
// dropped its pointer.
struct Tracked
{
    static inline int alive = 0;
    int id;
    explicit Tracked(int i) : id(i) { ++alive; }
    ~Tracked() { --alive; }
};
} // namespace

TEST(HashTable, DuplicateKeysAndSharedBuckets)
{
    // The mask is the size less one, and key & mask picks the bucket: 129 & 127 and 257 & 127 are
    // both 1.
    HashTable<int> table(128);
    EXPECT_EQ(table.mask, 127);
    int a = 1, b = 2, c = 3;
    Hash_Insert(&table, 1, &a);
    Hash_Insert(&table, 129, &b); // same bucket as 1
    Hash_Insert(&table, 1, &c);   // duplicate key
    EXPECT_EQ(table.count, 3);
    EXPECT_EQ(Hash_Find(&table, 1), &a);
    EXPECT_EQ(Hash_Find(&table, 129), &b);
    // Key 257 lands in the occupied bucket 1, so a miss here shows that the lookup compares whole
    // keys.
    EXPECT_EQ(Hash_Find(&table, 257), nullptr);

    // New nodes go to the tail, which is why a lookup among duplicates finds the oldest.
    HashBucket<int>& bucket = table.buckets[1];
    std::vector<int*> chain;
    for (HashNode<int>* n = bucket.head; n; n = n->next) chain.push_back(n->value);
    EXPECT_EQ(chain, (std::vector<int*>{&a, &b, &c}));

    EXPECT_TRUE(Hash_Delete(&table, 1, HASH_KEEP)); // removes the first inserted
    EXPECT_EQ(Hash_Find(&table, 1), &c);
    EXPECT_TRUE(Hash_Delete(&table, 1, HASH_KEEP));
    EXPECT_FALSE(Hash_Delete(&table, 1, HASH_KEEP));
    EXPECT_EQ(table.count, 1);
    // Removing c took the last node, so the tail must have moved back to b; a stale tail would
    // make the next insert link onto a removed node.
    EXPECT_EQ(bucket.head, bucket.tail);

    // Negative keys mask into range too.
    Hash_Insert(&table, -1, &a);
    EXPECT_EQ(Hash_Find(&table, -1), &a);
    EXPECT_EQ(table.buckets[127].head->value, &a);
}

TEST(HashTable, IterationByBucket)
{
    // 19 & 15 is 3, so keys 3 and 19 share a bucket. The walk goes by bucket and then by insertion
    // order, so key 10 comes last although it went in first.
    HashTable<int> table(16);
    int v3a = 30, v3b = 31, v10 = 100;
    Hash_Insert(&table, 10, &v10);
    Hash_Insert(&table, 3, &v3a);
    Hash_Insert(&table, 19, &v3b);

    HashIterator<int> it{0, nullptr, &table};
    std::vector<int*> seen;
    for (int* v = Hash_IterSeekBucket(&it); v; v = Hash_IterNext(&it)) seen.push_back(v);
    EXPECT_EQ(seen, (std::vector<int*>{&v3a, &v3b, &v10}));
    EXPECT_EQ(it.bucket, -1);
    EXPECT_EQ(it.node, nullptr);
    // A finished iterator stays finished: another call returns null again and does not start over.
    EXPECT_EQ(Hash_IterNext(&it), nullptr);

    // A value in the last bucket ends the walk cleanly.
    HashTable<int> small(4);
    Hash_Insert(&small, 3, &v3a);
    HashIterator<int> last{0, nullptr, &small};
    EXPECT_EQ(Hash_IterSeekBucket(&last), &v3a);
    EXPECT_EQ(Hash_IterNext(&last), nullptr);
    EXPECT_EQ(last.bucket, -1);

    HashTable<int> empty(8);
    HashIterator<int> none{0, nullptr, &empty};
    EXPECT_EQ(Hash_IterSeekBucket(&none), nullptr);
    EXPECT_EQ(none.bucket, -1);
}

TEST(HashTable, DeleteAndClearModes)
{
    HashTable<Tracked> table(8);
    // Twenty keys in eight buckets leave two or three nodes in each, so clearing has to follow
    // whole chains.
    for (int i = 0; i < 20; ++i) Hash_Insert(&table, i, new Tracked(i));
    EXPECT_EQ(Tracked::alive, 20);
    EXPECT_TRUE(Hash_Delete(&table, 5, HASH_DELETE));
    EXPECT_EQ(Tracked::alive, 19);
    Tracked keep(99);
    Hash_Insert(&table, 99, &keep);
    // keep lives on the stack, so it must leave the table before the clear that deletes every
    // remaining value. It is then the one object still alive.
    Hash_Delete(&table, 99, HASH_KEEP);
    Hash_Clear(&table, HASH_DELETE);
    EXPECT_EQ(Tracked::alive, 1);
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(Hash_Find(&table, 3), nullptr);

    HashTable<char> blocks(4);
    Hash_Insert(&blocks, 1, static_cast<char*>(MM_Alloc(10, false)));
    Hash_Insert(&blocks, 2, static_cast<char*>(MM_Alloc(10, false)));
    EXPECT_TRUE(Hash_Delete(&blocks, 1, HASH_FREE));
    Hash_Clear(&blocks, HASH_FREE); // LeakSanitizer checks both blocks went
}

TEST(PointerArray, AddUniqueAndGrowth)
{
    PointerArray<int> list;
    PointerArray_Init(&list, 32);
    // Never filled in: the array stores and compares addresses only.
    int values[40];
    for (int i = 0; i < 32; ++i) EXPECT_EQ(PointerArray_AddUnique(&list, &values[i]), i);
    EXPECT_EQ(list.capacity, 32);
    // Adding a known pointer returns its old index and does not grow the array, even though all 32
    // places are taken.
    EXPECT_EQ(PointerArray_AddUnique(&list, &values[4]), 4);
    EXPECT_EQ(list.count, 32);
    EXPECT_EQ(PointerArray_AddUnique(&list, &values[32]), 32);
    EXPECT_EQ(list.capacity, 64);
    // Growth must carry the first 32 pointers over in order, since callers hold their indices.
    for (int i = 0; i < 33; ++i) EXPECT_EQ(list.items[i], &values[i]);
    PointerArray_Clear(&list);
    // This pointer had index 7 before the clear. Getting 0 shows that old entries are no longer
    // searched.
    EXPECT_EQ(PointerArray_AddUnique(&list, &values[7]), 0);
    PointerArray_Free(&list);

    PointerArray<int> unset; // never initialised: the first add makes room
    EXPECT_EQ(PointerArray_AddUnique(&unset, &values[0]), 0);
    EXPECT_EQ(unset.capacity, POINTER_ARRAY_INITIAL_CAPACITY);
    PointerArray_Free(&unset);
}
