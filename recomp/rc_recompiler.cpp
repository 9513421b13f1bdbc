// The recompiler record: construction, attaching to memory, reset and
// destruction, the run loop's lookup, invalidation on writes to translated
// RAM and re-verification after a state load.
#include <new>

#include "recomp/rc_decode.h"
#include "recomp/recomp.h"

// rc_init sets this. rc_destroy clears it only when it points at the recompiler being destroyed.
rc_recompiler *rc_current = nullptr;

namespace {

// A code-map count that reached this value has lost track of how many modules
// hold the halfword; it stays there (every write then scans the modules)
// until the next reset instead of wrapping to 0 and hiding live code.
constexpr uint8_t CODEMAP_SATURATED = 255;

// Both pointers are nulled, so a second call on the same module deletes nothing.
void free_module_code(rc_module &m)
{
    if (m.tcc)
        rc_tcc_delete(m.tcc);
    m.tcc = nullptr;
    m.m = nullptr;
}

// The join comes first because the compile thread may still be using the job and its compiler
// state.
void drop_job(rc_recompiler *rc)
{
    if (rc->thread.joinable())
        rc->thread.join();
    if (rc->job) {
        if (rc->job->tcc)
            rc_tcc_delete(rc->job->tcc);
        delete rc->job;
        rc->job = nullptr;
    }
    rc->job_done.exchange(0);
}

// The directory slot is cleared only while it still names an entry of this module, since a later
// module may own that halfword now. Setting vaddr to 1, an odd address, means neither rc_lookup
// nor DYN can match the stale entry. hw_state returns to unknown so the address can miss again.
void kill_module(rc_recompiler *rc, uint32_t j)
{
    rc_module &mod = rc->modules[j];
    mod.live = 0;
    for (uint32_t a : mod.addrs) {
        const uint32_t f = a & RC_AREA_MASK;
        const int64_t x = rc_halfword_index(rc, f);
        if (x < 0)
            continue;
        uint32_t &slot = rc->dir[size_t(x)];
        if (slot && rc->ents[slot].module == j) {
            rc->ents[slot].vaddr = 1;
            slot = 0;
        }
        if (f >= rc->ram_base && f - rc->ram_base < rc->ram_size) {
            uint8_t &count = rc->codemap[(f - rc->ram_base) / 2];
            if (count != 0 && count != CODEMAP_SATURATED)
                count--;
        }
        rc->hw_state[size_t(x)] = RC_HW_UNKNOWN;
    }
}

} // namespace

// ROM halfwords come first, then RAM's. With rom_size 0x400000 and ram_base 0x0C000000, f =
// 0x0C000010 gives (0x10 + 0x400000) / 2 = 0x200008. An f below ram_base wraps in the subtraction
// and fails the size test.
int64_t rc_halfword_index(const rc_recompiler *rc, uint32_t f)
{
    if (f < rc->rom_size)
        return f / 2;
    if (f - rc->ram_base < rc->ram_size)
        return (int64_t(f - rc->ram_base) + rc->rom_size) / 2;
    return -1;
}

uint16_t rc_read_opcode(const rc_recompiler *rc, uint32_t f)
{
    // Memory is read as 64-bit words with the lowest address in the high bits. If f % 8 is 0, (~f
    // & 6) * 8 is 48; if f % 8 is 6, the shift is 0.
    const uint64_t word = f < rc->rom_size ? rc->rom[f / 8] : rc->ram[(f - rc->ram_base) / 8];
    return uint16_t(word >> (((~f) & 6) * 8));
}

void rc_init(rc_recompiler *memory)
{
    rc_fill_decode_table();
    rc_current = new (memory) rc_recompiler();
}

void rc_destroy(rc_recompiler *rc)
{
    drop_job(rc);
    for (rc_module &m : rc->modules)
        free_module_code(m);
    if (rc_current == rc)
        rc_current = nullptr;
    rc->~rc_recompiler();
}

rc_recompiler *rc_create()
{
    void *memory = ::operator new(sizeof(rc_recompiler));
    rc_recompiler *rc = static_cast<rc_recompiler *>(memory);
    rc_init(rc);
    return rc;
}

void rc_delete(rc_recompiler *rc)
{
    if (!rc)
        return;
    rc_destroy(rc);
    ::operator delete(static_cast<void *>(rc));
}

// The job goes first so no compile still refers to modules being freed.
void rc_reset(rc_recompiler *rc)
{
    drop_job(rc);
    for (rc_module &m : rc->modules)
        free_module_code(m);
    rc->modules.clear();
    // The tables go back to zero pages (they keep their addresses).
    rc->dir.zero();
    rc->hw_state.zero();
    rc->codemap.zero();
    // Entry 0 is a zero placeholder, so a directory value of 0 means no entry. shared.ents is
    // re-pointed because assign may move the storage.
    rc->ents.assign(1, E_{0, 0, 0});
    rc->shared.ents = rc->ents.data();
    rc->misses.clear();
    rc->insns_installed = 0;
    rc->modules_installed = 0;
}

void rc_attach(rc_recompiler *rc, const rc_memory_desc *mem)
{
    rc_reset(rc);
    rc->rom = mem->rom;
    rc->rom_size = mem->rom_size;
    rc->ram = mem->ram;
    rc->ram_base = mem->ram_base;
    rc->ram_size = mem->ram_size;
    rc->idle_addr = mem->idle_addr;
    // Tens of MiB of tables of which a game touches a small part: zero pages
    // that take memory only where code is installed.
    const size_t halfwords = (size_t(mem->rom_size) + mem->ram_size) / 2;
    // Tables are resized only when the halfword count changes.
    if (rc->dir.size() != halfwords)
        rc->dir.resize_zeroed(halfwords);
    if (rc->hw_state.size() != halfwords)
        rc->hw_state.resize_zeroed(halfwords);
    if (rc->codemap.size() != size_t(mem->ram_size) / 2 + 4)
        rc->codemap.resize_zeroed(size_t(mem->ram_size) / 2 + 4);
    rc->ents.assign(1, E_{0, 0, 0});
    rc->shared.rom = reinterpret_cast<const uint8_t *>(mem->rom);
    rc->shared.ram = reinterpret_cast<uint8_t *>(mem->ram);
    rc->shared.codemap = rc->codemap.data();
    rc->shared.dir = rc->dir.data();
    rc->shared.ents = rc->ents.data();
    rc->shared.exit_req = 0;
}

rc_entry_fn rc_lookup(rc_recompiler *rc, uint32_t pc, int32_t *k)
{
    rc->shared.exit_req = 0;
    if (pc & 1)
        return nullptr;
    const int64_t x = rc_halfword_index(rc, pc & RC_AREA_MASK);
    if (x < 0)
        return nullptr;
    const uint32_t e = rc->dir[size_t(x)];
    if (e) {
        const E_ &ent = rc->ents[e];
        // The whole pc is compared, area bits included. The same halfword reached through another
        // area therefore misses.
        if (ent.vaddr == pc) {
            *k = int32_t(ent.index);
            return rc->modules[ent.module].m;
        }
    }
    // Only unknown halfwords are queued. Queued and untranslatable ones return null until
    // kill_module or a reset clears the state.
    uint8_t &state = rc->hw_state[size_t(x)];
    if (state != RC_HW_UNKNOWN)
        return nullptr;
    state = RC_HW_QUEUED;
    rc->misses.push_back(pc);
    return nullptr;
}

rc_entry_fn rc_block_lookup(void *ctx, uint32_t pc, uint32_t *entry)
{
    int32_t k = 0;
    const rc_entry_fn fn = rc_lookup(static_cast<rc_recompiler *>(ctx), pc, &k);
    *entry = uint32_t(k);
    return fn;
}

void rc_invalidate(rc_recompiler *rc, uint32_t addr, uint32_t len)
{
    if (len == 0)
        return;
    // With addr 5 and len 4, first is 4 and last is 8, so the loop visits 4, 6 and 8. If addr +
    // len - 1 wraps, last falls below first and nothing is done.
    const uint32_t first = addr & ~1u, last = (addr + len - 1) & ~1u;
    if (last < first)
        return;
    bool killed = false;
    for (uint32_t h = first;; h += 2) {
        const uint32_t off = h - rc->ram_base;
        // Non-RAM halfwords wrap in off and fail the size test. A zero count skips the module
        // scan, and a saturated count still scans.
        if (off < rc->ram_size && rc->codemap[off / 2] != 0) {
            for (uint32_t j = 0; j < rc->modules.size(); j++) {
                rc_module &m = rc->modules[j];
                if (!m.live)
                    continue;
                for (uint32_t a : m.addrs) {
                    if ((a & RC_AREA_MASK) == h) {
                        kill_module(rc, j);
                        killed = true;
                        break;
                    }
                }
            }
        }
        // The loop stops on equality instead of h <= last, so a last of 0xFFFFFFFE cannot wrap h
        // and loop forever.
        if (h == last)
            break;
    }
    // Compiled write macros test C->exit_req and return to the run loop when it is set.
    if (killed)
        rc->shared.exit_req = 1;
}

// Each live module's stored opcodes are compared with memory, and the module is killed at its
// first mismatch. exit_req is set even when nothing was killed.
void rc_verify_modules(rc_recompiler *rc)
{
    for (uint32_t j = 0; j < rc->modules.size(); j++) {
        rc_module &m = rc->modules[j];
        if (!m.live)
            continue;
        for (size_t i = 0; i < m.addrs.size(); i++) {
            if (rc_read_opcode(rc, m.addrs[i] & RC_AREA_MASK) != m.opcodes[i]) {
                kill_module(rc, j);
                break;
            }
        }
    }
    rc->shared.exit_req = 1;
}
