/*
 * Builds the pieces of the test homebrew sets and assembles them: a sprite sheet of two 32x32
 * sprites, a NAND image holding that sheet plus a page of level bytes, a sound region holding one
 * tone phrase packed by the sound-ROM builder, and a program read from a prebuilt file.
 * homebrew_build_set combines these through mkromset into a folder set; the NAND and sound images
 * are made once per process and reused for every kind and game. homebrew_scratch owns a temporary
 * directory for the length of its life.
 */
#include "tests/board/homebrew.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "board/devices/mpeg_audio_tables.h"
#include "board/romset.h"
#include "tools/mkromset/mkromset.h"
#include "tools/soundrom/soundrom.h"

namespace {

uint16_t rgb(int r, int g, int b, bool opaque)
{
    // Bit 15 is the opaque flag and each channel is masked to five bits: rgb(31, 31, 0, true)
    // gives 0x8000 | 0x7C00 | 0x03E0 = 0xFFE0.
    return uint16_t((opaque ? 0x8000 : 0) | (r & 31) << 10 | (g & 31) << 5 | (b & 31));
}

// Most significant bit first, as the sound chip's decoder reads.
struct bits_out {
    std::vector<uint8_t> bytes;
    uint64_t count = 0;
    void put(uint32_t value, int n)
    {
        for (int i = n - 1; i >= 0; i--) {
            // A fresh zero byte is appended whenever the bit count reaches a byte boundary; for
            // example, put(6, 3) on an empty writer stores bits 110, giving 0xC0.
            if (count % 8 == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= uint8_t(0x80 >> (count % 8));
            count++;
        }
    }
};

// One mono compact frame of `blocks` 32-sample blocks with a steady value in
// one sub-band: a tone at that band's centre.
std::vector<uint8_t> tone_frame(int blocks)
{
    constexpr int TABLE = 2, BAND = 2;
    bits_out w;
    w.put(0xFFF, 12);
    w.put(6, 3);
    w.put(0, 1);
    // The block count is split across two fields as a quotient and remainder of three: 36 blocks
    // give 12 and 0, and 12 blocks give 4 and 0.
    w.put(uint32_t(blocks / 3), 4);
    w.put(1, 2); // rate index
    w.put(uint32_t(blocks % 3), 2);
    w.put(3, 2); // mono
    w.put(0, 2);
    w.put(TABLE, 3);
    w.put(0, 1);
    const int bands = mpeg_audio_table_bands(TABLE);
    int cls = 0;
    for (int b = 0; b < bands; b++) {
        const int nbits = mpeg_audio_alloc_bits(TABLE, b);
        uint32_t code = 0;
        // Every band gets allocation code 0 except BAND, so only that band carries samples.
        if (b == BAND) {
            // The first allocation whose class is not grouped.
            for (code = 1; code < (1u << nbits); code++)
                if (mpeg_audio_classes[mpeg_audio_alloc_class(TABLE, b, code)].group_bits == 0)
                    break;
            cls = mpeg_audio_alloc_class(TABLE, b, code);
        }
        w.put(code, nbits);
    }
    w.put(0, 2); // three scale factors
    for (int i = 0; i < 3; i++)
        w.put(12, 6);
    const mpeg_audio_class &q = mpeg_audio_classes[cls];
    // Each of 12 granules writes three values of q.bits bits, alternating between (1 << q.bits) -
    // 3 on even granules and 1 on odd ones; with 3 bits, these are 5 and 1.
    for (int granule = 0; granule < 12; granule++)
        for (int i = 0; i < 3; i++)
            w.put(uint32_t(granule & 1 ? 1 : (1 << q.bits) - 3), q.bits);
    return w.bytes;
}

} // namespace

const std::vector<uint16_t> &homebrew_sheet()
{
    // Built once on first call and shared by every later caller.
    static const std::vector<uint16_t> sheet = [] {
        std::vector<uint16_t> s(size_t(HOMEBREW_SHEET_W) * HOMEBREW_SHEET_H);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                // Sprite 0: a ring with a yellow mark at its top right; the
                // hole holds colour without the opaque flag.
                const int dx = 2 * x - 31, dy = 2 * y - 31, r2 = dx * dx + dy * dy;
                uint16_t p = 0;
                if (x >= 26 && y < 4)
                    p = rgb(31, 31, 0, true);
                else if (r2 <= 900 && r2 >= 144)
                    p = rgb(x, y, 31 - x, true);
                else if (r2 < 144)
                    p = rgb(5, 20, 9, false);
                // The row stride is 64 words: sprite 0 fills columns 0-31 and sprite 1 fills
                // columns 32-63.
                s[size_t(y) * 64 + size_t(x)] = p;
                // Sprite 1: a diamond with a white bar at its top left.
                const int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
                uint16_t q = 0;
                if (y < 2 && x < 8)
                    q = rgb(31, 31, 31, true);
                else if (ax + ay <= 30)
                    q = rgb(31 - y, 16, x, true);
                s[size_t(y) * 64 + 32 + size_t(x)] = q;
            }
        return s;
    }();
    return sheet;
}

// Truncated to eight bits: column 7 gives 7 * 37 + 11 = 270, stored as 14.
uint8_t homebrew_level_byte(uint32_t column) { return uint8_t(column * 37u + 11u); }

std::vector<uint8_t> homebrew_nand()
{
    // Three pages start filled with 0xFF; bytes that are not written keep that value.
    std::vector<uint8_t> nand(3 * HOMEBREW_NAND_PAGE_BYTES, 0xFF);
    const std::vector<uint16_t> &sheet = homebrew_sheet();
    // Pages 0 and 1: the sheet's rows 0-15 and 16-31, big-endian words.
    for (size_t i = 0; i < sheet.size(); i++) {
        // Each page takes 1024 words, which is 16 sheet rows of 64: word 1030 lands in page 1 at
        // byte offset 12.
        const size_t page = i / 1024, at = page * HOMEBREW_NAND_PAGE_BYTES + (i % 1024) * 2;
        nand[at] = uint8_t(sheet[i] >> 8);
        nand[at + 1] = uint8_t(sheet[i]);
    }
    for (uint32_t c = 0; c < 2048; c++)
        nand[2 * HOMEBREW_NAND_PAGE_BYTES + c] = homebrew_level_byte(c);
    return nand;
}

std::vector<uint8_t> homebrew_sound()
{
    std::vector<uint8_t> stream;
    for (int f = 0; f < 20; f++) {
        const std::vector<uint8_t> frame = tone_frame(36);
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    // The phrase is 20 frames of 36 blocks, followed by one frame of 12.
    const std::vector<uint8_t> last = tone_frame(12); // a short frame ends the phrase
    stream.insert(stream.end(), last.begin(), last.end());
    std::vector<uint8_t> region;
    char msg[256] = "";
    std::vector<uint32_t> addresses;
    // On failure, the builder's message is dropped and an empty region is returned.
    if (!soundrom_build({{0, 0, stream}}, {}, region, &addresses, msg, sizeof msg))
        return {};
    // Only what the phrase uses: the set builder needs room for its CRC bytes.
    region.resize(addresses[0] + stream.size());
    return region;
}

bool homebrew_program(homebrew_kind kind, int game, std::vector<uint8_t> *out, std::string *message)
{
    const romset_game *g = romset_game_by_index(game);
    if (!g) {
        *message = "no such game";
        return false;
    }
    const std::string path =
        std::string(VTQ_HOMEBREW_DIR) + "/" + (kind == HOMEBREW_DEMO ? "demo_" : "busy_") + g->id + ".bin";
    char msg[512] = "";
    if (!mkromset_read_file(path.c_str(), out, msg, sizeof msg)) {
        *message = msg;
        return false;
    }
    return true;
}

bool homebrew_build_set(homebrew_kind kind, int game, const std::string &path, std::string *message)
{
    // Function statics: the NAND and sound images are built on the first call only.
    static const std::vector<uint8_t> nand = homebrew_nand();
    static const std::vector<uint8_t> sound = homebrew_sound();
    mkromset_spec spec;
    spec.game = game;
    spec.folder = true;
    if (!homebrew_program(kind, game, &spec.program, message))
        return false;
    spec.nand = nand;
    spec.sound = sound;
    char msg[512] = "";
    if (!mkromset_build(spec, path.c_str(), msg, sizeof msg)) {
        *message = msg;
        return false;
    }
    return true;
}

homebrew_scratch::homebrew_scratch()
{
    // mkdtemp replaces the XXXXXX in place, and path stays empty if it fails.
    char tmpl[] = "/tmp/vtq-board-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    path = dir ? dir : "";
}

homebrew_scratch::~homebrew_scratch()
{
    // An empty path means there is no directory to remove. The error_code overload keeps
    // remove_all from throwing out of the destructor.
    if (!path.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
}
