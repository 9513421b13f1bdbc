// Inflating states piece by piece: whatever the stream, the output handed out
// is what uncompress() makes of it, and a stream uncompress() refuses is
// refused, whether the pieces go out at once on a pool or in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>
#include <zlib.h>

#include "sched/mstate_zlib.h"

namespace {

constexpr size_t PIECE = MSTATE_DEFLATE_PIECE;

// Sprite-like bytes with runs, and now and then the bytes that end every
// piece of a pieced stream, so that a search for piece ends finds false ones.
std::vector<uint8_t> sample(size_t n, uint32_t seed, bool noise)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        v[i] = noise ? uint8_t(seed >> 16) : uint8_t((i / 64) * 7 + ((seed >> 28) & 1));
        if (i % 5000 == 4996 && i + 4 <= n) {
            const uint8_t marker[4] = {0x00, 0x00, 0xFF, 0xFF};
            std::memcpy(&v[i], marker, 4);
            i += 3;
        }
    }
    return v;
}

struct collected {
    std::vector<uint8_t> bytes;
    size_t handed = 0;
};

bool collect(void *ctx, size_t index, const uint8_t *data, size_t n)
{
    collected *c = static_cast<collected *>(ctx);
    if (index * PIECE + n > c->bytes.size())
        return false;
    std::memcpy(c->bytes.data() + index * PIECE, data, n);
    c->handed++;
    return true;
}

std::vector<uint8_t> pieced(const std::vector<uint8_t> &raw)
{
    std::vector<uint8_t> out;
    EXPECT_TRUE(mstate_deflate_append(out, raw.data(), raw.size()));
    return out;
}

// Piece ends where a pieced stream has them, but one window throughout: the
// pieces after the first refer back into the ones before.
std::vector<uint8_t> flushed_not_reset(const std::vector<uint8_t> &raw)
{
    z_stream z;
    std::memset(&z, 0, sizeof z);
    EXPECT_EQ(deflateInit(&z, 1), Z_OK);
    std::vector<uint8_t> out(compressBound(uLong(raw.size())) + raw.size() / PIECE * 16 + 64);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    for (size_t at = 0; at < raw.size(); at += PIECE) {
        const size_t n = std::min(PIECE, raw.size() - at);
        z.next_in = const_cast<Bytef *>(raw.data() + at);
        z.avail_in = uInt(n);
        const bool last = at + n == raw.size();
        EXPECT_EQ(deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH), last ? Z_STREAM_END : Z_OK);
    }
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

std::vector<uint8_t> whole(const std::vector<uint8_t> &raw, int level)
{
    uLongf len = compressBound(uLong(raw.size()));
    std::vector<uint8_t> out(len);
    EXPECT_EQ(compress2(out.data(), &len, raw.data(), uLong(raw.size()), level), Z_OK);
    out.resize(len);
    return out;
}

// Compares mstate_inflate_pieces with uncompress() on one stream.
void expect_as_uncompress(const std::vector<uint8_t> &stream, uint64_t max_out, const std::string &what)
{
    std::vector<uint8_t> reference(max_out ? max_out : 1);
    uLongf ref_len = uLongf(max_out);
    const bool ref_ok = uncompress(reference.data(), &ref_len, stream.data(), uLong(stream.size())) == Z_OK;

    collected c;
    c.bytes.assign(max_out, 0xEE);
    uint64_t got = 0;
    const bool ok = mstate_inflate_pieces(stream.data(), stream.size(), max_out, collect, &c, &got);
    ASSERT_EQ(ok, ref_ok) << what;
    if (!ok)
        return;
    ASSERT_EQ(got, uint64_t(ref_len)) << what;
    EXPECT_EQ(std::memcmp(c.bytes.data(), reference.data(), ref_len), 0) << what;
}

void run_table()
{
    const std::vector<uint8_t> sprites = sample(20 * PIECE + 777, 1, false);
    const std::vector<uint8_t> noise = sample(9 * PIECE, 2, true);
    const std::vector<uint8_t> exact = sample(4 * PIECE, 3, false);
    const std::vector<uint8_t> small = sample(1000, 4, false);

    std::vector<uint8_t> trailing = pieced(sprites);
    trailing.insert(trailing.end(), {0x00, 0x00, 0xFF, 0xFF, 1, 2, 3});
    std::vector<uint8_t> bad_check = pieced(sprites);
    bad_check.back() ^= 1;
    std::vector<uint8_t> damaged = pieced(sprites);
    damaged[damaged.size() / 2] ^= 0x5A;
    std::vector<uint8_t> cut = pieced(sprites);
    cut.resize(cut.size() - 9);

    const struct {
        const char *what;
        std::vector<uint8_t> stream;
        uint64_t max_out;
    } cases[] = {
        {"pieced sprites", pieced(sprites), sprites.size()},
        {"pieced noise (stored pieces with false piece ends)", pieced(noise), noise.size()},
        {"pieced, whole pieces only", pieced(exact), exact.size()},
        {"pieced, room to spare", pieced(exact), exact.size() + 3 * PIECE},
        {"pieced, one byte too little room", pieced(exact), exact.size() - 1},
        {"one piece", pieced(small), small.size()},
        {"pieces sharing one window", flushed_not_reset(sprites), sprites.size()},
        {"another writer's stream", whole(sprites, 9), sprites.size()},
        {"stored blocks holding piece ends", whole(noise, 0), noise.size()},
        {"bytes after the stream", trailing, sprites.size()},
        {"wrong check value", bad_check, sprites.size()},
        {"damaged in the middle", damaged, sprites.size()},
        {"cut short", cut, sprites.size()},
    };
    for (const auto &c : cases)
        expect_as_uncompress(c.stream, c.max_out, c.what);
}

} // namespace

TEST(MstateInflate, PiecesAreWhatUncompressMakes) { run_table(); }

TEST(MstateInflate, PiecesAreWhatUncompressMakesOnAPool)
{
    mstate_pool *pool = mstate_pool_create(3);
    {
        mstate_pool_scope scope(pool);
        run_table();
    }
    mstate_pool_destroy(pool);
}

// A consumer that refuses a piece stops the inflate with a failure.
TEST(MstateInflate, ARefusedPieceFailsTheInflate)
{
    const std::vector<uint8_t> raw = sample(6 * PIECE, 5, false);
    const std::vector<uint8_t> stream = pieced(raw);
    collected c;
    c.bytes.assign(2 * PIECE, 0); // room for two pieces only
    uint64_t got = 0;
    EXPECT_FALSE(mstate_inflate_pieces(stream.data(), stream.size(), raw.size(), collect, &c, &got));
}

// A stream packed through a memo is the stream packed without one, whatever
// changed since the last: a piece's bytes, the length of the last piece, a
// last piece that is last no more, an empty stream; on a pool or not.
TEST(MstateDeflateMemo, StreamsAreThoseWithoutTheMemo)
{
    const std::vector<uint8_t> base = sample(5 * PIECE + 777, 9, false);
    std::vector<uint8_t> one_piece_changed = base;
    one_piece_changed[2 * PIECE + 100] ^= 0x5A;
    std::vector<uint8_t> shorter(base.begin(), base.end() - 300);
    std::vector<uint8_t> last_grown = base; // same bytes first, then a sixth piece
    last_grown.resize(6 * PIECE + 10, 0x33);
    std::vector<uint8_t> whole_pieces(base.begin(), base.begin() + 5 * PIECE);
    const std::vector<uint8_t> sequence[] = {
        base, base, one_piece_changed, base, shorter, base, last_grown, whole_pieces, base, {}, base};
    for (int pooled = 0; pooled < 2; pooled++) {
        mstate_pool *pool = pooled ? mstate_pool_create(3) : nullptr;
        {
            mstate_pool_scope scope(pool);
            mstate_deflate_memo memo;
            for (size_t i = 0; i < std::size(sequence); i++) {
                const std::vector<uint8_t> &raw = sequence[i];
                std::vector<uint8_t> plain, memoed = {0xEE}; // appended after what is there
                ASSERT_TRUE(mstate_deflate_append(plain, raw.data(), raw.size()));
                ASSERT_TRUE(mstate_deflate_append_memo(memoed, raw.data(), raw.size(), &memo));
                ASSERT_EQ(memoed.size(), plain.size() + 1) << "stream " << i << " pooled " << pooled;
                EXPECT_EQ(memoed[0], 0xEE);
                EXPECT_TRUE(std::equal(plain.begin(), plain.end(), memoed.begin() + 1))
                    << "stream " << i << " pooled " << pooled;
                std::vector<uint8_t> back(raw.size() + 1);
                uLongf got = uLongf(back.size());
                ASSERT_EQ(uncompress(back.data(), &got, memoed.data() + 1, uLong(memoed.size() - 1)), Z_OK);
                ASSERT_EQ(got, raw.size());
                EXPECT_TRUE(std::equal(raw.begin(), raw.end(), back.begin())) << "stream " << i;
            }
        }
        if (pool)
            mstate_pool_destroy(pool);
    }
}
