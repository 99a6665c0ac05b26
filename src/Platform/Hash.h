// HashTable: the chained hash table keyed by integer ids used by every id-keyed registry (the
// surface table, the instance id hash, ds_map, physics tables). The bucket count is a power of
// two fixed for the table's life (no rehashing); a key's bucket is key AND mask; each bucket is
// a doubly linked chain in insertion order; duplicate keys are allowed (the first one wins).
// Nodes come from the memory manager. Not thread-safe: one thread per table.
#pragma once
#include "Platform/MemoryManager.h"

#include <cstdint>
#include <type_traits>

// What happens to a node's value when the node goes.
enum HashDeleteMode : int
{
    HASH_KEEP = 0,   // left alone
    HASH_DELETE = 1, // deleted as an object of the table's value type
    HASH_FREE = 2,   // freed through the memory manager
};

template <typename T> struct HashNode
{
    HashNode* prev;
    HashNode* next;
    int32_t key;
    T* value;
};

template <typename T> struct HashBucket
{
    HashNode<T>* head;
    HashNode<T>* tail;
};

template <typename T> struct HashTable
{
    HashBucket<T>* buckets;
    int32_t mask;
    int32_t count;

    // The bucket count is rounded up to a power of two (at least 1).
    explicit HashTable(int32_t bucketCount)
    {
        int32_t n = 1;
        while (n < bucketCount && n < (1 << 30)) n <<= 1;
        buckets = static_cast<HashBucket<T>*>(MM_Alloc(sizeof(HashBucket<T>) * n, true));
        mask = n - 1;
        count = 0;
    }
    // Frees the nodes (values are left alone: owners clear with their mode first) and buckets.
    ~HashTable();
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;
};

template <typename T> struct HashIterator
{
    int32_t bucket; // start at 0
    HashNode<T>* node;
    HashTable<T>* table;
};

template <typename T> HashNode<T>* Hash_Insert(HashTable<T>* table, int32_t key, T* value)
{
    auto* node = static_cast<HashNode<T>*>(MM_Alloc(sizeof(HashNode<T>), true));
    node->key = key;
    node->value = value;
    HashBucket<T>& b = table->buckets[key & table->mask];
    node->prev = b.tail;
    if (b.tail) b.tail->next = node;
    else b.head = node;
    b.tail = node;
    ++table->count;
    return node;
}

template <typename T> HashNode<T>* Hash_FindNode(const HashTable<T>* table, int32_t key)
{
    for (HashNode<T>* n = table->buckets[key & table->mask].head; n; n = n->next)
        if (n->key == key) return n;
    return nullptr;
}

// The value of the first node with this key, or null.
template <typename T> T* Hash_Find(const HashTable<T>* table, int32_t key)
{
    HashNode<T>* n = Hash_FindNode(table, key);
    return n ? n->value : nullptr;
}

template <typename T> void Hash_DisposeValue(T* value, int mode)
{
    if (!value) return;
    if (mode == HASH_DELETE)
    {
        if constexpr (!std::is_void_v<T>) delete value;
    }
    else if (mode == HASH_FREE) MemoryManager_Free(value);
}

// Removes the first node with this key; false when there is none.
template <typename T> bool Hash_Delete(HashTable<T>* table, int32_t key, int mode)
{
    HashNode<T>* n = Hash_FindNode(table, key);
    if (!n) return false;
    HashBucket<T>& b = table->buckets[key & table->mask];
    if (n->prev) n->prev->next = n->next;
    else b.head = n->next;
    if (n->next) n->next->prev = n->prev;
    else b.tail = n->prev;
    --table->count;
    T* value = n->value;
    MemoryManager_Free(n);
    Hash_DisposeValue(value, mode);
    return true;
}

// Removes every node, last bucket first; the bucket array stays.
template <typename T> void Hash_Clear(HashTable<T>* table, int mode)
{
    for (int32_t i = table->mask; i >= 0; --i)
    {
        HashNode<T>* n = table->buckets[i].head;
        table->buckets[i].head = table->buckets[i].tail = nullptr;
        while (n)
        {
            HashNode<T>* next = n->next;
            T* value = n->value;
            MemoryManager_Free(n);
            Hash_DisposeValue(value, mode);
            n = next;
        }
    }
    table->count = 0;
}

template <typename T> HashTable<T>::~HashTable()
{
    Hash_Clear(this, HASH_KEEP);
    MemoryManager_Free(buckets);
}

// From the iterator's bucket index on, the head of the first non-empty bucket; at the end the
// index becomes -1 and the result null.
template <typename T> T* Hash_IterSeekBucket(HashIterator<T>* it)
{
    if (it->bucket >= 0)
    {
        for (; it->bucket <= it->table->mask; ++it->bucket)
        {
            if (HashNode<T>* head = it->table->buckets[it->bucket].head)
            {
                it->node = head;
                return head->value;
            }
        }
    }
    it->bucket = -1;
    it->node = nullptr;
    return nullptr;
}

template <typename T> T* Hash_IterNext(HashIterator<T>* it)
{
    if (!it->node) return nullptr;
    if (it->node->next)
    {
        it->node = it->node->next;
        return it->node->value;
    }
    if (it->bucket >= 0 && it->bucket < it->table->mask)
    {
        ++it->bucket;
        return Hash_IterSeekBucket(it);
    }
    it->bucket = -1;
    it->node = nullptr;
    return nullptr;
}
