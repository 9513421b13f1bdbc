// Discovery: the instructions of one module, found by linear walks from the
// misses that follow direct branches, as records in address order.
#include <algorithm>
#include <set>

#include "recomp/rc_decode.h"
#include "recomp/rc_generate.h"

namespace {

struct regions {
    uint32_t rom_size, ram_base, ram_size;
    bool has(uint32_t f) const { return f < rom_size || f - ram_base < ram_size; }
};

// The work of one discovery: addresses still to walk from (last in, first
// out), the addresses already made records, and the records.
struct discovery {
    rc_recompiler *rc;
    regions reg;
    std::vector<uint32_t> work;
    std::set<uint32_t> discovered;
    std::vector<rc_insn> recs;
};

// Whether the walk may make a record at i (f is i without its area bits);
// marks a delayed branch whose slot is itself a branch as untranslatable.
bool take(discovery &d, uint32_t i, uint32_t f, rc_insn *rec)
{
    // The last halfword of a region is never translated.
    if (!d.reg.has(f + 2) || d.discovered.count(i))
        return false;
    rc_recompiler *rc = d.rc;
    const size_t x = size_t(rc_halfword_index(rc, f));
    const uint32_t installed = rc->dir[x];
    if (installed && rc->ents[installed].vaddr == i)
        return false;
    if (rc->hw_state[x] == RC_HW_UNTRANSLATABLE)
        return false;
    const uint16_t op = rc_read_opcode(rc, f);
    const rc_class cls = rc_classify(op);
    uint16_t slot = 0;
    if (cls.kind == RC_KIND_DELAYED || cls.kind == RC_KIND_INDIRECT) {
        slot = rc_read_opcode(rc, f + 2);
        if (rc_classify(slot).kind != RC_KIND_PLAIN) {
            // Stays with the interpreter until the next reset.
            rc->hw_state[x] = RC_HW_UNTRANSLATABLE;
            return false;
        }
    }
    *rec = {i, op, slot, cls.kind, cls.delayed_cond, cls.is_call, cls.disp};
    return true;
}

// Walks on from i, one halfword at a time, until a branch or stop ends it or
// the module is full; direct branch targets and return addresses go onto the
// work list. Indirect targets are left to become misses of their own.
void walk(discovery &d, uint32_t i)
{
    for (uint32_t f = i & RC_AREA_MASK; d.reg.has(f) && d.recs.size() < RC_MODULE_MAX_INSNS;
         i += 2, f = i & RC_AREA_MASK) {
        rc_insn r;
        if (!take(d, i, f, &r))
            return;
        d.discovered.insert(i);
        d.recs.push_back(r);
        const uint32_t target = i + uint32_t(2 * r.disp) + 4;
        switch (r.kind) {
        case RC_KIND_COND:
            d.work.push_back(target);
            break;
        case RC_KIND_DELAYED:
            d.work.push_back(target);
            if (r.delayed_cond || r.is_call)
                d.work.push_back(i + 4);
            return;
        case RC_KIND_INDIRECT:
            if (r.is_call)
                d.work.push_back(i + 4);
            return;
        case RC_KIND_STOP:
            return;
        default:
            break;
        }
    }
}

} // namespace

std::vector<rc_insn> rc_discover(rc_recompiler *rc, const std::vector<uint32_t> &misses)
{
    discovery d{rc, {rc->rom_size, rc->ram_base, rc->ram_size}, {}, {}, {}};
    // Seeds: the even misses inside ROM or RAM, area bits kept.
    for (uint32_t a : misses)
        if ((a & 1) == 0 && d.reg.has(a & 0x1FFFFFFE))
            d.work.push_back(a);
    // The limit ends the walk under way as well as the discovery: memory
    // without branches (zero-filled RAM, ROM padding) would otherwise make
    // one module of millions of records. A walk cut there ends on any record;
    // the code after it becomes a miss of its own.
    while (!d.work.empty() && d.recs.size() < RC_MODULE_MAX_INSNS) {
        const uint32_t i = d.work.back();
        d.work.pop_back();
        walk(d, i);
    }
    std::sort(d.recs.begin(), d.recs.end(), [](const rc_insn &a, const rc_insn &b) { return a.addr < b.addr; });
    return std::move(d.recs);
}
