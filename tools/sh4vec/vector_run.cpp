// Running one vector case: the bus answers fetches by address from the case's
// opcodes and data accesses in the order of its log.
#include "tools/sh4vec/vector_run.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The bus of one case: instruction fetches by address, data accesses in log order.
struct case_bus {
    const vec_case *c = nullptr;
    bool fetch_next = false;
    size_t reads_done = 0, writes_done = 0;
    std::vector<const vec_bus_entry *> reads, writes;
    // The last data read and write: the log holds a pair move (FMOV with
    // SZ = 1) as one 64-bit access whose low half is the word at its address
    // and whose high half the word at address + 4, which the core accesses
    // as two long words.
    const vec_bus_entry *last_read = nullptr, *last_write = nullptr;
    uint32_t last_read_addr = 0, last_write_addr = 0;
    std::string error; // first bus mismatch
};

// Whether a long-word access at addr is the second half of the last logged one.
inline bool second_half(const vec_bus_entry *last, uint32_t last_addr, uint32_t addr, int bytes, bool logged_next)
{
    return last && bytes == 4 && addr == last_addr + 4 && !logged_next;
}

case_bus *bus_of(void *user) { return static_cast<case_bus *>(user); }

void bus_fail(case_bus *b, const char *what, uint32_t addr, uint64_t value)
{
    if (!b->error.empty())
        return;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s %08X value %" PRIX64, what, addr, value);
    b->error = buf;
}

uint64_t bus_read(void *user, uint32_t addr, int bytes)
{
    case_bus *b = bus_of(user);
    if (bytes == 2 && b->fetch_next) {
        b->fetch_next = false;
        for (uint32_t k = 0; k < 4; k++)
            if (((b->c->initial.pc + 2 * k) & SH_ADDR_MASK) == addr)
                return b->c->opcodes[k] & 0xFFFF;
        return b->c->opcodes[4] & 0xFFFF;
    }
    const bool logged = b->reads_done < b->reads.size();
    const bool next_here = logged && sh_data_address(b->reads[b->reads_done]->read_addr) == addr;
    if (second_half(b->last_read, b->last_read_addr, addr, bytes, next_here)) {
        const vec_bus_entry *e = b->last_read;
        b->last_read = nullptr;
        return uint32_t(e->read_value >> 32);
    }
    if (!logged) {
        bus_fail(b, "unexpected read at", addr, 0);
        return 0;
    }
    const vec_bus_entry *e = b->reads[b->reads_done++];
    if (sh_data_address(e->read_addr) != addr)
        bus_fail(b, "read at", addr, 0);
    b->last_read = e;
    b->last_read_addr = addr;
    const uint64_t mask = bytes == 8 ? ~0ull : (1ull << (8 * bytes)) - 1;
    return e->read_value & mask;
}

void bus_write(void *user, uint32_t addr, uint64_t value, int bytes)
{
    case_bus *b = bus_of(user);
    const bool logged = b->writes_done < b->writes.size();
    const bool next_here = logged && sh_data_address(b->writes[b->writes_done]->write_addr) == addr;
    if (second_half(b->last_write, b->last_write_addr, addr, bytes, next_here)) {
        const vec_bus_entry *e = b->last_write;
        b->last_write = nullptr;
        if (uint32_t(e->write_value >> 32) != value)
            bus_fail(b, "write at", addr, value);
        return;
    }
    if (!logged) {
        bus_fail(b, "unexpected write at", addr, value);
        return;
    }
    const vec_bus_entry *e = b->writes[b->writes_done++];
    const uint64_t mask = bytes == 8 ? ~0ull : (1ull << (8 * bytes)) - 1;
    if (sh_data_address(e->write_addr) != addr || (e->write_value & mask) != value)
        bus_fail(b, "write at", addr, value);
    b->last_write = e;
    b->last_write_addr = addr;
}

void before_instruction(sh_cpu *cpu, uint32_t pc) { bus_of(cpu->mem_user)->fetch_next = true; }

// While PR is set the core holds each register pair with its words exchanged;
// the files hold them in architectural order.
void exchange_pairs(S_ *S)
{
    for (int i = 0; i < 16; i += 2) {
        std::swap(S->m_fr[i], S->m_fr[i + 1]);
        std::swap(S->m_xf[i], S->m_xf[i + 1]);
    }
}

} // namespace

void vec_load_state(sh_cpu *cpu, const vec_state &s)
{
    std::memset(&cpu->regs, 0, sizeof cpu->regs);
    std::memset(cpu->exception_requesting, 0, sizeof cpu->exception_requesting);
    sh_default_priorities(cpu);
    S_ *S = &cpu->regs;
    std::memcpy(S->r, s.r, sizeof S->r);
    const int rb = (s.sr & SR_RB) ? 1 : 0;
    std::memcpy(S->m_rbnk[1 - rb], s.rbank, sizeof s.rbank);
    std::memcpy(S->m_fr, s.fr, sizeof S->m_fr);
    std::memcpy(S->m_xf, s.xf, sizeof S->m_xf);
    S->pc = s.pc;
    S->gbr = s.gbr;
    S->sr = s.sr;
    S->m_ssr = s.ssr;
    S->m_spc = s.spc;
    S->vbr = s.vbr;
    S->m_sgr = s.sgr;
    S->m_dbr = s.dbr;
    S->macl = s.macl;
    S->mach = s.mach;
    S->pr = s.pr;
    S->m_fpscr = s.fpscr;
    S->m_fpu_sz = (s.fpscr >> 20) & 1;
    S->m_fpu_pr = (s.fpscr >> 19) & 1;
    S->m_fpul = s.fpul;
    if (S->m_fpu_pr)
        exchange_pairs(S);
}

vec_state vec_save_state(const sh_cpu *cpu)
{
    S_ regs = cpu->regs;
    S_ *S = &regs;
    if (S->m_fpu_pr)
        exchange_pairs(S);
    vec_state s{};
    std::memcpy(s.r, S->r, sizeof s.r);
    const int rb = (S->sr & SR_RB) ? 1 : 0;
    std::memcpy(s.rbank, S->m_rbnk[1 - rb], sizeof s.rbank);
    std::memcpy(s.fr, S->m_fr, sizeof s.fr);
    std::memcpy(s.xf, S->m_xf, sizeof s.xf);
    s.pc = S->pc;
    s.gbr = S->gbr;
    s.sr = S->sr;
    s.ssr = S->m_ssr;
    s.spc = S->m_spc;
    s.vbr = S->vbr;
    s.sgr = S->m_sgr;
    s.dbr = S->m_dbr;
    s.macl = S->macl;
    s.mach = S->mach;
    s.pr = S->pr;
    s.fpscr = S->m_fpscr;
    s.fpul = S->m_fpul;
    return s;
}

std::string vec_run_case(sh_cpu *cpu, const vec_case &c, vec_result *result)
{
    case_bus bus;
    bus.c = &c;
    for (const vec_bus_entry &e : c.bus) {
        if (e.actions & VEC_BUS_READ)
            bus.reads.push_back(&e);
        if (e.actions & VEC_BUS_WRITE)
            bus.writes.push_back(&e);
    }
    cpu->mem_user = &bus;
    vec_load_state(cpu, c.initial);
    for (int step = 0; step < 4; step++) {
        cpu->regs.icount = 1; // one instruction per call
        sh_run(cpu);
    }
    const vec_state after = vec_save_state(cpu);
    std::string diff = vec_state_diff(c.final, after);
    const bool bus_matched = bus.error.empty() && bus.writes_done == bus.writes.size();
    if (!bus.error.empty())
        diff += (diff.empty() ? "" : ", ") + bus.error;
    else if (!bus_matched)
        diff += std::string(diff.empty() ? "" : ", ") + "missing write";
    if (result)
        *result = {after, bus_matched};
    return diff;
}

void vec_runner_init(sh_cpu *cpu) { vec_wire_cpu<bus_read, bus_write>(cpu, before_instruction); }
