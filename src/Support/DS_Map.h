// CDS_Map: the ds_map container, a chained hash table of (key, value) entries.
//   Hash: CRC-32 register (no final inversion) of a String key's text, or of the 8 payload bytes
//   of any other key. Bucket = hash AND (bucket count - 1); new entries go to the end of their
//   bucket, so iteration is by ascending bucket, then insertion order within a bucket. The
//   bucket count stays fixed (scripts see its order), but those buckets are only an order: the
//   chains live in fewer physical buckets, each holding a run of neighbouring buckets in that
//   order, allocated at the first entry and doubled as entries arrive (at most one physical per
//   bucket), so a small map costs what it holds and a walk never visits thousands of empty
//   buckets. Keys are found through an open-addressing index over the nodes that grows with the
//   count, so a lookup costs the same at any size.
//   A Real value marked with ValueFlag_NestedList / ValueFlag_NestedMap owns that container:
//   Clear and the destructor destroy it (Delete, CopyFrom and ReadText do not).
// Also here: the map text format (flag:key:value,...), the builders of asynchronous result maps
// (DsMap_CreateFromTriples and the fast adds).
// Depends on: DS_Common, the CRC-32 of Base. Main thread only.
#pragma once
#include "Support/DS_Common.h"

struct DsMapEntry
{
    Value key;
    Value value;
};

struct DsMapNode
{
    DsMapNode* prev;
    DsMapNode* next;
    uint32_t hash;
    uint64_t sequence; // order of addition (a bucket's chain runs in this order)
    DsMapEntry entry;
};

// A physical bucket: a chain ordered by bucket, then by addition.
struct DsMapBucket
{
    DsMapNode* first;
    DsMapNode* last;
};

class CDS_Map : public DsPooled
{
public:
    static constexpr int32_t kDefaultBuckets = 4096;

    CDS_Map() : CDS_Map(kDefaultBuckets) {}
    // A count of 0 or less gives one bucket. Nothing is allocated before the first entry.
    explicit CDS_Map(int32_t bucketCount);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    DsMapEntry* Find(const Value& key) const;
    bool Exists(const Value& key) const { return Find(key) != nullptr; }
    // False (map unchanged) when the key is present.
    bool Add(const Value& key, const Value& value);
    // previous, when given, receives the old value, or the new one when the key was absent.
    void Set(const Value& key, const Value& value, Value* previous);
    // True when an entry was replaced, false when the entry was added.
    bool Replace(const Value& key, const Value& value);
    bool Delete(const Value& key);
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    // Destroys the containers owned by marked values, then frees every entry.
    void Clear();
    // Copies source's entries in its iteration order; marks are copied, so both maps then name
    // the same nested containers. Copying onto itself changes nothing.
    void CopyFrom(const CDS_Map* source);

    DsMapEntry* FindFirst() const;
    DsMapEntry* FindLast() const;
    // The entry after / before the first one whose key equals key by kind and exact payload
    // (reals by ==, strings by bytes, Int64 by value); null when none.
    DsMapEntry* FindNext(const Value& key) const;
    DsMapEntry* FindPrevious(const Value& key) const;

    // The map text format; the caller owns the text (an empty map gives ""). Null when the text
    // would pass TEXT_LENGTH_MAX (*status, when given, is then TooLong).
    char* WriteText(DsTextStatus* status = nullptr) const;
    // Replaces the entries (nested containers are not destroyed) by those of the text.
    bool ReadText(const char* text);

    // Adds (key text, String copy of text) when text is not null, else (key text, Real real).
    bool AddRealOrString(const char* key, double real, const char* text);
    // Add without copies: when the key is absent the entry takes key and value as they are and
    // both are left Undefined; when it is present nothing changes and false is returned.
    bool AddTaken(Value& key, Value& value);

    // Iteration for engine code (JSON, debugger): first node and the node after a node.
    DsMapNode* FirstNode() const;
    DsMapNode* NextNode(const DsMapNode* node) const;
    int32_t BucketCount() const { return m_mask + 1; }

    bool m_clearing = false; // set while Clear runs, so a cycle of owners does not come back here

private:
    DsMapNode* FindNode(const Value& key, uint32_t hash) const;
    // FindNode in a map that may hold equal keys (m_equalKeys).
    DsMapNode* FindFirstAdded(const Value& key, uint32_t hash) const;
    // The node the iteration walk reaches first whose key equals key exactly (see FindNext).
    DsMapNode* WalkFind(const Value& key) const;
    // The index: node pointers by hash, linear probing, at most half full.
    uint32_t IndexHome(uint32_t hash) const { return (hash * 2654435769u) >> m_indexShift; }
    void IndexInsert(DsMapNode* node);
    void IndexRemove(DsMapNode* node);
    void IndexGrow();
    void Append(uint32_t hash, const Value& key, const Value& value);
    // Puts a filled node into its chain (growing the physical buckets first when due).
    void Link(DsMapNode* node);
    uint32_t OrderBucket(uint32_t hash) const { return hash & static_cast<uint32_t>(m_mask); }
    uint32_t Physical(uint32_t hash) const { return OrderBucket(hash) >> m_shift; }
    int32_t PhysicalCount() const
    {
        return m_buckets ? static_cast<int32_t>(static_cast<uint32_t>(m_mask) >> m_shift) + 1 : 0;
    }
    // Replaces the physical buckets by (mask >> shift) + 1 of them, keeping the order.
    void Rebucket(int shift);
    void Unlink(DsMapNode* node);
    void RemoveAll();
    DsMapNode* LastNode() const;
    DsMapNode* PrevNode(const DsMapNode* node) const;

    DsMapBucket* m_buckets = nullptr; // physical buckets; null while the map holds nothing
    int m_shift = 0;                  // physical bucket = (hash & m_mask) >> m_shift
    int32_t m_mask = 0;               // bucket count - 1: the order scripts see
    int32_t m_count = 0;
    DsMapNode** m_index = nullptr;
    uint32_t m_indexMask = 0; // capacity - 1 (no index while 0 and m_index is null)
    int m_indexShift = 32;
    uint64_t m_sequence = 0;
    bool m_equalKeys = false; // a text read into the map may have named a key twice (until emptied)
};

// The hash of a key as the map stores it.
uint32_t DsMap_Hash(const Value& key);

// --- Engine builders --------------------------------------------------------------------------
// A new map (4,096 buckets) from count triples (const char* key, double real, const char* text);
// a triple gives a String value when text is not null, else the Real. The first of duplicate
// keys wins. Returns the new id. The caller keeps its texts.
extern "C" int DsMap_CreateFromTriples(int count, ...);
// Add (key, Real) or (key, String copy) to the map with that id; false when the key was present
// or the id names no map.
extern "C" bool DsMap_AddRealFast(int id, const char* key, double real);
extern "C" bool DsMap_AddStringFast(int id, const char* key, const char* text);
