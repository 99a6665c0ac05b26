// Runs the built programs as child processes for the tests that play whole games.
#pragma once
#include <chrono>
#include <csignal>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Starts a shell command with its standard output and error on a pipe, in a process group of its
// own when `ownGroup` (so that a signal can reach everything it starts): the pipe's read end, or -1
// when no pipe could be made.
inline int SpawnWithPipe(const std::string& command, bool ownGroup, pid_t* pid)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    *pid = fork();
    if (*pid == 0)
    {
        if (ownGroup) setpgid(0, 0);
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    return fds[0];
}

// Runs a shell command with its output on a pipe and stops it with SIGTERM once the output holds
// `until`: the run ends on what it printed, not after a time. A child that stays silent for five
// minutes is killed. The exit status and everything it printed.
inline int RunUntilPrinted(const std::string& command, const std::string& until, std::string* output)
{
    pid_t pid = -1;
    const int out = SpawnWithPipe(command, false, &pid);
    if (out < 0) return -1;
    bool stopped = false;
    char chunk[4096];
    for (;;)
    {
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, 300000) <= 0)
        {
            kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = read(out, chunk, sizeof chunk);
        if (n <= 0) break;
        output->append(chunk, size_t(n));
        if (!stopped && output->find(until) != std::string::npos)
        {
            kill(pid, SIGTERM);
            stopped = true;
        }
    }
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// How a run that a signal stopped ended.
struct SignalledRun
{
    int status = -1;          // waitpid's
    double secondsToEnd = -1; // from the signal to the end of the output; -1 when it was killed
    std::string output;       // everything it printed
};

// Runs a shell command in a process group of its own with its output on a pipe, calls `atSignal`
// and sends `signal` to the command's process once the output holds `until`, then waits at most
// `limitSeconds` for the run to end (the group is then killed). A run that never prints `until`
// is killed after the same time of silence.
inline SignalledRun RunAndSignal(const std::string& command, const std::string& until, int signal,
                                 int limitSeconds, const std::function<void()>& atSignal = {})
{
    using Clock = std::chrono::steady_clock;
    SignalledRun run;
    pid_t pid = -1;
    const int out = SpawnWithPipe(command, true, &pid);
    if (out < 0) return run;
    Clock::time_point signalled{};
    bool sent = false;
    char chunk[4096];
    for (;;)
    {
        const double waited = sent ? std::chrono::duration<double>(Clock::now() - signalled).count() : 0.0;
        pollfd p{out, POLLIN, 0};
        if (waited >= limitSeconds || poll(&p, 1, static_cast<int>((limitSeconds - waited) * 1000) + 1) <= 0)
        {
            kill(-pid, SIGKILL);
            sent = false;
            break;
        }
        const ssize_t n = read(out, chunk, sizeof chunk);
        if (n <= 0) break;
        run.output.append(chunk, size_t(n));
        if (!sent && run.output.find(until) != std::string::npos)
        {
            if (atSignal) atSignal();
            signalled = Clock::now();
            kill(pid, signal);
            sent = true;
        }
    }
    if (sent) run.secondsToEnd = std::chrono::duration<double>(Clock::now() - signalled).count();
    close(out);
    waitpid(pid, &run.status, 0);
    return run;
}
