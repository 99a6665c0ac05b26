// Object_Main and Object_Class: the object table and the object record.
// NOTE: the table is an array indexed by object index, so iteration runs in index order (what a
// 512-bucket table keyed by index gives for the games this runner plays).
#include "Object/Object_Main.h"
#include "Object/Object_Startup.h"

#include "Code/Code_Console.h"
#include "Code/Code_Error.h"
#include "Code/Code_NameTable.h"
#include "Code/Code_Value.h"
#include "Object/Object_Event.h"
#include "Object/Object_EventNames.h"
#include "Platform/MemoryManager.h"
#include "Run/Run_Instance.h"
#include "Runner/Runner_Form.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Keeps an array of objects by index, fills it from the loaded container and tracks which
// instances belong to which object. Loading builds the records, names them, then links parents,
// since a parent may stand later in the table. An instance joins its object's own list and the
// family list of that object and its ancestors. Inherited events are answered from bit tables
// cached per object and for the whole table. The caches compare themselves with ObjectEventsStamp,
// so code that changes events, parents or table slots must call Object_EventsChanged. Walks up a
// parent chain carry a step limit because a chain may loop.
uint32_t ObjectSpriteMarkerFlags = 0;

namespace
{
// Empty slots are null: deleted objects, zero offsets in the data and spare capacity. Loops over
// the table run to g_capacity and test for null.
CObject** g_objects = nullptr;
int32_t g_capacity = 0;
int32_t g_count = 0; // number of OBJT entries; the next index Object_Add hands out
CNameTable g_names; // the objects' names, for Object_Find; each object's `name` points into it
// Not reset by DeleteAll, so a later joiner has a higher stamp even across reloads.
uint64_t g_listStamp = 0; // the last CInstance::listStamp handed out

// Grows by doubling from 16: a count of 40 on an empty table tries 16, 32, then allocates 64.
void EnsureCapacity(int32_t count)
{
    if (count <= g_capacity) return;
    int32_t capacity = g_capacity ? g_capacity : 16;
    while (capacity < count)
        capacity *= 2;
    g_objects = static_cast<CObject**>(MM_Realloc(g_objects, sizeof(CObject*) * capacity));
    // The reallocated tail is uninitialised, and lookups tell a missing object by its null slot.
    for (int32_t i = g_capacity; i < capacity; ++i)
        g_objects[i] = nullptr;
    g_capacity = capacity;
}

// The instances still listed must be alive here: deleting an object unlinks its nodes, which
// writes to each instance's node chain.
void DeleteAll()
{
    Object_EventsChanged();
    for (int32_t i = 0; i < g_capacity; ++i)
        delete g_objects[i];
    if (g_objects) MemoryManager_Free(g_objects);
    g_objects = nullptr;
    g_capacity = 0;
    g_count = 0;
    g_names.Free();
}

// An empty name is no name: no lookup finds it.
void Name(CObject* object, int32_t index, const char* text)
{
    // The object keeps a pointer into the name table, not its own text, so it is read back after
    // the table has stored the name.
    g_names.Set(index, text && text[0] ? text : nullptr);
    object->name = g_names.Get(index);
}

// Copies the bit pattern instead of converting the number: the word 0x3F800000 becomes 1.0.
float ReadF32(const uint8_t* p)
{
    uint32_t bits = Form_U32(p);
    float f;
    memcpy(&f, &bits, 4);
    return f;
}
} // namespace

// --- Instance node lists ---------------------------------------------------------------------
uint64_t InstanceListStamp = 0;

// Uses one of the instance's own nodes while one is free and allocates only after that. A null
// `list` marks an own node as free, which is why InstanceNode_Unlink resets it.
void InstanceNodeList::Append(CInstance* instance)
{
    InstanceNode* node = nullptr;
    for (InstanceNode& own : instance->listNodes)
        if (own.list == nullptr)
        {
            node = &own;
            break;
        }
    if (node == nullptr)
        node = static_cast<InstanceNode*>(MM_Alloc(sizeof(InstanceNode), true));
    else
        node->embedded = true;
    node->next = nullptr;
    node->instance = instance;
    node->list = this;
    node->prev = tail;
    // Liveness is sampled on joining. Code that changes `dead` later must change the list's `dead`
    // count with it, as unlinking subtracts the flag's current value.
    node->dead = instance->IsDead();
    // The new node goes to the front of the instance's chain, so the chain runs newest first.
    // Remove depends on that order.
    node->sibling = instance->objectNodes;
    instance->objectNodes = node;
    if (tail)
        tail->next = node;
    else
        head = node;
    tail = node;
    ++count;
    dead += node->dead;
    stamp = ++InstanceListStamp;
}

// At either end of the list the head or tail takes the place of the missing neighbour's link. The
// node may be freed on return, so a caller walking the list must fetch `next` beforehand.
void InstanceNode_Unlink(InstanceNode* node)
{
    InstanceNodeList* list = node->list;
    (node->prev ? node->prev->next : list->head) = node->next;
    (node->next ? node->next->prev : list->tail) = node->prev;
    --list->count;
    list->dead -= node->dead;
    list->stamp = ++InstanceListStamp;
    // Walks the instance's own chain by the address of each link, so removing the first node needs
    // no special case. The node must be in that chain, as the loop has no test for its end.
    InstanceNode** link = &node->instance->objectNodes;
    while (*link != node)
        link = &(*link)->sibling;
    *link = node->sibling;
    if (node->embedded)
        node->list = nullptr;
    else
        MemoryManager_Free(node);
}

bool InstanceNodeList::Remove(CInstance* instance)
{
    // The instance's chain runs from its newest node: the last one of this list found there is
    // the one that joined first, which stands first in the list.
    InstanceNode* first = nullptr;
    // Runs to the end without stopping at the first match, because an instance can stand in the
    // same list more than once.
    for (InstanceNode* node = instance->objectNodes; node; node = node->sibling)
        if (node->list == this) first = node;
    if (first == nullptr) return false;
    InstanceNode_Unlink(first);
    return true;
}

void InstanceNodeList::Clear()
{
    // Unlinking moves `head` on to the next node, which is what ends the loop.
    while (head)
        InstanceNode_Unlink(head);
}

// --- CObject ---------------------------------------------------------------------------------
CObject::CObject(int32_t objectIndex) : index(objectIndex)
{
    Reset();
}

CObject::~CObject()
{
    Reset();
    instances.Clear();
    instancesWithDescendants.Clear();
}

// Returns the record to its defaults but keeps `index`. The constructor can call it because the
// member initialisers have already nulled the pointers it frees. It also drops `name`, so naming
// must follow loading.
void CObject::Reset()
{
    flags = OBJECT_FLAG_VISIBLE;
    spriteIndex = -1;
    depth = 0;
    parentIndex = -1;
    maskIndex = -1;
    name = nullptr;
    usesPhysics = physicsSensor = false;
    physicsShape = physicsGroup = 0;
    density = restitution = linearDamping = angularDamping = friction = 0.0f;
    awake = kinematic = false;
    shapePointCount = 0;
    if (shapePoints) MemoryManager_Free(shapePoints);
    shapePoints = nullptr;
    parent = nullptr;
    for (EventList& list : events)
    {
        for (int32_t i = 0; i < list.count; ++i)
            delete list.events[i];
        if (list.events) MemoryManager_Free(list.events);
        list = {};
    }
    instances.Clear();
    instancesWithDescendants.Clear();
    Object_EventsChanged();
}

// Stops at the first event that fails. Two parts of at most 280 characters, the underscore and the
// terminator take 562 bytes of the label.
bool CObject::Prepare()
{
    // Code given as source text is compiled here, named "<object>_<event>" in error reports.
    char label[600];
    for (int32_t type = 0; type < EVENT_TYPE_COUNT; ++type)
    {
        const EventList& list = events[type];
        for (int32_t i = 0; i < list.count; ++i)
        {
            if (!list.events[i]) continue;
            std::snprintf(label, sizeof label, "%.280s_%.280s", name ? name : "", Event_GetShortName(type, i));
            if (!list.events[i]->Prepare(label)) return false;
        }
    }
    return true;
}

// Looks at this object only, without its parents. A number past the end of the list is no error:
// with a count of 3, number 3 gives null.
CEvent* CObject::GetEvent(int32_t type, int32_t number)
{
    if (type < 0 || type >= EVENT_TYPE_COUNT || number < 0)
    {
        Error_ReportRuntime("Invalid event argument", true);
        return nullptr;
    }
    const EventList& list = events[type];
    if (number >= list.count) return nullptr;
    CEvent* event = list.events[number];
    if (event == nullptr || event->code == nullptr) return nullptr;
    return event;
}

// Inherited events count too, unlike in GetEvent.
bool CObject::HasEvent(int32_t type, int32_t number)
{
    return FindEvent(type, number) != nullptr;
}

// Starts at 1 while the caches' stamps start at 0, so the first query fills them.
uint64_t ObjectEventsStamp = 1;

namespace
{
uint64_t g_anyBitsStamp = 0;
uint64_t g_anyBits[EVENT_TYPE_COUNT][4] = {};

// Number 70 is bit 6 of word 1: 70 >> 6 is 1 and 70 & 63 is 6. The number must be in 0..255, as it
// is not checked here.
bool Bit(const uint64_t (&bits)[4], int32_t number)
{
    return (bits[number >> 6] >> (number & 63)) & 1u;
}
} // namespace

// Merges the events of the whole chain: a bit is set when the object or an ancestor has that event
// with code. An event without code sets nothing, so it does not hide a parent's.
void CObject::FillEventBits()
{
    for (auto& row : m_eventBits)
        for (uint64_t& w : row)
            w = 0;
    // The chain FindObjectEvent walks: the object, then by parent index, at most once around.
    int32_t steps = 0;
    const int32_t limit = g_count + 1;
    for (CObject* o = this; o && steps <= limit; ++steps)
    {
        for (int32_t type = 0; type < EVENT_TYPE_COUNT; ++type)
        {
            const EventList& list = o->events[type];
            for (int32_t n = 0; n < list.count && n < OBJECT_EVENT_BITS; ++n)
                if (list.events[n] && list.events[n]->code) m_eventBits[type][n >> 6] |= uint64_t{1} << (n & 63);
        }
        if (o->parentIndex < 0) break;
        o = Object_GetByIndex(o->parentIndex);
    }
    m_eventBitsStamp = ObjectEventsStamp;
}

// Refills only when the stamp has moved on, so repeated queries cost one compare and a bit test.
bool CObject::FindsEvent(int32_t type, int32_t number)
{
    if (m_eventBitsStamp != ObjectEventsStamp) FillEventBits();
    return Bit(m_eventBits[type], number);
}

// Merges the bits of all objects in the table, rebuilt on the first query after a change. One
// table-wide answer can then spare a walk over the objects.
bool Object_AnyFindsEvent(int32_t type, int32_t number)
{
    if (g_anyBitsStamp != ObjectEventsStamp)
    {
        for (auto& row : g_anyBits)
            for (uint64_t& w : row)
                w = 0;
        for (int32_t i = 0; i < g_capacity; ++i)
            if (CObject* o = g_objects[i])
            {
                o->FindsEvent(0, 0); // brings its bits up to date
                for (int32_t t = 0; t < EVENT_TYPE_COUNT; ++t)
                    for (int32_t w = 0; w < 4; ++w)
                        g_anyBits[t][w] |= o->EventBits(t, w);
            }
        g_anyBitsStamp = ObjectEventsStamp;
    }
    return Bit(g_anyBits[type], number);
}

// Starts at this object's index and discards which object in the chain supplied the event.
CEvent* CObject::FindEvent(int32_t type, int32_t number)
{
    int32_t found = -1;
    return FindObjectEvent(index, type, number, &found);
}

// Starts at the parent, so an object is not its own ancestor unless its chain loops back. It
// follows parent indexes, not the pointers the instance lists use.
bool CObject::HasAncestor(int32_t objectIndex)
{
    // A parent chain that loops is walked at most once around.
    int32_t steps = 0;
    for (CObject* o = Object_GetByIndex(parentIndex); o && steps <= g_count;
         o = Object_GetByIndex(o->parentIndex), ++steps)
        if (o->index == objectIndex) return true;
    return false;
}

// An instance of an object with two ancestors gets four nodes: one in the object's own list and
// three in the family lists of the object and both ancestors. `listedIn` records the holder that
// InstanceDescendsFrom later starts from.
void CObject::AddInstance(CInstance* instance)
{
    instances.Append(instance);
    instance->listedIn = this;
    instance->listStamp = ++g_listStamp;
    int32_t steps = 0;
    for (CObject* o = this; o && steps <= g_count; o = o->parent, ++steps)
        o->instancesWithDescendants.Append(instance);
}

namespace
{
// True when the object whose own list holds the instance is `object` or one of its descendants
// (by parent pointers). The list, not the instance's object: one waiting for its change of object
// stands in its old object's lists until the change is applied.
bool InstanceDescendsFrom(const CInstance* instance, const CObject* object, int32_t limit)
{
    int32_t steps = 0;
    for (const CObject* o = instance->listedIn; o && steps <= limit; o = o->parent, ++steps)
        if (o == object) return true;
    return false;
}
} // namespace

// Call it while `parent` still leads to the old ancestors, as the walk starts there. It scans each
// ancestor's full family list, so its cost grows with their instances.
void CObject::LeaveAncestorLists()
{
    int32_t steps = 0;
    for (CObject* a = parent; a && a != this && steps <= g_count; a = a->parent, ++steps)
    {
        for (InstanceNode* node = a->instancesWithDescendants.head; node;)
        {
            // Fetched first because unlinking may free the node.
            InstanceNode* next = node->next;
            if (InstanceDescendsFrom(node->instance, this, g_count)) InstanceNode_Unlink(node);
            node = next;
        }
    }
}

// The index is kept even when no such object exists: event lookup follows indexes, while the
// instance lists follow pointers.
void CObject::SetParent(int32_t newParentIndex)
{
    // Every ancestor lists the instances of its whole family: the lists must follow the new chain,
    // or an instance stays listed by an object that is no longer its ancestor.
    LeaveAncestorLists();
    parentIndex = newParentIndex;
    Object_EventsChanged();
    parent = (newParentIndex >= 0 && newParentIndex < 1000000) ? Object_GetByIndex(newParentIndex) : nullptr;
    int32_t steps = 0;
    // Stopping at `this` matters in a looped chain: appending to the list being walked would keep
    // it growing ahead of the walk.
    for (CObject* a = parent; a && a != this && steps <= g_count; a = a->parent, ++steps)
        for (InstanceNode* node = instancesWithDescendants.head; node; node = node->next)
            a->instancesWithDescendants.Append(node->instance);
    // The family now stands last in its new ancestors' lists, in this list's order.
    for (InstanceNode* node = instancesWithDescendants.head; node; node = node->next)
        node->instance->listStamp = ++g_listStamp;
}

// --- Table -----------------------------------------------------------------------------------
void Object_Clear()
{
    DeleteAll();
    ObjectSpriteMarkerFlags = 0;
}

// Reads the fields in file order through `word`, which checks bounds and moves `at` on. On failure
// the object keeps what was read so far.
bool Object_LoadFromData(CObject* object, const uint8_t* record, uint8_t* base)
{
    object->Reset();
    uint32_t at = static_cast<uint32_t>(record - base);
    auto word = [&](uint32_t& out)
    {
        if (!Form_ReadU32(at, out)) return false;
        at += 4;
        return true;
    };
    uint32_t nameOffset, sprite, visible, solid, depth, persistent, parentIndex, maskIndex;
    if (!word(nameOffset) || !word(sprite) || !word(visible) || !word(solid) || !word(depth) ||
        !word(persistent) || !word(parentIndex) || !word(maskIndex))
        return false;
    bool ok = true;
    // Only checks that the name can be read; Object_Load stores it afterwards.
    Form_String(nameOffset, &ok);
    if (!ok) return false;
    // A word of 0x80000005 gives sprite 5 and records the marker bit. A word of 0xFFFFFFFF has
    // bits 28..30 set, so it skips this and stays -1, no sprite.
    if ((sprite & 0x70000000u) == 0)
    {
        ObjectSpriteMarkerFlags |= sprite & 0x80000000u;
        sprite &= 0x7FFFFFFFu;
    }
    object->spriteIndex = static_cast<int32_t>(sprite);
    object->flags = (solid ? OBJECT_FLAG_SOLID : 0) | (visible ? OBJECT_FLAG_VISIBLE : 0) |
                    (persistent ? OBJECT_FLAG_PERSISTENT : 0);
    object->depth = static_cast<int32_t>(depth);
    object->parentIndex = static_cast<int32_t>(parentIndex);
    object->maskIndex = static_cast<int32_t>(maskIndex);

    // Values for formats without these fields. They differ from Reset's zero friction and false
    // `awake`.
    object->friction = 0.2f;
    object->awake = true;
    object->kinematic = false;
    if (GameLoad.formatVersion >= 6)
    {
        uint32_t v[9];
        for (uint32_t& w : v)
            if (!word(w)) return false;
        // Nine words were just read, so 36 bytes back is the first of them. The floats are read
        // again from there as bit patterns: p + 12 is v[3], p + 28 is v[7].
        const uint8_t* p = base + at - 36;
        object->usesPhysics = v[0] != 0;
        object->physicsSensor = v[1] != 0;
        object->physicsShape = static_cast<int32_t>(v[2]);
        object->density = ReadF32(p + 12);
        object->restitution = ReadF32(p + 16);
        object->physicsGroup = static_cast<int32_t>(v[5]);
        object->linearDamping = ReadF32(p + 24);
        object->angularDamping = ReadF32(p + 28);
        // The point count comes before the three newer fields, but the points themselves come
        // after them.
        uint32_t points = v[8];
        if (GameLoad.formatVersion >= 9)
        {
            uint32_t friction, awake, kinematic;
            if (!word(friction) || !word(awake) || !word(kinematic)) return false;
            object->friction = ReadF32(base + at - 12);
            object->awake = awake != 0;
            object->kinematic = kinematic != 0;
        }
        if (points > 0)
        {
            // Dividing first keeps the product from wrapping: 0x20000001 points times 8 would be 8
            // in 32 bits and pass the bounds test.
            if (points > (GameLoad.size - at) / 8 || !Form_InBounds(at, points * 8)) return false;
            object->shapePoints = static_cast<ObjectPoint*>(MM_Alloc(sizeof(ObjectPoint) * points, false));
            for (uint32_t i = 0; i < points; ++i)
            {
                object->shapePoints[i].x = ReadF32(base + at + 8 * i);
                object->shapePoints[i].y = ReadF32(base + at + 8 * i + 4);
            }
            object->shapePointCount = static_cast<int32_t>(points);
            at += points * 8;
        }
    }

    // The event table: u32 type count, one u32 offset per type of an event list.
    uint32_t typeCount;
    if (!word(typeCount)) return false;
    // With at most twelve types, the multiplication cannot overflow.
    if (typeCount > static_cast<uint32_t>(EVENT_TYPE_COUNT) || !Form_InBounds(at, typeCount * 4))
        return false;
    for (uint32_t type = 0; type < typeCount; ++type)
    {
        uint32_t listOffset = Form_U32(base + at + 4 * type);
        if (listOffset == 0) continue; // no list: no events of this type
        uint32_t eventCount;
        if (!Form_ReadU32(listOffset, eventCount)) return false;
        if (eventCount > (GameLoad.size - listOffset - 4) / 4) return false;
        EventList& list = object->events[type];
        for (uint32_t e = 0; e < eventCount; ++e)
        {
            uint32_t recordOffset = Form_U32(base + listOffset + 4 + 4 * e);
            uint32_t number;
            if (!Form_ReadU32(recordOffset, number) || !Form_InBounds(recordOffset + 4, 4)) return false;
            // Event numbers beyond any the runner dispatches (keys, subtypes) are refused rather
            // than grown into a huge list.
            if (number > 0xFFFF) return false;
            // The list is indexed by event number, so it grows to number + 1 with null gaps: a
            // lone event 5 gives a count of 6 with slots 0..4 empty.
            if (static_cast<int32_t>(number) >= list.count)
            {
                int32_t count = static_cast<int32_t>(number) + 1;
                list.events = static_cast<CEvent**>(MM_Realloc(list.events, sizeof(CEvent*) * count));
                for (int32_t i = list.count; i < count; ++i)
                    list.events[i] = nullptr;
                list.count = count;
            }
            CEvent*& event = list.events[number];
            // A number that occurs twice loads into the same event again instead of leaking the
            // first.
            if (event == nullptr) event = new CEvent();
            if (!event->Load(base + recordOffset + 4, base)) return false;
            Object_EventsChanged();
        }
    }
    return true;
}

// The offset table is checked before the old objects are deleted, so a bad table leaves them in
// place. A bad record later returns false with the new table partly filled.
bool Object_Load(uint8_t* body, uint32_t length, uint8_t* base)
{
    uint32_t count = 0;
    if (!Form_ReadOffsetTable(body, length, count)) return false;
    DeleteAll();
    EnsureCapacity(static_cast<int32_t>(count));
    g_count = static_cast<int32_t>(count);
    g_names.SetLength(g_count);
    Object_EventsChanged();
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t offset = Form_U32(body + 4 + 4 * i);
        // The index stays reserved and counted, but has no object.
        if (offset == 0) continue;
        auto* object = new CObject(static_cast<int32_t>(i));
        // Stored before loading, so that the table owns the object and DeleteAll frees it if its
        // record fails.
        g_objects[i] = object;
        if (!Form_InBounds(offset, 4) || !Object_LoadFromData(object, base + offset, base)) return false;
        bool ok = true;
        Name(object, static_cast<int32_t>(i), Form_String(Form_U32(base + offset), &ok));
    }
    Object_LinkParents();
    return true;
}

// Compiles events in index order and stops at the first failure. CurrentEventObject is set before
// each object's code is prepared and keeps the last index afterwards.
bool Object_Prepare()
{
    DebugConsole->Output("Preparing %d objects:\n", g_count);
    for (int32_t i = 0; i < g_capacity; ++i)
    {
        CObject* object = g_objects[i];
        if (object == nullptr) continue;
        DebugConsole->Output("\tObjects %d: %s\n", i, object->name ? object->name : "");
        CurrentEventObject = i;
        if (!object->Prepare()) return false;
    }
    Object_LinkParents();
    return true;
}

bool Object_Exists(int32_t index)
{
    return Object_GetByIndex(index) != nullptr;
}

// Checks against capacity, not the object count; spare slots are null, so indexes past the count
// also give null.
CObject* Object_GetByIndex(int32_t index)
{
    if (index < 0 || index >= g_capacity) return nullptr;
    return g_objects[index];
}

const char* Object_GetName(int32_t index)
{
    CObject* object = Object_GetByIndex(index);
    if (object == nullptr || object->name == nullptr) return "<undefined>";
    return object->name;
}

// The callback makes the name table accept only indexes that still hold an object.
int32_t Object_Find(const char* name)
{
    return g_names.Find(name, [](int32_t i) { return Object_GetByIndex(i) != nullptr; });
}

int32_t Object_Count()
{
    return g_count;
}

// Indexes are not reused, because deletion leaves g_count alone: with ten objects and number 4
// deleted, the new one is 10, named "__newobject10".
int32_t Object_Add()
{
    int32_t index = g_count;
    EnsureCapacity(index + 1);
    g_names.SetLength(index + 1);
    auto* object = new CObject(index);
    char name[32];
    snprintf(name, sizeof name, "__newobject%d", index);
    Name(object, index, name);
    delete g_objects[index];
    g_objects[index] = object;
    ++g_count;
    Object_EventsChanged();
    return index;
}

// Deleting a missing object counts as success. References are cut first, then the slot is emptied,
// then the object is freed.
bool Object_Delete(int32_t index)
{
    CObject* object = Object_GetByIndex(index);
    if (object == nullptr) return true;
    // Children keep their parent index; their pointer must not dangle, and their families leave
    // the lists of the ancestors they can no longer reach.
    for (int32_t i = 0; i < g_capacity; ++i)
        if (g_objects[i] && g_objects[i]->parent == object)
        {
            // Must come before the pointer is cleared, since the walk to the ancestors starts from
            // it.
            g_objects[i]->LeaveAncestorLists();
            g_objects[i]->parent = nullptr;
        }
    // Its listed instances lose it (they keep the index, as instances of a missing object do):
    // none may reach the freed object through its lists or pointers.
    while (object->instances.head)
    {
        CInstance* instance = object->instances.head->instance;
        instance->LeaveObjectLists();
        object->instances.Remove(instance); // the loop ends whatever the holder was
        if (instance->object == object) instance->object = nullptr;
        if (instance->previous_object == object) instance->previous_object = nullptr;
    }
    // Frees the name for lookup. The object's `name` points into this table, so it must not be
    // used from here on.
    g_names.Set(index, nullptr);
    g_objects[index] = nullptr;
    delete object;
    Object_EventsChanged();
    return true;
}

// Sets pointers only and moves no instances between family lists; SetParent does that. An index
// without an object leaves the pointer as it was.
void Object_LinkParents()
{
    Object_EventsChanged();
    for (int32_t i = 0; i < g_capacity; ++i)
    {
        CObject* object = g_objects[i];
        if (object == nullptr) continue;
        if (object->parentIndex >= 0 && object->parentIndex <= 99999)
        {
            CObject* parent = Object_GetByIndex(object->parentIndex);
            if (parent) object->parent = parent;
        }
    }
}

// Detaches the instances from all objects without destroying them; their nodes are unlinked one by
// one, so they must still be alive.
void Object_ClearAllInstanceLists()
{
    for (int32_t i = 0; i < g_capacity; ++i)
        if (g_objects[i])
        {
            g_objects[i]->instances.Clear();
            g_objects[i]->instancesWithDescendants.Clear();
        }
}

// Unlike Object_Clear, it leaves ObjectSpriteMarkerFlags as gathered.
void Object_Free()
{
    DeleteAll();
}

void ObjectClass_Quit() {}

// The result takes the sign of `a`: -7 and 3 give -1, not 2. A zero `b` gives NaN.
float FloatMod(float a, float b)
{
    return std::fmod(a, b);
}
