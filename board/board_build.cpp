// The board record: construction, loading a ROM set, building and wiring the
// machine, reset and destruction, and the callbacks registered with the
// scheduler, the CPU's execute device and the devices.
#include <cstring>
#include <ctime>
#include <type_traits>

#include "board/board.h"
#include "sched/mstate_zlib.h"

// Every callback in this file and the memory and port callbacks act on this board, not on their
// user pointer; board_init and board_build set it, and board_destroy clears it only when it
// destroys that same board.
board *board_current = nullptr;

// board_init and board_build clear the record with memset, which is only valid for a trivially
// copyable type.
static_assert(std::is_trivially_copyable_v<ymz770>, "the YMZ770 record is cleared in place");

namespace {

// Mode pins MD0..MD8.
constexpr int32_t MODE_PINS[9] = {0, 0, 0, 0, 0, 1, 0, 1, 0};

// Every callback acts on board_current; the user pointer is not used.
void board_cb_sound_timer(void *, int32_t) { board_sound_update(board_current); }
void board_cb_cpu_run(void *) { sh_run(&board_current->cpu); }
void board_cb_cpu_set_input(void *, int line, int state) { sh_set_input_line(&board_current->cpu, line, state); }
void board_cb_cpu_reset(void *) { sh3_reset(&board_current->cpu); }
void board_cb_trigger_timer(void *, int32_t param) { sched_device_trigger(&board_current->maincpu, param); }
void board_cb_rtc_timer(void *, int32_t) { rtc9701_tick(&board_current->rtc); }
void board_cb_vblank_timer(void *, int32_t) { board_vblank(board_current); }
// Nothing happens on this timer, yet it is still allocated through add_timer and listed in
// b->timers like every other board timer.
void board_cb_spare_timer(void *, int32_t) {}
void board_cb_line_timer(void *, int32_t) { board_line(board_current); }
void board_cb_ymz_sync(void *, int, uint32_t) { board_sound_update(board_current); }
// The blitter's external read always yields the DIP byte, whatever address, mask or device it is
// given.
uint32_t board_cb_blit_dip(void *, uint32_t, uint32_t, blit_device *) { return board_current->dip_byte; }

// Allocates a timer on the board's scheduler and appends it to b->timers, so the call order in
// board_build fixes the list: sound, spin trigger, the CPU's on-chip timers, RTC9701, vblank,
// spare, line, then the blitter's busy timer.
sched_timer *add_timer(board *b, sched_timer_cb cb, int32_t id)
{
    sched_timer *t = timer_alloc(&b->sched, cb, b, id);
    b->timers.push_back(t);
    return t;
}

// Reinitialises the CPU, ties it to maincpu, and routes all memory and port accesses through the
// board_cb_* functions, which act on board_current rather than on b; the on-chip timers are
// collected only after sh_cpu_start.
void wire_cpu(board *b)
{
    sh_cpu *c = &b->cpu;
    sh_cpu_init(c);
    c->device = &b->maincpu;
    sh_set_bus(c, {.read8 = board_cb_read8,
                   .read16 = board_cb_read16,
                   .read32 = board_cb_read32,
                   .read64 = board_cb_read64,
                   .write8 = board_cb_write8,
                   .write16 = board_cb_write16,
                   .write32 = board_cb_write32,
                   .write64 = board_cb_write64,
                   .io_read8 = board_cb_port_read8,
                   .io_read16 = board_cb_port_read16,
                   .io_read32 = board_cb_port_read32,
                   .io_read64 = board_cb_port_read64,
                   .io_write8 = board_cb_port_write8,
                   .io_write16 = board_cb_port_write16,
                   .io_write32 = board_cb_port_write32,
                   .io_write64 = board_cb_port_write64});
    std::memcpy(c->md, MODE_PINS, sizeof c->md);
    c->clock = int32_t(BOARD_CPU_CLOCK);
    sh_cpu_start(c);
    // The nine on-chip timers, in id order.
    for (sched_timer *t : c->tmu_timer)
        b->timers.push_back(t);
    for (sched_timer *t : c->dma_timer)
        b->timers.push_back(t);
    b->timers.push_back(c->refresh_timer);
    b->timers.push_back(c->rtc_timer);
}

// localtime_r counts months from 0 and weekdays from 0 on Sunday, so January and Sunday both reach
// the RTC as 1; tm_year counts from 1900, hence the +1900.
void set_clock_from_host(board *b)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    rtc9701_set_time(&b->rtc, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday + 1, local.tm_hour,
                     local.tm_min, local.tm_sec);
}

} // namespace

// RAM, cache RAM and the frame stay empty here; board_reset allocates them. The helper pool
// created here is released only by board_destroy.
void board_init(board *b)
{
    b->rollback_active = 0;
    b->rewind_base_valid = 0;
    std::memset(b->cache_page_written, 0, sizeof b->cache_page_written);
    b->use_recompiler = 1;
    b->recomp = nullptr;
    b->recomp_ready = 0;
    b->code_map = nullptr;
    sched_init(&b->sched);
    sh_cpu_init(&b->cpu);
    b->maincpu = sched_device{};
    b->maincpu.name = "maincpu";
    b->maincpu.suspend = SCHED_SUSPEND_RESET;
    b->rtc = rtc9701{};
    std::memset(&b->ymz, 0, sizeof b->ymz);
    b->ymz.rate = BOARD_SOUND_RATE;
    blit_init(&b->blitter);
    b->input_word = 0;
    b->dip_byte = 0;
    b->serial_latch = 0;
    b->serial_di = b->serial_clk = 0;
    b->serial_deselect = 1;
    b->nvram_changes = 0;
    b->idle_offset = b->idle_pc = 0;
    b->sound_clock = {};
    b->sound_timer = b->vblank_timer = b->spare_timer = b->line_timer = nullptr;
    b->frame_period = b->line_period = b->pixel_period = b->vblank_offset = 0;
    b->frame_start = b->vblank_start = SCHED_TIME_ZERO;
    b->frame_count = 0;
    b->frame_done = 0;
    b->zpool = mstate_pool_create(mstate_pool_default_helpers());
    board_current = b;
}

// The recompiler is released before romset_load replaces b->rom, whether or not the load then
// succeeds.
bool board_load_rom_set(board *b, int game, const char *path, std::string *message)
{
    board_recomp_release(b);
    return romset_load(game, path, &b->rom, message);
}

// The scheduler is recreated first because every timer below is allocated on it; the old pointers
// in b->timers belonged to the destroyed scheduler, so the list is emptied before it is refilled.
void board_build(board *b, const uint8_t *eeprom, size_t eeprom_len)
{
    board_current = b;

    // A fresh scheduler: the old one's timers go with it. The blitter's worker
    // never touches timers, so it may still be finishing a list here.
    sched_destroy(&b->sched);
    sched_init(&b->sched);
    b->timers.clear();

    b->sound_timer = add_timer(b, board_cb_sound_timer, TIMER_SOUND);
    timer_adjust(b->sound_timer, BOARD_SOUND_TICK, 0, BOARD_SOUND_TICK);

    b->maincpu = sched_device{};
    sched_device_init(&b->maincpu, &b->sched, "maincpu", BOARD_CPU_CLOCK);
    // The scheduler counts cycles directly in the CPU's own icount register, so both share one
    // counter.
    b->maincpu.icount = &b->cpu.regs.icount;
    b->maincpu.run = board_cb_cpu_run;
    b->maincpu.set_input = board_cb_cpu_set_input;
    b->maincpu.reset = board_cb_cpu_reset;
    b->maincpu.user = nullptr;
    b->maincpu.spin_timer = add_timer(b, board_cb_trigger_timer, TIMER_TRIGGER);

    wire_cpu(b);

    b->rtc = rtc9701{};
    rtc9701_start(&b->rtc, add_timer(b, board_cb_rtc_timer, TIMER_RTC), BOARD_RTC_DIVIDER);
    eeprom_load(&b->rtc, eeprom, eeprom_len);

    b->nand = nand_flash{};
    nand_configure(&b->nand);
    nand_share_image(&b->nand, b->rom.nand);

    b->frame_period = BOARD_FRAME_PERIOD;
    b->line_period = BOARD_LINE_PERIOD;
    b->pixel_period = BOARD_PIXEL_PERIOD;
    b->vblank_offset = 0;
    b->vblank_timer = add_timer(b, board_cb_vblank_timer, TIMER_VBLANK);
    b->spare_timer = add_timer(b, board_cb_spare_timer, TIMER_SPARE);
    b->line_timer = add_timer(b, board_cb_line_timer, TIMER_LINE);
    b->frame_start = SCHED_TIME_ZERO;
    timer_adjust(b->vblank_timer, board_time_until_pos(b, BOARD_VBLANK_LINE, 0), 0, SCHED_TIME_ZERO);
    timer_adjust(b->line_timer, board_time_until_pos(b, BOARD_LINE_TIMER_LINE, 0), 0, SCHED_TIME_ZERO);
    b->vblank_start = sched_time_add(b->frame_start, {0, int64_t(b->vblank_offset)});

    // The old sample buffers are freed before the memset, or their pointers would be lost.
    ymz770_free(&b->ymz);
    std::memset(&b->ymz, 0, sizeof b->ymz);
    b->ymz.sync.fn = board_cb_ymz_sync;
    b->ymz.sync.user = b;
    b->ymz.rate = BOARD_SOUND_RATE;
    ymz770_start(&b->ymz, b->rom.sound.data(), b->rom.sound.size());

    // At 10^18 attoseconds per second, 16 kHz gives 62,500,000,000,000 attoseconds per sample; the
    // sound position restarts at sample 0 of second 0.
    b->sound_clock = {BOARD_SOUND_RATE, int64_t(SCHED_AS_PER_SECOND / BOARD_SOUND_RATE), 0, 0, 0};

    // The worker must be gone before the buffers it draws into are replaced.
    blit_release(&b->blitter);
    blit_init(&b->blitter);
    b->blitter.ext_read = board_cb_blit_dip;
    b->blitter.ext_user = b;
    b->blitter.ram_size = BOARD_RAM_SIZE;
    b->blitter.ram_mask = BOARD_RAM_SIZE - 1;
    blit_setup(&b->blitter, &b->sched);
    b->timers.push_back(b->blitter.busy_timer);

    // The execute list is rebuilt only once every device is wired, and the quantum is capped at
    // 1/60 s.
    sched_rebuild_execute_list(&b->sched);
    sched_add_quantum(&b->sched, BOARD_QUANTUM, SCHED_TIME_NEVER);
}

// Order matters: RAM is zeroed, board_build attaches a fresh NAND image that the overlay then
// patches, the clock is set after the RTC is started, devices are reset, and the recompiler starts
// last.
void board_reset(board *b, const uint8_t *eeprom, size_t eeprom_len, const uint8_t *overlay, size_t overlay_len)
{
    // Fresh pages are zero; later resets hand the used ones back. RAM keeps
    // its address: the blitter and compiled code point into it.
    if (b->ram.empty())
        b->ram.resize_zeroed(BOARD_RAM_SIZE / 8);
    else
        b->ram.zero();
    if (b->cache_ram.empty())
        b->cache_ram.resize_zeroed(BOARD_CACHE_RAM_SIZE / 8);
    else
        b->cache_ram.zero();
    std::memset(b->cache_page_written, 0, sizeof b->cache_page_written);

    b->frame_count = 0;
    b->nvram_changes = 0;
    b->serial_latch = 0;
    b->serial_di = b->serial_clk = 0;
    b->serial_deselect = 1;
    const romset_game *game = romset_game_by_index(b->rom.game);
    b->idle_offset = game ? int32_t(game->idle_offset) : 0;
    // Without a game record both idle values are 0.
    b->idle_pc = game ? int32_t(game->idle_pc) : 0;
    // resize only zero-fills pixels it adds; pixels already present keep the last render until the
    // next one.
    b->frame.resize(BOARD_FRAME_PIXELS, 0);
    sched_spin_counter_set(0);

    board_build(b, eeprom, eeprom_len);
    if (overlay && overlay_len)
        board_restore_nand_overlay(b, overlay, overlay_len);
    set_clock_from_host(b);

    sched_device_pre_reset(&b->maincpu);
    sh3_reset(&b->cpu);
    sched_device_clear_inputs(&b->maincpu);
    rtc9701_reset(&b->rtc);
    nand_reset(&b->nand);
    ymz770_reset(&b->ymz);
    blit_reset(&b->blitter);
    // The blitter reads main RAM through this pointer, which stays valid because later resets zero
    // the RAM in place.
    b->blitter.ram = reinterpret_cast<const uint8_t *>(b->ram.data());
    blit_reset(&b->blitter);

    b->cpu.block_lookup = nullptr;
    board_start_recompiler(b);
}

// The blitter worker is stopped first so nothing still draws into or reads the buffers released
// below. The swap frees the timer list's storage before sched_destroy frees the timers it points
// to.
void board_destroy(board *b)
{
    if (board_current == b)
        board_current = nullptr;
    if (b->blitter.worker)
        blit_worker_stop(b->blitter.worker);
    std::vector<sched_timer *>().swap(b->timers);
    b->cache_ram.clear();
    b->ram.clear();
    blit_release(&b->blitter);
    ymz770_free(&b->ymz);
    b->nand = nand_flash{};
    sched_destroy(&b->sched);
    b->rom = romset_loaded{};
    std::string().swap(b->recomp_error);
    board_recomp_release(b);
    std::vector<uint32_t>().swap(b->frame);
    std::vector<float>().swap(b->audio);
    b->rewind_ram_base.clear();
    b->rewind_vram_base.clear();
    mstate_pool_destroy(b->zpool);
    b->zpool = nullptr;
}

// No id has a board callback: null is returned every time, with board_current handed back as the
// user pointer when one is asked for.
sched_timer_cb board_timer_callback_for_id(int32_t, void **user)
{
    if (user)
        *user = board_current;
    return nullptr;
}
