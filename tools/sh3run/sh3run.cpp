// sh3run [--recompiler] --rom FILE [--cycles N] [--dump ADDR:LEN]...
// Runs a raw big-endian SH-3 program on the bare machine (ROM at physical 0,
// the long word at 4 is the initial R15, 8 MiB of RAM at 0x0C000000) for N
// cycles, then prints the registers and the requested memory dumps. With
// --recompiler the program runs through compiled code as on the board: the
// reset entry is compiled before the run, new code once per 1/60 s.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/sh3run/sh3_bare.h"
#include "tools/sh3run/sh3_recomp.h"

namespace {

struct dump_request {
    uint32_t addr;
    uint32_t len;
};

int usage(const char *why)
{
    if (why)
        std::fprintf(stderr, "sh3run: %s\n", why);
    std::fprintf(stderr, "usage: sh3run [--recompiler] --rom FILE [--cycles N] [--dump ADDR:LEN]...\n");
    return 2;
}

bool parse_number(const char *text, uint64_t max, uint64_t *out)
{
    if (!*text || *text == '-')
        return false;
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (errno || *end || v > max)
        return false;
    *out = v;
    return true;
}

bool parse_dump(const char *text, dump_request *out)
{
    const char *colon = std::strchr(text, ':');
    if (!colon)
        return false;
    const std::string addr(text, colon);
    uint64_t a, n;
    if (!parse_number(addr.c_str(), 0xFFFFFFFF, &a) || !parse_number(colon + 1, 0x1000000, &n))
        return false;
    *out = {uint32_t(a), uint32_t(n)};
    return true;
}

void print_registers(const S_ &S)
{
    const struct {
        const char *name;
        uint32_t value;
    } regs[] = {{"PC", S.pc},   {"PR", S.pr},     {"SR", S.sr},    {"GBR", S.gbr},
                {"VBR", S.vbr}, {"MACH", S.mach}, {"MACL", S.macl}};
    for (const auto &r : regs)
        std::printf("%s=%08X\n", r.name, r.value);
    for (int i = 0; i < 16; i++)
        std::printf("R%d=%08X\n", i, S.r[i]);
}

// Hex lines of 16 bytes, read through the CPU's address rule.
void print_dump(sh3_bare *m, const dump_request &d)
{
    for (uint32_t off = 0; off < d.len; off += 16) {
        std::printf("%08X:", d.addr + off);
        for (uint32_t i = off; i < d.len && i < off + 16; i++)
            std::printf(" %02X", sh_read8(m->cpu, d.addr + i));
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    const char *rom_path = nullptr;
    uint64_t cycles = 10000000;
    std::vector<dump_request> dumps;
    bool recompiler = false;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--recompiler") {
            recompiler = true;
        } else if (arg == "--rom" && has_value) {
            rom_path = argv[++i];
        } else if (arg == "--cycles" && has_value) {
            if (!parse_number(argv[++i], 0xFFFFFFFFFFull, &cycles))
                return usage("--cycles needs a whole number of cycles");
        } else if (arg == "--dump" && has_value) {
            dump_request d;
            if (!parse_dump(argv[++i], &d))
                return usage("--dump needs ADDR:LEN (LEN at most 16 MiB)");
            dumps.push_back(d);
        } else {
            return usage(("unknown or incomplete option " + arg).c_str());
        }
    }
    if (!rom_path)
        return usage("--rom is required");

    char err[512];
    std::vector<uint8_t> rom;
    if (!sh3_bare_load_file(rom_path, &rom, err, sizeof err)) {
        std::fprintf(stderr, "sh3run: %s\n", err);
        return 1;
    }
    sh3_bare m;
    if (!sh3_bare_init(&m, rom, err, sizeof err)) {
        std::fprintf(stderr, "sh3run: %s: %s\n", rom_path, err);
        return 1;
    }
    sh3_recomp rc;
    if (recompiler) {
        if (!sh3_recomp_start(&m, &rc)) {
            std::fprintf(stderr, "sh3run: the recompiler failed: %s\n", rc.error.c_str());
            sh3_recomp_stop(&m, &rc);
            sh3_bare_destroy(&m);
            return 1;
        }
        sh3_recomp_run(&m, &rc, cycles);
        if (!rc.error.empty())
            std::fprintf(stderr, "sh3run: the recompiler stopped: %s\n", rc.error.c_str());
    } else {
        sh3_bare_run(&m, cycles);
    }
    print_registers(m.cpu->regs);
    for (const dump_request &d : dumps)
        print_dump(&m, d);
    const bool failed = recompiler && !rc.error.empty();
    if (recompiler)
        sh3_recomp_stop(&m, &rc);
    sh3_bare_destroy(&m);
    if (failed)
        return 1;
    return 0;
}
