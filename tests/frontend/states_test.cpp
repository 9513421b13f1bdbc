// Save-state containers and slots: the written layout, every refusal of the
// reader with its message, version-1 files, the slot files with their backup
// copy and failed writes, loading (and refusing to load) into a running
// game, the slot list with its thumbnails, and the start-up load.
#include <SDL.h>
#include <zlib.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <sys/stat.h>

#include "frontend/fe_state.h"
#include "frontend/ui/fe_menu.h"
#include "tests/frontend/states_fixture.h"

namespace {

uint16_t rgb565(uint32_t c) { return uint16_t(((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F)); }

// Turns the malloc'd buffer from fe_state_build into a vector and frees it. A null result becomes
// an empty vector, so the callers compare sizes rather than pointers.
std::vector<uint8_t> build()
{
    size_t n = 0;
    uint8_t *p = fe_state_build(&n);
    if (!p)
        return {};
    std::vector<uint8_t> out(p, p + n);
    std::free(p);
    return out;
}

// Gives "ok" whenever fe_state_parse returns an offset of zero or more, and otherwise the text the
// reader wrote. The buffer starts empty, so a refusal that writes no text comes back as "".
std::string parse_message(const std::vector<uint8_t> &file, fe_slot_info *info = nullptr)
{
    char message[200] = "";
    size_t payload_len = 0;
    const long at = fe_state_parse(file.data(), file.size(), info, &payload_len, message, sizeof message);
    return at < 0 ? std::string(message) : std::string("ok");
}

// A version-1 file written by hand: a 16-byte game id and every later field
// 16 bytes earlier.
std::vector<uint8_t> version1_file(const char *id, uint32_t fingerprint, const std::vector<uint8_t> &payload)
{
    const int tw = 2, th = 1;
    // 80 header bytes, then the 2 x 1 thumbnail at two bytes a pixel, the 4-byte payload length,
    // the payload and the 4-byte CRC. For a five-byte payload that is 80 + 4 + 4 + 5 + 4 = 97
    // bytes.
    std::vector<uint8_t> f(80 + tw * th * 2 + 4 + payload.size() + 4, 0);
    std::memcpy(f.data(), "FESTATE1", 8);
    set_le32(&f[8], 1);
    std::memcpy(&f[12], id, std::strlen(id));
    std::memcpy(&f[28], "0.0.1", 5);
    set_le32(&f[60], fingerprint);
    // Only the low 32 bits of the saved time are written; the zeroed high word follows at 68. The
    // test reads the value back as saved_time.
    set_le32(&f[64], 1700000000u);
    set_le32(&f[72], 4321);
    f[76] = tw;
    f[78] = th;
    // The payload length sits straight after the thumbnail (80 + 4 = 84), and the payload starts
    // at 88. That is the offset the Version1 test expects fe_state_parse to return.
    set_le32(&f[80 + tw * th * 2], uint32_t(payload.size()));
    std::memcpy(&f[84 + tw * th * 2], payload.data(), payload.size());
    // The CRC has to be written last, because it covers every field set above it.
    fix_crc(f);
    return f;
}

// A descriptor of three versions, the fake game's record under their ids.
const fe_descriptor *three_versions()
{
    // These are static, so the pointers stored in the returned descriptor stay valid after the
    // return. Each call rewrites them. The three records differ only in id and title, so they
    // share the fake game's fingerprint.
    static fe_adapter adapters[3];
    static fe_descriptor d;
    const char *ids[3] = {"vantor2", "tovel", "candorel"};
    const char *titles[3] = {"Vantoria II", "Tovel", "Candorell"};
    for (int i = 0; i < 3; i++) {
        adapters[i] = fake_adapter();
        adapters[i].id = ids[i];
        adapters[i].title = titles[i];
    }
    // The descriptor's other fields start at zero.
    std::memset(&d, 0, sizeof d);
    d.id = "vtq";
    d.title = "Program";
    d.adapters = adapters;
    d.adapter_count = 3;
    return &d;
}

} // namespace

TEST_F(FeTest, ContainerLayoutAsWritten)
{
    use_fake_adapter();
    // This value is wider than 32 bits. The container keeps only the low word at offset 88, which
    // is why 0x23456789 is expected there.
    fe_app.frame_count = 0x123456789ull;
    // Gives each pixel its own mix of red, green and blue (blue is i * 5, at most 235), so a
    // thumbnail that sampled the wrong pixel would not match.
    for (int i = 0; i < 8 * 6; i++)
        frame[i] = 0x00FF0000u * (i % 2) + 0x0000FF00u * (i % 3 == 0) + uint32_t(i * 5);
    const int64_t before = std::time(nullptr);
    const std::vector<uint8_t> f = build();
    const int64_t after = std::time(nullptr);

    // 104 fixed bytes (a 96-byte header, a 4-byte payload length and a 4-byte CRC), plus 4 x 3
    // thumbnail pixels at 2 bytes each, plus the 7-byte payload: 135 bytes.
    ASSERT_EQ(f.size(), 104u + 4 * 3 * 2 + fake.payload.size());
    EXPECT_EQ(0, std::memcmp(f.data(), "FESTATE1", 8));
    EXPECT_EQ(le32(&f[8]), 2u);
    EXPECT_STREQ(reinterpret_cast<const char *>(&f[12]), "fake");
    // After "fake" and its terminator, the rest of the 32-byte id field (offsets 16 to 43) must be
    // zero.
    for (int i = 12 + 4; i < 44; i++)
        EXPECT_EQ(f[i], 0) << i;
    EXPECT_STREQ(reinterpret_cast<const char *>(&f[44]), "9.8.7");
    EXPECT_EQ(le32(&f[76]), 0x1234ABCDu);
    // The saved time is 64 bits wide, stored as two little-endian words, low word first. It must
    // fall between the clock readings taken around the build.
    const int64_t saved = int64_t(uint64_t(le32(&f[80])) | uint64_t(le32(&f[84])) << 32);
    EXPECT_GE(saved, before);
    EXPECT_LE(saved, after);
    EXPECT_EQ(le32(&f[88]), 0x23456789u);
    EXPECT_EQ(f[92] | f[93] << 8, 4);
    EXPECT_EQ(f[94] | f[95] << 8, 3);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(f[96 + (y * 4 + x) * 2] | f[97 + (y * 4 + x) * 2] << 8, rgb565(frame[2 * y * 8 + 2 * x]))
                << x << "," << y;
    EXPECT_EQ(le32(&f[120]), fake.payload.size());
    EXPECT_EQ(0, std::memcmp(&f[124], fake.payload.data(), fake.payload.size()));
    // Recomputing the CRC over a copy changes nothing, which shows the writer stores the same
    // CRC-32 that fix_crc produces.
    std::vector<uint8_t> check = f;
    fix_crc(check);
    EXPECT_EQ(check, f);

    // Texts are cut to 31 bytes; no runtime version and no fingerprint give
    // an empty field and 0.
    fe_app.adapter_copy.id = "an-identifier-much-longer-than-the-field-holds";
    fe_app.adapter_copy.runtime_version = nullptr;
    fe_app.adapter_copy.rom_fingerprint = nullptr;
    const std::vector<uint8_t> g = build();
    // The id here is 46 characters long. The field keeps 31 of them plus a terminator, which ends
    // exactly after "than-".
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&g[12])), "an-identifier-much-longer-than-");
    EXPECT_EQ(g[44], 0);
    EXPECT_EQ(le32(&g[76]), 0u);

    // Without a state there is no container.
    fe_app.adapter_copy.save_state = nullptr;
    size_t n = 0;
    EXPECT_EQ(fe_state_build(&n), nullptr);
}

TEST_F(FeTest, ReaderRefusesDamagedAndForeignContainers)
{
    use_fake_adapter();
    const std::vector<uint8_t> good = build();
    ASSERT_EQ(parse_message(good), "ok");
    // The payload length follows the 96-byte header and the 24-byte thumbnail (4 x 3 pixels x 2
    // bytes).
    constexpr size_t len_at = 96 + 24;

    struct damage {
        const char *name;
        void (*apply)(std::vector<uint8_t> &f);
        // When set, the CRC is recomputed after the damage, so the reader gets past the checksum
        // to the check under test. The first two cases fail before the CRC is read.
        bool fix;
        const char *message;
    } cases[] = {
        {"87 bytes", [](std::vector<uint8_t> &f) { f.resize(87); }, false, "file is truncated"},
        {"88 bytes, other magic", [](std::vector<uint8_t> &f) { f.resize(88), f[0] = 'X'; }, false, "not a save state"},
        {"version 3", [](std::vector<uint8_t> &f) { set_le32(&f[8], 3); }, true, "unsupported container version 3"},
        {"version 0", [](std::vector<uint8_t> &f) { set_le32(&f[8], 0); }, true, "unsupported container version 0"},
        {"version 2 under 104 bytes", [](std::vector<uint8_t> &f) { f.resize(100); }, true, "file is truncated"},
        {"another game", [](std::vector<uint8_t> &f) { std::memcpy(&f[12], "tovel", 6); }, true,
         "state belongs to another game or version (tovel)"},
        {"another ROM revision", [](std::vector<uint8_t> &f) { f[76] ^= 1; }, true,
         "state was made with a different ROM revision"},
        {"thumbnail 0 x 3", [](std::vector<uint8_t> &f) { f[92] = 0; }, true, "file is damaged (thumbnail)"},
        {"thumbnail 4 x 0", [](std::vector<uint8_t> &f) { f[94] = 0; }, true, "file is damaged (thumbnail)"},
        {"thumbnail 1025 x 3", [](std::vector<uint8_t> &f) { f[92] = 0x01, f[93] = 0x04; }, true,
         "file is damaged (thumbnail)"},
        {"thumbnail 4 x 1025", [](std::vector<uint8_t> &f) { f[94] = 0x01, f[95] = 0x04; }, true,
         "file is damaged (thumbnail)"},
        {"thumbnail past the end", [](std::vector<uint8_t> &f) { f[92] = 0, f[93] = 0x04; }, true,
         "file is damaged (thumbnail)"},
        {"payload length + 1", [](std::vector<uint8_t> &f) { f[len_at]++; }, true, "file is damaged (size mismatch)"},
        {"payload length - 1", [](std::vector<uint8_t> &f) { f[len_at]--; }, true, "file is damaged (size mismatch)"},
        {"payload length 2^32 - 1", [](std::vector<uint8_t> &f) { set_le32(&f[len_at], 0xFFFFFFFFu); }, true,
         "file is damaged (size mismatch)"},
        {"a byte more", [](std::vector<uint8_t> &f) { f.insert(f.end() - 4, 0); }, true,
         "file is damaged (size mismatch)"},
    };
    for (const damage &d : cases) {
        std::vector<uint8_t> f = good;
        d.apply(f);
        if (d.fix)
            fix_crc(f);
        EXPECT_EQ(parse_message(f), d.message) << d.name;
    }

    // One flipped byte anywhere after the magic, the version and the CRC
    // included, is a checksum mismatch; in the magic it is no save state.
    for (size_t i = 0; i < good.size(); i++) {
        std::vector<uint8_t> f = good;
        f[i] ^= 0x40;
        EXPECT_EQ(parse_message(f), i < 8 ? "not a save state" : "file is damaged (checksum mismatch)") << i;
    }

    // The game has the last word.
    fake.check_ok = false;
    // Once the container passes, a refusal from the game's check is the message returned.
    EXPECT_EQ(parse_message(good), "the fake game refuses it");
    fake.check_ok = true;

    // Header fields reach the slot information before the sizes are checked.
    std::vector<uint8_t> f = good;
    f[len_at]++;
    fix_crc(f);
    fe_slot_info info{};
    EXPECT_EQ(parse_message(f, &info), "file is damaged (size mismatch)");
    EXPECT_EQ(info.thumb_w, 4);
    EXPECT_EQ(info.thumb_h, 3);
}

TEST_F(FeTest, ForeignStatesAreNamedByTheVersionTitle)
{
    use_fake_adapter();
    fe_app.descriptor = three_versions();
    std::vector<uint8_t> f = build();
    const struct {
        const char *id, *message;
    } cases[] = {{"tovel", "state belongs to another game or version (Tovel)"},
                 {"candorel", "state belongs to another game or version (Candorell)"},
                 {"unknown", "state belongs to another game or version (unknown)"}};
    for (const auto &c : cases) {
        // The whole 32-byte field is cleared first, so a shorter id carries no leftover bytes from
        // a longer one.
        std::memset(&f[12], 0, 32);
        std::memcpy(&f[12], c.id, std::strlen(c.id));
        fix_crc(f);
        EXPECT_EQ(parse_message(f), c.message);
    }
    // A stored id that fills its field is read without running past it.
    std::memset(&f[12], 'z', 32);
    fix_crc(f);
    EXPECT_EQ(parse_message(f), "state belongs to another game or version (" + std::string(32, 'z') + ")");
}

TEST_F(FeTest, Version1FilesLoadWhenTheirSizesAddUp)
{
    use_fake_adapter();
    const std::vector<uint8_t> payload = {9, 8, 7, 6, 5};
    std::vector<uint8_t> f = version1_file("fake", fake.fingerprint, payload);
    fe_slot_info info{};
    char message[200] = "";
    size_t payload_len = 0;
    const long at = fe_state_parse(f.data(), f.size(), &info, &payload_len, message, sizeof message);
    // The payload starts at 88: 80 header bytes, 4 thumbnail bytes and the 4-byte length.
    ASSERT_EQ(at, 80 + 4 + 4) << message;
    EXPECT_EQ(payload_len, payload.size());
    EXPECT_EQ(0, std::memcmp(&f[size_t(at)], payload.data(), payload.size()));
    EXPECT_EQ(info.saved_time, 1700000000);
    EXPECT_EQ(info.frames, 4321u);
    EXPECT_EQ(info.thumb_w, 2);
    EXPECT_EQ(info.thumb_h, 1);

    // 88 bytes is the smallest version-1 file: it fails on its empty thumbnail, not its length.
    std::vector<uint8_t> small(88, 0);
    std::memcpy(small.data(), "FESTATE1", 8);
    set_le32(&small[8], 1);
    std::memcpy(&small[12], "fake", 4);
    set_le32(&small[60], fake.fingerprint);
    fix_crc(small);
    EXPECT_EQ(parse_message(small), "file is damaged (thumbnail)");

    std::vector<uint8_t> other = version1_file("fake", fake.fingerprint + 1, payload);
    EXPECT_EQ(parse_message(other), "state was made with a different ROM revision");
    std::vector<uint8_t> grown = f;
    // In version 1 the payload length sits at 84, straight after the 2 x 1 thumbnail.
    set_le32(&grown[84], uint32_t(payload.size() + 1));
    fix_crc(grown);
    EXPECT_EQ(parse_message(grown), "file is damaged (size mismatch)");
}

TEST_F(FeTest, SlotPathsNameTheGameAndRevision)
{
    use_fake_adapter();
    // The folder is named by the id and the fingerprint in eight uppercase hex digits. Slot 0 is
    // the autosave; other slots use two digits.
    EXPECT_EQ(slot_path(0), states + "/fake-1234ABCD/autosave.fest");
    EXPECT_EQ(slot_path(1), states + "/fake-1234ABCD/slot01.fest");
    EXPECT_EQ(slot_path(10), states + "/fake-1234ABCD/slot10.fest");
    struct stat st;
    // The game's folder exists on disk once its slot paths have been asked for.
    EXPECT_EQ(stat((states + "/fake-1234ABCD").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    fe_app.adapter_copy.rom_fingerprint = nullptr;
    // With no fingerprint, the folder name carries zeros.
    EXPECT_EQ(slot_path(3), states + "/fake-00000000/slot03.fest");
    char path[FE_MAX_PATH];
    // Slots outside 0 to 10 have no path.
    EXPECT_FALSE(fe_state_path(11, path, sizeof path));
    EXPECT_FALSE(fe_state_path(-1, path, sizeof path));

    fe_app.adapter_copy.save_state = nullptr;
    fe_state_save_slot(2);
    EXPECT_STREQ(fe_app.toast, "Save failed: could not serialize the game state");
}

TEST_F(FeTest, SavingOverASlotKeepsTheOldFileAsBackup)
{
    boot_demo();
    int pos = 0;
    run(30, demo_script, &pos);
    fe_state_save_slot(3);
    EXPECT_STREQ(fe_app.toast, "Saved to slot 3");
    // The save marks the slot list for a rescan.
    EXPECT_EQ(fe_app.slots_dirty, 1);
    const std::string path = slot_path(3);
    const std::vector<uint8_t> first = read_bytes(path);
    ASSERT_FALSE(first.empty());
    // The first save has no older file to back up.
    EXPECT_FALSE(file_exists(path + ".bak"));

    run(20, demo_script, &pos);
    fe_state_save_slot(3);
    const std::vector<uint8_t> second = read_bytes(path);
    // The second save keeps the previous file as the .bak copy.
    EXPECT_EQ(read_bytes(path + ".bak"), first);
    EXPECT_NE(second, first);
    EXPECT_EQ(parse_message(second), "ok");

    // A backup that cannot be written is logged and the save goes on.
    std::remove((path + ".bak").c_str());
    // A folder now occupies the backup's name, so the copy cannot be written.
    ASSERT_EQ(mkdir((path + ".bak").c_str(), 0755), 0);
    run(20, demo_script, &pos);
    fe_state_save_slot(3);
    EXPECT_STREQ(fe_app.toast, "Saved to slot 3");
    EXPECT_NE(read_bytes(path), second);
    EXPECT_EQ(parse_message(read_bytes(path)), "ok");
    EXPECT_NE(log_text().find("state backup failed: " + path + ".bak"), std::string::npos);
    rmdir((path + ".bak").c_str());
}

TEST_F(FeTest, AFailedSaveLeavesTheOldSlotAndSaysSo)
{
    boot_demo();
    int pos = 0;
    run(30, demo_script, &pos);
    fe_state_save_slot(3);
    const std::string path = slot_path(3);
    const std::vector<uint8_t> old = read_bytes(path);
    run(20, demo_script, &pos);

    // A folder in the way of the temporary file: the write cannot start.
    ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0755), 0);
    fe_state_save_slot(3);
    EXPECT_EQ(std::string(fe_app.toast), "Save failed: cannot write " + path);
    EXPECT_EQ(read_bytes(path), old);
    rmdir((path + ".tmp").c_str());

    // A full disk: files may not grow past a few kilobytes.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    // The demo's thumbnail alone is 160 x 120 x 2 = 38400 bytes, far over this 4096-byte cap.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    fe_state_save_slot(3);
    // The limit is restored straight after the save, before any assertion can end the test.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(std::string(fe_app.toast), "Save failed: cannot write " + path);
    EXPECT_EQ(read_bytes(path), old);
    // A failed write leaves no temporary file behind.
    EXPECT_FALSE(file_exists(path + ".tmp"));

    // The autosave reports its success only in the log.
    fe_state_save_slot(0);
    EXPECT_NE(log_text().find("autosaved to " + slot_path(0)), std::string::npos);
}

TEST_F(FeTest, LoadingASlotRestoresTheGame)
{
    boot_demo();
    int pos = 0;
    run(40, demo_script, &pos);
    // A load releases every input: the state to compare holds none either.
    fe_app.adapter->set_inputs(0);
    const std::vector<uint8_t> saved = machine_state();
    // The same state goes into slot 2 and into the autosave, which is loaded further down.
    fe_state_save_slot(2);
    fe_state_save_slot(0);
    run(30, demo_script, &pos);
    ASSERT_NE(machine_state(), saved);

    // Frontend state is scribbled over, so the load shows which fields it resets (pacing, pulses,
    // gate, held inputs) and which it keeps (frame count, pause).
    fe_app.frame_count = 777;
    fe_app.paused = 1;
    fe_app.pace_acc_ms = 12.5;
    fe_app.input.pulse_left[3] = 4;
    std::fill(frame.begin(), frame.end(), 0xDEADBEEFu);
    ASSERT_TRUE(fe_state_load_slot(2));
    EXPECT_STREQ(fe_app.toast, "Loaded slot 2");
    EXPECT_EQ(machine_state(), saved);
    EXPECT_EQ(fe_app.running, 1);
    EXPECT_EQ(fe_app.paused, 1);
    EXPECT_EQ(fe_app.frame_count, 777u);
    EXPECT_EQ(fe_app.pace_acc_ms, 0.0);
    EXPECT_EQ(fe_app.input.release_gate, 1);
    EXPECT_EQ(fe_app.input.pulse_left[3], 0);
    EXPECT_EQ(fe_app.input.held[0], 1);
    EXPECT_EQ(frame_crc(), uint32_t(crc32(0, reinterpret_cast<const Bytef *>(fe_app.frame32), 320 * 240 * 4)))
        << "the picture is fetched again";

    run(10, demo_script, &pos);
    ASSERT_TRUE(fe_state_load_slot(0));
    EXPECT_STREQ(fe_app.toast, "Continued from autosave");
    EXPECT_EQ(machine_state(), saved);

    // With a descriptor the version's last-played time is set.
    fe_app.descriptor = three_versions();
    const int64_t before = std::time(nullptr);
    ASSERT_TRUE(fe_state_load_slot(2));
    EXPECT_GE(fe_app.last_played[0], before);
}

TEST_F(FeTest, RefusedLoadsLeaveTheGameAsItWas)
{
    boot_demo();
    int pos = 0;
    run(30, demo_script, &pos);
    fe_state_save_slot(4);
    const std::string path = slot_path(4);
    const std::vector<uint8_t> good = read_bytes(path);
    run(25, demo_script, &pos);
    // Loads come from the Load State screen: the overlay is open, and opening
    // it has let go of the game's inputs.
    fe_menu_open(FE_MENU_LOAD_SLOTS);
    const std::vector<uint8_t> now = machine_state();

    // Slot 5 was never saved and no autosave exists yet. Each gets its own toast, not the message
    // box.
    EXPECT_FALSE(fe_state_load_slot(5));
    EXPECT_STREQ(fe_app.toast, "Slot 5 is empty");
    EXPECT_FALSE(fe_state_load_slot(0));
    EXPECT_STREQ(fe_app.toast, "No autosave yet");

    // Where the payload starts: the 96-byte header, the 160 x 120 thumbnail at 2 bytes a pixel,
    // and the 4-byte length, 38500 bytes in all.
    constexpr size_t payload = 96 + 160 * 120 * 2 + 4;
    struct damage {
        const char *name;
        size_t at; // the byte flipped, or 0: the payload cut short by 100 bytes
        bool fix;
        const char *reason;
    } cases[] = {
        {"flipped byte", 5000, false, "file is damaged (checksum mismatch)"},
        {"ROM revision", 76, true, "state was made with a different ROM revision"},
        {"machine state header", payload + 2, true,
         "This state belongs to another version, ROM revision or build of the runtime."},
        {"machine state cut short", 0, true, "The state file is damaged or does not match this version."},
    };
    for (const damage &d : cases) {
        std::vector<uint8_t> f = good;
        if (d.at) {
            f[d.at] ^= 0x5A;
        } else {
            // Drops the payload's last 100 bytes (the CRC stays). The length below is lowered by
            // 100, so the container's sizes still add up.
            f.erase(f.end() - 104, f.end() - 4);
            set_le32(&f[payload - 4], le32(&f[payload - 4]) - 100);
        }
        if (d.fix)
            fix_crc(f);
        write_bytes(path, f);
        // Cleared before each case, so every case must write its own title and text.
        fe_app.message_title[0] = fe_app.message_text[0] = 0;
        EXPECT_FALSE(fe_state_load_slot(4)) << d.name;
        EXPECT_STREQ(fe_app.message_title, "Cannot load state") << d.name;
        EXPECT_EQ(std::string(fe_app.message_text),
                  std::string("Slot 4 could not be loaded:\n") + d.reason + "\n\nThe running game was not changed.")
            << d.name;
        EXPECT_EQ(machine_state(), now) << d.name;
    }

    // 50 bytes is under the reader's minimum length.
    write_bytes(slot_path(0), std::vector<uint8_t>(good.begin(), good.begin() + 50));
    EXPECT_FALSE(fe_state_load_slot(0));
    EXPECT_EQ(std::string(fe_app.message_text),
              "The autosave  could not be loaded:\nfile is truncated\n\nThe running game was not changed.");
    EXPECT_EQ(machine_state(), now);
}

TEST_F(FeTest, TheSlotListReadsEveryFileAndItsThumbnail)
{
    boot_demo();
    int pos = 0;
    run(60, demo_script, &pos);
    // The recorded frame count must appear in the slot's information.
    fe_app.frame_count = 5555;
    const int64_t before = std::time(nullptr);
    fe_state_save_slot(1);
    const int64_t after = std::time(nullptr);
    std::vector<uint8_t> damaged = read_bytes(slot_path(1));
    // Offset 300 lies in the thumbnail. The unfixed CRC then marks slot 7 invalid, yet the slot
    // still counts as existing.
    damaged[300] ^= 1;
    write_bytes(slot_path(7), damaged);
    write_bytes(slot_path(0), {1, 2, 3});

    // A software renderer on a 160 x 120 surface lets thumbnail textures be created and read back
    // without a window.
    SDL_Surface *target = SDL_CreateRGBSurfaceWithFormat(0, 160, 120, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(target, nullptr);
    SDL_Renderer *renderer = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    fe_app.renderer = renderer;
    fe_app.slots_dirty = 1;
    fe_slots_scan();
    EXPECT_EQ(fe_app.slots_dirty, 0);

    const fe_slot_info &one = fe_app.slots[1];
    EXPECT_EQ(one.exists, 1);
    EXPECT_EQ(one.valid, 1);
    EXPECT_STREQ(one.error, "");
    EXPECT_EQ(one.frames, 5555u);
    EXPECT_GE(one.saved_time, before);
    EXPECT_LE(one.saved_time, after);
    EXPECT_EQ(one.thumb_w, 160);
    EXPECT_EQ(one.thumb_h, 120);
    ASSERT_NE(one.thumb, nullptr);
    uint32_t format = 0;
    int w = 0, h = 0;
    SDL_QueryTexture(one.thumb, &format, nullptr, &w, &h);
    EXPECT_EQ(format, uint32_t(SDL_PIXELFORMAT_RGB565));
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);

    // The thumbnail shows every other pixel of the frame at save time.
    SDL_RenderCopy(renderer, one.thumb, nullptr, nullptr);
    std::vector<uint32_t> shown(160 * 120);
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), 160 * 4), 0);
    int wrong = 0, lit = 0;
    for (int y = 0; y < 120; y++) {
        for (int x = 0; x < 160; x++) {
            // The mask keeps only the bits RGB565 keeps: the top 5 of red and blue and the top 6
            // of green. The frame is 320 pixels wide.
            const uint32_t want = frame[size_t(2 * y) * 320 + size_t(2 * x)] & 0xF8FCF8u;
            wrong += (shown[size_t(y) * 160 + size_t(x)] & 0xF8FCF8u) != want;
            lit += want != 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    // Over 100 non-black pixels, so the match is not simply two black pictures.
    EXPECT_GT(lit, 100);

    EXPECT_EQ(fe_app.slots[7].exists, 1);
    EXPECT_EQ(fe_app.slots[7].valid, 0);
    EXPECT_STREQ(fe_app.slots[7].error, "file is damaged (checksum mismatch)");
    EXPECT_EQ(fe_app.slots[0].exists, 1);
    EXPECT_STREQ(fe_app.slots[0].error, "file is truncated");
    EXPECT_EQ(fe_app.slots[2].exists, 0);
    EXPECT_EQ(fe_app.slots[2].thumb, nullptr);

    // A slot whose file went away loses its thumbnail at the next scan.
    std::remove(slot_path(1).c_str());
    fe_slots_scan();
    EXPECT_EQ(fe_app.slots[1].exists, 0);
    EXPECT_EQ(fe_app.slots[1].thumb, nullptr);

    // Textures are freed before the renderer that owns them is destroyed.
    fe_slots_free();
    fe_app.renderer = nullptr;
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
}

TEST_F(FeTest, AStateFileLoadsAtStart)
{
    boot_demo();
    int pos = 0;
    run(30, demo_script, &pos);
    fe_state_save_slot(1);
    const std::vector<uint8_t> saved = machine_state();
    run(30, demo_script, &pos);
    const std::vector<uint8_t> now = machine_state();

    char message[200] = "";
    EXPECT_FALSE(fe_state_load_file((scratch.path + "/missing.fest").c_str(), message, sizeof message));
    EXPECT_STREQ(message, "cannot read file");
    // 90 zero bytes fail the magic check, and the running game stays unchanged.
    write_bytes(scratch.path + "/bad.fest", std::vector<uint8_t>(90, 0));
    EXPECT_FALSE(fe_state_load_file((scratch.path + "/bad.fest").c_str(), message, sizeof message));
    EXPECT_STREQ(message, "not a save state");
    EXPECT_EQ(machine_state(), now);

    EXPECT_TRUE(fe_state_load_file(slot_path(1).c_str(), message, sizeof message)) << message;
    EXPECT_EQ(machine_state(), saved);
}
