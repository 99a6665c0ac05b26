// The instance lists against a plain model of their rules, on seeded random sequences of
// creations, destructions, depth, visibility and speed changes, deactivation and activation,
// object changes, persistence and room changes (one room persistent), each carried out by script
// code on the byte-code and on the tree interpreter. After every operation the model's lists (the
// room's active and deactivated lists, every object's own and with-descendants lists) must equal
// the runner's, and instance_number, instance_exists and instance_find for every object and for
// all must answer what the model's lists say; every frame's draw and draw-begin events must run
// in the model's order and every instance must stand where its speed took it.
#include "Runner/ScriptGameKit.h"
#include "Graphics/FakeDevice.h"

#include "Code/Code_Main.h"
#include "Motion/Motion_Main.h"
#include "Object/Object_Main.h"
#include "Run/Run_Instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
// The tables below are indexed by object, 0 for a to 4 for e, and feed both the model and the data
// file ModelGame writes, so a change here reaches both sides.
constexpr int kObjects = 5;
// a; b (parent a); c (parent b, invisible, draw-begin event); d (persistent, no draw event);
// e (parent a). a's draw event is inherited by b, c and e.
constexpr int kParent[kObjects] = {-1, 0, 1, -1, 0};
// a and e share depth 0, so the rule for equal depths is met without any depth change.
constexpr int kDepth[kObjects] = {0, 5, -5, 3, 0};
constexpr bool kVisible[kObjects] = {true, true, false, true, true};
constexpr bool kPersistent[kObjects] = {false, false, false, true, false};
constexpr bool kDraws[kObjects] = {true, true, true, false, true};
constexpr bool kDrawsBegin[kObjects] = {false, false, true, false, false};
// Room 0 drops its instances when it is left; room 1 keeps them for the next visit.
constexpr bool kRoomPersistent[2] = {false, true};

struct MInstance
{
    int object = 0;
    int previousObject = -1; // the object whose lists still hold it while a change is pending
    // listDepth is the depth the instance had when Insert last placed it, while depth is its
    // current value. The two differ while a depth change is pending.
    float depth = 0, listDepth = 0, x = 0, hspeed = 0;
    bool marked = false, deactivated = false, visible = true, persistent = false, inLists = false;
    // Both flags take effect at once, before the lists catch up, so an instance can still stand in
    // the active list without being live.
    bool Live() const { return !marked && !deactivated; }
};

// The rules as they are written: lists are vectors of ids, walked from the front.
struct Model
{
    // Looking up an absent id with [] makes a default record, so no list or queue may keep an id
    // after Delete.
    std::map<int, MInstance> instances; // of every live room
    // own holds the instances of exactly that object, family those of its descendants as well.
    // Both are in order of entry, not of depth.
    std::vector<int> own[kObjects], family[kObjects];
    // One list per room. The active one is sorted by listDepth, lowest first; the deactivated one
    // grows at the end and has no depth order.
    std::vector<int> active[2], deactivated[2];
    // True for a room whose lists are to be taken up again on entering it.
    bool roomLive[2] = {true, false};
    int room = 0;
    // Must equal the lastInstanceId ModelGame writes, so that the first instance made is 100001 on
    // both sides.
    int lastId = 100000;
    // Ids whose lists lag behind their fields until the next Update, without duplicates.
    std::vector<int> pendingObject, pendingDepth, pendingActivation;
    std::string drawn; // the draw events of the last frame, as "out" writes them

    // An id already queued keeps its earlier place, so two depth changes before one Update count
    // from the first.
    static void AddUnique(std::vector<int>& list, int id)
    {
        if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
    }
    // An id that is not in the list is passed over, which lets Delete try every list without
    // asking where the id stands.
    static void EraseFirst(std::vector<int>& list, int id)
    {
        auto at = std::find(list.begin(), list.end(), id);
        if (at != list.end()) list.erase(at);
    }
    // The new id goes in front of the first entry with a greater listDepth, and so behind its
    // equals: into depths -5, 0, 0, 5 a depth of 0 goes between the second 0 and the 5.
    void Insert(std::vector<int>& list, int id)
    {
        // The neighbours are judged by listDepth, not depth: one with a pending change still
        // stands where its old depth put it, and its new depth would not fit the order of the
        // list.
        MInstance& m = instances[id];
        auto at = list.begin();
        while (at != list.end() && !(instances[*at].listDepth > m.depth))
            ++at;
        m.listDepth = m.depth;
        list.insert(at, id);
    }
    // An instance of c is added to own[2] and to family[2], family[1] and family[0]. The inLists
    // guard makes a second call harmless, which ApplyActivation and ChangeRoom rely on.
    void EnterLists(int id)
    {
        MInstance& m = instances[id];
        if (m.inLists) return;
        own[m.object].push_back(id);
        for (int o = m.object; o >= 0; o = kParent[o])
            family[o].push_back(id);
        m.inLists = true;
    }
    void LeaveLists(int id)
    {
        MInstance& m = instances[id];
        if (!m.inLists) return;
        // While an object change is pending, object already names the new one, but the lists that
        // hold the id are those of the old one and its parents.
        const int holder = m.previousObject >= 0 ? m.previousObject : m.object;
        EraseFirst(own[holder], id);
        for (int o = holder; o >= 0; o = kParent[o])
            EraseFirst(family[o], id);
        m.inLists = false;
    }
    bool InActive(int id) const
    {
        return std::find(active[room].begin(), active[room].end(), id) != active[room].end();
    }
    // LeaveLists needs the record to find the lists, so the record is erased last. This edits the
    // current room's lists, so callers walk a copy of them.
    void Delete(int id)
    {
        LeaveLists(id);
        for (std::vector<int>* l :
             {&active[room], &deactivated[room], &pendingObject, &pendingDepth, &pendingActivation})
            EraseFirst(*l, id);
        instances.erase(id);
    }
    MInstance Made(int object, float x)
    {
        MInstance m;
        m.object = object;
        m.depth = float(kDepth[object]);
        m.visible = kVisible[object];
        m.persistent = kPersistent[object];
        m.x = x;
        return m;
    }

    // A new instance enters the object lists and the active list at once; nothing is queued for
    // Update.
    int Create(int object, float x)
    {
        const int id = ++lastId;
        instances[id] = Made(object, x);
        EnterLists(id);
        Insert(active[room], id);
        return id;
    }
    void Change(int id, int object)
    {
        MInstance& m = instances[id];
        // Changing to the object it already has queues nothing, so the instance keeps its place in
        // all lists.
        if (m.object == object) return;
        AddUnique(pendingObject, id);
        // Only the first change since the last Update is noted: after a to b to c the lists of a
        // still hold the instance, so previousObject must stay a.
        if (m.previousObject < 0) m.previousObject = m.object;
        const MInstance fresh = Made(object, m.x);
        m.object = object;
        m.depth = fresh.depth, m.visible = fresh.visible, m.persistent = fresh.persistent;
        // Queued even when the new object has the same depth, so the instance still moves behind
        // the others of that depth.
        AddUnique(pendingDepth, id);
    }
    void SetDepth(int id, float d)
    {
        MInstance& m = instances[id];
        // Setting the same depth must not queue the instance, or it would lose its place among its
        // equals.
        if (d == m.depth) return;
        m.depth = d;
        AddUnique(pendingDepth, id);
    }
    bool OfObject(const MInstance& m, int object) const
    {
        // Starts from the current object, so a pending change already counts here although family
        // does not show it yet.
        for (int o = m.object; o >= 0; o = kParent[o])
            if (o == object) return true;
        return false;
    }
    // The flag changes now and the lists at the next Update. Until then a deactivated instance
    // stays in the active list and an activated one in the deactivated list.
    void SetDeactivated(int id, bool on)
    {
        AddUnique(pendingActivation, id);
        instances[id].deactivated = on;
    }
    // The lists are walked rather than the queue, so the order of the moves comes from the lists.
    // An instance switched off and on again between two updates already stands in the right list
    // and does not move. Copies are walked because the loops edit the lists.
    void ApplyActivation()
    {
        for (int id : std::vector<int>(deactivated[room]))
            if (!instances[id].deactivated)
            {
                EraseFirst(deactivated[room], id);
                // A returning instance is placed by its current depth, which picks up a depth set
                // while it was away. It comes back behind its equals and at the end of the object
                // lists.
                Insert(active[room], id);
                EnterLists(id);
            }
        for (int id : std::vector<int>(active[room]))
            if (instances[id].deactivated)
            {
                EraseFirst(active[room], id);
                deactivated[room].push_back(id);
                LeaveLists(id);
            }
    }
    // Object changes come first, then depths, then activation. Each step leaves flagged instances
    // to the later ones, so an instance deactivated since the last update is not re-sorted but
    // simply moved to the deactivated list.
    void Update()
    {
        for (int id : pendingObject)
        {
            MInstance& m = instances[id];
            // LeaveLists clears inLists, so it has to be read first. An instance already taken out
            // by a deactivation must not come back here through its object change.
            const bool wasListed = m.inLists;
            LeaveLists(id);
            // Reset only after LeaveLists, which needs it to find the old lists, and before the
            // next change, which has to note a new starting object.
            m.previousObject = -1;
            if (wasListed || !m.deactivated) EnterLists(id);
            if (!m.deactivated && InActive(id))
            {
                EraseFirst(active[room], id);
                Insert(active[room], id);
            }
        }
        pendingObject.clear();
        std::vector<int> moved;
        // Deactivated instances and those still waiting to be activated are dropped from the queue
        // without loss: ApplyActivation inserts by the current depth whenever they return.
        for (int id : pendingDepth)
            if (!instances[id].deactivated && InActive(id)) moved.push_back(id);
        // All movers are taken out, then put back in queue order. If p and q, queued in that
        // order, get the depth of an r that stays, the result is r, p, q.
        for (int id : moved)
            EraseFirst(active[room], id);
        for (int id : moved)
            Insert(active[room], id);
        pendingDepth.clear();
        if (!pendingActivation.empty()) ApplyActivation();
        pendingActivation.clear();
    }
    // Looks at the active list alone. Both callers run Update first, so an instance activated and
    // then destroyed has been moved there by now.
    void DeleteMarked()
    {
        for (int id : std::vector<int>(active[room]))
            if (instances[id].marked) Delete(id);
    }
    // A frame without a room change: the motion stage, the removal of the destroyed, drawing.
    void Frame()
    {
        Update();
        // Destroyed instances are still in the list at this point, but no longer move.
        for (int id : active[room])
            if (instances[id].Live()) instances[id].x += instances[id].hspeed;
        DeleteMarked();
        drawn.clear();
        auto drawable = [&](int id) { return instances[id].Live() && instances[id].visible; };
        // The active list runs from low depth to high and drawing goes from the back, so greater
        // depths are drawn first. All draw-begin events come before the first draw event; a live,
        // visible instance of c adds its id with a minus sign here and its plain id below.
        for (auto it = active[room].rbegin(); it != active[room].rend(); ++it)
            if (drawable(*it) && kDrawsBegin[instances[*it].object]) drawn += std::to_string(-*it) + ";";
        for (auto it = active[room].rbegin(); it != active[room].rend(); ++it)
            if (drawable(*it) && kDraws[instances[*it].object]) drawn += std::to_string(*it) + ";";
    }
    // The first stage's list update, then the room end and the start of the next room.
    void ChangeRoom(int next)
    {
        Update();
        DeleteMarked();
        std::vector<MInstance> carried;
        std::vector<int> carriedIds;
        for (int id : active[room])
        {
            MInstance& m = instances[id];
            // A persistent instance that is deactivated is not carried: it stays with its room,
            // and goes with it if the room is not kept.
            if (m.marked || m.deactivated || !m.persistent) continue;
            // The copy is taken before the original is marked, and carries depth, position, speed
            // and visibility into the next room under the same id. The original is then deleted
            // like a destroyed instance.
            MInstance copy = m;
            copy.inLists = false;
            copy.previousObject = -1;
            carried.push_back(copy);
            carriedIds.push_back(id);
            m.marked = true;
        }
        DeleteMarked();
        if (kRoomPersistent[room])
        {
            // The kept room holds on to its active list, but its instances leave the object lists,
            // which describe the current room alone.
            for (int id : active[room])
                if (instances[id].Live() && !instances[id].persistent) LeaveLists(id);
        }
        else
        {
            for (int id : std::vector<int>(active[room]))
                Delete(id);
            for (int id : std::vector<int>(deactivated[room]))
                Delete(id);
            // The next visit finds empty lists and starts the room anew.
            roomLive[room] = false;
        }
        room = next;
        if (roomLive[room])
            for (int id : active[room])
                EnterLists(id);
        roomLive[room] = true;
        // The carried instances come after the room's own, in the order of the old active list,
        // and so behind the room's instances of equal depth.
        for (size_t k = 0; k < carried.size(); ++k)
        {
            instances[carriedIds[k]] = carried[k];
            EnterLists(carriedIds[k]);
            Insert(active[room], carriedIds[k]);
        }
    }

    // What the counting built-ins answer for a target (-3 or an object).
    std::string Answers(int target)
    {
        std::vector<int> live;
        const std::vector<int>& list = target < 0 ? active[room] : family[target];
        for (int id : list)
            if (instances[id].Live()) live.push_back(id);
        int number = int(live.size());
        bool exists = number > 0;
        // Pending changes count for exactly the target, not its parents, and on top of the list.
        // One live b changed to a is in family[0] already and is queued with object a, so the
        // number for a is 2 until the next Update.
        if (target >= 0)
        {
            for (int id : pendingObject)
                if (instances[id].object == target && instances[id].Live()) ++number;
            // An activated instance that is not yet back in the lists makes its object exist while
            // the number can still be 0.
            for (int id : pendingActivation)
                if (instances[id].object == target && instances[id].Live()) exists = true;
        }
        std::string out = std::to_string(number) + "," + (exists ? "1" : "0") + ";";
        // n runs one past the valid range at both ends, where the answer is -4, and instance_find
        // sees the listed instances only, not the pending ones added to the number.
        for (int n = -1; n <= number; ++n)
            out += std::to_string(n >= 0 && n < int(live.size()) ? live[size_t(n)] : -4) + ";";
        return out;
    }
};

std::vector<int> Ids(const InstanceList& list)
{
    std::vector<int> ids;
    for (CInstance* i = list.first; i; i = i->activeNext)
        ids.push_back(i->id);
    return ids;
}

// An instance stands in several of these lists at once, its own object's and each ancestor's, so
// the links are in nodes and not in the instance.
std::vector<int> Ids(const InstanceNodeList& list)
{
    std::vector<int> ids;
    for (InstanceNode* n = list.head; n; n = n->next)
        ids.push_back(n->instance->id);
    return ids;
}

std::vector<uint8_t> ModelGame(std::string& error)
{
    FormWriter w;
    w.AddRoom("room0");
    w.AddRoom("room1");
    w.rooms[1]->persistent = kRoomPersistent[1];
    w.header.roomOrder = {0, 1};
    w.header.lastInstanceId = 100000;
    const int draw = Kit_AddByteCode(w, "draw", "out(id);", error);
    const int drawBegin = Kit_AddByteCode(w, "draw_begin", "out(-id);", error);
    for (int o = 0; o < kObjects; ++o)
    {
        // The data file marks an object without a parent by -100, the model's table by -1.
        FormObject& object = w.AddObject(std::string(1, char('a' + o)), kParent[o] >= 0 ? kParent[o] : -100);
        object.depth = kDepth[o];
        object.visible = kVisible[o];
        object.persistent = kPersistent[o];
        // Only a gets the draw event, so b, c and e draw through inheritance and kDraws must say
        // so. The first number in the pair tells draw (0) from draw-begin (72).
        if (o == 0) object.events[EVENT_DRAW].push_back({0, draw});
        if (o == 2) object.events[EVENT_DRAW].push_back({72, drawBegin});
    }
    return w.Build();
}

// Drives one seeded run: Operate picks an operation and carries it out on the runner and on the
// model, then Compare holds the two against each other. The model is updated by hand beside each
// script call, so a new operation needs both halves.
class ListModel
{
  public:
    ListModel(bool tree, uint32_t seed) : m_tree(tree), m_random(seed) {}

    void Run(int operations)
    {
        std::string error;
        const std::vector<uint8_t> game = ModelGame(error);
        ASSERT_EQ(error, "");
        // The events are byte code (the data file names event code by index); the operations and
        // queries run on the interpreter under test.
        ASSERT_TRUE(m_kit.Load(game, false));
        Run_Start();
        // The self and other of the executed code. It enters no list of the model, so it must not
        // show up in the runner's lists either.
        m_scratch = new CInstance(0.0f, 0.0f, 0, 0, false);
        // Stops at the first step that differs, because every later one would start from two
        // different states.
        for (int k = 0; k < operations && !HasFailure(); ++k)
        {
            Operate(k);
            Compare(k);
        }
        delete m_scratch;
        CodeUseTreeMode = false;
    }

  private:
    static bool HasFailure() { return ::testing::Test::HasFailure(); }

    void Execute(const std::string& text)
    {
        // Set for this one piece of code and reset below, so the frames and their byte-code events
        // do not run in tree mode.
        CodeUseTreeMode = m_tree;
        CCode code(text.c_str(), 0);
        ASSERT_TRUE(code.Compile("model_step")) << text;
        Value out = Value_MakeUndefined();
        Code_Execute(m_scratch, m_scratch, &code, out);
        Value_Release(out);
        CodeUseTreeMode = false;
    }

    // Gives 0 to n - 1, so n must be at least 1. The standard fixes the numbers of mt19937 but not
    // those of the distribution, so a seed may give other steps with another standard library.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    // An instance of the current room (destroyed and deactivated ones too), or 0 for none.
    int AnyInstance()
    {
        std::vector<int> ids = m_model.active[m_model.room];
        ids.insert(ids.end(), m_model.deactivated[m_model.room].begin(),
                   m_model.deactivated[m_model.room].end());
        return ids.empty() ? 0 : ids[size_t(Pick(int(ids.size())))];
    }

    // kind is a percentage: below 25 creates, 25 to 32 destroys, and so on up to 97 to 99, which
    // change the room. An empty room offers no id, so it gets a creation whatever was picked.
    void Operate(int step)
    {
        const int kind = Pick(100);
        const int id = AnyInstance();
        const std::string with = "with (" + std::to_string(id) + ") ";
        // Read before the script runs, since the operation may change it. Testing id first keeps
        // the lookup from making a record for id 0. Code in a with block is expected to skip an
        // instance that is not live, so the model then changes nothing.
        const bool live = id && m_model.instances[id].Live();
        m_what = "";
        if (kind < 25 || id == 0)
        {
            const int object = Pick(kObjects);
            const float x = float(Pick(50));
            m_what = "create " + std::to_string(object);
            Execute("instance_create(" + std::to_string(int(x)) + ", 0, " + std::to_string(object) + ");");
            const int made = m_model.Create(object, x);
            // Both sides must number alike, as the later steps name instances by the model's ids.
            EXPECT_EQ(int(LastInstanceId), made) << m_what;
        }
        else if (kind < 33)
        {
            m_what = "destroy " + std::to_string(id);
            Execute(with + "instance_destroy();");
            if (live) m_model.instances[id].marked = true;
        }
        else if (kind < 45)
        {
            // Five depths, -2 to 2, for many instances make ties frequent.
            const int d = Pick(5) - 2;
            m_what = "depth " + std::to_string(id) + " " + std::to_string(d);
            Execute(with + "depth = " + std::to_string(d) + ";");
            if (live) m_model.SetDepth(id, float(d));
        }
        else if (kind < 50)
        {
            m_what = "visible " + std::to_string(id);
            Execute(with + "visible = !visible;");
            if (live) m_model.instances[id].visible = !m_model.instances[id].visible;
        }
        else if (kind < 55)
        {
            const int h = Pick(3) - 1;
            m_what = "hspeed " + std::to_string(id);
            Execute(with + "hspeed = " + std::to_string(h) + ";");
            if (live) m_model.instances[id].hspeed = float(h);
        }
        else if (kind < 62)
        {
            m_what = "deactivate " + std::to_string(id);
            Execute("instance_deactivate_object(" + std::to_string(id) + ");");
            if (live) m_model.SetDeactivated(id, true);
        }
        else if (kind < 68)
        {
            m_what = "activate " + std::to_string(id);
            Execute("instance_activate_object(" + std::to_string(id) + ");");
            if (id && m_model.instances[id].deactivated && !m_model.instances[id].marked)
                m_model.SetDeactivated(id, false);
        }
        else if (kind < 71)
        {
            const int object = Pick(kObjects);
            m_what = "deactivate object " + std::to_string(object);
            Execute("instance_deactivate_object(" + std::to_string(object) + ");");
            // The deactivated list can hold live instances whose activation is still pending, so
            // both lists are searched. SetDeactivated touches only the flag and the queue, which
            // makes it possible to walk the lists themselves.
            for (std::vector<int>* l : {&m_model.active[m_model.room], &m_model.deactivated[m_model.room]})
                for (int i : *l)
                    if (m_model.instances[i].Live() && m_model.OfObject(m_model.instances[i], object))
                        m_model.SetDeactivated(i, true);
        }
        else if (kind < 73)
        {
            m_what = "activate all";
            Execute("instance_activate_all();");
            for (std::vector<int>* l : {&m_model.active[m_model.room], &m_model.deactivated[m_model.room]})
                for (int i : *l)
                    if (m_model.instances[i].deactivated && !m_model.instances[i].marked)
                        m_model.SetDeactivated(i, false);
        }
        else if (kind < 80)
        {
            const int object = Pick(kObjects);
            m_what = "change " + std::to_string(id) + " to " + std::to_string(object);
            Execute(with + "instance_change(" + std::to_string(object) + ", false);");
            if (live) m_model.Change(id, object);
        }
        else if (kind < 84)
        {
            m_what = "persistent " + std::to_string(id);
            Execute(with + "persistent = !persistent;");
            if (live) m_model.instances[id].persistent = !m_model.instances[id].persistent;
        }
        else if (kind < 88)
        {
            m_what = "update";
            // Applies the queues without motion, removal or drawing, so destroyed instances must
            // still be in the lists afterwards.
            Run_UpdateActiveLists();
            m_model.Update();
        }
        else if (kind < 97)
        {
            m_what = "frame";
            // Compare leaves its own output in the transcript, which would otherwise be taken for
            // draw events.
            ScriptTranscript().clear();
            Run_Frame();
            m_model.Frame();
            EXPECT_EQ(ScriptTranscript(), m_model.drawn) << "draw events, step " << step;
        }
        else
        {
            const int next = Pick(2);
            m_what = "room " + std::to_string(next);
            Execute("room_goto(" + std::to_string(next) + ");");
            Run_Frame();
            m_model.ChangeRoom(next);
        }
    }

    void Compare(int step)
    {
        const std::string where = "step " + std::to_string(step) + " (" + m_what + ")";
        ASSERT_NE(Run_Room, nullptr) << where;
        EXPECT_EQ(Ids(Run_Room->instances), m_model.active[m_model.room]) << "active list, " << where;
        EXPECT_EQ(Ids(Run_Room->deactivated), m_model.deactivated[m_model.room])
            << "deactivated list, " << where;
        for (int o = 0; o < kObjects; ++o)
        {
            const CObject* object = Object_GetByIndex(o);
            EXPECT_EQ(Ids(object->instances), m_model.own[o]) << "own list of " << o << ", " << where;
            EXPECT_EQ(Ids(object->instancesWithDescendants), m_model.family[o])
                << "family of " << o << ", " << where;
        }
        for (const auto& [id, m] : m_model.instances)
        {
            const CInstance* i = Instance_FindById(id);
            if (i == nullptr) continue; // in a room left behind
            EXPECT_EQ(i->x, m.x) << id << ", " << where;
        }
        std::string observe, expected;
        // Goes from -3 straight to 0 and then through the objects to 4, passing over -2 and -1.
        for (int target = -3; target < kObjects; target = target == -3 ? 0 : target + 1)
        {
            const std::string t = std::to_string(target);
            observe += "out(instance_number(" + t + "), instance_exists(" + t +
                       ")); for (n = -1; n <= instance_number(" + t + "); n += 1) out(instance_find(" + t +
                       ", n));";
            expected += m_model.Answers(target);
        }
        ScriptTranscript().clear();
        Execute(observe);
        EXPECT_EQ(ScriptTranscript(), expected) << where;
    }

    bool m_tree;
    std::mt19937 m_random;
    Model m_model;
    ScriptGameKit m_kit;
    CInstance* m_scratch = nullptr;
    std::string m_what;
};
} // namespace

TEST(ListModel, ListsAndTheirQueriesFollowTheModelOnBothInterpreters)
{
    for (bool tree : {false, true})
        for (uint32_t seed : {7u, 1234u})
        {
            SCOPED_TRACE(std::string(tree ? "tree" : "byte code") + ", seed " + std::to_string(seed));
            FakeDeviceScope device; // the room is drawn only onto a device
            ListModel(tree, seed).Run(400);
            // The failure state belongs to the whole test, so a further run would end before its
            // first step.
            if (::testing::Test::HasFailure()) return;
        }
}

// The drawing walk passes over instances that draw nothing; an object that takes a parent with a
// draw event between two frames draws from the next frame on, though no other draw event makes
// the walk look at the objects again.
TEST(ListModel, AnObjectGivenADrawingParentDrawsInTheNextFrame)
{
    FakeDeviceScope device;
    ScriptGameKit kit; // registers "out" for the draw event's code
    std::string error;
    FormWriter w;
    w.AddRoom("room0");
    w.header.roomOrder = {0};
    w.header.lastInstanceId = 100000;
    const int draw = Kit_AddByteCode(w, "draw", "out(id);", error);
    ASSERT_EQ(error, "");
    w.AddObject("drawing", -100).events[EVENT_DRAW].push_back({0, draw});
    w.AddObject("plain", -100);
    ASSERT_TRUE(kit.Load(w.Build(), false));
    Run_Start();
    CInstance scratch(0.0f, 0.0f, 0, 0, false);
    auto execute = [&](const char* text)
    {
        CCode code(text, 0);
        ASSERT_TRUE(code.Compile("step")) << text;
        Value out = Value_MakeUndefined();
        Code_Execute(&scratch, &scratch, &code, out);
        Value_Release(out);
    };
    // Object 1 is "plain", with no draw event of its own or inherited, so the first frame must
    // draw nothing.
    execute("instance_create(0, 0, 1);");
    ScriptTranscript().clear();
    Run_Frame();
    EXPECT_EQ(ScriptTranscript(), "");
    // The instance stays as it is; only its object's parent changes, and the inherited event must
    // then draw it under its id, 100001.
    execute("object_set_parent(1, 0);");
    Run_Frame();
    EXPECT_EQ(ScriptTranscript(), "100001;");
}
