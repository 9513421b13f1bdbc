// Conditions the core does not emulate end the process with a message.
#include <cstdio>
#include <cstdlib>

#include "cpu/sh_cpu.h"

void sh_fatal(const char *message)
{
    std::fputs("core: fatal error: ", stderr);
    std::fputs(message, stderr);
    std::fflush(stderr);
    std::abort();
}

void sh_fatal_fmt(const char *format, uint32_t a)
{
    std::fputs("core: fatal error: ", stderr);
    std::fprintf(stderr, format, a);
    std::fflush(stderr);
    std::abort();
}
