// The instance id hash and the cache of ids in front of it: what a find by id answers while
// instances come and go (ids in a row, ids sharing a slot or an id, very large, zero and negative
// ids), and the cache's size following the instances that live rather than the span of their ids.
#include "Run/Run_Instance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace
{
// Instances outside any room, entered in the id hash alone, beside a model of what a find should
// answer: of the instances added under an id and not removed yet, the first added.
class IdHash
{
  public:
    ~IdHash()
    {
        for (auto& [id, held] : m_held)
            for (CInstance* i : held)
                delete i;
    }

    CInstance* Add(int32_t id)
    {
        auto* i = new CInstance(0.0f, 0.0f, id, 0, false);
        InstanceHash_Add(i);
        m_held[id].push_back(i);
        return i;
    }

    // Removes the instance of an id that was added at that place among those sharing it.
    void Remove(int32_t id, size_t place = 0)
    {
        std::deque<CInstance*>& held = m_held[id];
        CInstance* i = held.at(place);
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(place));
        delete i;
    }

    size_t Count(int32_t id) const
    {
        auto it = m_held.find(id);
        return it == m_held.end() ? 0 : it->second.size();
    }

    CInstance* Expected(int32_t id) const
    {
        auto it = m_held.find(id);
        return id < 0 || it == m_held.end() || it->second.empty() ? nullptr : it->second.front();
    }

    // Every id ever used, and the ids next to them, answer what the model says (twice: a find
    // that missed the cache puts the id there).
    void ExpectAllFound(const char* when) const
    {
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& entry : m_held)
                for (int64_t near = int64_t{entry.first} - 1; near <= int64_t{entry.first} + 1; ++near)
                {
                    if (near < INT32_MIN || near > INT32_MAX) continue;
                    const auto id = static_cast<int32_t>(near);
                    ASSERT_EQ(Instance_FindById(id), Expected(id)) << when << ": id " << id << ", pass " << pass;
                }
    }

  private:
    std::map<int32_t, std::deque<CInstance*>> m_held;
};

TEST(InstanceIdTest, FindsWhatTheHashHoldsWhileInstancesComeAndGo)
{
    IdHash hash;
    std::vector<int32_t> ids;
    for (int32_t k = 0; k < 1000; ++k) // ids in a row, as instances take them (the cache grows)
        ids.push_back(100001 + k);
    for (int32_t k = 1; k <= 4; ++k) // ids sharing a slot with those, whatever the cache's size
        ids.push_back(100001 + k * (1 << 24));
    for (int32_t id : {0, 1, INT32_MAX, INT32_MAX - 255, -1, -5, INT32_MIN}) // game data's own ids
        ids.push_back(id);
    for (int32_t id : ids)
        hash.Add(id);
    hash.Add(100005); // ids shared by two and three instances
    hash.Add(0);
    hash.Add(0);
    hash.ExpectAllFound("all added");

    hash.Remove(100005);    // the next one with the id takes its place
    hash.Remove(0, 1);      // a later one leaves; the first stays the answer
    hash.Remove(100001);    // the owner of the slot the far ids share leaves
    hash.Remove(INT32_MAX); // and the largest id
    hash.Remove(-1);
    hash.ExpectAllFound("some removed");

    for (size_t k = 0; k < 1000; k += 3)
        if (hash.Count(ids[k]) > 0) hash.Remove(ids[k]);
    hash.ExpectAllFound("a third of the row removed");

    for (int32_t id : ids)
        while (hash.Count(id) > 0)
            hash.Remove(id);
    hash.ExpectAllFound("all removed");
}

TEST(InstanceIdTest, SlotsFollowTheLiveCountNotTheSpanOfIds)
{
    const uint32_t first = InstanceIdMask + 1;
    {
        // A long run: 100 instances live at a time while 50,000 are made and destroyed, their ids
        // 997 apart (a span of about 50 million ids).
        IdHash hash;
        std::deque<int32_t> live;
        int32_t id = 100001;
        for (int k = 0; k < 50000; ++k, id += 997)
        {
            hash.Add(id);
            live.push_back(id);
            if (live.size() > 100)
            {
                const int32_t gone = live.front();
                live.pop_front();
                hash.Remove(gone);
                ASSERT_EQ(Instance_FindById(gone), nullptr) << "a destroyed id finds no instance";
            }
            ASSERT_LE(InstanceIdMask + 1, 1024u) << "after " << k + 1 << " instances";
        }
        for (int32_t alive : live)
            ASSERT_EQ(Instance_FindById(alive), hash.Expected(alive));

        // A crowd of 20,000 grows the cache; once it is gone the cache is small again.
        for (int32_t k = 0; k < 20000; ++k)
            hash.Add(500000001 + k);
        EXPECT_GE(InstanceIdMask + 1, 40000u) << "every id of the crowd has a slot of its own";
        hash.ExpectAllFound("the crowd");
        for (int32_t k = 0; k < 20000; ++k)
            hash.Remove(500000001 + k);
        EXPECT_LE(InstanceIdMask + 1, 1024u);
    }
    EXPECT_EQ(InstanceIdMask + 1, first) << "no instance left: the first slots again";
}
} // namespace
