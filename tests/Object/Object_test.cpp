// Objects from OBJT, parents, event lookup through the parent chain, the event performer and its
// depth limit, code objects bound to the script table.
#include "Runner/GameFixture.h"
#include "Run/Run_Global.h"
#include "Run/Run_Instance.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// One run of a script, with the globals the performer had set at that moment. For the
// self-performing script, eventType holds the depth instead of a type.
struct Call
{
    int code;
    CInstance* self;
    CInstance* other;
    int eventObject;
    int eventType;
};
std::vector<Call> g_calls;

// The number is a template argument so that each script is a plain function of its own, as the
// table needs, and still records which one ran.
template <int N> void Record(CInstance* self, CInstance* other)
{
    g_calls.push_back({N, self, other, CurrentEventObject, CurrentEventType});
}

// An event that performs itself again: the performer must stop it at depth 33.
void Recurse(CInstance* self, CInstance*)
{
    g_calls.push_back({9, self, self, CurrentEventObject, PerformEventDepth});
    // Performs the same event on the same object, so only the performer's own limit can end the
    // chain.
    PerformEvent(self, self, self->object_index, EVENT_OTHER, 10);
}

// The second number of each event in SetUp is an index into this table, so the order of the rows
// matters: alarm 3 of child, written as 3 and 1, runs child_alarm.
ScriptTableEntry g_table[] = {
    {"parent_step", Record<0>, nullptr},    {"child_alarm", Record<1>, nullptr},
    {"collide_parent", Record<2>, nullptr}, {"collide_exact", Record<3>, nullptr},
    {"recurse", Recurse, nullptr},
};

// Loads a small game whose objects cover inheritance, collisions, an empty slot, endless recursion
// and persistence. The tests refer to objects by index, which is the order in which SetUp adds
// them.
class ObjectTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_calls.clear();
        // 0 base (step), 1 child of 0 (alarm 3), 2 grandchild of 1, 3 collider, 4 missing, 5 self-performer
        FormWriter w = MinimalGame();
        FormObject& base = w.AddObject("base");
        base.events[EVENT_STEP].push_back({0, 0});
        base.events[EVENT_CREATE].push_back({0, 0});
        w.AddObject("child", 0).events[EVENT_ALARM].push_back({3, 1});
        w.AddObject("grandchild", 1);
        FormObject& collider = w.AddObject("collider");
        collider.events[EVENT_COLLISION].push_back({0, 2}); // with base (and its children)
        collider.events[EVENT_COLLISION].push_back({2, 3}); // with grandchild exactly
        collider.events[EVENT_OTHER].push_back({72, 2});
        // The empty slot still takes index 4, which makes looper 5 and keeper 6.
        w.objects.emplace_back(std::nullopt);
        w.AddObject("looper").events[EVENT_OTHER].push_back({10, 4});
        FormObject& keeper = w.AddObject("keeper");
        keeper.persistent = true;
        keeper.events[EVENT_CREATE].push_back({0, 0});
        CompiledGameDescriptor d{nullptr, 0, 0, 2, 5, nullptr, nullptr, g_table};
        ASSERT_TRUE(LoadContainer(w.Build(), &d));
    }
    // The instance goes before the game state is reset, while the objects it was made from still
    // exist. Tests that make no instance delete a null pointer, which does nothing.
    void TearDown() override
    {
        delete m_instance;
        Error_ResetState();
        ResetGameState();
    }
    CInstance* m_instance = nullptr;
};
} // namespace

TEST_F(ObjectTest, ObjectsResolveParentsAndEmptySlots)
{
    EXPECT_EQ(Object_Count(), 7);
    EXPECT_FALSE(Object_Exists(4));
    EXPECT_STREQ(Object_GetName(4), "<undefined>");
    EXPECT_EQ(Object_Find("grandchild"), 2);
    CObject* grandchild = Object_GetByIndex(2);
    ASSERT_NE(grandchild->parent, nullptr);
    EXPECT_EQ(grandchild->parent->index, 1);
    EXPECT_EQ(grandchild->parent->parent->index, 0);
    EXPECT_EQ(Object_GetByIndex(0)->parent, nullptr); // -100: no parent
    EXPECT_TRUE(grandchild->HasAncestor(0));
    EXPECT_FALSE(grandchild->HasAncestor(2));
    // The events are indexed by subtype, so a single event with number 72 makes a list of 73
    // places.
    EXPECT_EQ(Object_GetByIndex(3)->events[EVENT_OTHER].count, 73);
    EXPECT_EQ(Object_Add(), 7);
    EXPECT_STREQ(Object_GetName(7), "__newobject7");
}

TEST_F(ObjectTest, InheritedEventsRunWithTheParentAsEventObject)
{
    // Grandchild has no events of its own. Its step is found two parents up at object 0 and its
    // alarm 3 one parent up at object 1, and the event object names that owner, not the instance's
    // object.
    m_instance = new CInstance(0, 0, 100001, 2, true);
    PerformEvent(m_instance, m_instance, 2, EVENT_STEP, 0);
    PerformEvent(m_instance, m_instance, 2, EVENT_ALARM, 3);
    PerformEvent(m_instance, m_instance, 2, EVENT_ALARM, 4); // nobody has it
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].code, 0);
    EXPECT_EQ(g_calls[0].eventObject, 0);
    EXPECT_EQ(g_calls[0].self, m_instance);
    EXPECT_EQ(g_calls[1].code, 1);
    EXPECT_EQ(g_calls[1].eventObject, 1);
    EXPECT_TRUE(Object_GetByIndex(2)->HasEvent(EVENT_STEP, 0));
    EXPECT_EQ(Object_GetByIndex(2)->GetEvent(EVENT_STEP, 0), nullptr); // not its own
}

TEST_F(ObjectTest, CollisionEventsMatchTheOtherObjectsAncestors)
{
    int32_t found = -1;
    // The subtype of a collision event is the other object's index. Child 1 has no entry of its
    // own in the collider, so its parent 0 is tried and gives the same event as base.
    CEvent* withChild = FindObjectEvent(3, EVENT_COLLISION, 1, &found);
    CEvent* withBase = FindObjectEvent(3, EVENT_COLLISION, 0, &found);
    ASSERT_NE(withBase, nullptr);
    EXPECT_EQ(withChild, withBase);
    EXPECT_EQ(found, 3);
    // Grandchild has an exact entry, which wins over the one for its ancestor 0. Object 5 shares
    // no ancestor with either entry, so nothing is found.
    CEvent* exact = FindObjectEvent(3, EVENT_COLLISION, 2, &found);
    EXPECT_NE(exact, withBase);
    EXPECT_EQ(FindObjectEvent(3, EVENT_COLLISION, 5, &found), nullptr);

    ObjectLists_Build();
    // Pairs: collider with base, child, grandchild (each once).
    EXPECT_EQ(CollisionPairCount, 3);
    ASSERT_EQ(ObjectEventLists[EVENT_STEP][0].count, 3); // base and its two descendants
    EXPECT_EQ(ObjectEventLists[EVENT_STEP][0].objects[2], 2);
}

TEST_F(ObjectTest, PerformerRefusesDepth33WithItsMessage)
{
    m_instance = new CInstance(0, 0, 100002, 5, true);
    ErrorCapture capture;
    PerformEvent(m_instance, m_instance, 5, EVENT_OTHER, 10);
    // The depth counts from 1, so the runs at depths 1 to 32 are recorded and the 33rd is refused
    // before its script is called.
    EXPECT_EQ(g_calls.size(), 32u);
    EXPECT_EQ(g_calls.back().eventType, 32); // the depth seen by the deepest run
    EXPECT_THAT(Error_LastReportForTest(),
                ::testing::HasSubstr(
                    "FATAL ERROR in\naction number 1\nof Other Event: User Defined 0\nfor object looper:"
                    "\n\n\nPerformEvent recursion depth failure - check for infinite loops, "
                    "check objects for parenting"));
    EXPECT_EQ(PerformEventDepth, 0);
    EXPECT_EQ(CurrentEventType, -1); // restored after the outermost event
}

TEST_F(ObjectTest, GuardedPerformersHonourPendingRoomChanges)
{
    m_instance = new CInstance(0, 0, 100003, 0, true);
    // The value 2 stands for a pending room change and -1 for none. While one is pending, both
    // performers skip the step event.
    RoomChangeState = 2;
    PerformInstanceEvent(m_instance, m_instance, EVENT_STEP, 0);
    PerformEventForAll(EVENT_STEP, 0);
    EXPECT_TRUE(g_calls.empty());
    RoomChangeState = -1;
    PerformEventForAll(EVENT_STEP, 0);
    ASSERT_EQ(g_calls.size(), 1u);
    m_instance->deactivated = true;
    PerformEventForAll(EVENT_STEP, 0);
    EXPECT_EQ(g_calls.size(), 1u);

    // A persistent instance still gets its create event while a room change is pending.
    CInstance keeper(0, 0, 100004, 6, true);
    RoomChangeState = 2;
    // Both objects have a create event, but only keeper is persistent, so the count goes from 1 to
    // 2 and the last call is keeper's.
    PerformInstanceEvent(&keeper, &keeper, EVENT_CREATE, 0);
    PerformInstanceEvent(m_instance, m_instance, EVENT_CREATE, 0);
    RoomChangeState = -1;
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls.back().self, &keeper);
}

TEST(CodeObjects, BoundCodeCallsItsEntryAndLeavesTheResult)
{
    // Static, because a lambda can become a plain function pointer only if it captures nothing.
    static CInstance* seenSelf = nullptr;
    static CInstance* seenOther = nullptr;
    ScriptTableEntry table[] = {
        {"f", [](CInstance* s, CInstance* o) { seenSelf = s, seenOther = o; }, nullptr}};
    CompiledGameDescriptor d{nullptr, 0, 0, 0, 1, nullptr, nullptr, table};
    Game_SetDescriptor(d);
    int32_t first = Code_Add(0, 0);
    // An index of -1 still takes a place in the code table, so the count is 2, but looking that
    // place up gives null, as does an index past the end.
    int32_t empty = Code_Add(-1, 0);
    EXPECT_EQ(Code_TableCount(), 2);
    EXPECT_EQ(Code_GetByIndex(empty), nullptr);
    EXPECT_EQ(Code_GetByIndex(Code_TableCount()), nullptr);
    CCode* code = Code_GetByIndex(first);
    ASSERT_NE(code, nullptr);
    EXPECT_STREQ(code->m_name, "f");
    EXPECT_EQ(CodeList, code);

    // These are not real instances. They are only passed through and compared, so nothing on this
    // path may dereference them.
    CInstance* a = reinterpret_cast<CInstance*>(0x10);
    CInstance* b = reinterpret_cast<CInstance*>(0x20);
    Value result = Value_MakeReal(5);
    EXPECT_TRUE(Code_Execute(a, b, code, result));
    EXPECT_EQ(seenSelf, a);
    EXPECT_EQ(seenOther, b);
    // The entry function returns nothing, so the caller's 5 has to come through unchanged.
    EXPECT_EQ(result.real, 5.0);

    // Tree mode runs nothing for code bound by index.
    seenSelf = nullptr;
    // A global switch, turned back right after the call so that it does not reach other tests. The
    // call still answers true although no entry ran.
    CodeUseTreeMode = true;
    EXPECT_TRUE(Code_Execute(a, b, code, result));
    CodeUseTreeMode = false;
    EXPECT_EQ(seenSelf, nullptr);
    // The descriptor points to the local table, so the state is reset before the table goes out of
    // scope.
    ResetGameState();
    EXPECT_EQ(CodeListCount, 0);
}
