/*
 * Supports the board tests: it maps each homebrew kind and game to a set folder, boots a board
 * from that set, and runs it frame by frame under a fixed input script while recording frame and
 * RAM checksums and audio. boot_homebrew must succeed before run_frames is used, and
 * wait_for_compile_thread lets a run line up with the recompiler's background work.
 */
#include "tests/board/board_fixture.h"

#include <zlib.h>

#include <chrono>
#include <map>
#include <thread>

#include "recomp/recomp.h"

const std::string &homebrew_set(homebrew_kind kind, int game)
{
    // Caches one path per (kind, game); map nodes never move, so the returned reference stays
    // valid across later calls.
    static std::map<std::pair<int, int>, std::string> sets;
    const std::pair<int, int> key{int(kind), game};
    auto it = sets.find(key);
    if (it != sets.end())
        return it->second;
    const std::string path =
        std::string(VTQ_HOMEBREW_SETS) + "/" + (kind == HOMEBREW_DEMO ? "demo" : "busy") + std::to_string(game);
    return sets.emplace(key, path).first->second;
}

void board_deleter::operator()(board *b) const
{
    // The board is torn down before its memory is freed.
    board_destroy(b);
    delete b;
}

board_ptr boot_homebrew(homebrew_kind kind, int game, bool recompiler)
{
    board_ptr b(new board());
    board_init(b.get());
    b->use_recompiler = recompiler ? 1 : 0;
    std::string message;
    if (!board_load_rom_set(b.get(), game, homebrew_set(kind, game).c_str(), &message)) {
        // Records a non-fatal failure and returns null, so callers stop with ASSERT_TRUE.
        ADD_FAILURE() << message;
        return nullptr;
    }
    board_reset(b.get(), nullptr, 0, nullptr, 0);
    return b;
}

uint32_t scripted_input(int frame)
{
    uint32_t word = 0;
    if (frame >= 20 && frame < 80)
        word |= INPUT_P1_RIGHT;
    if (frame >= 90 && frame < 150)
        word |= INPUT_P1_DOWN | INPUT_P1_LEFT;
    if (frame >= 250 && frame < 350)
        word |= INPUT_P1_UP;
    // The ranges overlap: frame 100 yields DOWN, LEFT and B1 together.
    if (frame == 100 || frame == 400)
        word |= INPUT_P1_B1;
    if (frame == 200 || frame == 300)
        word |= INPUT_P1_B2;
    return word;
}

uint32_t frame_crc(const board *b)
{
    // The length is given in bytes, four per frame element.
    return uint32_t(crc32_z(0, reinterpret_cast<const Bytef *>(b->frame.data()), b->frame.size() * 4));
}

uint32_t ram_crc(const board *b)
{
    return uint32_t(crc32_z(0, reinterpret_cast<const Bytef *>(b->ram.data()), b->ram.size() * 8));
}

void wait_for_compile_thread(const board *b)
{
    const rc_recompiler *rc = b->recomp;
    // Returns at once when there is no recompiler or no job; otherwise it polls every 100
    // microseconds until the job reports done.
    while (rc && rc->job && !rc->job_done.load())
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

run_record run_frames(board *b, int frames, bool wait_for_compiler)
{
    run_record r;
    for (int f = 0; f < frames; f++) {
        b->input_word = scripted_input(f);
        board_run_frame(b);
        if (wait_for_compiler)
            wait_for_compile_thread(b);
        r.frame_crcs.push_back(frame_crc(b));
        r.audio.insert(r.audio.end(), b->audio.begin(), b->audio.end());
    }
    r.regs = b->cpu.regs;
    r.ram_crc = ram_crc(b);
    r.insns_interp = b->cpu.insns_interp;
    r.cycles_native = b->cpu.cycles_native;
    r.cycles_interp = b->cpu.cycles_interp;
    return r;
}
