/*
 * Test doubles and helpers for the front-end state tests. The fake adapter's callbacks read and
 * write the global `fake` record, so a test can choose what saving, checking, loading and
 * rewinding return, and count how often each ran. FeTest::SetUp zeroes `fe_app` and points its
 * directories, log and frame buffer into the scratch directory. A test then installs the fake
 * adapter or boots the homebrew demo, drives frames with `run`, and compares `machine_state`
 * snapshots. The booted board stays loaded between tests and is unloaded once, by a global
 * environment, when the program exits.
 */
#include "tests/frontend/states_fixture.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "board/adapter.h"
#include "frontend/fe_files.h"
#include "frontend/fe_movie.h"
#include "frontend/fe_rewind.h"
#include "frontend/fe_state.h"
#include "tests/board/board_fixture.h"

fake_game fake;

namespace {

void *fake_save_state(size_t *length)
{
    // One spare byte, so an empty payload never asks malloc for zero bytes.
    void *p = std::malloc(fake.payload.size() + 1);
    std::memcpy(p, fake.payload.data(), fake.payload.size());
    *length = fake.payload.size();
    return p;
}

bool fake_check_state(const void *data, size_t length, char *error, size_t error_size)
{
    if (fake.check_ok)
        return true;
    std::snprintf(error, error_size, "the fake game refuses it");
    return false;
}

bool fake_load_state(const void *data, size_t length, char *error, size_t error_size)
{
    fake.loads++;
    if (!fake.load_ok) {
        std::snprintf(error, error_size, "the fake game cannot load it");
        return false;
    }
    const uint8_t *p = static_cast<const uint8_t *>(data);
    fake.loaded.assign(p, p + length);
    return true;
}

uint32_t fake_fingerprint() { return fake.fingerprint; }

void *fake_rewind_save(size_t *length)
{
    // At least four bytes are allocated so the serial always fits, even when the reported length
    // is smaller. For example, with snapshot_size 0 the length is 0 but a serial is still written.
    uint8_t *p = static_cast<uint8_t *>(std::calloc(fake.snapshot_size < 4 ? 4 : fake.snapshot_size, 1));
    set_le32(p, fake.next_serial++);
    *length = fake.snapshot_size;
    return p;
}

bool fake_rewind_load(const void *data, size_t length, int step_back)
{
    // Keeps the serial that fake_rewind_save wrote, so a test can tell which snapshots came back
    // and in what order. The result depends only on rewind_ok, not on the data.
    fake.restored.push_back(le32(static_cast<const uint8_t *>(data)));
    return fake.rewind_ok;
}

void fake_rewind_reset() { fake.rewind_resets++; }

void fake_get_frame32(uint32_t *pixels)
{
    // Each of the 8×6 pixels gets its own value, for example pixel 5 is 0x00102035, so a copied or
    // shifted frame shows up.
    for (int i = 0; i < 8 * 6; i++)
        pixels[i] = 0x00102030u + uint32_t(i);
}

void fake_set_inputs(uint32_t) {}

} // namespace

fe_adapter fake_adapter()
{
    fe_adapter a;
    // Zeroing first leaves every callback not assigned below as a null pointer.
    std::memset(&a, 0, sizeof a);
    a.id = "fake";
    a.title = "Fake Game";
    a.width = 8;
    a.height = 6;
    a.aspect = 4.0 / 3.0;
    a.fps = 60.0;
    a.save_state = fake_save_state;
    a.check_state = fake_check_state;
    a.load_state = fake_load_state;
    a.rom_fingerprint = fake_fingerprint;
    a.runtime_version = "9.8.7";
    a.rewind_save = fake_rewind_save;
    a.rewind_load = fake_rewind_load;
    a.rewind_reset = fake_rewind_reset;
    a.get_frame32 = fake_get_frame32;
    a.set_inputs = fake_set_inputs;
    return a;
}

uint32_t le32(const uint8_t *p)
{
    // Least significant byte first: bytes 04 03 02 01 read as 0x01020304. set_le32 writes the same
    // order back.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void set_le32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}

std::vector<uint8_t> read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

bool file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void fix_crc(std::vector<uint8_t> &file)
{
    // Rewrites the last four bytes as the CRC-32 of everything before them. The file must hold at
    // least four bytes, or n wraps around.
    const size_t n = file.size() - 4;
    set_le32(file.data() + n, uint32_t(crc32(0, file.data(), uInt(n))));
}

uint32_t demo_script(int frame) { return scripted_input(frame); }

void FeTest::SetUp()
{
    // Starts from an empty `fe_app` and a fresh `fake`, so no counter, pointer or setting carries
    // over from an earlier test.
    std::memset(&fe_app, 0, sizeof fe_app);
    fake = fake_game();
    states = scratch.path + "/states";
    movies = scratch.path + "/movies";
    shots = scratch.path + "/screenshots";
    for (const std::string *d : {&states, &movies, &shots})
        ASSERT_TRUE(fe_make_dirs(d->c_str()));
    std::snprintf(fe_app.data_dir, FE_MAX_PATH, "%s", scratch.path.c_str());
    std::snprintf(fe_app.states_dir, FE_MAX_PATH, "%s", states.c_str());
    std::snprintf(fe_app.movies_dir, FE_MAX_PATH, "%s", movies.c_str());
    std::snprintf(fe_app.screenshots_dir, FE_MAX_PATH, "%s", shots.c_str());
    std::snprintf(fe_app.log_path, FE_MAX_PATH, "%s/frontend.log", scratch.path.c_str());
    std::snprintf(fe_app.settings_path, FE_MAX_PATH, "%s/settings.ini", scratch.path.c_str());
    fe_log_open(fe_app.log_path);
    // Room for 320×240 pixels, which the fake's 8×6 frames fit in.
    frame.assign(320 * 240, 0);
    fe_app.frame32 = frame.data();
    // All features on, rewind enabled with 64 MB, and slot 1 selected, so every test starts from
    // the same settings.
    for (int &f : fe_app.features)
        f = 1;
    fe_app.settings.rewind = 1;
    fe_app.settings.rewind_mb = 64;
    fe_app.slot = 1;
}

void FeTest::TearDown()
{
    // Releases the movie, rewind and slot state and closes the log before the next SetUp zeroes
    // `fe_app`.
    fe_movie_stop();
    fe_rewind_free();
    fe_slots_free();
    fe_log_close();
    fe_app.frame32 = nullptr;
}

void FeTest::use_fake_adapter()
{
    fe_app.adapter_copy = fake_adapter();
    fe_app.adapter = &fe_app.adapter_copy;
    fe_app.rom_loaded = 1;
    fe_app.running = 1;
}

namespace {

// Booting a set takes seconds (hundreds of megabytes of NAND and video
// memory): the board boots once per test program and every later test
// starts it again with a reset.
struct unload_at_exit : ::testing::Environment {
    void TearDown() override { adapter_unload(); }
};
::testing::Environment *const unload_environment = ::testing::AddGlobalTestEnvironment(new unload_at_exit);

} // namespace

void FeTest::boot_demo()
{
    adapter_init(&fe_app.adapter_copy, 0);
    fe_app.adapter = &fe_app.adapter_copy;
    // Only the first boot loads the set; later tests reset the board that is already running.
    if (!adapter_running) {
        char message[512] = "";
        ASSERT_TRUE(fe_app.adapter->load_rom(homebrew_set(HOMEBREW_DEMO, 0).c_str(), message, sizeof message))
            << message;
    } else {
        fe_app.adapter->reset();
    }
    // No buttons held and an empty rewind history. The frame copy leaves `frame32` holding the
    // boot picture.
    fe_app.adapter->set_inputs(0);
    fe_app.adapter->rewind_reset();
    fe_app.rom_loaded = 1;
    fe_app.running = 1;
    fe_app.adapter->get_frame32(fe_app.frame32);
}

void FeTest::run(int frames, uint32_t (*script)(int), int *position, std::vector<int16_t> *audio)
{
    // Static, so it stays off the stack; it holds the largest stereo frame plus slack.
    static int16_t buffer[ADAPTER_AUDIO_FRAMES_MAX * 2 + 16];
    const fe_adapter *a = fe_app.adapter;
    for (int f = 0; f < frames; f++) {
        // With no script the input word is 0. It goes to fe_movie_next_word by pointer, is then
        // recorded, and is finally given to the board.
        uint32_t word = script ? script(*position) : 0;
        fe_movie_next_word(&word);
        fe_movie_write_word(word);
        a->set_inputs(word);
        int n = 0;
        char message[300] = "";
        ASSERT_EQ(0, a->run_frame(buffer, &n, message, sizeof message)) << message;
        // n counts stereo frames, so 2 * n samples are appended.
        if (audio)
            audio->insert(audio->end(), buffer, buffer + 2 * n);
        fe_app.frame_count++;
        (*position)++;
        // The counters advance before the capture, so each rewind snapshot follows the frame just
        // run.
        fe_rewind_capture();
    }
    // The picture is fetched once, after the last frame.
    a->get_frame32(fe_app.frame32);
}

std::vector<uint8_t> FeTest::machine_state()
{
    size_t n = 0;
    void *p = fe_app.adapter->save_state(&n);
    // A failed save yields an empty vector.
    if (!p)
        return {};
    std::vector<uint8_t> out(static_cast<uint8_t *>(p), static_cast<uint8_t *>(p) + n);
    std::free(p);
    return out;
}

uint32_t FeTest::frame_crc()
{
    std::vector<uint32_t> pixels(size_t(fe_app.adapter->width) * size_t(fe_app.adapter->height));
    fe_app.adapter->get_frame32(pixels.data());
    return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(pixels.data()), uInt(pixels.size() * 4)));
}

std::string FeTest::log_text()
{
    std::ifstream in(fe_app.log_path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string FeTest::slot_path(int slot)
{
    char path[FE_MAX_PATH] = "";
    // EXPECT rather than ASSERT because the function returns a value. On failure the test is
    // marked failed and the empty path is returned.
    EXPECT_TRUE(fe_state_path(slot, path, sizeof path));
    return path;
}
