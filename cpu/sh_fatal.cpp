// Conditions the core does not emulate end the process with a message.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "cpu/sh_cpu.h"

void sh_fatal(const char *format, ...)
{
    std::fputs("core: fatal error: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
    std::abort();
}
