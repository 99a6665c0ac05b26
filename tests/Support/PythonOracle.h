// Runs a Python 3 script as an independent oracle for values a test compares against (float32
// arithmetic through struct, the normal distribution through math.erf, binary layouts through
// struct). The script goes through a temporary file; its standard output comes back.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// False (and out empty) when python3 cannot run the script.
inline bool Python_Run(const std::string& script, std::string& out)
{
    out.clear();
    char path[] = "/tmp/vantor_oracle_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return false;
    const bool written = write(fd, script.data(), script.size()) == ssize_t(script.size());
    close(fd);
    FILE* pipe = written ? popen(("python3 '" + std::string(path) + "' 2>/dev/null").c_str(), "r") : nullptr;
    if (pipe)
    {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
            out.append(buf, n);
    }
    const bool ok = pipe && pclose(pipe) == 0;
    unlink(path);
    return ok;
}
