// Reading machine states, and loading a full state with rollback.
//
// Every read goes through the bounded reader: a read that does not fit sets
// its error flag and yields zeros. Counts, indexes and positions that the
// machine would later use to index memory, size buffers or wait for are
// checked here, so a damaged state is refused rather than loaded; the caller
// of mstate_read then repairs the half-loaded board.
#include <cstring>
#include <new>
#include <zlib.h>

#include "blitter/blit_state.h"
#include "board/board.h"
#include "board/mstate.h"
#include "board/mstate_blocks.h"
#include "recomp/recomp.h"
#include "sched/mstate_undo.h"
#include "sched/mstate_zlib.h"

namespace {

bool read_scheduler(scheduler *s, mstate_reader *r)
{
    mstate_loader io{r};
    mstate_scheduler_fields(io, s);
    uint8_t raw[4];
    if (!mstate_read_bytes(r, raw, 4) || r->error)
        return false;
    const uint32_t n = uint32_t(raw[0]) | uint32_t(raw[1]) << 8 | uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24;
    if (n < 1 || n > MSTATE_MAX_QUANTA)
        return false;
    s->quanta.resize(n);
    for (sched_quantum &q : s->quanta) {
        mstate_quantum_fields(io, &q);
        // A timeslice of no length would never move time on.
        if (q.requested <= 0 || q.actual <= 0)
            r->error = 1;
    }
    if (s->min_quantum <= 0)
        r->error = 1;
    return true;
}

void read_device(sched_device *d, mstate_reader *r)
{
    mstate_loader io{r};
    mstate_device_fields(io, d);
    for (sched_input_line &l : d->inputs)
        if (l.queue_count < 0 || l.queue_count > SCHED_QUEUE_SIZE) {
            r->error = 1;
            l.queue_count = 0;
        }
}

void delete_temporaries(std::vector<sched_timer *> &list)
{
    for (sched_timer *t : list)
        if (t->temporary)
            delete t;
    list.clear();
}

// Persistent timers, then the active list. False when the load must stop at once.
bool read_timers(board *b, mstate_reader *r)
{
    scheduler *s = &b->sched;
    const size_t count = b->timers.size();
    uint8_t raw[4];
    if (!mstate_read_bytes(r, raw, 4) || r->error)
        return false;
    if ((uint32_t(raw[0]) | uint32_t(raw[1]) << 8 | uint32_t(raw[2]) << 16 | uint32_t(raw[3]) << 24) != count)
        return false;

    // The one-shots of the running machine go; collect them before the
    // persistent timers' links are cleared below.
    std::vector<sched_timer *> old;
    for (sched_timer *head : {s->timers, s->inactive})
        for (sched_timer *t = head; t; t = t->next)
            if (t->temporary)
                old.push_back(t);

    mstate_loader io{r};
    for (sched_timer *t : b->timers)
        mstate_timer_fields(io, t);
    for (sched_timer *t : b->timers)
        t->next = t->prev = nullptr;
    delete_temporaries(old);
    s->timers = s->inactive = nullptr;

    const uint32_t m = mstate_read_u32(r);
    if (r->error || m > MSTATE_MAX_ACTIVE_TIMERS)
        return false;
    std::vector<sched_timer *> active;
    std::vector<uint8_t> used(count, 0);
    for (uint32_t i = 0; i < m && !r->error; i++) {
        const int32_t index = mstate_read_s32(r);
        if (index < 0) {
            sched_timer *t = new sched_timer{};
            t->sched = s;
            t->temporary = 1;
            t->period = SCHED_TIME_NEVER;
            mstate_one_shot_fields(io, t);
            if (t->id == TIMER_INPUT_SYNC) {
                t->user = &b->maincpu;
                t->callback = mstate_cb_input_sync;
            } else {
                t->callback = board_timer_callback_for_id(t->id, &t->user);
                if (!t->callback) {
                    delete t;
                    delete_temporaries(active);
                    return false;
                }
            }
            active.push_back(t);
            continue;
        }
        // Each persistent timer can be linked once.
        if (size_t(index) >= count || used[size_t(index)]) {
            delete_temporaries(active);
            return false;
        }
        used[size_t(index)] = 1;
        active.push_back(b->timers[size_t(index)]);
    }

    for (size_t i = 0; i < count; i++) {
        if (used[i])
            continue;
        sched_timer *t = b->timers[i];
        t->active = 0;
        t->prev = nullptr;
        t->next = s->inactive;
        if (s->inactive)
            s->inactive->prev = t;
        s->inactive = t;
    }
    sched_timer *prev = nullptr;
    for (sched_timer *t : active) {
        t->active = 1;
        t->prev = prev;
        t->next = nullptr;
        if (prev)
            prev->next = t;
        else
            s->timers = t;
        prev = t;
    }
    return true;
}

// Before the NAND block: every block the running flash has changed goes back
// to the set's image, so that exactly the blocks the state lists end up changed.
void restore_pristine_nand(board *b)
{
    nand_flash *n = &b->nand;
    const size_t bytes = nand_block_bytes(n);
    for (size_t i = 0; i < n->modified.size(); i++) {
        if (!n->modified[i])
            continue;
        const size_t at = i * bytes;
        if (at + bytes <= b->rom.nand.size() && at + bytes <= n->data.size())
            std::memcpy(n->data.data() + at, b->rom.nand.data() + at, bytes);
        n->modified[i] = 0;
    }
}

struct ram_sink {
    uint8_t *ram;
    mstate_undo *undo;
};

// Only the 4 KiB pages that differ are written (and kept in the undo log first).
bool store_ram_piece(void *ctx, size_t index, const uint8_t *data, size_t n)
{
    const ram_sink *s = static_cast<const ram_sink *>(ctx);
    const size_t at = index * MSTATE_DEFLATE_PIECE;
    if (at > BOARD_RAM_SIZE || n > BOARD_RAM_SIZE - at)
        return false;
    try {
        for (size_t off = 0; off < n; off += HOST_PAGE)
            mstate_store(s->undo, s->ram + at + off, data + off, std::min(HOST_PAGE, n - off));
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// False when the load must stop at once.
bool read_ram(board *b, mstate_reader *r)
{
    const uint32_t len = mstate_read_u32(r);
    if (r->error || len == 0 || len > r->size - r->pos)
        return false;
    ram_sink sink = {reinterpret_cast<uint8_t *>(b->ram.data()), r->undo};
    uint64_t got = 0;
    if (!mstate_inflate_pieces(r->data + r->pos, len, BOARD_RAM_SIZE, store_ram_piece, &sink, &got) ||
        got != BOARD_RAM_SIZE)
        return false;
    r->pos += len;
    return true;
}

void read_cache_ram(board *b, mstate_reader *r)
{
    constexpr uint32_t PAGES = BOARD_CACHE_RAM_SIZE / MSTATE_CACHE_PAGE_BYTES;
    uint8_t *cache = reinterpret_cast<uint8_t *>(b->cache_ram.data());
    // Pages never written since they were last cleared are zero already.
    for (uint32_t p = 0; p < PAGES; p++)
        if (b->cache_page_written[p])
            std::memset(cache + size_t(p) * MSTATE_CACHE_PAGE_BYTES, 0, MSTATE_CACHE_PAGE_BYTES);
    std::memset(b->cache_page_written, 0, sizeof b->cache_page_written);
    const uint32_t k = mstate_read_u32(r);
    for (uint32_t i = 0; i < k && !r->error; i++) {
        const uint32_t page = mstate_read_u32(r);
        if (r->error)
            break;
        if (page >= PAGES) {
            r->error = 1;
            break;
        }
        mstate_read_bytes(r, cache + size_t(page) * MSTATE_CACHE_PAGE_BYTES, MSTATE_CACHE_PAGE_BYTES);
        b->cache_page_written[page] = 1;
    }
}

void read_board_registers(board *b, mstate_reader *r)
{
    mstate_loader io{r};
    mstate_board_register_fields(io, b);
    board_sound_clock &c = b->sound_clock;
    // The next sound update produces every sample from this position up to
    // now: it must be the board's own rate and lie within a second of now.
    const int64_t base = b->sched.base.seconds;
    if (c.rate != BOARD_SOUND_RATE || c.period != int64_t(SCHED_AS_PER_SECOND / BOARD_SOUND_RATE) ||
        c.index >= c.rate || c.seconds < base - 1 || c.seconds > base + 1) {
        r->error = 1;
        c = {BOARD_SOUND_RATE, int64_t(SCHED_AS_PER_SECOND / BOARD_SOUND_RATE), b->sched.base.seconds, 0, c.total};
    }
}

} // namespace

void mstate_cb_input_sync(void *user, int32_t line)
{
    sched_device_flush_inputs(static_cast<sched_device *>(user), line);
}

bool mstate_read(board *b, mstate_reader *r, bool rewind)
{
    board_current = b;
    const mstate_wiring wiring = {b->cpu.cpu_clock, b->cpu.bus_clock, b->cpu.pm_clock};
    for (int i = 0; i < 5; i++)
        mstate_read_u32(r);
    if (!read_scheduler(&b->sched, r))
        return false;
    read_device(&b->maincpu, r);
    sched_spin_counter_set(int32_t(mstate_read_u32(r)));
    if (!read_timers(b, r))
        return false;
    sh_load_state(&b->cpu, r);
    rtc9701_load_state(&b->rtc, r);
    restore_pristine_nand(b);
    nand_load_state(&b->nand, r);
    ymz770_load_state(&b->ymz, r);
    blit_load_state(&b->blitter, r, !rewind);
    if (!rewind && !read_ram(b, r))
        return false;
    read_cache_ram(b, r);
    read_board_registers(b, r);
    // Well formed is not enough: the machine must also be able to run.
    if (!r->error && !mstate_machine_runnable(b, wiring))
        r->error = 1;

    scheduler *s = &b->sched;
    s->execute_list = nullptr;
    sched_rebuild_execute_list(s);
    s->executing = nullptr;
    s->callback_timer = nullptr;

    if (rewind || r->error)
        return !r->error;
    if (r->pos != r->size)
        return false;
    if (b->recomp)
        rc_verify_modules(b->recomp);
    return true;
}

bool mstate_load(board *b, const uint8_t *data, size_t size)
{
    if (!mstate_check(b, data, size))
        return false;
    const uint8_t base_valid = b->rewind_base_valid;
    // What a refused load must put back: everything but RAM and video memory
    // as a rewind-mode state, and those two as the undo log of what the load
    // overwrote in them. Without the copy there is nothing to roll back to:
    // refuse before anything is touched.
    std::vector<uint8_t> before;
    try {
        blit_wait_idle(&b->blitter);
        if (!mstate_write(b, before, true))
            return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
    mstate_undo undo;
    mstate_pool_scope helpers(b->zpool);
    mstate_reader r = mstate_reader_open(data, size);
    r.undo = &undo;
    bool ok;
    try {
        ok = mstate_read(b, &r, false);
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    if (ok) {
        b->rewind_base_valid = 0;
        return true;
    }
    b->rollback_active = 1;
    mstate_undo_restore(&undo);
    b->blitter.blit_count++;
    mstate_reader back = mstate_reader_open(before.data(), before.size());
    const bool restored = mstate_read(b, &back, true);
    if (b->recomp)
        rc_verify_modules(b->recomp);
    b->rollback_active = 0;
    // Rolled back, the machine is exactly what it was, RAM and video memory
    // included: the rewind baselines and dirty tiles still describe it, so
    // the snapshots taken before the refused load stay a chain with those
    // taken after it.
    if (restored)
        b->rewind_base_valid = base_valid;
    return false;
}
