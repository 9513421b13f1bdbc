// Every one of the 520 kernels against the slow reference draw, and the pixel
// rule's edge values worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "blitter/kernels/blit_kernels.h"
#include "tests/blitter/blit_reference.h"

namespace {

constexpr uint32_t OPAQUE = BLIT_PIXEL_OPAQUE;
constexpr int W = BLIT_VRAM_WIDTH, H = BLIT_VRAM_HEIGHT;
// The whole of video memory, in the order min_x, max_x, min_y, max_y used for every clip below.
constexpr blit_rect WHOLE = {0, W - 1, 0, H - 1};
// Fills the guard rows; any other value there means a kernel wrote outside video memory.
constexpr uint32_t GUARD = 0xA5C3E1F7;

// Pixel fields without the opaque flag: red at bit 19, green at 11 and blue at 3, each 5 bits.
uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 19 | g << 11 | b << 3; }

// Video memory with one guard row above and one below, so that a write
// outside it shows even without a sanitizer.
struct GuardedVram {
    uint32_t *base;
    blit_bitmap bitmap;

    GuardedVram()
    {
        // One extra row above and one below; calloc zeroes everything between them.
        base = static_cast<uint32_t *>(std::calloc(size_t(W) * (H + 2), sizeof(uint32_t)));
        // The bitmap's pixels begin one row into the allocation.
        bitmap = {base + W, W, H, W};
        std::fill(base, base + W, GUARD);
        std::fill(base + size_t(W) * (H + 1), base + size_t(W) * (H + 2), GUARD);
    }
    ~GuardedVram() { std::free(base); }

    uint32_t *px() { return bitmap.pixels; }
    uint32_t &at(int x, int y) { return bitmap.pixels[size_t(y) * W + x]; }
    bool guards_intact() const
    {
        const uint32_t *below = base + size_t(W) * (H + 1);
        return std::all_of(base, base + W, [](uint32_t v) { return v == GUARD; }) &&
               std::all_of(below, below + W, [](uint32_t v) { return v == GUARD; });
    }
};

GuardedVram &vram()
{
    // One 8192 x 4098 allocation is shared by every test here and kept for the whole run. Tests
    // leave it dirty, so each case first writes the pixels it relies on.
    static GuardedVram v;
    return v;
}

// ---- the kernels as the reference describes them ----

struct KernelInfo {
    blit_kernel_fn fn;
    ref_kind kind;
    bool fx, tint, trans;
    int s_mode, d_mode;
    std::string name;
};

std::vector<KernelInfo> all_kernels()
{
    std::vector<KernelInfo> out;
    // In family f, bit 0 clear means trans, bit 1 set means flipped in x, and f below 4 means
    // tinted, so f = 5 is fx0_notint_opaque. Entry m of a family has s_mode m % 8 and d_mode m /
    // 8.
    static const char *families[8] = {"fx0_tint_trans",   "fx0_tint_opaque",   "fx1_tint_trans",   "fx1_tint_opaque",
                                      "fx0_notint_trans", "fx0_notint_opaque", "fx1_notint_trans", "fx1_notint_opaque"};
    for (int f = 0; f < 8; f++) {
        for (int m = 0; m < 64; m++) {
            const int s = m % 8, d = m / 8;
            out.push_back(
                {blit_kernels[f * 64 + m], REF_BLEND, (f & 2) != 0, f < 4, (f & 1) == 0, s, d,
                 std::string("blit_draw_") + families[f] + "_s" + std::to_string(s) + "d" + std::to_string(d)});
        }
    }
    // The eight non-blending kernels follow the 512 table entries; their modes stay 0.
    out.push_back({blit_copy_fx0_trans, REF_COPY, false, false, true, 0, 0, "blit_copy_fx0_trans"});
    out.push_back({blit_copy_fx0_opaque, REF_COPY, false, false, false, 0, 0, "blit_copy_fx0_opaque"});
    out.push_back({blit_copy_fx1_trans, REF_COPY, true, false, true, 0, 0, "blit_copy_fx1_trans"});
    out.push_back({blit_copy_fx1_opaque, REF_COPY, true, false, false, 0, 0, "blit_copy_fx1_opaque"});
    out.push_back({blit_plain_fx0_tint_trans, REF_PLAIN, false, true, true, 0, 0, "blit_plain_fx0_tint_trans"});
    out.push_back({blit_plain_fx0_tint_opaque, REF_PLAIN, false, true, false, 0, 0, "blit_plain_fx0_tint_opaque"});
    out.push_back({blit_plain_fx1_tint_trans, REF_PLAIN, true, true, true, 0, 0, "blit_plain_fx1_tint_trans"});
    out.push_back({blit_plain_fx1_tint_opaque, REF_PLAIN, true, true, false, 0, 0, "blit_plain_fx1_tint_opaque"});
    return out;
}

void run_kernel(const KernelInfo &k, const ref_draw &d)
{
    // Tint goes in blue, green, red order. The chosen kernel fixes flip in x, while flip in y is
    // an argument, and source and destination share the one bitmap.
    const uint8_t tint[3] = {uint8_t(d.tint[0]), uint8_t(d.tint[1]), uint8_t(d.tint[2])};
    k.fn(&vram().bitmap, &d.clip, vram().px(), d.src_x, d.src_y, d.dst_x, d.dst_y, d.width, d.height, d.flip_y ? 1 : 0,
         uint8_t(d.s_alpha), uint8_t(d.d_alpha), tint);
}

// ---- random cases ----

enum Scenario { ANYWHERE, EDGES, SOURCE_WRAP, SOURCE_SPAN, OVERLAP_X, OVERLAP_Y };

struct Rng {
    std::mt19937 gen;
    explicit Rng(uint32_t seed) : gen(seed) {}
    int in(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
    bool coin() { return in(0, 1) != 0; }
    // Mostly well-formed pixels, some opaque and some not; now and then stray bits.
    uint32_t pixel()
    {
        const uint32_t v = uint32_t(gen());
        // One pixel in 16 is a full random word, with stray bits and either flag state.
        if ((v & 15) == 0)
            return uint32_t(gen());
        // The mask keeps the three fields and clears stray bits; the flag is set when bits 28..29
        // are not both zero, three times in four.
        return (v & 0x00F8F8F8) | ((v >> 28) & 3 ? OPAQUE : 0);
    }
};

ref_draw random_case(Rng &r, const KernelInfo &k, Scenario sc, int distance)
{
    ref_draw d{};
    d.kind = k.kind;
    d.flip_x = k.fx;
    d.trans = k.trans;
    d.tinted = k.tint;
    d.s_mode = k.s_mode;
    d.d_mode = k.d_mode;
    d.flip_y = r.coin();
    d.s_alpha = r.in(0, 31);
    d.d_alpha = r.in(0, 31);
    // One tint in six is the neutral 32; the rest range over 0..63.
    for (int &t : d.tint)
        t = r.in(0, 5) == 0 ? 32 : r.in(0, 63);
    d.width = r.in(1, 40);
    d.height = r.in(1, sc == OVERLAP_X ? 4 : 10);
    // Source spans fit inside memory; destinations may hang up to 8 columns and 4 rows past either
    // side.
    d.src_x = uint32_t(r.in(0, W - d.width));
    d.src_y = uint32_t(r.in(0, H - d.height));
    d.dst_x = r.in(-8, W - d.width + 8);
    d.dst_y = r.in(-4, H - d.height + 4);
    d.clip = WHOLE;
    switch (sc) {
    case ANYWHERE:
        // The random bounds can put the clip's start after its end, an empty clip that the
        // reference treats as drawing nothing.
        if (r.coin()) // a clip that cuts into the sprite
            d.clip = {d.dst_x + r.in(-3, d.width), d.dst_x + r.in(-1, d.width + 3), d.dst_y + r.in(-3, d.height),
                      d.dst_y + r.in(-1, d.height + 3)};
        break;
    case EDGES:
        // Across one corner of video memory, under a clip that reaches past it.
        d.dst_x = r.coin() ? r.in(-d.width - 1, 2) : r.in(W - d.width - 2, W + 1);
        d.dst_y = r.coin() ? r.in(-d.height - 1, 2) : r.in(H - d.height - 2, H + 1);
        // The clip reaches up to 100 pixels past each side, so the kernel must clamp to memory
        // itself, as the reference does.
        d.clip = {-r.in(0, 100), W - 1 + r.in(0, 100), -r.in(0, 100), H - 1 + r.in(0, 100)};
        break;
    case SOURCE_WRAP:
        d.height = r.in(2, 10);
        // With height at least 2, src_y + height - 1 is at least 4096, so at least one source row
        // wraps to the top.
        d.src_y = uint32_t(r.in(H - d.height + 1, H - 1));
        break;
    case SOURCE_SPAN: // ends at column 8191, or one or two past it (draws nothing)
        d.src_x = uint32_t(W - d.width + r.in(0, 2));
        break;
    case OVERLAP_X:
        // The destination sits distance columns from the source. In three cases of four it is on
        // the same row, otherwise -1, 0 or +1 rows off, so reads and writes overlap and must
        // follow the reference's pixel order.
        d.dst_x = std::clamp(int(d.src_x) + distance, 0, W - 1);
        d.dst_y = int(d.src_y) + (r.in(0, 3) == 0 ? r.in(-1, 1) : 0);
        break;
    case OVERLAP_Y:
        d.dst_x = int(d.src_x) + (r.in(0, 3) == 0 ? r.in(-1, 1) : 0);
        // The same in y: the rows are distance apart, and the columns are mostly equal.
        d.dst_y = std::clamp(int(d.src_y) + distance, 0, H - 1);
        break;
    }
    return d;
}

// A pool of random pixels that regions are filled from.
const std::vector<uint32_t> &pixel_pool()
{
    // Built once from a fixed seed. Regions copy slices of it, so a case's contents depend only on
    // the offsets its generator draws.
    static const std::vector<uint32_t> pool = [] {
        Rng r(99);
        std::vector<uint32_t> v(1 << 16);
        for (uint32_t &p : v)
            p = r.pixel();
        return v;
    }();
    return pool;
}

// The pixels a case may touch or read, as runs of pixels: rows around source
// and destination, columns around both and at both ends of each row.
struct Region {
    struct Run {
        size_t offset;
        size_t length;
    };
    std::vector<Run> runs;
    size_t total = 0;

    explicit Region(const ref_draw &d)
    {
        std::set<int> rows;
        // Rows run from one above to one below both the destination and the source; source rows
        // wrap like the draw's, and the set drops repeats.
        for (int i = -1; i <= d.height; i++) {
            const int y = d.dst_y + i;
            if (y >= 0 && y < H)
                rows.insert(y);
            // Adding H keeps row i = -1 at src_y - 1 modulo H: for src_y 0, it is 4095.
            rows.insert(int((d.src_y + uint32_t(H) + uint32_t(i)) % uint32_t(H)));
        }
        // The middle run covers both spans with 12 pixels to spare, clamped to columns 16..W-17 so
        // it never overlaps the two 16-pixel end runs. Those end runs catch writes that run off
        // either end of a row; the middle run is left out when both spans lie within them.
        const int x0 = std::max(16, std::min(d.dst_x, int(d.src_x)) - 12);
        const int x1 = std::min(W - 17, std::max(d.dst_x, int(d.src_x)) + d.width + 12);
        for (int y : rows) {
            const size_t row = size_t(y) * W;
            add(row, 16);
            if (x0 <= x1)
                add(row + size_t(x0), size_t(x1 - x0 + 1));
            add(row + W - 16, 16);
        }
    }
    void add(size_t offset, size_t length)
    {
        runs.push_back({offset, length});
        total += length;
    }

    // save and load walk the runs in the same order, so load(save()) restores the region exactly.
    std::vector<uint32_t> save() const
    {
        std::vector<uint32_t> out(total);
        uint32_t *p = out.data();
        for (const Run &run : runs) {
            std::copy_n(vram().px() + run.offset, run.length, p);
            p += run.length;
        }
        return out;
    }
    void load(const std::vector<uint32_t> &v) const
    {
        const uint32_t *p = v.data();
        for (const Run &run : runs) {
            std::copy_n(p, run.length, vram().px() + run.offset);
            p += run.length;
        }
    }
    void fill(Rng &r) const
    {
        const std::vector<uint32_t> &pool = pixel_pool();
        // Each run takes a slice of the pool at a random offset; the runs of one region are
        // disjoint, so no pixel is filled twice.
        for (const Run &run : runs)
            std::copy_n(pool.data() + r.in(0, int(pool.size() - run.length)), run.length, vram().px() + run.offset);
    }
};

std::string describe(const ref_draw &d)
{
    char buf[320];
    std::snprintf(buf, sizeof buf,
                  "src (%u,%u) dst (%d,%d) size %dx%d flip_y %d alphas %d/%d tint b%d g%d r%d clip x %d..%d y %d..%d",
                  d.src_x, d.src_y, d.dst_x, d.dst_y, d.width, d.height, d.flip_y, d.s_alpha, d.d_alpha, d.tint[0],
                  d.tint[1], d.tint[2], d.clip.min_x, d.clip.max_x, d.clip.min_y, d.clip.max_y);
    return buf;
}

// Runs the kernel and the reference on the same contents; false on the first difference.
bool matches_reference(const KernelInfo &k, const ref_draw &d, Rng &r)
{
    // Kernel and reference start from the same saved contents, and only the region's pixels are
    // compared; writes past memory are caught by the caller's guard check.
    const Region region(d);
    region.fill(r);
    const std::vector<uint32_t> before = region.save();
    run_kernel(k, d);
    const std::vector<uint32_t> got = region.save();
    region.load(before);
    ref_draw_sprite(vram().px(), d);
    const std::vector<uint32_t> want = region.save();
    if (got == want)
        return true;
    size_t i = 0;
    while (got[i] == want[i])
        i++;
    // i counts along the concatenated runs, not a video-memory position.
    ADD_FAILURE() << k.name << ": " << describe(d) << ": pixel " << i << " of the region is " << std::hex << got[i]
                  << ", the reference gives " << want[i];
    return false;
}

TEST(Kernels, EveryKernelMatchesTheReference)
{
    const std::vector<KernelInfo> kernels = all_kernels();
    ASSERT_EQ(kernels.size(), 520u);
    for (size_t n = 0; n < kernels.size(); n++) {
        const KernelInfo &k = kernels[n];
        // Each kernel gets its own seed, so its cases repeat from run to run and do not depend on
        // the other kernels.
        Rng r(uint32_t(1000 + n));
        bool ok = true;
        // ok && stops at the first failing case, whose message matches_reference has already
        // added.
        for (Scenario sc : {ANYWHERE, ANYWHERE, EDGES, EDGES, SOURCE_WRAP, SOURCE_SPAN})
            ok = ok && matches_reference(k, random_case(r, k, sc, 0), r);
        // Distances -9..9 put the destination just before, on and just after the source in each
        // axis.
        for (int distance = -9; distance <= 9 && ok; distance++) {
            ok = matches_reference(k, random_case(r, k, OVERLAP_X, distance), r) &&
                 matches_reference(k, random_case(r, k, OVERLAP_Y, distance), r);
        }
        ASSERT_TRUE(ok) << k.name;
        ASSERT_TRUE(vram().guards_intact()) << k.name << " wrote outside video memory";
    }
}

// ---- the table ----

TEST(Kernels, TableHoldsEachNamedKernelAtItsModes)
{
    // The 512 blending entries must be distinct and non-null; the family arrays are 64-entry
    // slices of blit_kernels in family order.
    std::set<blit_kernel_fn> distinct(blit_kernels, blit_kernels + BLIT_BLEND_KERNELS);
    EXPECT_EQ(distinct.size(), 512u);
    EXPECT_EQ(distinct.count(nullptr), 0u);
    // Entry d_mode * 8 + s_mode of each family.
    EXPECT_EQ(blit_kernels_fx0_tint_trans[0], blit_draw_fx0_tint_trans_s0d0);
    EXPECT_EQ(blit_kernels_fx0_tint_opaque[1 * 8 + 7], blit_draw_fx0_tint_opaque_s7d1);
    EXPECT_EQ(blit_kernels_fx1_tint_trans[4 * 8 + 0], blit_draw_fx1_tint_trans_s0d4);
    EXPECT_EQ(blit_kernels_fx1_tint_opaque[7 * 8 + 7], blit_draw_fx1_tint_opaque_s7d7);
    EXPECT_EQ(blit_kernels_fx0_notint_trans[2 * 8 + 5], blit_draw_fx0_notint_trans_s5d2);
    EXPECT_EQ(blit_kernels_fx0_notint_opaque[6 * 8 + 3], blit_draw_fx0_notint_opaque_s3d6);
    EXPECT_EQ(blit_kernels_fx1_notint_trans[0 * 8 + 1], blit_draw_fx1_notint_trans_s1d0);
    EXPECT_EQ(blit_kernels_fx1_notint_opaque[3 * 8 + 2], blit_draw_fx1_notint_opaque_s2d3);
    EXPECT_EQ(blit_kernels_fx1_notint_opaque, blit_kernels + 7 * 64);
}

TEST(Kernels, ColourTables)
{
    // The first index is the factor 0..31 and the second the channel, which runs to 63 for tints,
    // matching the reference's mul, rev and add.
    for (int v = 0; v < 32; v++) {
        EXPECT_EQ(blit_mul_table[31][v], v);
        EXPECT_EQ(blit_mul_table[0][v], 0);
        EXPECT_EQ(blit_mul_table[v][32], v) << "tint 32 is neutral";
        EXPECT_EQ(blit_rev_table[0][v], v);
        EXPECT_EQ(blit_rev_table[31][v], 0);
    }
    EXPECT_EQ(blit_mul_table[10][63], 20); // 630 / 31
    EXPECT_EQ(blit_mul_table[20][63], 31); // 40, saturated
    EXPECT_EQ(blit_rev_table[10][20], 13); // 21 * 20 / 31
    EXPECT_EQ(blit_rev_table[3][63], 31);  // 56, saturated
    EXPECT_EQ(blit_add_table[20][20], 31);
    EXPECT_EQ(blit_add_table[12][19], 31);
    // 12 + 18 = 30 is the last sum below the cap.
    EXPECT_EQ(blit_add_table[12][18], 30);
}

// ---- single pixels worked out by hand ----

struct PixelCase {
    const char *what;
    blit_kernel_fn fn;
    int s_alpha, d_alpha;
    uint8_t tint[3]; // blue, green, red
    uint32_t src, dst, want;
};

TEST(Kernels, PixelRuleEdgeValues)
{
    const uint32_t stray = 0x00000007; // bits no pixel field covers
    // Traced for tint 63: with d_mode 0 and d_alpha 0 the destination adds 0, and each channel is
    // S * 63 / 31 capped at 31, so 10 gives 20, 15 gives 30 and 16 gives 32, capped to 31. For
    // destination mode 2, green is 0 + 20 * 20 / 31 = 12 and blue is 10 * 10 / 31 = 3.
    const PixelCase cases[] = {
        {"full source alpha, reverse-full destination: the source",
         blit_draw_fx0_notint_opaque_s0d4,
         31,
         31,
         {32, 32, 32},
         rgb(10, 20, 30) | OPAQUE,
         rgb(5, 6, 7),
         rgb(10, 20, 30) | OPAQUE},
        {"saturating sum of S and D",
         blit_draw_fx0_notint_opaque_s3d3,
         0,
         0,
         {32, 32, 32},
         rgb(20, 20, 20) | OPAQUE,
         rgb(20, 20, 11),
         rgb(31, 31, 31) | OPAQUE},
        {"REV by factor 0 keeps the value",
         blit_draw_fx0_notint_opaque_s4d4,
         0,
         0,
         {32, 32, 32},
         rgb(7, 1, 0),
         rgb(9, 2, 31),
         rgb(16, 3, 31)},
        {"REV by factor 31 gives 0",
         blit_draw_fx0_notint_opaque_s4d4,
         31,
         31,
         {32, 32, 32},
         rgb(7, 1, 0) | OPAQUE,
         rgb(9, 2, 31),
         OPAQUE},
        {"MUL by 31 keeps, by 0 clears",
         blit_draw_fx0_notint_opaque_s0d0,
         31,
         0,
         {32, 32, 32},
         rgb(3, 4, 5),
         rgb(9, 9, 9),
         rgb(3, 4, 5)},
        {"tint 0 in red clears S there, D still counts",
         blit_draw_fx0_tint_opaque_s3d3,
         0,
         0,
         {32, 32, 0},
         rgb(20, 5, 5) | OPAQUE,
         rgb(3, 4, 5),
         rgb(3, 9, 10) | OPAQUE},
        {"tint 63 nearly doubles",
         blit_draw_fx0_tint_opaque_s3d0,
         0,
         0,
         {63, 63, 63},
         rgb(10, 15, 16),
         rgb(9, 9, 9),
         rgb(20, 30, 31)},
        {"a trans kernel writes the opaque flag",
         blit_draw_fx0_notint_trans_s3d0,
         0,
         0,
         {32, 32, 32},
         rgb(1, 2, 3) | OPAQUE | stray,
         0,
         rgb(1, 2, 3) | OPAQUE},
        {"an opaque kernel blends a pixel without the flag and writes it without",
         blit_draw_fx0_notint_opaque_s3d3,
         0,
         0,
         {32, 32, 32},
         rgb(1, 2, 3),
         rgb(4, 5, 6) | OPAQUE,
         rgb(5, 7, 9)},
        {"a trans kernel skips a pixel without the flag",
         blit_draw_fx0_notint_trans_s3d3,
         0,
         0,
         {32, 32, 32},
         rgb(1, 2, 3),
         rgb(4, 5, 6) | stray,
         rgb(4, 5, 6) | stray},
        {"destination mode 2 on a pure red source: green and blue are MUL(D, D)",
         blit_draw_fx0_notint_opaque_s3d2,
         0,
         0,
         {32, 32, 32},
         rgb(31, 0, 0) | OPAQUE,
         rgb(0, 20, 10),
         rgb(31, 12, 3) | OPAQUE},
        {"source mode 6 takes the inverse of D",
         blit_draw_fx0_notint_opaque_s6d7,
         0,
         0,
         {32, 32, 32},
         rgb(31, 31, 0) | OPAQUE,
         rgb(31, 0, 5),
         rgb(31, 31, 5) | OPAQUE},
        {"copies move all 32 bits", blit_copy_fx0_opaque, 0, 0, {32, 32, 32}, 0xFFFFFFFF, 0, 0xFFFFFFFF},
        {"trans copies skip pixels without the flag", blit_copy_fx0_trans, 0, 0, {32, 32, 32}, 0xDFFFFFFF, 1, 1},
        {"plain kernels keep only the fields",
         blit_plain_fx0_tint_opaque,
         0,
         0,
         {32, 32, 32},
         0xFFFFFFFF,
         0,
         rgb(31, 31, 31) | OPAQUE},
        {"plain trans kernels set the flag",
         blit_plain_fx0_tint_trans,
         0,
         0,
         {0, 16, 63},
         rgb(8, 8, 8) | OPAQUE | stray,
         0,
         rgb(16, 4, 0) | OPAQUE},
    };
    for (const PixelCase &c : cases) {
        vram().at(0, 0) = c.src;
        vram().at(5, 0) = c.dst;
        // A 1 x 1 draw from (0, 0) to (5, 0) under the whole-memory clip; both pixels were just
        // written, because the shared memory still holds earlier tests' data.
        c.fn(&vram().bitmap, &WHOLE, vram().px(), 0, 0, 5, 0, 1, 1, 0, uint8_t(c.s_alpha), uint8_t(c.d_alpha), c.tint);
        EXPECT_EQ(vram().at(5, 0), c.want) << c.what << std::hex << ": got " << vram().at(5, 0);
    }
}

TEST(Kernels, NeutralTintMatchesTheUntintedKernel)
{
    Rng r(7);
    const uint8_t neutral[3] = {32, 32, 32};
    for (int m = 0; m < 64; m++) {
        // Row 0 is the source and row 1 the destination, both random, including stray bits and
        // pixels without the flag.
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 64; x++)
                vram().at(x, y) = r.pixel();
        std::vector<uint32_t> dst_row(vram().px() + W, vram().px() + W + 64);
        // Flipped in x and opaque, with tint 32 in every channel and alphas 13 and 21, so the
        // blend modes take part.
        blit_kernels_fx1_tint_opaque[m](&vram().bitmap, &WHOLE, vram().px(), 0, 0, 0, 1, 64, 1, 0, 13, 21, neutral);
        const std::vector<uint32_t> tinted(vram().px() + W, vram().px() + W + 64);
        // The destination row is restored so the untinted kernel starts from the same pixels as
        // the tinted one.
        std::copy(dst_row.begin(), dst_row.end(), vram().px() + W);
        blit_kernels_fx1_notint_opaque[m](&vram().bitmap, &WHOLE, vram().px(), 0, 0, 0, 1, 64, 1, 0, 13, 21, neutral);
        const std::vector<uint32_t> plain(vram().px() + W, vram().px() + W + 64);
        EXPECT_EQ(tinted, plain) << "modes " << m;
    }
}

} // namespace
