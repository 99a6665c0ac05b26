// CDS_Map: the chained hash table, its iteration order, nested ownership, the map text format
// and the asynchronous result map builders.
#include "Support/DS_Map.h"

#include "Base/Base_Hash.h"
#include "Code/Code_Text.h"

#include <cmath>
#include <cstdarg>
#include <cstring>

namespace
{
// The 8 payload bytes as a stored copy holds them (Value_Copy zeroes what a kind does not use),
// so a key hashes the same whether it came from a script, a copy or the map itself.
uint64_t KeyPayload(const Value& key)
{
    switch (key.Kind())
    {
    case VALUE_REAL:
    case VALUE_INT64: return static_cast<uint64_t>(key.i64);
    case VALUE_INT32: return static_cast<uint32_t>(key.i32);
    case VALUE_STRING: return reinterpret_cast<uintptr_t>(key.str);
    case VALUE_ARRAY: return reinterpret_cast<uintptr_t>(key.arr);
    case VALUE_PTR: return reinterpret_cast<uintptr_t>(key.ptr);
    default: return 0;
    }
}

// The iteration walk's equality: the given kind word against the stored kind; exact payloads.
bool WalkEqual(const Value& given, const Value& stored)
{
    if (given.kind != stored.Kind()) return false;
    switch (given.kind)
    {
    case VALUE_REAL: return given.real == stored.real;
    case VALUE_STRING:
        if (!given.str || !stored.str) return given.str == stored.str;
        return std::strcmp(given.str, stored.str) == 0;
    case VALUE_INT64: return given.i64 == stored.i64;
    default: return false;
    }
}

// A stored key against the key looked for, as Value_Equal answers: texts compared in place, by
// their kept lengths before their bytes (a key found by its hash is mostly the same text or
// equal, and a text of another length is told apart without reading it).
inline bool SameKey(const Value& stored, const Value& key)
{
    if (stored.Kind() != VALUE_STRING || key.Kind() != VALUE_STRING) return Value_Equal(stored, key);
    const char* a = stored.str;
    const char* b = key.str;
    if (a == b) return true;
    if (!a || !b) return false;
    const size_t n = SharedText_Bytes(a);
    return n == SharedText_Bytes(b) && (n == 0 || std::memcmp(a, b, n) == 0);
}

// Physical buckets of a map's first entry; they double while the entries outnumber them.
constexpr uint32_t kFirstPhysicalBuckets = 8;

const char kHexDigits[] = "0123456789ABCDEF";

char* AppendHexByte(char* p, uint8_t b)
{
    *p++ = kHexDigits[b >> 4];
    *p++ = kHexDigits[b & 15];
    return p;
}

char* WriteField(char* p, const Value& v)
{
    if (v.kind == VALUE_STRING)
    {
        if (v.str)
            for (const char* c = v.str; *c; ++c) p = AppendHexByte(p, static_cast<uint8_t>(*c));
        return p;
    }
    // Most significant byte first, stopping once the bytes left are all zero.
    uint64_t bits = static_cast<uint64_t>(v.i64);
    while (bits)
    {
        p = AppendHexByte(p, static_cast<uint8_t>(bits >> 56));
        bits <<= 8;
    }
    return p;
}

// The digits WriteField writes.
int64_t FieldLength(const Value& v)
{
    if (v.kind == VALUE_STRING) return 2 * static_cast<int64_t>(v.str ? std::strlen(v.str) : 0);
    const auto bits = static_cast<uint64_t>(v.i64);
    return bits ? 2 * (8 - __builtin_ctzll(bits) / 8) : 0;
}

bool IsFieldEnd(char c)
{
    return c == ':' || c == ',' || c == '\0';
}

// Upper-case digits as the writer makes them; other characters give whatever their code says
// (kept from the original decoder) but never read past the field.
int DigitValue(char c)
{
    return c < 'A' ? c - '0' : c - 55;
}

// Reads one field at p into out; returns the position of the character that ended it.
const char* ReadField(const char* p, bool isString, Value& out)
{
    if (isString)
    {
        size_t n = 0;
        while (!IsFieldEnd(p[n])) ++n;
        char* text = static_cast<char*>(MM_Alloc(n / 2 + 1, true));
        for (size_t i = 0; i + 1 < n; i += 2)
            text[i / 2] = static_cast<char>((DigitValue(p[i]) << 4) + DigitValue(p[i + 1]));
        Value_TakeString(out, text);
        return p + n;
    }
    uint64_t bits = 0;
    int shift = 56;
    while (!IsFieldEnd(*p))
    {
        int hi = DigitValue(*p++);
        int lo = IsFieldEnd(*p) ? 0 : DigitValue(*p++);
        // Digits beyond the 8 payload bytes are skipped.
        if (shift >= 0) bits |= static_cast<uint64_t>(static_cast<uint8_t>((hi << 4) + lo)) << shift;
        shift -= 8;
    }
    out.i64 = static_cast<int64_t>(bits);
    out.kind = VALUE_REAL;
    return p;
}
} // namespace

uint32_t DsMap_Hash(const Value& key)
{
    // A text's hash is kept on the text: a key met again (a script's constant, a stored key)
    // is not hashed again.
    if (key.kind == VALUE_STRING) return SharedText_Hash(key.str);
    uint64_t payload = KeyPayload(key);
    uint8_t bytes[8];
    std::memcpy(bytes, &payload, 8);
    return CRC32_Bytes(bytes, 8);
}

CDS_Map::CDS_Map(int32_t bucketCount)
{
    if (bucketCount < 1) bucketCount = 1;
    m_mask = bucketCount - 1;
}

CDS_Map::~CDS_Map()
{
    Clear();
}

void CDS_Map::Rebucket(int shift)
{
    const uint32_t count = (static_cast<uint32_t>(m_mask) >> shift) + 1;
    auto* buckets = static_cast<DsMapBucket*>(MM_Alloc(sizeof(DsMapBucket) * count, true));
    // The walk meets the nodes in order, and a physical bucket of the new set holds a run of
    // neighbouring buckets: appending each node to its chain keeps every chain in order.
    DsMapNode* n = FirstNode();
    while (n)
    {
        DsMapNode* following = NextNode(n);
        DsMapBucket& b = buckets[OrderBucket(n->hash) >> shift];
        n->prev = b.last;
        n->next = nullptr;
        if (b.last)
            b.last->next = n;
        else
            b.first = n;
        b.last = n;
        n = following;
    }
    if (m_buckets) MemoryManager_Free(m_buckets);
    m_buckets = buckets;
    m_shift = shift;
}

void CDS_Map::IndexGrow()
{
    const uint32_t capacity = m_index ? (m_indexMask + 1) * 2 : 16;
    if (m_index) MemoryManager_Free(m_index);
    m_index = static_cast<DsMapNode**>(MM_Alloc(sizeof(DsMapNode*) * capacity, true));
    m_indexMask = capacity - 1;
    m_indexShift = 32;
    for (uint32_t c = capacity; c > 1; c >>= 1) --m_indexShift;
    for (DsMapNode* n = FirstNode(); n; n = NextNode(n))
    {
        uint32_t i = IndexHome(n->hash);
        while (m_index[i]) i = (i + 1) & m_indexMask;
        m_index[i] = n;
    }
}

void CDS_Map::IndexInsert(DsMapNode* node)
{
    // The node is already counted: grow before the index passes half full.
    if (!m_index || static_cast<uint32_t>(m_count) * 2 > m_indexMask + 1)
    {
        IndexGrow(); // rehashes every chained node, this one included
        return;
    }
    uint32_t i = IndexHome(node->hash);
    while (m_index[i]) i = (i + 1) & m_indexMask;
    m_index[i] = node;
}

void CDS_Map::IndexRemove(DsMapNode* node)
{
    uint32_t i = IndexHome(node->hash);
    while (m_index[i] != node) i = (i + 1) & m_indexMask;
    // Backward-shift deletion: pull later members of the cluster into the hole when their home
    // slot does not lie between the hole and where they stand.
    for (uint32_t j = (i + 1) & m_indexMask; m_index[j]; j = (j + 1) & m_indexMask)
    {
        const uint32_t home = IndexHome(m_index[j]->hash);
        const bool between = i <= j ? (home > i && home <= j) : (home > i || home <= j);
        if (between) continue;
        m_index[i] = m_index[j];
        i = j;
    }
    m_index[i] = nullptr;
}

DsMapNode* CDS_Map::FindNode(const Value& key, uint32_t hash) const
{
    if (!m_index) return nullptr;
    if (__builtin_expect(m_equalKeys, 0)) return FindFirstAdded(key, hash);
    for (uint32_t i = IndexHome(hash);; i = (i + 1) & m_indexMask)
    {
        DsMapNode* n = m_index[i];
        if (!n || (n->hash == hash && SameKey(n->entry.key, key))) return n;
    }
}

DsMapNode* CDS_Map::FindFirstAdded(const Value& key, uint32_t hash) const
{
    // Of equal keys (a map text may name one twice) the first added is the one found, so the
    // whole cluster is walked.
    DsMapNode* found = nullptr;
    for (uint32_t i = IndexHome(hash); m_index[i]; i = (i + 1) & m_indexMask)
    {
        DsMapNode* n = m_index[i];
        if (n->hash == hash && SameKey(n->entry.key, key) && (!found || n->sequence < found->sequence)) found = n;
    }
    return found;
}

DsMapEntry* CDS_Map::Find(const Value& key) const
{
    DsMapNode* n = FindNode(key, DsMap_Hash(key));
    return n ? &n->entry : nullptr;
}

void CDS_Map::Append(uint32_t hash, const Value& key, const Value& value)
{
    auto* node = static_cast<DsMapNode*>(MM_Alloc(sizeof(DsMapNode), false));
    node->hash = hash;
    Value_Copy(node->entry.key, key);
    Value_Copy(node->entry.value, value);
    Link(node);
}

void CDS_Map::Link(DsMapNode* node)
{
    if (!m_buckets)
    {
        int shift = 0;
        while ((static_cast<uint32_t>(m_mask) >> shift) + 1 > kFirstPhysicalBuckets) ++shift;
        Rebucket(shift);
    }
    else if (m_shift > 0 && m_count >= PhysicalCount())
        Rebucket(m_shift - 1);
    node->sequence = m_sequence++;
    // The newest node goes after every node of its bucket and before those of later buckets
    // sharing its chain (they sit at the chain's end, so this walk is short).
    const uint32_t bucket = OrderBucket(node->hash);
    DsMapBucket& b = m_buckets[bucket >> m_shift];
    DsMapNode* before = b.last;
    while (before && OrderBucket(before->hash) > bucket) before = before->prev;
    DsMapNode* after = before ? before->next : b.first;
    node->prev = before;
    node->next = after;
    if (before)
        before->next = node;
    else
        b.first = node;
    if (after)
        after->prev = node;
    else
        b.last = node;
    ++m_count;
    IndexInsert(node);
}

void CDS_Map::Unlink(DsMapNode* node)
{
    IndexRemove(node);
    DsMapBucket& b = m_buckets[Physical(node->hash)];
    if (node->prev)
        node->prev->next = node->next;
    else
        b.first = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        b.last = node->prev;
    Value_Release(node->entry.key);
    Value_Release(node->entry.value);
    MemoryManager_Free(node);
    --m_count;
}

bool CDS_Map::Add(const Value& key, const Value& value)
{
    uint32_t hash = DsMap_Hash(key);
    if (FindNode(key, hash)) return false;
    Append(hash, key, value);
    return true;
}

bool CDS_Map::AddTaken(Value& key, Value& value)
{
    uint32_t hash = DsMap_Hash(key);
    if (FindNode(key, hash)) return false;
    auto* node = static_cast<DsMapNode*>(MM_Alloc(sizeof(DsMapNode), false));
    node->hash = hash;
    node->entry.key = key;
    node->entry.value = value;
    // The entry owns what the caller held; the caller's copies are left empty.
    Value_SetUndefined(key);
    Value_SetUndefined(value);
    Link(node);
    return true;
}

void CDS_Map::Set(const Value& key, const Value& value, Value* previous)
{
    uint32_t hash = DsMap_Hash(key);
    if (DsMapNode* n = FindNode(key, hash))
    {
        if (previous) Value_Assign(*previous, n->entry.value);
        Value_Assign(n->entry.value, value);
        return;
    }
    if (previous) Value_Assign(*previous, value);
    Append(hash, key, value);
}

bool CDS_Map::Replace(const Value& key, const Value& value)
{
    uint32_t hash = DsMap_Hash(key);
    if (DsMapNode* n = FindNode(key, hash))
    {
        Value_Assign(n->entry.value, value);
        return true;
    }
    Append(hash, key, value);
    return false;
}

bool CDS_Map::Delete(const Value& key)
{
    DsMapNode* n = FindNode(key, DsMap_Hash(key));
    if (!n) return false;
    Unlink(n);
    return true;
}

void CDS_Map::RemoveAll()
{
    // An emptied map holds nothing more than a new one.
    for (int32_t b = PhysicalCount() - 1; b >= 0; --b)
    {
        DsMapNode* n = m_buckets[b].first;
        while (n)
        {
            DsMapNode* next = n->next;
            Value_Release(n->entry.key);
            Value_Release(n->entry.value);
            MemoryManager_Free(n);
            n = next;
        }
    }
    m_count = 0;
    if (m_buckets) MemoryManager_Free(m_buckets);
    m_buckets = nullptr;
    m_shift = 0;
    if (m_index) MemoryManager_Free(m_index);
    m_index = nullptr;
    m_indexMask = 0;
    m_indexShift = 32;
    m_equalKeys = false;
}

void CDS_Map::Clear()
{
    bool outer = !m_clearing;
    m_clearing = true;
    for (DsMapNode* n = FirstNode(); n; n = NextNode(n)) DsNested_Collect(n->entry.value);
    RemoveAll();
    DsNested_Drain();
    if (outer) m_clearing = false;
}

void CDS_Map::CopyFrom(const CDS_Map* source)
{
    if (!source || source == this) return;
    RemoveAll();
    for (DsMapNode* n = source->FirstNode(); n; n = source->NextNode(n)) Append(n->hash, n->entry.key, n->entry.value);
    m_equalKeys = source->m_equalKeys;
}

DsMapNode* CDS_Map::FirstNode() const
{
    const int32_t count = PhysicalCount();
    for (int32_t b = 0; b < count; ++b)
        if (m_buckets[b].first) return m_buckets[b].first;
    return nullptr;
}

DsMapNode* CDS_Map::NextNode(const DsMapNode* node) const
{
    if (node->next) return node->next;
    const int32_t count = PhysicalCount();
    for (int32_t b = static_cast<int32_t>(Physical(node->hash)) + 1; b < count; ++b)
        if (m_buckets[b].first) return m_buckets[b].first;
    return nullptr;
}

DsMapNode* CDS_Map::LastNode() const
{
    for (int32_t b = PhysicalCount() - 1; b >= 0; --b)
        if (m_buckets[b].last) return m_buckets[b].last;
    return nullptr;
}

DsMapNode* CDS_Map::PrevNode(const DsMapNode* node) const
{
    if (node->prev) return node->prev;
    for (int32_t b = static_cast<int32_t>(Physical(node->hash)) - 1; b >= 0; --b)
        if (m_buckets[b].last) return m_buckets[b].last;
    return nullptr;
}

DsMapEntry* CDS_Map::FindFirst() const
{
    DsMapNode* n = FirstNode();
    return n ? &n->entry : nullptr;
}

DsMapEntry* CDS_Map::FindLast() const
{
    DsMapNode* n = LastNode();
    return n ? &n->entry : nullptr;
}

DsMapNode* CDS_Map::WalkFind(const Value& key) const
{
    if (!m_index || (key.kind != VALUE_REAL && key.kind != VALUE_STRING && key.kind != VALUE_INT64))
        return nullptr;
    // Exact equality implies an equal hash, except that 0 and -0 are equal reals with different
    // payloads: a zero key looks under both.
    uint32_t hashes[2] = {DsMap_Hash(key), 0};
    int hashCount = 1;
    if (key.kind == VALUE_REAL && key.real == 0)
    {
        Value other = key;
        other.real = -key.real;
        hashes[hashCount++] = DsMap_Hash(other);
    }
    DsMapNode* found = nullptr;
    for (int h = 0; h < hashCount; ++h)
        for (uint32_t i = IndexHome(hashes[h]); m_index[i]; i = (i + 1) & m_indexMask)
        {
            DsMapNode* n = m_index[i];
            if (n->hash != hashes[h] || !WalkEqual(key, n->entry.key)) continue;
            // The walk's order: by bucket, then by addition within a bucket.
            const uint32_t bucket = OrderBucket(n->hash);
            const uint32_t foundBucket = found ? OrderBucket(found->hash) : 0;
            if (!found || bucket < foundBucket || (bucket == foundBucket && n->sequence < found->sequence))
                found = n;
        }
    return found;
}

DsMapEntry* CDS_Map::FindNext(const Value& key) const
{
    DsMapNode* n = WalkFind(key);
    DsMapNode* next = n ? NextNode(n) : nullptr;
    return next ? &next->entry : nullptr;
}

DsMapEntry* CDS_Map::FindPrevious(const Value& key) const
{
    DsMapNode* n = WalkFind(key);
    DsMapNode* prev = n ? PrevNode(n) : nullptr;
    return prev ? &prev->entry : nullptr;
}

char* CDS_Map::WriteText(DsTextStatus* status) const
{
    // Every entry and its comma; the last comma's place takes the terminating zero.
    int64_t total = 0;
    for (DsMapNode* n = FirstNode(); n; n = NextNode(n))
        total += 4 + FieldLength(n->entry.key) + FieldLength(n->entry.value);
    const bool tooLong = total - 1 > static_cast<int64_t>(TEXT_LENGTH_MAX);
    if (status) *status = tooLong ? DsTextStatus::TooLong : DsTextStatus::Made;
    if (tooLong) return nullptr;
    if (total == 0) total = 1;
    char* text = static_cast<char*>(MM_Alloc(static_cast<size_t>(total), true));
    char* p = text;
    for (DsMapNode* n = FirstNode(); n; n = NextNode(n))
    {
        int flag = (n->entry.key.kind == VALUE_STRING ? 1 : 0) | (n->entry.value.kind == VALUE_STRING ? 2 : 0);
        *p++ = static_cast<char>('0' + flag);
        *p++ = ':';
        p = WriteField(p, n->entry.key);
        *p++ = ':';
        p = WriteField(p, n->entry.value);
        *p++ = ',';
    }
    if (p != text) p[-1] = '\0';
    return text;
}

bool CDS_Map::ReadText(const char* text)
{
    RemoveAll();
    if (!text) return true;
    const char* p = text;
    while (*p)
    {
        char flag = *p++;
        if (!*p) break; // a lone flag character: no entry
        ++p;            // the ':' after the flag
        Value key, value;
        Value_SetUndefined(key);
        Value_SetUndefined(value);
        p = ReadField(p, (flag & 1) != 0, key);
        if (*p)
        {
            ++p; // the ':' between key and value
            p = ReadField(p, (flag & 2) != 0, value);
            // Duplicate keys are not looked for: a text naming a key twice yields two entries.
            Append(DsMap_Hash(key), key, value);
            m_equalKeys = true;
        }
        Value_Release(key);
        Value_Release(value);
        if (!*p) break;
        ++p; // the ','
    }
    return true;
}

bool CDS_Map::AddRealOrString(const char* key, double real, const char* text)
{
    Value k, v;
    Value_SetString(k, key);
    if (text)
        Value_SetString(v, text);
    else
        Value_SetReal(v, real);
    bool added = Add(k, v);
    Value_Release(k);
    Value_Release(v);
    return added;
}

extern "C" int DsMap_CreateFromTriples(int count, ...)
{
    auto* map = new CDS_Map();
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i)
    {
        const char* key = va_arg(args, const char*);
        double real = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        map->AddRealOrString(key, real, text);
    }
    va_end(args);
    return DsMapTable.Add(map);
}

extern "C" bool DsMap_AddRealFast(int id, const char* key, double real)
{
    CDS_Map* map = DsMapTable.Get(id);
    return map ? map->AddRealOrString(key, real, nullptr) : false;
}

extern "C" bool DsMap_AddStringFast(int id, const char* key, const char* text)
{
    CDS_Map* map = DsMapTable.Get(id);
    if (!map) return false;
    // A null text still adds a String (without text), as the string form of the add promises.
    Value k, v;
    Value_SetString(k, key);
    Value_SetString(v, text);
    bool added = map->Add(k, v);
    Value_Release(k);
    Value_Release(v);
    return added;
}
