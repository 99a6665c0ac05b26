// Threads and mutexes: exit codes, the running flag, terminate requests, real recursive locking.
#include "Platform/Thread.h"

#include <atomic>
#include <gtest/gtest.h>

TEST(Thread, ExitCodeAndRunningFlag)
{
    Thread t;
    EXPECT_STREQ(t.mutex->Name(), "TermMutex");
    int seen = 0;
    ASSERT_TRUE(t.Start(
        [](Thread* self) {
            *static_cast<int*>(self->userData) = 1;
            return 7;
        },
        &seen));
    t.Wait();
    EXPECT_EQ(t.ExitCode(), 7);
    EXPECT_FALSE(t.running);
    EXPECT_EQ(seen, 1);
}

TEST(Thread, TerminateRequestStopsAPollingThread)
{
    Thread t;
    ASSERT_TRUE(t.Start(
        [](Thread* self) {
            while (!self->terminateRequest) Thread::Sleep(1);
            return 3;
        },
        nullptr));
    EXPECT_FALSE(t.Start([](Thread*) { return 0; }, nullptr)); // already started
    t.terminateRequest = true;
    t.Wait();
    EXPECT_EQ(t.ExitCode(), 3);
    EXPECT_FALSE(t.running);
}

TEST(Mutex, RecursiveAndExclusive)
{
    struct Shared
    {
        Mutex lock{"Counter"};
        long counter = 0;
    } shared;

    // The same thread may lock twice; each lock needs its unlock.
    EXPECT_TRUE(shared.lock.Lock());
    EXPECT_TRUE(shared.lock.Lock());
    shared.lock.Unlock();
    shared.lock.Unlock();

    // Two threads doing unsynchronised read-modify-write lose updates unless the lock excludes.
    auto work = [](Thread* self) {
        auto* s = static_cast<Shared*>(self->userData);
        for (int i = 0; i < 20000; ++i)
        {
            s->lock.Lock();
            s->lock.Lock();
            long v = s->counter;
            s->counter = v + 1;
            s->lock.Unlock();
            s->lock.Unlock();
        }
        return 0;
    };
    Thread a, b;
    ASSERT_TRUE(a.Start(work, &shared));
    ASSERT_TRUE(b.Start(work, &shared));
    a.Wait();
    b.Wait();
    EXPECT_EQ(shared.counter, 40000);
}
