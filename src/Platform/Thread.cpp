// Thread and Mutex over std::thread and std::recursive_mutex.
#include "Platform/Thread.h"

#include <chrono>
#include <cstring>
#include <system_error>

// Wraps the standard recursive mutex and thread: Start launches a lambda that runs the caller's
// function and keeps its result, and Wait or the destructor joins it.
Mutex::Mutex(const char* name)
{
    std::strncpy(m_name, name ? name : "", sizeof m_name - 1);
    m_name[sizeof m_name - 1] = 0;
}

bool Mutex::Lock()
{
    m_lock.lock();
    return true;
}

void Mutex::Unlock()
{
    m_lock.unlock();
}

Thread::Thread() : mutex(new Mutex("TermMutex")) {}

Thread::~Thread()
{
    if (m_handle.joinable())
    {
        terminateRequest = true;
        m_handle.join();
    }
    // Deleted after the join, because the function may use this mutex until it returns.
    delete mutex;
}

bool Thread::Start(Function fn, void* data)
{
    // A thread whose function has returned stays joinable until Wait joins it, so a second Start
    // before that Wait is refused too.
    if (m_handle.joinable() || !fn)
    {
        lastError = -1;
        return false;
    }
    function = fn;
    userData = data;
    running = true;
    // std::thread reports a failed creation by throwing; turn it into our failure flag here.
    try
    {
        m_handle = std::thread([this] {
            m_exitCode = function(this);
            running = false;
        });
    }
    catch (const std::system_error& e)
    {
        lastError = e.code().value();
        running = false;
        return false;
    }
    return true;
}

void Thread::Wait()
{
    if (m_handle.joinable()) m_handle.join();
}

void Thread::Sleep(int milliseconds)
{
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
