// Every kind with a template against the interpreter: random register, SR,
// GBR and MAC states and random operands, memory operands inside RAM (the
// fast path), outside it (the callbacks), in ROM and on the idle group, the
// instruction alone and in the delay slot of each kind of branch, pending
// interrupts, and cycle budgets of 1 and more. All 97 words of the register
// block, the accesses that leave RAM and ROM (in order) and the RAM bytes must
// equal the interpreter's. The cases share a few modules.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "recomp/rc_decode.h"
#include "tests/recomp/rc_test_machine.h"

namespace {

constexpr uint32_t ROM_SIZE = 0x100000, RAM_SIZE = 0x10000, RAM = 0x0C000000;
constexpr uint32_t IDLE = RAM + 0x100;
constexpr uint32_t CASES_AT = 0x1000, CASE_BYTES = 8;
constexpr uint16_t SLEEP = 0x001B, NOP = 0x0009;
constexpr uint32_t HANDLER_VBR = 0x80080000 - 0x600; // the handler is SLEEP filler
const int BUDGETS[] = {1, 2, 3, 5, 9};
const uint32_t AREAS[] = {0x00000000, 0x80000000, 0xA0000000, 0xC0000000, 0xE0000000};

struct test_case {
    int kind;
    uint32_t entry; // full address of the case's first instruction
    S_ regs;
    int irq_line; // -1: none
};

struct rng {
    std::mt19937 g{20261214};
    uint32_t u32() { return g(); }
    uint32_t below(uint32_t n) { return uint32_t(g() % n); }
    bool chance(uint32_t one_in) { return below(one_in) == 0; }
    uint32_t reg_value()
    {
        switch (below(6)) {
        case 0:
            return below(16);
        case 1:
            return 0x80000000u + below(3) - 1;
        case 2:
            return 0xFFFFFFFFu - below(4);
        case 3:
            return 0x7FFFFFFFu - below(2);
        default:
            return u32();
        }
    }
};

std::vector<std::vector<uint16_t>> opcodes_by_kind()
{
    std::vector<std::vector<uint16_t>> out(SH_KIND_COUNT);
    for (uint32_t op = 0; op < 65536; op++)
        out[size_t(rc_decode_table[op].kind)].push_back(uint16_t(op));
    return out;
}

bool touches_memory(int kind)
{
    const char *t = rc_opdescs[kind].template_text;
    for (const char *m : {"RB(", "RW(", "RL(", "WB(", "WW(", "WL("})
        if (std::string(t).find(m) != std::string::npos)
            return true;
    return false;
}

// An address for a memory operand in one of the regions.
uint32_t data_address(rng &r, uint32_t rom_size)
{
    const uint32_t area = AREAS[r.below(4)];
    switch (r.below(8)) {
    case 0:
    case 1:
    case 2:
    case 3:
        return area | (RAM + 0x200 + r.below(RAM_SIZE - 0x400));
    case 4:
        return 0x10000000 + r.below(0x10000); // outside: callbacks
    case 5:
        return 0xFFFFD000 + r.below(0x2000); // on-chip area, never masked
    case 6:
        return area | (IDLE + r.below(8) - 2); // the idle group and its neighbours
    default:
        return area | r.below(rom_size);
    }
}

class TemplateDiff : public ::testing::Test {
  protected:
    rc_test_machine interp{ROM_SIZE, RAM_SIZE, IDLE};
    rc_test_machine comp{ROM_SIZE, RAM_SIZE, IDLE};
    std::vector<uint64_t> ram_image;
    std::vector<test_case> cases;
    rng r;

    void put_code(uint32_t addr, uint16_t op)
    {
        interp.put16(addr, op);
        comp.put16(addr, op);
    }

    S_ random_regs()
    {
        S_ s;
        std::memset(&s, 0, sizeof s);
        uint32_t *w = reinterpret_cast<uint32_t *>(&s);
        for (int i = 0; i < 97; i++)
            w[i] = r.reg_value();
        for (uint32_t &x : s.r)
            x = r.reg_value();
        s.sr = 0x40000000 | (r.u32() & 0x303) | (r.below(16) << 4) | (r.chance(8) ? 0x10000000 : 0) |
               (r.chance(2) ? 0x20000000 : 0);
        s.vbr = HANDLER_VBR;
        s.m_delay = 0;
        s.m_cpu_off = 0;
        s.m_pending_irq = 0;
        s.m_test_irq = 0;
        s.m_fpscr = 0x40001;
        s.m_fpu_sz = s.m_fpu_pr = 0;
        s.sleep_mode = 0;
        s.icount = 0;
        return s;
    }

    // Places one case of `kind` at the next free slot.
    void add_case(int kind, const std::vector<uint16_t> &ops, bool in_slot)
    {
        const uint32_t phys = CASES_AT + CASE_BYTES * uint32_t(cases.size());
        const uint32_t area = AREAS[r.below(5)];
        const uint32_t entry = area | phys;
        test_case c{kind, entry, random_regs(), r.chance(4) ? int(r.below(4)) : -1};
        const uint16_t op = ops[r.below(uint32_t(ops.size()))];
        if (touches_memory(kind)) {
            const uint32_t base = data_address(r, ROM_SIZE);
            for (int i = 1; i < 16; i++)
                c.regs.r[i] = base + (r.chance(3) ? r.below(16) : 0);
            c.regs.r[0] = r.below(32);
            c.regs.gbr = base;
        }
        const sh_kind_info &info = sh_kind_infos[kind];
        if (in_slot) {
            // The branch lands on the SLEEP after the case, taken or not; a
            // register branch to 0 is not taken and goes on there as well.
            const uint32_t after = entry + 4;
            const uint32_t x = 1 + r.below(15);
            const uint16_t branches[] = {0xA000,
                                         0xB000,
                                         0x8D00,
                                         0x8F00,
                                         uint16_t(0x402B | x << 8),
                                         uint16_t(0x400B | x << 8),
                                         0x000B,
                                         uint16_t(0x0023 | x << 8)};
            const uint16_t br = branches[r.below(8)];
            const bool zero = r.chance(6);
            if ((br & 0xF0FF) == 0x402B || (br & 0xF0FF) == 0x400B)
                c.regs.r[x] = zero ? 0 : after;
            else if (br == 0x000B)
                c.regs.pr = zero ? 0 : after;
            else if ((br & 0xF0FF) == 0x0023)
                c.regs.r[x] = 0;
            put_code(phys, br);
            put_code(phys + 2, op);
        } else if (info.branch == SH_BRANCH_DELAYED || info.branch == SH_BRANCH_INDIRECT) {
            const uint16_t slots[] = {NOP, 0x321C, 0x7105, 0x6243, 0xE37F};
            put_code(phys, op);
            put_code(phys + 2, slots[r.below(5)]);
        } else {
            put_code(phys, op);
        }
        cases.push_back(c);
    }

    void run(rc_test_machine &m, const test_case &c, int budget)
    {
        std::memcpy(m.ram.data(), ram_image.data(), RAM_SIZE);
        sh_cpu *cpu = m.cpu.get();
        cpu->regs = c.regs;
        std::memset(cpu->exception_requesting, 0, sizeof cpu->exception_requesting);
        std::memset(cpu->irq_line_state, 0, sizeof cpu->irq_line_state);
        if (c.irq_line >= 0)
            sh_set_input_line(cpu, c.irq_line, 1);
        cpu->regs.pc = c.entry;
        cpu->regs.icount = budget;
        m.log.clear();
        sh_run(cpu);
    }
};

TEST_F(TemplateDiff, EveryTemplateKindMatchesTheInterpreter)
{
    rc_fill_decode_table();
    for (rc_test_machine *m : {&interp, &comp})
        for (uint32_t a = 0; a < ROM_SIZE; a += 2)
            m->put16(a, SLEEP);
    ram_image.resize(RAM_SIZE / 8);
    for (uint64_t &w : ram_image)
        w = uint64_t(r.u32()) << 32 | r.u32();

    const auto ops = opcodes_by_kind();
    int templated = 0;
    for (int kind = 0; kind < SH_KIND_COUNT; kind++) {
        if (rc_opdescs[kind].no_template)
            continue;
        templated++;
        for (int i = 0; i < 24; i++)
            add_case(kind, ops[size_t(kind)], false);
        if (sh_kind_infos[kind].branch == SH_BRANCH_PLAIN)
            for (int i = 0; i < 12; i++)
                add_case(kind, ops[size_t(kind)], true);
    }
    ASSERT_EQ(templated, 142);

    comp.attach_recompiler();
    std::vector<uint32_t> entries;
    for (const test_case &c : cases)
        entries.push_back(c.entry);
    std::string error;
    ASSERT_TRUE(comp.compile(entries, &error)) << error;
    // A random branch of one case may land on another under a different area
    // alias and take its directory slot over; nearly every case keeps its own.
    size_t compiled = 0;
    for (const test_case &c : cases) {
        const uint32_t e = comp.rc->dir[size_t(rc_halfword_index(comp.rc, c.entry & RC_AREA_MASK))];
        compiled += e != 0 && comp.rc->ents[e].vaddr == c.entry;
    }
    EXPECT_GT(compiled, cases.size() * 95 / 100);

    int failures = 0;
    for (const test_case &c : cases) {
        for (int budget : BUDGETS) {
            run(interp, c, budget);
            run(comp, c, budget);
            std::string diff = rc_regs_diff(interp.cpu->regs, comp.cpu->regs);
            if (!(interp.log == comp.log))
                diff += " accesses differ (" + std::to_string(interp.log.size()) + " against " +
                        std::to_string(comp.log.size()) + ")";
            if (interp.ram != comp.ram)
                diff += " RAM differs";
            if (std::memcmp(interp.cpu->sh3_upper, comp.cpu->sh3_upper, sizeof interp.cpu->sh3_upper) ||
                std::memcmp(interp.cpu->sh3_lower, comp.cpu->sh3_lower, sizeof interp.cpu->sh3_lower))
                diff += " on-chip registers differ";
            if (!diff.empty() && failures++ < 20) {
                const uint16_t op = interp.get16(c.entry & RC_AREA_MASK);
                const uint16_t op2 = interp.get16((c.entry & RC_AREA_MASK) + 2);
                ADD_FAILURE() << rc_opnames[c.kind] << " at " << std::hex << c.entry << " (" << op << " " << op2
                              << ") budget " << std::dec << budget << " irq " << c.irq_line << ": " << diff;
            }
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(comp.cpu->blocks_native, cases.size());
}

} // namespace
