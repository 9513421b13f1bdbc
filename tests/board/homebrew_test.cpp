// The demo on the board: its pictures against a model drawn apart with the
// blitter's reference draw, what it keeps in EEPROM and reads from NAND, its
// sound, and the idle-loop skip.
#include <cstdlib>
#include <memory>

#include "tests/blitter/blit_reference.h"
#include "tests/board/board_fixture.h"

namespace {

// Reads one 32-bit variable of the demo by its offset in the block at HOMEBREW_VARS. For example,
// var(b, HB_FRAME) reads address 0x0C003000.
uint32_t var(board *b, uint32_t offset) { return board_read32(b, HOMEBREW_VARS + offset); }

// Video memory as an upload leaves it.
uint32_t uploaded(uint16_t p)
{
    // Each 5-bit channel goes to the top of an 8-bit field: red to bits 19-23, green to 11-15,
    // blue to 3-7. The opaque bit goes to bit 29. For example, opaque pure red 0xFC00 becomes
    // 0x20F80000.
    return uint32_t((p >> 10) & 31) << 19 | uint32_t((p >> 5) & 31) << 11 | uint32_t(p & 31) << 3 |
           uint32_t(p >> 15) << 29;
}

// A zero-filled VRAM-sized buffer of 32-bit words, allocated with calloc and released by free
// through the unique_ptr deleter.
struct model_vram {
    std::unique_ptr<uint32_t, decltype(&std::free)> pixels{
        static_cast<uint32_t *>(std::calloc(size_t(BLIT_VRAM_WIDTH) * BLIT_VRAM_HEIGHT, 4)), &std::free};
    // No bounds check: callers keep x below BLIT_VRAM_WIDTH and y inside the buffer.
    uint32_t &at(int x, int y) { return pixels.get()[size_t(y) * BLIT_VRAM_WIDTH + size_t(x)]; }
};

// A 32 x 32 draw taken from the top row of the sheet. Sprite 1 starts at column 32. Every tint
// channel starts at 32 until tint() replaces it.
ref_draw sprite(ref_kind kind, bool trans, uint32_t sprite_index, int32_t x, int32_t y, blit_rect clip)
{
    ref_draw d{};
    d.kind = kind;
    d.trans = trans;
    d.tint[0] = d.tint[1] = d.tint[2] = 32;
    d.src_x = 32 * sprite_index;
    d.src_y = 0;
    d.dst_x = x;
    d.dst_y = y;
    d.width = d.height = 32;
    d.clip = clip;
    return d;
}

// The tint array is filled in blue, green, red order, the reverse of the arguments.
void tint(ref_draw &d, int red, int green, int blue)
{
    d.tinted = true;
    d.tint[0] = blue;
    d.tint[1] = green;
    d.tint[2] = red;
}

// Sets the kind to REF_BLEND whatever kind sprite() was given.
void blend(ref_draw &d, int s_mode, int d_mode, int s_alpha, int d_alpha)
{
    d.kind = REF_BLEND;
    d.s_mode = s_mode;
    d.d_mode = d_mode;
    d.s_alpha = s_alpha;
    d.d_alpha = d_alpha;
}

// The picture the demo shows after its frame n, from what it was given: the
// sheet, the background formula, the draws of its frame list and the scroll.
std::vector<uint32_t> model_picture(board *b)
{
    const uint32_t n = var(b, HB_FRAME);
    const int32_t px = int32_t(var(b, HB_PX)), py = int32_t(var(b, HB_PY));
    model_vram vram;
    const std::vector<uint16_t> &sheet = homebrew_sheet();
    for (int y = 0; y < HOMEBREW_SHEET_H; y++)
        for (int x = 0; x < HOMEBREW_SHEET_W; x++)
            vram.at(x, y) = uploaded(sheet[size_t(y) * HOMEBREW_SHEET_W + size_t(x)]);
    // The background sits below the sheet from row 256. Its colour comes from the position: red is
    // x/16, green is y/16 and blue is (x+y)/8, each kept to 5 bits. For example, x 40, y 24 gives
    // red 2, green 1, blue 8.
    for (int y = 0; y < 304; y++)
        for (int x = 0; x < 448; x++)
            vram.at(x, 256 + y) =
                uploaded(uint16_t(0x8000 | ((x >> 4) & 31) << 10 | ((y >> 4) & 31) << 5 | ((x + y) >> 3 & 31)));

    // The scroll runs sx over 1024..1151 with a period of 128 frames, and sy over 1024..1087,
    // advancing every second frame. For example, n = 200 gives sx 1096 and sy 1060.
    const int32_t sx = 1024 + int32_t(n & 127), sy = 1024 + int32_t((n >> 1) & 63);
    // Every draw gets this same clip rectangle, which reaches 32 pixels before the scroll origin.
    const blit_rect window = {sx - 32, sx + 351, sy - 32, sy + 271};
    std::vector<ref_draw> draws;
    // The background is copied whole, 448 x 304 from row 256, to 1024,1024.
    ref_draw bg = sprite(REF_COPY, false, 0, 1024, 1024, window);
    bg.src_y = 256;
    bg.width = 448;
    bg.height = 304;
    draws.push_back(bg);
    // Draws are applied in list order, so later ones cover earlier ones and blends read what lies
    // beneath. The order must follow the demo's frame list.
    ref_draw a = sprite(REF_COPY, true, 0, sx + px, sy + py, window);
    a.flip_x = var(b, HB_FACE) != 0;
    draws.push_back(a);
    ref_draw bb = sprite(REF_PLAIN, true, 1, sx + 200 + int32_t(n & 31), sy + 40, window);
    // Red follows n & 63 and blue follows (n >> 2) & 63, so the tint changes every frame.
    tint(bb, int(n & 63), 32, int((n >> 2) & 63));
    draws.push_back(bb);
    ref_draw c = sprite(REF_BLEND, true, 0, sx + 60, sy + 150, window);
    blend(c, 0, 0, 16, 15);
    c.flip_y = (n & 32) != 0;
    draws.push_back(c);
    const uint32_t nand = var(b, HB_NAND);
    ref_draw d = sprite(REF_BLEND, false, 1, sx + 120 + int32_t(var(b, HB_PATCHED)), sy + 120, window);
    blend(d, 3, 3, 0, 0);
    // The top three bytes of the NAND word become the red, green and blue tint, each cut to 6
    // bits. The low byte is not used.
    tint(d, int(nand >> 24 & 63), int(nand >> 16 & 63), int(nand >> 8 & 63));
    draws.push_back(d);
    ref_draw e = sprite(REF_BLEND, true, 0, sx + 240, sy + 180, window);
    // The two alphas always add up to 31. For example, frame 40 gives 8 and 23.
    blend(e, 4, 1, int(n & 31), int(31 - (n & 31)));
    e.flip_x = e.flip_y = true;
    draws.push_back(e);
    // The low 4 bits of the press and boot counts, times 4, move this sprite by 0 to 60 pixels.
    ref_draw f = sprite(REF_BLEND, true, 1, sx + 240 + int32_t(var(b, HB_PRESSES) & 15) * 4,
                        sy + 10 + int32_t(var(b, HB_BOOTS) & 15) * 4, window);
    blend(f, 2, 6, 8, 24);
    tint(f, 16, 48, 16);
    draws.push_back(f);
    draws.push_back(sprite(REF_COPY, true, 0, sx + int32_t(n & 15) - 24, sy + 100, window));
    ref_draw h = sprite(REF_BLEND, true, 1, sx + 180, sy + 200, window);
    blend(h, 0, 4, 31, 31);
    draws.push_back(h);
    for (const ref_draw &r : draws)
        ref_draw_sprite(vram.pixels.get(), r);

    std::vector<uint32_t> picture(BOARD_FRAME_PIXELS);
    for (int y = 0; y < BOARD_FRAME_HEIGHT; y++)
        for (int x = 0; x < BOARD_FRAME_WIDTH; x++)
            picture[size_t(y) * BOARD_FRAME_WIDTH + size_t(x)] = vram.at(sx + x, sy + y) & 0x00FFFFFF;
    return picture;
}

size_t differing_pixels(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b)
{
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        n += a[i] != b[i];
    // A length difference counts as that many differing pixels, so vectors of different sizes
    // never compare as 0.
    return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

} // namespace

TEST(Homebrew, PicturesMatchAModelDrawnApart)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
    ASSERT_TRUE(b);
    // Moving right, then down-left just after a phrase (facing left, C
    // flipped), then standing.
    int f = 0;
    // f is not reset between checks, so the run is continuous and each check comes after 40, 112
    // and then 170 frames in all.
    for (int check : {40, 112, 170}) {
        for (; f < check; f++) {
            b->input_word = scripted_input(f);
            board_run_frame(b.get());
        }
        EXPECT_EQ(differing_pixels(b->frame, model_picture(b.get())), 0u) << "after frame " << f;
    }
    EXPECT_EQ(var(b.get(), HB_FACE), 1u);
}

TEST(Homebrew, TheDemoKeepsItsCountsInEepromAndReadsNand)
{
    // A boot count of 41 already stored.
    std::vector<uint8_t> eeprom(512, 0xFF);
    // The rest of the image stays 0xFF. Bytes 0 and 1 hold the boot count with the low byte first,
    // as the checks of saved[0], saved[2] and saved[3] show.
    eeprom[0] = 41;
    eeprom[1] = 0;
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 2, false);
    ASSERT_TRUE(b);
    // The reset loads this EEPROM image and restarts the program, so the boot count goes from 41
    // to 42.
    board_reset(b.get(), eeprom.data(), eeprom.size(), nullptr, 0);
    for (int f = 0; f < 310; f++) {
        b->input_word = scripted_input(f);
        board_run_frame(b.get());
    }
    EXPECT_EQ(var(b.get(), HB_BOOTS), 42u);
    EXPECT_EQ(var(b.get(), HB_PRESSES), 2u); // button B at frames 200 and 300
    std::vector<uint8_t> saved;
    eeprom_save(&b->rtc, saved);
    EXPECT_EQ(saved[0], 42);
    EXPECT_EQ(saved[2], 2);
    EXPECT_EQ(saved[3], 0);
    // The ID, and the four bytes of page 2 the last frame read.
    EXPECT_EQ(var(b.get(), HB_ID), 0xECF10015u);
    // The demo reads at column 4 x frame, wrapped to the first 2048 bytes of the page. For
    // example, HB_FRAME 300 gives column 1200.
    const uint32_t column = (var(b.get(), HB_FRAME) * 4) & 2047;
    uint32_t want = 0;
    for (uint32_t i = 0; i < 4; i++)
        want = want << 8 | homebrew_level_byte(column + i);
    EXPECT_EQ(var(b.get(), HB_NAND), want);
    // The vblank is IRQ2 at its default priority 7: INTEVT 0x3E0 - 32 x 7.
    EXPECT_EQ(var(b.get(), HB_INTEVT), 0x300u);
    // One vblank tick per frame.
    EXPECT_EQ(var(b.get(), HB_TICKS), var(b.get(), HB_FRAME));
}

TEST(Homebrew, ButtonAPlaysThePhraseOnTheSecondOutput)
{
    board_ptr b = boot_homebrew(HOMEBREW_DEMO, 1, false);
    ASSERT_TRUE(b);
    // before counts any nonzero sample up to frame 99. loud_after counts samples beyond ±0.01 from
    // frame 100 on.
    size_t before = 0, loud_after = 0;
    for (int f = 0; f < 160; f++) {
        b->input_word = scripted_input(f);
        board_run_frame(b.get());
        for (float s : b->audio) {
            if (f < 100)
                before += s != 0.0f;
            else
                loud_after += s > 0.01f || s < -0.01f;
        }
    }
    EXPECT_EQ(before, 0u);
    EXPECT_GT(loud_after, 8000u);
    EXPECT_EQ(var(b.get(), HB_SOUNDS), 1u);
}

TEST(Homebrew, TheIdleLoopSkipSavesInstructionsAndKeepsThePicture)
{
    constexpr int FRAMES = 36, FROM = 12;
    // Returns the mean number of interpreted instructions per frame over frames 12 to 35, skipping
    // the start-up frames. It records every frame's CRC. A failed boot returns 0, which then fails
    // EXPECT_GT.
    auto run = [&](bool skip, std::vector<uint32_t> *crcs) {
        board_ptr b = boot_homebrew(HOMEBREW_DEMO, 0, false);
        if (!b)
            return uint64_t(0);
        if (!skip)
            b->idle_pc = 0; // no loop sits there
        uint64_t insns = 0;
        for (int f = 0; f < FRAMES; f++) {
            b->input_word = scripted_input(f);
            const uint64_t at = b->cpu.insns_interp;
            board_run_frame(b.get());
            if (f >= FROM)
                insns += b->cpu.insns_interp - at;
            crcs->push_back(frame_crc(b.get()));
        }
        return insns / (FRAMES - FROM);
    };
    std::vector<uint32_t> with, without;
    const uint64_t per_frame_with = run(true, &with);
    const uint64_t per_frame_without = run(false, &without);
    EXPECT_EQ(with, without);
    EXPECT_GT(per_frame_with, 0u);
    // The skip must cut the per-frame instruction count at least twentyfold.
    EXPECT_LT(per_frame_with * 20, per_frame_without) << per_frame_with << " against " << per_frame_without;
}

TEST(Homebrew, EveryGamesSetRunsTheDemo)
{
    for (int game = 0; game < ROMSET_GAME_COUNT; game++) {
        board_ptr b = boot_homebrew(HOMEBREW_DEMO, game, false);
        ASSERT_TRUE(b);
        for (int f = 0; f < 20; f++)
            board_run_frame(b.get());
        // Waiting in the idle loop at the game's idle PC.
        const uint32_t pc = b->cpu.regs.pc & 0x1FFFFFFF;
        EXPECT_TRUE(pc >= uint32_t(b->idle_pc) && pc <= uint32_t(b->idle_pc) + 4) << "game " << game;
        EXPECT_GT(var(b.get(), HB_FRAME), 10u) << "game " << game;
        EXPECT_EQ(differing_pixels(b->frame, model_picture(b.get())), 0u) << "game " << game;
    }
}
