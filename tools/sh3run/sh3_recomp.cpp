// The recompiler on the bare SH-3 machine.
#include "tools/sh3run/sh3_recomp.h"

#include <chrono>
#include <thread>

namespace {

// Hands the bare machine's ROM and RAM to the recompiler, sends RAM code writes to its
// invalidation, compiles the reset entry and then installs the block lookup hook. Runs go in
// frame-sized steps with a poll after each, and a failed translate unhooks and leaves the
// interpreter running.
constexpr uint64_t FRAME_CYCLES = SH3_BARE_CLOCK / 60;

void code_written(void *user, uint32_t addr, uint32_t len)
{
    rc_invalidate(static_cast<rc_recompiler *>(user), addr, len);
}

void unhook(sh3_bare *m, sh3_recomp *r)
{
    m->cpu->block_lookup = nullptr;
    m->cpu->block_lookup_ctx = nullptr;
    r->active = false;
}

} // namespace

bool sh3_recomp_start(sh3_bare *m, sh3_recomp *r)
{
    if (!r->rc)
        r->rc = rc_create();
    const rc_memory_desc mem = {reinterpret_cast<const uint64_t *>(m->rom.data()),
                                m->rom_size,
                                reinterpret_cast<uint64_t *>(m->ram.data()),
                                SH3_BARE_RAM_BASE,
                                SH3_BARE_RAM_SIZE,
                                0};
    rc_attach(r->rc, &mem);
    m->code_map = r->rc->codemap.data();
    m->code_write = code_written;
    m->code_user = r->rc;
    r->error.clear();
    if (!rc_compile_now(r->rc, {RC_RESET_PC}, &r->error)) {
        unhook(m, r);
        return false;
    }
    m->cpu->block_lookup = rc_block_lookup;
    m->cpu->block_lookup_ctx = r->rc;
    r->active = true;
    return true;
}

void sh3_recomp_poll(sh3_bare *m, sh3_recomp *r)
{
    // Nothing to do without misses or a job in flight.
    if (!r->active || (r->rc->misses.empty() && !r->rc->job))
        return;
    if (!rc_translate(r->rc, &r->error))
        unhook(m, r);
}

void sh3_recomp_settle(sh3_bare *m, sh3_recomp *r)
{
    while (r->active && r->rc->job) {
        // Waits for the background job, then polls to install it; the loop repeats because the
        // poll may start another job.
        while (r->rc->job_done.load() != 1)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        sh3_recomp_poll(m, r);
    }
}

void sh3_recomp_run(sh3_bare *m, sh3_recomp *r, uint64_t cycles)
{
    while (cycles > 0) {
        // For 4000000 cycles the steps are 1706666, 1706666 and 586668.
        const uint64_t step = cycles < FRAME_CYCLES ? cycles : FRAME_CYCLES;
        sh3_bare_run(m, step);
        cycles -= step;
        sh3_recomp_poll(m, r);
    }
}

void sh3_recomp_stop(sh3_bare *m, sh3_recomp *r)
{
    unhook(m, r);
    // The watch is cleared before the delete so that no later write reaches a freed recompiler.
    m->code_map = nullptr;
    m->code_write = nullptr;
    m->code_user = nullptr;
    rc_delete(r->rc);
    r->rc = nullptr;
}
