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

void sh_fatal_fmt4(const char *format, const char *text, uint32_t pc, uint32_t address, uint32_t mask)
{
    std::fputs("core: fatal error: ", stderr);
    std::fprintf(stderr, format, text, pc, address, mask);
    std::fflush(stderr);
    std::abort();
}

void sh_fatal_fmt5(const char *format, const char *text, uint32_t pc, uint32_t address, uint32_t data, uint32_t mask)
{
    std::fputs("core: fatal error: ", stderr);
    std::fprintf(stderr, format, text, pc, address, data, mask);
    std::fflush(stderr);
    std::abort();
}
