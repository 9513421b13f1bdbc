// Runs a shell command from a test and collects what it writes to standard
// output (redirect standard error in the command to collect it too).
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

// The command's exit status, or -1 when it could not run or did not exit normally.
inline int run_command(const std::string &command, std::string *out = nullptr)
{
    if (out)
        out->clear();
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        if (out)
            out->append(buf, n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
