// Runs the built programs as child processes for the tests that play whole games.
#pragma once
#include <csignal>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Runs a shell command with its output on a pipe and stops it with SIGTERM once the output holds
// `until`: the run ends on what it printed, not after a time. A child that stays silent for five
// minutes is killed. The exit status and everything it printed.
inline int RunUntilPrinted(const std::string& command, const std::string& until, std::string* output)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    bool stopped = false;
    char chunk[4096];
    for (;;)
    {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 300000) <= 0)
        {
            kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n <= 0) break;
        output->append(chunk, size_t(n));
        if (!stopped && output->find(until) != std::string::npos)
        {
            kill(pid, SIGTERM);
            stopped = true;
        }
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}
