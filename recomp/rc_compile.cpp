// Compilation with TinyCC, installation into the code map, the synchronous
// compiles of boot and reset, and the body of the background compile thread.
#include <libtcc.h>

#include <algorithm>
#include <mutex>
#include <system_error>

#include "recomp/rc_generate.h"
#include "recomp/rc_runtime.h"
#include "recomp/recomp.h"

namespace {

// TinyCC keeps global state: every call into it, on any thread, holds this.
std::mutex tcc_lock;

// Carries the recompiler and its job to the compile thread; rc_start_compile allocates it and the
// thread deletes it when done.
struct thread_arg {
    rc_recompiler *rc;
    rc_job *job;
};

// This TinyCC's relocation takes a destination; let it manage the memory.
int relocate(TCCState *s) { return tcc_relocate(s, TCC_RELOCATE_AUTO); }

// Each TinyCC message is appended with a newline until the collected text reaches
// RC_ERROR_TEXT_MAX, so the last message kept can run past that limit.
void rc_tcc_error(void *opaque, const char *message)
{
    std::string *collected = static_cast<std::string *>(opaque);
    if (collected->size() >= RC_ERROR_TEXT_MAX)
        return;
    *collected += message;
    *collected += '\n';
}

struct host_symbol {
    const char *name;
    const void *fn;
};

#define HOST_SYMBOL(result, name, parameters) {#name, reinterpret_cast<const void *>(name)},
// One name and address per runtime function; every TinyCC state gets the whole table, so generated
// code can call these host functions.
const host_symbol HOST_SYMBOLS[] = {RC_RUNTIME_FUNCTIONS(HOST_SYMBOL, HOST_SYMBOL, uint32_t)};
#undef HOST_SYMBOL

// These kinds also own the slot instruction at addr + 2, which is checked, recorded and counted
// along with them.
bool is_delayed(uint32_t kind) { return kind == RC_KIND_DELAYED || kind == RC_KIND_INDIRECT; }

} // namespace

// Deleting a state touches TinyCC's global state too, so it takes the same lock as compiling.
void rc_tcc_delete(TCCState *s)
{
    std::lock_guard<std::mutex> hold(tcc_lock);
    tcc_delete(s);
}

// The lock is held for the whole compile, so compiles on any threads run one at a time. On success
// the job owns the state and both entry points, and its source is released; on failure only
// job->error is set and no state is left.
void rc_job_compile(rc_job *job)
{
    std::lock_guard<std::mutex> hold(tcc_lock);
    TCCState *s = tcc_new();
    if (!s) {
        job->error = "TinyCC could not start";
        return;
    }
    std::string messages;
    tcc_set_error_func(s, &messages, rc_tcc_error);
    tcc_set_options(s, "-nostdlib -nostdinc");
    tcc_set_output_type(s, TCC_OUTPUT_MEMORY);
    for (const host_symbol &h : HOST_SYMBOLS)
        tcc_add_symbol(s, h.name, h.fn);
    if (tcc_compile_string(s, job->source.c_str()) < 0 || relocate(s) < 0) {
        job->error = "TinyCC: " + messages;
        tcc_delete(s);
        return;
    }
    void *m = tcc_get_symbol(s, "m");
    void *setup = tcc_get_symbol(s, "setup");
    if (!m || !setup) {
        job->error = "TinyCC: no entry symbol";
        tcc_delete(s);
        return;
    }
    job->tcc = s;
    job->m = reinterpret_cast<rc_entry_fn>(m);
    job->setup = reinterpret_cast<rc_setup_fn>(setup);
    // Swapping with an empty string frees the source's memory, which clear() need not do.
    std::string().swap(job->source);
}

// The first pass checks every instruction before anything changes, so a refused job leaves the map
// untouched. It is refused if an address has no directory slot, memory no longer holds the
// generated opcode (or slot opcode), or the slot already has an entry for that exact address.
bool rc_install(rc_recompiler *rc, rc_job *job)
{
    for (const rc_insn &r : job->insns) {
        const uint32_t f = r.addr & RC_AREA_MASK;
        const int64_t x = rc_halfword_index(rc, f);
        bool ok = x >= 0 && rc_read_opcode(rc, f) == r.opcode;
        if (ok && is_delayed(r.kind))
            ok = rc_halfword_index(rc, f + 2) >= 0 && rc_read_opcode(rc, f + 2) == r.slot_opcode;
        if (ok) {
            const uint32_t e = rc->dir[size_t(x)];
            // An entry index of 0 means the slot is empty.
            ok = !(e && rc->ents[e].vaddr == r.addr);
        }
        if (!ok) {
            if (job->tcc)
                rc_tcc_delete(job->tcc);
            job->tcc = nullptr;
            return false;
        }
    }
    const uint32_t j = uint32_t(rc->modules.size());
    // setup gets the index the module will have once it is pushed below.
    job->setup(&rc->shared, j);
    rc_module mod{job->tcc, job->m, {}, {}, 1};
    job->tcc = nullptr;
    // Code bytes in RAM are counted per halfword, saturating at 255; addresses outside RAM are not
    // counted.
    const auto count_code = [rc](uint32_t f) {
        if (f >= rc->ram_base && f - rc->ram_base < rc->ram_size) {
            uint8_t &c = rc->codemap[(f - rc->ram_base) / 2];
            if (c != 255)
                c++;
        }
    };
    mod.addrs.reserve(job->insns.size() * 2);
    mod.opcodes.reserve(job->insns.size() * 2);
    for (size_t i = 0; i < job->insns.size(); i++) {
        const rc_insn &r = job->insns[i];
        const uint32_t f = r.addr & RC_AREA_MASK;
        rc->ents.push_back(E_{r.addr, j, uint32_t(i)});
        rc->dir[size_t(rc_halfword_index(rc, f))] = uint32_t(rc->ents.size() - 1);
        mod.addrs.push_back(r.addr);
        mod.opcodes.push_back(r.opcode);
        count_code(f);
        if (is_delayed(r.kind)) {
            mod.addrs.push_back(r.addr + 2);
            mod.opcodes.push_back(r.slot_opcode);
            count_code((r.addr + 2) & RC_AREA_MASK);
        }
    }
    // push_back may have moved both vectors, so the pointers shared with generated code are taken
    // again.
    rc->shared.dir = rc->dir.data();
    rc->shared.ents = rc->ents.data();
    rc->modules.push_back(std::move(mod));
    rc->modules_installed += 1;
    rc->insns_installed += uint32_t(job->insns.size());
    return true;
}

bool rc_compile_batch(rc_recompiler *rc, const std::vector<uint32_t> &misses, std::string *error)
{
    rc_job job;
    // When generation yields no job, the batch counts as a success with nothing compiled.
    if (!rc_generate(rc, misses, &job))
        return true;
    rc_job_compile(&job);
    if (!job.error.empty()) {
        *error = job.error;
        return false;
    }
    // A refused install still returns true; only a compile error fails the batch.
    rc_install(rc, &job);
    if (job.tcc)
        rc_tcc_delete(job.tcc);
    return true;
}

bool rc_compile_now(rc_recompiler *rc, const std::vector<uint32_t> &entries, std::string *error)
{
    // With 10 entries and a batch size of 4, the batches are 0–4, 4–8 and 8–10. Batches installed
    // before a failing one stay installed.
    for (size_t at = 0; at < entries.size(); at += RC_MISS_BATCH) {
        const size_t end = std::min(entries.size(), at + RC_MISS_BATCH);
        const std::vector<uint32_t> batch(entries.begin() + ptrdiff_t(at), entries.begin() + ptrdiff_t(end));
        if (!rc_compile_batch(rc, batch, error))
            return false;
    }
    return true;
}

void rc_compile_thread(void *arg)
{
    thread_arg *a = static_cast<thread_arg *>(arg);
    rc_job_compile(a->job);
    // The flag is raised only after the job's results are written, and the thread never touches
    // the job after that.
    a->rc->job_done.exchange(1);
    delete a;
}

// The job is handed over: if the thread cannot start, the job is deleted and rc->job is cleared.
// job_done is reset before the thread exists, so no earlier flag can be mistaken for this job's.
bool rc_start_compile(rc_recompiler *rc, rc_job *job, std::string *error)
{
    rc->job = job;
    rc->job_done.exchange(0);
    thread_arg *arg = new thread_arg{rc, job};
    try {
        rc->thread = std::thread(rc_compile_thread, arg);
    } catch (const std::system_error &e) {
        // No thread means no compile will ever finish: give the job up.
        delete arg;
        rc->job = nullptr;
        delete job;
        *error = std::string("the compile thread could not be started: ") + e.what();
        return false;
    }
    return true;
}
