// Mutated save-state containers: thousands of damaged files through the
// reader (meant for the sanitizer build, where any read outside the file
// stops the run), and damaged states of the running demo, every refused
// one leaving the game exactly as it was.
//
// VTQ_FUZZ_ITERATIONS sets the number of parser runs (default 5000).
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/fe_state.h"
#include "frontend/ui/fe_menu.h"
#include "tests/frontend/states_fixture.h"

namespace {

struct rng {
    uint64_t s;
    uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 11);
    }
    uint32_t below(uint32_t n) { return n ? next() % n : 0; }
};

const char *const MESSAGES[] = {
    "file is truncated",
    "not a save state",
    "file is damaged (checksum mismatch)",
    "unsupported container version ",
    "state belongs to another game or version (",
    "state was made with a different ROM revision",
    "file is damaged (thumbnail)",
    "file is damaged (size mismatch)",
    "the fake game refuses it",
};

bool known_message(const char *m)
{
    for (const char *k : MESSAGES)
        if (std::strncmp(m, k, std::strlen(k)) == 0)
            return true;
    return false;
}

// Reads every thumbnail pixel, so that a thumbnail reaching past the file shows.
uint32_t thumb_sum;
void touch_thumb(fe_slot_info *, const uint8_t *pixels, int w, int h)
{
    for (size_t i = 0; i < size_t(w) * size_t(h) * 2; i++)
        thumb_sum += pixels[i];
}

const uint32_t FIELD_VALUES[] = {0, 1, 2, 3, 0x400, 0x401, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF, 0xFFFFFFF8};

void mutate(rng &r, std::vector<uint8_t> &f)
{
    const int kinds = 1 + int(r.below(3));
    for (int k = 0; k < kinds; k++) {
        switch (r.below(6)) {
        case 0: // flipped bytes
            for (uint32_t n = 1 + r.below(8); n && !f.empty(); n--)
                f[r.below(uint32_t(f.size()))] ^= uint8_t(1 + r.below(255));
            break;
        case 1: // cut short
            f.resize(r.below(uint32_t(f.size()) + 1));
            break;
        case 2: // grown
            for (uint32_t n = 1 + r.below(64); n; n--)
                f.push_back(uint8_t(r.next()));
            break;
        case 3: { // a header field (version, thumbnail sides, payload length, id) set to an edge value
            // Where they sit in version 2 and in version 1.
            const size_t fields[] = {8, 12, 60, 76, 78, 92, 94, 104, 120};
            const size_t at = fields[r.below(sizeof fields / sizeof fields[0])];
            if (at + 4 <= f.size())
                set_le32(&f[at], FIELD_VALUES[r.below(sizeof FIELD_VALUES / sizeof FIELD_VALUES[0])]);
            break;
        }
        case 4: { // a range removed
            if (f.size() > 2) {
                const uint32_t a = r.below(uint32_t(f.size()));
                const uint32_t n = 1 + r.below(uint32_t(f.size()) - a);
                f.erase(f.begin() + a, f.begin() + a + n);
            }
            break;
        }
        default: // the version switched, so every field is read 16 bytes off
            if (f.size() > 12)
                set_le32(&f[8], f[8] == 1 ? 2 : 1);
            break;
        }
    }
}

} // namespace

TEST_F(FeTest, DamagedContainersAreRefusedInWords)
{
    use_fake_adapter();
    const char *env = std::getenv("VTQ_FUZZ_ITERATIONS");
    const int iterations = env ? std::atoi(env) : 5000;
    std::vector<std::vector<uint8_t>> seeds;
    for (size_t payload : {0, 7, 300}) {
        fake.payload.assign(payload, 0x5A);
        size_t n = 0;
        uint8_t *c = fe_state_build(&n);
        seeds.emplace_back(c, c + n);
        std::free(c);
    }
    // A version-1 seed: the same file with a 16-byte id.
    std::vector<uint8_t> v1 = seeds[1];
    v1.erase(v1.begin() + 28, v1.begin() + 44);
    set_le32(&v1[8], 1);
    fix_crc(v1);
    seeds.push_back(v1);

    rng r{0x9E3779B97F4A7C15ull};
    int accepted = 0, deep = 0;
    for (int i = 0; i < iterations; i++) {
        const std::vector<uint8_t> &seed = seeds[r.below(uint32_t(seeds.size()))];
        std::vector<uint8_t> f = seed;
        mutate(r, f);
        const bool fixed = f.size() >= 4 && r.below(2);
        if (fixed)
            fix_crc(f);
        // An exact-size copy on the heap, so a read past its end is caught.
        std::vector<uint8_t> exact(f.begin(), f.end());
        fake.check_ok = r.below(8) != 0;
        fe_slot_info info{};
        char message[200] = "";
        size_t payload_len = 12345;
        const long at = fe_state_parse_with(exact.empty() ? nullptr : exact.data(), exact.size(), &info, &payload_len,
                                            message, sizeof message, touch_thumb);
        if (at >= 0) {
            accepted++;
            ASSERT_EQ(uint64_t(at) + payload_len + 4, exact.size()) << i;
            ASSERT_GE(at, 88) << i;
            continue;
        }
        ASSERT_TRUE(known_message(message)) << i << ": " << message;
        deep += std::strcmp(message, "file is damaged (checksum mismatch)") != 0;
        if (!fixed && f.size() >= 88 && f != seed && std::memcmp(f.data(), "FESTATE1", 8) == 0) {
            ASSERT_STREQ(message, "file is damaged (checksum mismatch)") << i;
        }
    }
    // The runs reached the checks behind the CRC, and some files survived.
    EXPECT_GT(deep, iterations / 4);
    EXPECT_GT(accepted, 0);
}

TEST_F(FeTest, RefusedStatesLeaveTheRunningGameAsItWas)
{
    const int iterations = FE_TEST_SLOW_BUILD ? 30 : 80;
    boot_demo();
    int pos = 0;
    run(30, demo_script, &pos);
    fe_state_save_slot(1);
    const std::vector<uint8_t> saved = read_bytes(slot_path(1));
    run(20, demo_script, &pos);
    fe_state_save_slot(2);
    // Loads come from the Load State screen: the overlay is open, and opening
    // it has let go of the game's inputs.
    fe_menu_open(FE_MENU_LOAD_SLOTS);
    const std::vector<uint8_t> present = machine_state();
    const std::string path = slot_path(3);
    const size_t payload_at = 96 + 160 * 120 * 2 + 4;

    rng r{12345};
    int refused = 0;
    for (int i = 0; i < iterations; i++) {
        std::vector<uint8_t> f = saved;
        // Damage aimed at the machine state, which the checksum would
        // otherwise stop first: bytes changed, its length cut, its tail gone.
        switch (r.below(3)) {
        case 0:
            for (uint32_t n = 1 + r.below(16); n; n--)
                f[payload_at + r.below(uint32_t(f.size() - payload_at - 4))] ^= uint8_t(1 + r.below(255));
            break;
        case 1: {
            const uint32_t cut = 1 + r.below(uint32_t(f.size() - payload_at - 4));
            f.erase(f.end() - 4 - cut, f.end() - 4);
            set_le32(&f[payload_at - 4], le32(&f[payload_at - 4]) - cut);
            break;
        }
        default:
            mutate(r, f);
            break;
        }
        if (r.below(4))
            fix_crc(f);
        write_bytes(path, f);
        if (!fe_state_load_slot(3)) {
            refused++;
            ASSERT_TRUE(machine_state() == present) << i << ": " << fe_app.message_text;
            continue;
        }
        // A state the game took: back to the present for the next round.
        ASSERT_TRUE(fe_state_load_slot(2)); // which lets go of the inputs as the menu did
        ASSERT_TRUE(machine_state() == present) << i;
    }
    EXPECT_GT(refused, iterations / 2);
}
