#include "tests/state/damage.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <zlib.h>

#include "tests/state/state_layout.h"

uint32_t digest(const std::vector<uint8_t> &bytes) { return uint32_t(crc32_z(0, bytes.data(), bytes.size())); }

void damage(std::vector<uint8_t> &s, size_t structural_end, std::mt19937 &rng)
{
    if (s.empty())
        return;
    const size_t limit = rng() % 2 ? std::max<size_t>(1, std::min(structural_end, s.size())) : s.size();
    const size_t at = rng() % limit;
    switch (rng() % 6) {
    case 0:
    case 1:
        s[at] ^= uint8_t(1u << (rng() % 8));
        break;
    case 2: {
        const uint32_t values[] = {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 4097, 65, 0, uint32_t(rng())};
        if (at + 4 <= s.size())
            set32(s, at, values[rng() % 7]);
        break;
    }
    case 3:
        s[at] = uint8_t(rng());
        break;
    case 4:
        s.erase(s.begin() + long(at), s.begin() + long(std::min(s.size(), at + 1 + rng() % 64)));
        break;
    default:
        s.insert(s.begin() + long(at), 1 + rng() % 64, uint8_t(rng()));
        break;
    }
}

std::vector<uint8_t> pack(const std::vector<uint8_t> &raw)
{
    std::vector<uint8_t> out(8 + compressBound(raw.size()));
    uLongf len = out.size() - 8;
    EXPECT_EQ(compress2(out.data() + 8, &len, raw.data(), raw.size(), 0), Z_OK); // stored: quick, and any stream loads
    out.resize(8 + len);
    set32(out, 0, uint32_t(raw.size()));
    set32(out, 4, uint32_t(len));
    return out;
}

std::vector<uint8_t> unpack(const std::vector<uint8_t> &snap)
{
    std::vector<uint8_t> raw(get32(snap, 0));
    uLongf got = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &got, snap.data() + 8, get32(snap, 4)), Z_OK);
    return raw;
}
