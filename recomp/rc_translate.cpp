// The per-frame step after boot: collect a finished background compile and
// install it, free the code of killed modules, and start the next module.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "recomp/recomp.h"

// Returns false only with *error set, after a failed compile or an unstarted thread; when
// generation yields no job, the taken misses are dropped and it returns true.
bool rc_translate(rc_recompiler *rc, std::string *error)
{
    // 1. Collect.
    if (rc->job) {
        if (rc->job_done.load() != 1)
            return true; // still compiling: no TinyCC call may be made now
        rc->thread.join();
        rc_job *job = rc->job;
        // Copied because the job holding the message is deleted below.
        const std::string failure = job->error;
        if (failure.empty())
            rc_install(rc, job);
        if (job->tcc)
            rc_tcc_delete(job->tcc);
        delete job;
        rc->job = nullptr;
        rc->job_done.exchange(0);
        if (!failure.empty()) {
            *error = failure;
            return false;
        }
    }
    // 2. Free killed modules.
    for (rc_module &m : rc->modules) {
        // Live modules and ones already freed (null tcc) are skipped, so each dead module's code
        // is deleted once.
        if (m.live || !m.tcc)
            continue;
        rc_tcc_delete(m.tcc);
        m.tcc = nullptr;
        m.m = nullptr;
        // Swapping with an empty vector releases the storage, not just the elements.
        std::vector<uint32_t>().swap(m.addrs);
        std::vector<uint16_t>().swap(m.opcodes);
    }
    // 3, 4.
    if (rc->misses.empty())
        return true;
    std::vector<uint32_t> taken;
    taken.swap(rc->misses);
    // 5.
    if (std::getenv("NB7K_RECOMP_DEBUG")) {
        std::fprintf(stderr, "translate %zu misses:", taken.size());
        for (size_t i = 0; i < taken.size() && i < 8; i++)
            std::fprintf(stderr, " %08X", taken[i]);
        std::fprintf(stderr, "\n");
    }
    // 6.
    for (uint32_t a : taken) {
        const int64_t x = rc_halfword_index(rc, a & RC_AREA_MASK);
        // Addresses in neither ROM nor RAM give -1 and are skipped.
        if (x >= 0 && rc->hw_state[size_t(x)] == RC_HW_QUEUED)
            rc->hw_state[size_t(x)] = RC_HW_UNKNOWN;
    }
    // 7.
    if (taken.size() > RC_MISS_BATCH) {
        rc->misses.assign(taken.begin() + RC_MISS_BATCH, taken.end());
        taken.resize(RC_MISS_BATCH);
    }
    // 8, 9.
    rc_job *job = new rc_job;
    if (!rc_generate(rc, taken, job)) {
        delete job;
        return true;
    }
    // On success the job stays in rc->job until step 1 collects it.
    return rc_start_compile(rc, job, error);
}
