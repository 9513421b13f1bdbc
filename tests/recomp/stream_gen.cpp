// The random-stream generator: a small assembler with labels and literal pools.
#include "tests/recomp/stream_gen.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint16_t NOP = 0x0009;

struct literal {
    size_t load_at;    // halfword index of the MOV.L @(disp,PC)
    uint32_t value;    // the value, or
    int label = -1;    // the address of a label
    int insn_ref = -1; // the address of an instruction (halfword index)
    int32_t offset = 0;
};

struct fixup {
    size_t at;
    int label;
    int bits; // 8 or 12
};

struct assembler {
    assembler(std::mt19937 &gen, const stream_layout &layout) : g(gen), lay(layout) {}
    std::mt19937 &g;
    const stream_layout &lay;
    std::vector<uint16_t> code;
    std::vector<int64_t> labels; // halfword index, -1 until placed
    std::vector<fixup> fixups;
    std::vector<literal> pending;
    std::vector<size_t> pool_words; // halfword index of each placed literal
    std::vector<literal> placed;    // resolved after assembly

    uint32_t rnd(uint32_t n) { return uint32_t(g() % n); }
    bool chance(uint32_t one_in) { return rnd(one_in) == 0; }
    size_t here() const { return code.size(); }
    uint32_t addr(size_t hw) const { return lay.code + uint32_t(2 * hw); }
    void emit(uint16_t op) { code.push_back(op); }
    int new_label()
    {
        labels.push_back(-1);
        return int(labels.size() - 1);
    }
    void place(int label) { labels[size_t(label)] = int64_t(here()); }

    // MOV.L @(disp,PC),Rn of a literal placed at the next pool.
    literal &load(uint32_t n)
    {
        pending.push_back({here(), 0});
        emit(uint16_t(0xD000 | n << 8));
        return pending.back();
    }
    void load_value(uint32_t n, uint32_t v) { load(n).value = v; }
    void load_label(uint32_t n, int label, int32_t offset = 0)
    {
        literal &l = load(n);
        l.label = label;
        l.offset = offset;
    }

    void branch(uint16_t op, int label, int bits)
    {
        fixups.push_back({here(), label, bits});
        emit(op);
    }

    // The literals wait until an unconditional transfer; they must stay in reach.
    bool pool_due() const
    {
        return !pending.empty() && 2 * (here() - pending.front().load_at) + 4 * pending.size() > 600;
    }

    void flush_pool()
    {
        if (pending.empty())
            return;
        if (here() & 1)
            emit(NOP); // never executed: the pool follows an unconditional branch
        for (literal &l : pending) {
            const size_t at = here();
            emit(0);
            emit(0);
            const uint32_t pc = addr(l.load_at) + 4;
            const uint32_t disp = (addr(at) - (pc & ~3u)) / 4;
            code[l.load_at] |= uint16_t(disp);
            pool_words.push_back(at);
            placed.push_back(l);
        }
        pending.clear();
    }

    // False when a branch cannot reach its label.
    bool resolve()
    {
        for (const fixup &f : fixups) {
            const int64_t target = labels[size_t(f.label)];
            const int64_t disp = target - int64_t(f.at) - 2;
            const int64_t reach = f.bits == 8 ? 128 : 2048;
            if (disp < -reach || disp >= reach)
                return false;
            code[f.at] |= uint16_t(disp & (f.bits == 8 ? 0xFF : 0xFFF));
        }
        for (size_t i = 0; i < placed.size(); i++) {
            const literal &l = placed[i];
            uint32_t v = l.value;
            if (l.label >= 0)
                v = addr(size_t(labels[size_t(l.label)])) + uint32_t(l.offset);
            if (l.insn_ref >= 0)
                v = addr(size_t(l.insn_ref)) + uint32_t(l.offset);
            code[pool_words[i]] = uint16_t(v >> 16);
            code[pool_words[i] + 1] = uint16_t(v);
        }
        return true;
    }

    // ---- random instructions ----

    uint32_t dst() { return rnd(8); }
    uint32_t src() { return rnd(16); }

    uint16_t alu_op()
    {
        const uint32_t n = dst(), m = src();
        const uint16_t mn[] = {0x300C, 0x3008, 0x2009, 0x200B, 0x200A, 0x6007, 0x600B, 0x600A, 0x300E,
                               0x300A, 0x300F, 0x300B, 0x3000, 0x3002, 0x3003, 0x3006, 0x3007, 0x2008,
                               0x200C, 0x6003, 0x600C, 0x600D, 0x600E, 0x600F, 0x6008, 0x6009, 0x200D,
                               0x0007, 0x200F, 0x200E, 0x300D, 0x3005, 0x2007, 0x3004, 0x400C, 0x400D};
        const uint16_t n_only[] = {0x4000, 0x4001, 0x4021, 0x4020, 0x4004, 0x4005, 0x4024, 0x4025,
                                   0x4008, 0x4018, 0x4028, 0x4009, 0x4019, 0x4029, 0x4010, 0x4011,
                                   0x4015, 0x0029, 0x000A, 0x001A, 0x400A, 0x401A};
        switch (rnd(10)) {
        case 0:
            return uint16_t(0x7000 | n << 8 | rnd(256)); // ADD #imm
        case 1:
            return uint16_t(0xE000 | n << 8 | rnd(256)); // MOV #imm
        case 2: {
            const uint16_t i8[] = {0xC800, 0xC900, 0xCA00, 0xCB00, 0x8800};
            return uint16_t(i8[rnd(5)] | rnd(256));
        }
        case 3:
            return uint16_t(n_only[rnd(22)] | n << 8);
        case 4: {
            const uint16_t none[] = {0x0008, 0x0018, 0x0028, 0x0019, 0x0048, 0x0058, NOP};
            return none[rnd(7)];
        }
        default:
            return uint16_t(mn[rnd(36)] | n << 8 | m << 4);
        }
    }

    // A load or store through the data registers, the idle group or the port.
    void memory_op()
    {
        const uint32_t n = dst();
        const uint32_t base = 8 + rnd(2);
        switch (rnd(12)) {
        case 0: // MOV.L Rm,@(d,Rn) / MOV.L @(d,Rm),Rn
            emit(uint16_t(0x1000 | base << 8 | src() << 4 | rnd(16)));
            break;
        case 1:
            emit(uint16_t(0x5000 | n << 8 | base << 4 | rnd(16)));
            break;
        case 2: // MOV.B/W R0,@(d,Rn) and loads into R0
            emit(uint16_t((chance(2) ? 0x8000 : 0x8100) | base << 4 | rnd(16)));
            break;
        case 3:
            emit(uint16_t((chance(2) ? 0x8400 : 0x8500) | base << 4 | rnd(16)));
            break;
        case 4: // stores @Rn and loads with R0 as index (loads may go anywhere)
            emit(uint16_t(0x2000 | base << 8 | src() << 4 | rnd(3)));
            break;
        case 5:
            emit(uint16_t(0x000C | n << 8 | (8 + rnd(4)) << 4 | rnd(3)));
            break;
        case 6: // GBR forms
            emit(uint16_t(0xC000 | rnd(3) << 8 | rnd(64)));
            emit(uint16_t(0xC400 | rnd(3) << 8 | rnd(64)));
            break;
        case 7: // read-modify-write at GBR + R0, with R0 kept in the data area
            emit(uint16_t(0xC97C));
            emit(uint16_t(0xCC00 | rnd(4) << 8 | rnd(256)));
            break;
        case 8: // push and pop
            emit(uint16_t(0x2F06 | src() << 4));
            emit(alu_op());
            emit(uint16_t(0x60F6 | n << 8));
            break;
        case 9: // MAC through freshly loaded pointers
            load_value(12, lay.data + 4 * rnd(32));
            load_value(13, lay.data + 0x100 + 4 * rnd(32));
            emit(chance(2) ? 0x0DCF : 0x4DCF);
            break;
        case 10: // the idle group and the device port
            emit(uint16_t(0x6002 | n << 8 | 11 << 4));
            if (chance(3))
                emit(uint16_t(0x2A02 | src() << 4)); // raises the interrupt line
            break;
        default: // TAS.B and STS.L/LDS.L through the stack
            emit(chance(2) ? uint16_t(0x481B) : uint16_t(0x4F12));
            if (chance(2))
                emit(uint16_t(0x4F16));
            break;
        }
    }

    // A write of `width` bytes over an instruction ahead; returns after
    // emitting the instructions up to and including the target.
    void self_modify_ahead()
    {
        const int width = int(1u << rnd(3)); // 1, 2 or 4
        const int gap = int(rnd(3));
        load(12);
        const size_t target_lit = pending.size() - 1;
        uint16_t ops[2] = {alu_op(), alu_op()};
        if (width == 1)
            ops[0] = uint16_t(0x7000 | dst() << 8 | rnd(256)); // ADD #imm: either byte may change
        const uint16_t repl[2] = {alu_op(), alu_op()};
        uint32_t value = repl[0];
        bool low_byte = false;
        if (width == 4) {
            value = uint32_t(repl[0]) << 16 | repl[1];
        } else if (width == 1) {
            low_byte = chance(2);
            value = low_byte ? rnd(256) : uint32_t(0xE0 | (ops[0] >> 8 & 15)); // new immediate, or MOV #imm
        }
        load_value(13, value);
        const uint16_t store = width == 1 ? 0x2CD0 : width == 2 ? 0x2CD1 : 0x2CD2;
        emit(store);
        for (int i = 0; i < gap; i++)
            emit(alu_op());
        if (width == 4 && (here() & 1))
            emit(alu_op()); // a long write needs a 4-aligned target
        pending[target_lit].insn_ref = int(here());
        pending[target_lit].offset = low_byte ? 1 : 0;
        emit(ops[0]);
        if (width == 4)
            emit(ops[1]);
    }
};

} // namespace

std::vector<uint16_t> stream_generate(std::mt19937 &g, const stream_layout &lay, int block_count)
{
    assembler a(g, lay);
    std::vector<int> blocks, subs;
    for (int i = 0; i < block_count; i++)
        blocks.push_back(a.new_label());
    for (int i = 0; i < 4; i++)
        subs.push_back(a.new_label());

    // Start: the stack and data registers.
    a.load_value(8, lay.data);
    a.load_value(9, lay.data + 0x100);
    a.load_value(10, lay.port);
    a.load_value(11, lay.idle);
    a.load_value(15, lay.data + 0x800);
    a.load_value(0, lay.data);
    a.emit(0x401E); // LDC R0,GBR

    const auto near_block = [&](int i, int spread) {
        const int j = i + int(a.rnd(uint32_t(2 * spread + 1))) - spread;
        return blocks[size_t(std::clamp(j, 0, block_count - 1))];
    };

    for (int i = 0; i < block_count; i++) {
        a.place(blocks[size_t(i)]);
        const int ops = 3 + int(a.rnd(8));
        for (int k = 0; k < ops; k++) {
            const uint32_t pick = a.rnd(10);
            if (pick < 5)
                a.emit(a.alu_op());
            else if (pick < 8)
                a.memory_op();
            else if (pick == 8)
                a.self_modify_ahead();
            else
                a.emit(uint16_t(0xC700 | a.rnd(4))); // MOVA
        }
        const bool must_jump = a.pool_due() || i + 1 == block_count;
        const uint32_t choice = must_jump ? 4 + a.rnd(5) : a.rnd(9);
        const int target = near_block(i, choice < 2 || choice == 7 ? 1 : 3);
        switch (choice) {
        case 0: // BT / BF, falling through to the next block
            a.branch(a.chance(2) ? 0x8900 : 0x8B00, target, 8);
            break;
        case 1: // BT/S / BF/S with a slot
            a.branch(a.chance(2) ? 0x8D00 : 0x8F00, target, 8);
            a.emit(a.alu_op());
            break;
        case 2: // BSR to a subroutine
            a.branch(0xB000, subs[a.rnd(4)], 12);
            a.emit(a.alu_op());
            break;
        case 3: // JSR @R14
            a.load_label(14, subs[a.rnd(4)]);
            a.emit(0x4E0B);
            a.emit(a.alu_op());
            break;
        case 4:
        case 5: { // BRA, its slot 4-aligned, a long write over slot and padding first
            const bool straddle = a.chance(2);
            size_t slot_lit = 0;
            if (straddle) {
                a.load(12);
                slot_lit = a.pending.size() - 1;
                a.load_value(13, uint32_t(a.alu_op()) << 16 | NOP);
                a.emit(0x2CD2); // MOV.L R13,@R12
            }
            if ((a.here() & 1) == 0)
                a.emit(a.alu_op()); // the branch at 4k + 2, its slot at 4k + 4
            if (straddle)
                a.pending[slot_lit].insn_ref = int(a.here() + 1);
            a.branch(0xA000, target, 12);
            a.emit(a.alu_op());
            a.emit(NOP); // padding, never executed
            break;
        }
        case 6: // JMP @R14 or BRAF R14
            if (a.chance(2)) {
                a.load_label(14, target);
                a.emit(0x4E2B);
            } else {
                const size_t at = a.here() + 1; // the BRAF follows the load
                literal &l = a.load(14);
                l.label = target;
                l.offset = -int32_t(a.addr(at) + 4);
                a.emit(0x0E23);
            }
            a.emit(a.alu_op());
            break;
        case 7: // a slot that cannot be translated: BRA with BT -1 or BRA -1 in it
            a.branch(0xA000, target, 12);
            a.emit(a.chance(2) ? uint16_t(0x89FF) : uint16_t(0xAFFF));
            break;
        default: // a delay slot rewritten before it runs
            a.load(12);
            {
                const size_t lit = a.pending.size() - 1;
                a.load_value(13, a.alu_op());
                a.emit(0x2CD1); // MOV.W R13,@R12
                a.pending[lit].insn_ref = int(a.here() + 1);
            }
            a.branch(0xA000, target, 12);
            a.emit(a.alu_op());
            break;
        }
        if (choice >= 4)
            a.flush_pool();
    }
    for (int k = 0; k < 4; k++) {
        a.place(subs[size_t(k)]);
        for (uint32_t i = 0; i < 1 + a.rnd(4); i++)
            a.emit(a.alu_op());
        a.emit(0x000B); // RTS
        a.emit(a.alu_op());
    }
    a.emit(0xAFFE); // never reached: BRA to itself
    a.emit(NOP);
    a.flush_pool();
    if (!a.resolve())
        return {};
    return a.code;
}
