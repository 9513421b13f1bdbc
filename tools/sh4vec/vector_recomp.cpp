// Vector cases through compiled code (see vector_recomp.h).
#include "tools/sh4vec/vector_recomp.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "cpu/sh_cpu.h"
#include "recomp/rc_decode.h"
#include "recomp/recomp.h"
#include "tools/sh4vec/vector_run.h"

namespace {

constexpr uint32_t WINDOW = 0x100000;              // cases are grouped by 1 MiB of PC
constexpr uint32_t WINDOW_SPAN = WINDOW + 0x10000; // a window's RAM reaches a little past it
constexpr uint32_t NO_GROUP = 0xFFFFFFFF;

// One data access as the core's callbacks saw it.
struct access {
    char kind; // 'r' or 'w'
    uint8_t size;
    uint32_t addr;
    uint64_t value;
    uint16_t opcode; // of the instruction that made it
    bool compiled;   // made while compiled code ran that instruction
};

// The bus of one case: fetches by address; data either from the vector's log
// (recording what the interpreter does) or replayed from such a recording.
struct bus {
    const vec_case *c = nullptr;
    bool fetch_next = false;
    uint16_t current = 0;
    bool compiled_step = false;
    bool replay = false;
    // recording, with the log's rules of vector_run.cpp: a pair move (FMOV
    // with SZ = 1) is one logged 64-bit access that the core makes as two
    // long words, the second at address + 4 taking the high half
    std::vector<const vec_bus_entry *> reads, writes;
    size_t reads_done = 0, writes_done = 0;
    const vec_bus_entry *last_read = nullptr, *last_write = nullptr;
    uint32_t last_read_addr = 0, last_write_addr = 0;
    std::vector<access> log;
    std::set<uint32_t> fetched;
    // replay
    const std::vector<access> *expect = nullptr;
    size_t at = 0;
    std::string error;

    void fail(const std::string &what)
    {
        if (error.empty())
            error = what;
    }
};

bus *bus_of(void *u) { return static_cast<bus *>(u); }

uint64_t mask_of(int size) { return size == 8 ? ~0ull : (1ull << (8 * size)) - 1; }

uint64_t bus_read(void *u, uint32_t addr, int size)
{
    bus *b = bus_of(u);
    if (size == 2 && b->fetch_next) {
        b->fetch_next = false;
        b->fetched.insert(addr);
        uint16_t op = uint16_t(b->c->opcodes[4]);
        for (uint32_t k = 0; k < 4; k++)
            if (((b->c->initial.pc + 2 * k) & SH_ADDR_MASK) == addr)
                op = uint16_t(b->c->opcodes[k]);
        b->current = op;
        return op;
    }
    if (b->replay) {
        if (b->at >= b->expect->size()) {
            b->fail("an extra read");
            return 0;
        }
        const access &a = (*b->expect)[b->at++];
        if (a.kind != 'r' || a.addr != addr || a.size != size)
            b->fail("a different read");
        return a.value;
    }
    uint64_t v = 0;
    const bool logged = b->reads_done < b->reads.size();
    const bool next_here = logged && sh_data_address(b->reads[b->reads_done]->read_addr) == addr;
    if (b->last_read && size == 4 && addr == b->last_read_addr + 4 && !next_here) {
        v = uint32_t(b->last_read->read_value >> 32);
        b->last_read = nullptr;
    } else if (logged) {
        const vec_bus_entry *e = b->reads[b->reads_done++];
        if (sh_data_address(e->read_addr) != addr)
            b->fail("read address differs from the vector");
        v = e->read_value & mask_of(size);
        b->last_read = e;
        b->last_read_addr = addr;
    } else {
        b->fail("read the vector does not have");
    }
    b->log.push_back({'r', uint8_t(size), addr, v, b->current, b->compiled_step});
    return v;
}

void bus_write(void *u, uint32_t addr, uint64_t value, int size)
{
    bus *b = bus_of(u);
    if (b->replay) {
        if (b->at >= b->expect->size()) {
            b->fail("an extra write");
            return;
        }
        const access &a = (*b->expect)[b->at++];
        if (a.kind != 'w' || a.addr != addr || a.size != size || a.value != value)
            b->fail("a different write");
        return;
    }
    const bool logged = b->writes_done < b->writes.size();
    const bool next_here = logged && sh_data_address(b->writes[b->writes_done]->write_addr) == addr;
    if (b->last_write && size == 4 && addr == b->last_write_addr + 4 && !next_here) {
        if (uint32_t(b->last_write->write_value >> 32) != value)
            b->fail("write differs from the vector");
        b->last_write = nullptr;
    } else if (logged) {
        const vec_bus_entry *e = b->writes[b->writes_done++];
        if (sh_data_address(e->write_addr) != addr || (e->write_value & mask_of(size)) != value)
            b->fail("write differs from the vector");
        b->last_write = e;
        b->last_write_addr = addr;
    } else {
        b->fail("write the vector does not have");
    }
    b->log.push_back({'w', uint8_t(size), addr, value, b->current, b->compiled_step});
}

void before_instruction(sh_cpu *cpu, uint32_t) { bus_of(cpu->mem_user)->fetch_next = true; }

void init_cpu(sh_cpu *cpu) { vec_wire_cpu<bus_read, bus_write>(cpu, before_instruction); }

// Runs the case's four steps. `entries` (when given) are the addresses that
// will have compiled code: a step that starts at one of them with no delayed
// branch pending runs compiled, and its accesses are marked so.
void run_four(sh_cpu *cpu, bus *b, const vec_case &c, const std::set<uint32_t> *entries = nullptr)
{
    cpu->mem_user = b;
    vec_load_state(cpu, c.initial);
    for (int step = 0; step < 4; step++) {
        b->compiled_step = entries && cpu->regs.m_delay == 0 && entries->count(cpu->regs.pc);
        cpu->regs.icount = 1;
        sh_run(cpu);
    }
}

// The records discovery makes for a case (its code at PC to PC + 6, and a
// stopper at PC + 8), and the targets outside that discovery must not walk.
void case_records(const vec_case &c, std::set<uint32_t> *records, std::vector<uint32_t> *stoppers)
{
    const uint32_t P = c.initial.pc;
    const auto inside = [P](uint32_t a) { return a - P < 8; };
    const auto opcode_at = [&](uint32_t a) { return uint16_t(c.opcodes[(a - P) / 2]); };
    stoppers->push_back((P + 8) & SH_ADDR_MASK);
    std::vector<uint32_t> work = {P};
    while (!work.empty()) {
        uint32_t i = work.back();
        work.pop_back();
        while (inside(i) && !records->count(i)) {
            const rc_class k = rc_classify(opcode_at(i));
            if (k.kind == RC_KIND_DELAYED || k.kind == RC_KIND_INDIRECT) {
                const uint16_t slot = inside(i + 2) ? opcode_at(i + 2) : 0;
                if (rc_classify(slot).kind != RC_KIND_PLAIN)
                    break;
            }
            records->insert(i);
            const uint32_t target = i + uint32_t(2 * k.disp) + 4;
            std::vector<uint32_t> pushed;
            if (k.kind == RC_KIND_COND || k.kind == RC_KIND_DELAYED)
                pushed.push_back(target);
            if ((k.kind == RC_KIND_DELAYED && (k.delayed_cond || k.is_call)) ||
                (k.kind == RC_KIND_INDIRECT && k.is_call))
                pushed.push_back(i + 4);
            for (uint32_t a : pushed) {
                if (inside(a))
                    work.push_back(a);
                else
                    stoppers->push_back(a & SH_ADDR_MASK);
            }
            if (k.kind != RC_KIND_PLAIN && k.kind != RC_KIND_COND)
                break;
            i += 2;
        }
    }
}

// What the interpreter did in one case.
struct reference {
    size_t index;
    S_ regs;
    std::vector<access> log;
    std::set<uint32_t> fetched;
    std::string diff; // against the vector
    std::vector<uint32_t> stoppers;
    bool skipped; // differs from the vector as a skip rule allows
};

// A case's place in one module: the window, the slow-path group and the
// bytes it needs in RAM.
struct placement {
    const reference *ref;
    uint32_t idle = NO_GROUP;
    std::vector<access> slow; // the accesses compiled code makes through the callbacks
    std::vector<std::pair<uint32_t, uint8_t>> bytes;
    std::vector<uint32_t> stoppers; // halfwords discovery must not walk into
};

struct round {
    uint32_t base = 0;
    uint32_t idle = NO_GROUP;
    std::unordered_set<uint32_t> groups;
    std::unordered_map<uint32_t, uint8_t> bytes;
    std::vector<placement> cases;
};

bool in_window(uint32_t base, uint32_t phys) { return phys - base < WINDOW_SPAN; }

// Whether compiled code makes this access through its RAM fast path.
bool fast(uint32_t base, uint32_t idle, const access &a)
{
    if (!a.compiled || rc_opdescs[rc_decode_table[a.opcode].kind].no_template || a.size == 8 || a.addr >= 0x20000000)
        return false;
    const uint32_t aligned = a.addr & ~uint32_t(a.size - 1);
    if (!in_window(base, aligned))
        return false;
    return !(a.kind == 'r' && ((a.addr - base) & ~7u) == idle - base);
}

// The bytes of a value at an address, in address order.
void value_bytes(const access &a, std::vector<std::pair<uint32_t, uint8_t>> *out)
{
    const uint32_t aligned = a.addr & ~uint32_t(a.size - 1);
    for (int i = 0; i < a.size; i++)
        out->push_back({aligned + uint32_t(i), uint8_t(a.value >> (8 * (a.size - 1 - i)))});
}

// The case's RAM as its fast accesses see it, code first: false with the
// group of the first read that finds other bytes than the vector gives.
bool simulate(uint32_t base, uint32_t idle, const vec_case &c, const reference &ref, placement *p, uint32_t *conflict)
{
    const uint32_t pc = c.initial.pc & SH_ADDR_MASK;
    std::map<uint32_t, uint8_t> mem;
    p->bytes.clear();
    p->slow.clear();
    for (uint32_t k = 0; k < 4; k++) {
        for (uint32_t half = 0; half < 2; half++) {
            const uint32_t a = pc + 2 * k + half;
            mem[a] = uint8_t(c.opcodes[k] >> (8 - 8 * half));
            p->bytes.push_back({a, mem[a]});
        }
    }
    for (const access &a : ref.log) {
        if (!fast(base, idle, a)) {
            p->slow.push_back(a);
            continue;
        }
        std::vector<std::pair<uint32_t, uint8_t>> vb;
        value_bytes(a, &vb);
        for (const auto &[addr, byte] : vb) {
            auto it = mem.find(addr);
            if (a.kind == 'w') {
                mem[addr] = byte;
            } else if (it == mem.end()) {
                mem[addr] = byte;
                p->bytes.push_back({addr, byte});
            } else if (it->second != byte) {
                *conflict = addr & ~7u;
                return false;
            }
        }
    }
    p->ref = &ref;
    p->idle = idle;
    p->stoppers = ref.stoppers;
    return true;
}

// The 8-byte groups a case uses: its code and stopper, what it fetched, the
// targets discovery pushes, and what it read and wrote.
std::set<uint32_t> case_groups(const vec_case &c, const reference &ref)
{
    std::set<uint32_t> groups;
    const uint32_t pc = c.initial.pc & SH_ADDR_MASK;
    for (uint32_t a = pc; a < pc + 10; a += 2)
        groups.insert(a & ~7u);
    for (uint32_t a : ref.fetched)
        groups.insert(a & ~7u);
    for (uint32_t a : ref.stoppers)
        groups.insert(a & ~7u);
    groups.insert(ref.regs.pc & SH_ADDR_MASK & ~7u);
    for (const access &a : ref.log)
        if (a.addr < 0x20000000)
            groups.insert(a.addr & ~uint32_t(a.size - 1) & ~7u);
    return groups;
}

// Places a case into a round when its groups are free there; one read group
// per round may be sent through the callbacks as the idle group.
bool try_place(const round &r, const vec_case &c, const reference &ref, const std::set<uint32_t> &groups, placement *p)
{
    for (uint32_t g : groups)
        if (r.groups.count(g))
            return false;
    uint32_t conflict = NO_GROUP;
    if (simulate(r.base, r.idle, c, ref, p, &conflict))
        return true;
    if (r.idle != NO_GROUP)
        return false;
    uint32_t again = NO_GROUP;
    return simulate(r.base, conflict, c, ref, p, &again);
}

std::string regs_diff(const S_ &want, const S_ &got)
{
    uint32_t a[97], b[97];
    std::memcpy(a, &want, sizeof a);
    std::memcpy(b, &got, sizeof b);
    std::string out;
    for (int i = 0; i < 97; i++)
        if (a[i] != b[i]) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%sword %d %08X/%08X", out.empty() ? "" : " ", i, a[i], b[i]);
            out += buf;
        }
    return out;
}

struct checker {
    std::unique_ptr<sh_cpu> cpu{new sh_cpu};
    rc_recompiler *rc = rc_create();
    std::vector<uint64_t> ram = std::vector<uint64_t>(WINDOW_SPAN / 8);
    uint64_t rom_word = 0;
    checker() { init_cpu(cpu.get()); }
    ~checker() { rc_delete(rc); }
    checker(const checker &) = delete;
    checker &operator=(const checker &) = delete;

    uint8_t &byte(uint32_t base, uint32_t addr) { return reinterpret_cast<uint8_t *>(ram.data())[(addr - base) ^ 7]; }
};

// Runs one round: places its cases, compiles them as one module, runs each.
void run_round(checker &k, const std::vector<vec_case> &cases, const round &r, std::vector<std::string> *diffs,
               vec_recomp_totals *t)
{
    std::fill(k.ram.begin(), k.ram.end(), 0);
    for (const placement &p : r.cases)
        for (const auto &[addr, b] : p.bytes)
            k.byte(r.base, addr) = b;
    const rc_memory_desc mem = {&k.rom_word, 0,           k.ram.data(),
                                r.base,      WINDOW_SPAN, r.idle == NO_GROUP ? r.base + WINDOW_SPAN : r.idle};
    rc_attach(k.rc, &mem);
    std::vector<uint32_t> entries;
    for (const placement &p : r.cases) {
        for (uint32_t s : p.stoppers)
            if (in_window(r.base, s))
                k.rc->hw_state[size_t(rc_halfword_index(k.rc, s))] = RC_HW_UNTRANSLATABLE;
        entries.push_back(cases[p.ref->index].initial.pc);
    }
    std::string error;
    if (!rc_compile_now(k.rc, entries, &error)) {
        std::printf("sh4vec: the recompiler failed: %s\n", error.c_str());
        t->error = true;
        return;
    }
    sh_cpu *cpu = k.cpu.get();
    cpu->block_lookup = rc_block_lookup;
    cpu->block_lookup_ctx = k.rc;
    for (const placement &p : r.cases) {
        const vec_case &c = cases[p.ref->index];
        bus b;
        b.c = &c;
        b.replay = true;
        b.expect = &p.slow;
        const uint64_t native = cpu->blocks_native;
        run_four(cpu, &b, c);
        t->compiled += cpu->blocks_native != native;
        std::string diff = p.ref->skipped ? std::string() : vec_state_diff(c.final, vec_save_state(cpu));
        const std::string against_interp = regs_diff(p.ref->regs, cpu->regs);
        if (!against_interp.empty())
            diff += (diff.empty() ? "" : ", ") + std::string("differs from the interpreter: ") + against_interp;
        if (!b.error.empty())
            diff += (diff.empty() ? "" : ", ") + b.error;
        else if (b.at != p.slow.size())
            diff += (diff.empty() ? "" : ", ") + std::string("an access missing");
        // The writes that stayed in the window.
        for (const access &a : p.ref->log) {
            if (a.kind != 'w' || !fast(r.base, p.idle, a))
                continue;
            std::vector<std::pair<uint32_t, uint8_t>> vb;
            value_bytes(a, &vb);
            for (const auto &[addr, byte] : vb)
                if (k.byte(r.base, addr) != byte) {
                    diff += (diff.empty() ? "" : ", ") + std::string("a RAM write differs");
                    break;
                }
        }
        (*diffs)[p.ref->index] = diff;
    }
    cpu->block_lookup = nullptr;
}

} // namespace

struct vec_recomp_batch {
    std::vector<vec_case> cases;
    std::vector<std::string> file_of; // per case
    std::vector<reference> refs;
    std::unique_ptr<sh_cpu> cpu{new sh_cpu};
};

vec_recomp_batch *vec_recomp_begin()
{
    rc_fill_decode_table();
    vec_recomp_batch *b = new vec_recomp_batch;
    init_cpu(b->cpu.get());
    return b;
}

void vec_recomp_add_file(vec_recomp_batch *batch, const std::string &name, const std::vector<vec_case> &cases,
                         const std::vector<vec_skip_rule> &skips, vec_recomp_totals *t)
{
    const std::string pattern = vec_file_pattern(name);
    for (const vec_case &c : cases) {
        const size_t i = batch->cases.size();
        batch->cases.push_back(c);
        batch->file_of.push_back(name);
        bus b;
        b.c = &c;
        for (const vec_bus_entry &e : c.bus) {
            if (e.actions & VEC_BUS_READ)
                b.reads.push_back(&e);
            if (e.actions & VEC_BUS_WRITE)
                b.writes.push_back(&e);
        }
        std::set<uint32_t> records;
        std::vector<uint32_t> stoppers;
        case_records(c, &records, &stoppers);
        run_four(batch->cpu.get(), &b, c, &records);
        reference ref{i, batch->cpu->regs, std::move(b.log), std::move(b.fetched), b.error, std::move(stoppers), false};
        const bool bus_matched = b.error.empty() && b.writes_done == b.writes.size();
        if (b.error.empty() && !bus_matched)
            ref.diff = "missing write";
        const vec_state after = vec_save_state(batch->cpu.get());
        const std::string state = vec_state_diff(c.final, after);
        if (!state.empty())
            ref.diff = state + (ref.diff.empty() ? "" : ", " + ref.diff);
        // As without --recompiler: a case that differs is skipped when a rule names it.
        if (!ref.diff.empty()) {
            const vec_result result = {after, bus_matched};
            ref.skipped = vec_skip_match(skips, pattern, c, &result);
        }
        batch->refs.push_back(std::move(ref));
    }
}

void vec_recomp_finish(vec_recomp_batch *batch, vec_recomp_totals *t)
{
    const std::vector<vec_case> &cases = batch->cases;
    checker k;

    // Rounds by window: a case goes into the first round of its window it fits.
    std::map<uint32_t, std::vector<round>> windows;
    std::vector<std::string> diffs(cases.size());
    for (const reference &ref : batch->refs) {
        const vec_case &c = cases[ref.index];
        const uint32_t base = (c.initial.pc & SH_ADDR_MASK) & ~(WINDOW - 1);
        std::vector<round> &rounds = windows[base];
        const std::set<uint32_t> groups = case_groups(c, ref);
        bool placed = false;
        for (size_t n = 0; n <= rounds.size() && !placed; n++) {
            if (n == rounds.size()) {
                rounds.emplace_back();
                rounds.back().base = base;
            }
            round &r = rounds[n];
            placement p;
            if (!try_place(r, c, ref, groups, &p)) {
                if (n + 1 == rounds.size() && r.cases.empty())
                    break; // alone in a round and still not placeable
                continue;
            }
            r.groups.insert(groups.begin(), groups.end());
            r.idle = p.idle;
            r.cases.push_back(std::move(p));
            placed = true;
        }
        if (!placed)
            diffs[ref.index] = "cannot be placed in a RAM window";
    }
    for (auto &[base, rounds] : windows)
        for (const round &r : rounds)
            if (!r.cases.empty())
                run_round(k, cases, r, &diffs, t);

    // Failures by file, the first of each.
    std::map<std::string, std::pair<uint64_t, std::string>> by_file;
    for (const reference &ref : batch->refs) {
        std::string d = diffs[ref.index];
        if (!ref.diff.empty() && !ref.skipped)
            d = "the interpreter differs from the vector: " + ref.diff + (d.empty() ? "" : "; " + d);
        if (d.empty()) {
            (ref.skipped ? t->skipped : t->passed)++;
            continue;
        }
        t->failed++;
        auto &f = by_file[batch->file_of[ref.index]];
        if (f.first++ == 0)
            f.second = "case " + std::to_string(ref.index) + ": " + d;
    }
    for (const auto &[name, f] : by_file)
        std::printf("%s: %" PRIu64 " cases failed through compiled code; first %s\n", name.c_str(), f.first,
                    f.second.c_str());
    delete batch;
}
