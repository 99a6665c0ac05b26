// Threads and mutexes: a thread object whose function polls a terminate request, and a named
// recursive mutex that really excludes other threads (audio streaming, the debugger service
// thread and the queues of platform callbacks share data with the main thread).
// Depends on: the C++ thread library.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

class Mutex
{
public:
    // The name is only a label (kept for diagnostics; cut to 63 characters).
    explicit Mutex(const char* name);
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;
    // Waits until no other thread holds the mutex, then holds it. The same thread may lock it
    // again; each lock needs its unlock. Always true.
    bool Lock();
    // Releases one hold; only the holding thread may call it.
    void Unlock();
    const char* Name() const { return m_name; }

private:
    std::recursive_mutex m_lock;
    char m_name[64];
};

class Thread
{
public:
    using Function = int (*)(Thread* thread);

    Thread();
    // A thread still running is asked to terminate and waited for.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Runs function(this) on a new thread; `running` stays set until the function returns, and
    // its result becomes the exit code. False (with lastError set) when no thread could be made
    // or this one is already started.
    bool Start(Function function, void* userData);
    // Waits without time limit until the thread has ended; nothing when it never started.
    void Wait();
    // The calling thread sleeps.
    static void Sleep(int milliseconds);
    // The function's result, valid after Wait.
    int ExitCode() const { return m_exitCode; }

    int32_t lastError = 0;
    std::atomic<bool> terminateRequest{false}; // set by the owner; the function polls it
    std::atomic<bool> running{false};
    void* userData = nullptr;
    Function function = nullptr;
    Mutex* mutex; // "TermMutex", for the function's and the owner's shared state

private:
    std::thread m_handle;
    int m_exitCode = 0;
};
