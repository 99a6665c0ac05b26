// The walk path against a plain model: random walks down and back up over a pool of containers
// (the same addresses entered again after they were left), deep enough that most of the path is
// hashed and its table grows several times, with every container asked about along the way. The
// set of containers met, against a plain model too.
#include "Base/Base_WalkPath.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(WalkPath, AnswersAsTheModelAtEveryDepth)
{
    constexpr size_t kPool = 3000;
    std::vector<int> pool(kPool);
    std::vector<char> onPath(kPool, 0);
    std::vector<size_t> model; // pool indexes, outermost first
    std::mt19937 rng(7);
    CWalkPath path;
    for (int step = 0; step < 20000; ++step)
    {
        if (model.empty() || (rng() % 8 < 5 && model.size() < kPool))
        {
            size_t next;
            do
                next = rng() % kPool;
            while (onPath[next]);
            path.Push(&pool[next]);
            model.push_back(next);
            onPath[next] = 1;
        }
        else
        {
            path.Pop();
            onPath[model.back()] = 0;
            model.pop_back();
        }
        ASSERT_EQ(path.Depth(), model.size());
        if (step % 97 != 0) continue;
        for (size_t k = 0; k < kPool; ++k)
            ASSERT_EQ(path.Contains(&pool[k]), onPath[k] != 0) << "step " << step << ", depth " << model.size();
    }
}

TEST(WalkPath, PointerSetAnswersAsTheModel)
{
    std::vector<int> pool(5000);
    std::vector<char> in(pool.size(), 0);
    std::mt19937 rng(11);
    CPointerSet set;
    EXPECT_FALSE(set.Contains(&pool[0]));
    for (int step = 0; step < 20000; ++step)
    {
        const size_t k = rng() % pool.size();
        ASSERT_EQ(set.Insert(&pool[k]), in[k] == 0) << step;
        in[k] = 1;
        const size_t probe = rng() % pool.size();
        ASSERT_EQ(set.Contains(&pool[probe]), in[probe] != 0) << step;
    }
    size_t count = 0;
    for (char c : in) count += c;
    EXPECT_EQ(set.Count(), count);
}
