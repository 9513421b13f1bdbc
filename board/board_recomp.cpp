// The board's side of the recompiler: whether the SH-3 program is translated,
// the memory the recompiler may translate, the compile of the code reachable
// from the reset address before the first frame, the CPU's lookup hook, the
// step after every frame, and the fall-back to the interpreter.
#include "board/board.h"
#include "recomp/recomp.h"

namespace {

rc_memory_desc memory_of(board *b)
{
    rc_memory_desc m{};
    m.rom = b->rom.program.data();
    m.rom_size = ROMSET_PROGRAM_REGION_SIZE;
    m.ram = b->ram.data();
    m.ram_base = BOARD_RAM_BASE;
    m.ram_size = BOARD_RAM_SIZE;
    m.idle_addr = BOARD_RAM_BASE + uint32_t(b->idle_offset);
    return m;
}

} // namespace

rc_entry_fn board_block_lookup(void *ctx, uint32_t pc, uint32_t *entry)
{
    int32_t k = 0;
    const rc_entry_fn fn = rc_lookup(static_cast<rc_recompiler *>(ctx), pc, &k);
    *entry = uint32_t(k);
    return fn;
}

void board_start_recompiler(board *b)
{
    if (b->use_recompiler == 1) {
        const rc_memory_desc mem = memory_of(b);
        const std::vector<uint32_t> reset_entry = {RC_RESET_PC};
        if (b->recomp_ready != 1) {
            if (!b->recomp)
                b->recomp = rc_create();
            b->recomp_error.clear();
        }
        // Attaching discards every module of an earlier run.
        rc_attach(b->recomp, &mem);
        b->recomp_ready = rc_compile_now(b->recomp, reset_entry, &b->recomp_error) ? 1 : 0;
    }
    b->code_map = nullptr;
    if (b->use_recompiler == 1 && b->recomp_ready == 1) {
        b->code_map = b->recomp->codemap.data();
        b->cpu.block_lookup_ctx = b->recomp;
        b->cpu.block_lookup = board_block_lookup;
    }
}

void board_poll_recompiler(board *b)
{
    rc_recompiler *rc = b->recomp;
    if (!b->cpu.block_lookup || !rc || (rc->misses.empty() && !rc->job))
        return;
    std::string error;
    if (rc_translate(rc, &error))
        return;
    // The recompiler stays (RAM writes still keep its code map in step) but
    // the CPU interprets everything until the next boot.
    b->recomp_error = error;
    b->recomp_ready = 0;
    b->use_recompiler = 0;
    b->cpu.block_lookup = nullptr;
}

void board_recomp_release(board *b)
{
    if (b->recomp) {
        rc_delete(b->recomp);
        b->recomp = nullptr;
    }
    b->recomp_ready = 0;
    b->code_map = nullptr;
    b->cpu.block_lookup = nullptr;
    b->cpu.block_lookup_ctx = nullptr;
}

uint64_t board_insns_compiled(const board *b) { return b->recomp ? b->recomp->insns_installed : 0; }
