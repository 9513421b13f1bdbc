// The game adapter: the three records, the input word, the sound FIFO with
// its fill control, booting (and failing to), NVRAM out and in, states and
// rewind through the callbacks, and what the callbacks answer without a game.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/adapter.h"
#include "board/board.h"
#include "frontend/fe_files.h"
#include "tests/board/board_fixture.h"

namespace {

// This is the byte size of one erase block, as used in NAND offsets (5 * BLOCK + 100) and in the
// NVRAM blob sizes below.
constexpr size_t BLOCK = 135168;

fe_adapter record(int game)
{
    fe_adapter r;
    // The 0xA5 fill means any field adapter_init leaves unset shows a pattern instead of zero, so
    // the null checks below mean something.
    std::memset(&r, 0xA5, sizeof r);
    adapter_init(&r, game);
    return r;
}

// Boots game g's demo set through its record.
bool boot(const fe_adapter &r, int game, std::string *error = nullptr)
{
    char message[512] = "";
    // load_rom writes its reason into message; the caller gets a copy only when it asks for one.
    const bool ok = r.load_rom(homebrew_set(HOMEBREW_DEMO, game).c_str(), message, sizeof message);
    if (error)
        *error = message;
    return ok;
}

// The log of one test, read back.
struct log_capture {
    homebrew_scratch dir;
    std::string path = dir.path + "/frontend.log";
    // The frontend log goes to a scratch directory for the lifetime of this object; text() reads
    // back the whole file.
    log_capture() { fe_log_open(path.c_str()); }
    ~log_capture() { fe_log_close(); }
    std::string text() const
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

struct unload_at_end {
    // This resets the globals the tests change, so each later test starts with no board, the
    // default CPU path and no DIP bits.
    ~unload_at_end()
    {
        adapter_unload();
        adapter_use_interpreter = 0;
        adapter_dip_bits = 0;
    }
};

} // namespace

TEST(Adapter, RecordsDescribeTheThreeGames)
{
    const struct {
        const char *id, *title, *hint, *first_key, *last_key;
        int inputs, dips;
    } games[] = {{"vantor2", "Vantoria II", "vantor2.zip", "vn_p1_up", "vn_test", 23, 0},
                 {"tovel", "Tovel", "tovel.zip", "tl_p1_up", "tl_service2", 22, 2},
                 {"candorel", "Candorell", "candorel.zip", "cl_p1_up", "cl_service2", 22, 2}};
    for (int g = 0; g < 3; g++) {
        const fe_adapter r = record(g);
        SCOPED_TRACE(games[g].id);
        EXPECT_STREQ(r.id, games[g].id);
        EXPECT_STREQ(r.title, games[g].title);
        EXPECT_STREQ(r.subtitle, "Brackwell NB7000-B - SH-3 program recompiled to native code");
        EXPECT_STREQ(r.full_title, romset_game_by_index(g)->full_title);
        EXPECT_STREQ(r.rom_hint, games[g].hint);
        EXPECT_EQ(r.width, 320);
        EXPECT_EQ(r.height, 240);
        EXPECT_DOUBLE_EQ(r.aspect, 4.0 / 3.0);
        EXPECT_EQ(r.rotation, 3);
        EXPECT_DOUBLE_EQ(r.fps, 60.024);
        EXPECT_DOUBLE_EQ(r.audio_rate, 16000.0);
        EXPECT_EQ(r.audio_frames_max, 4096);
        EXPECT_EQ(r.players, 2);
        ASSERT_EQ(r.input_count, games[g].inputs);
        EXPECT_STREQ(r.inputs[0].key, games[g].first_key);
        EXPECT_STREQ(r.inputs[r.input_count - 1].key, games[g].last_key);
        EXPECT_EQ(r.dip_count, games[g].dips);
        EXPECT_EQ(r.dip_words, games[g].dips ? 1 : 0);
        EXPECT_EQ(r.dips == nullptr, games[g].dips == 0);
        EXPECT_EQ(r.gadget_count, 2);
        EXPECT_STREQ(r.gadgets[1].key, "native");
        // Every callback the frontend calls must be set.
        for (auto fn : {(void *)r.check_rom, (void *)r.load_rom, (void *)r.reset, (void *)r.set_dips,
                        (void *)r.set_inputs, (void *)r.run_frame, (void *)r.get_frame32, (void *)r.save_state,
                        (void *)r.check_state, (void *)r.load_state, (void *)r.get_nvram, (void *)r.set_nvram,
                        (void *)r.nvram_changed, (void *)r.rewind_save, (void *)r.rewind_load, (void *)r.rewind_reset,
                        (void *)r.unload, (void *)r.rom_fingerprint})
            EXPECT_NE(fn, nullptr);
        // Frames are only handed out as 32-bit pixels.
        EXPECT_EQ(r.get_frame16, nullptr);
        EXPECT_STREQ(r.runtime_version, "0.1.0");
        // This compares pointers, so profile_name must be the same string as id.
        EXPECT_EQ(r.profile_name, r.id);
        EXPECT_EQ(r.unplayable_reason, nullptr);
        EXPECT_EQ(r.rom_extensions, nullptr);
    }
    // Rows that differ in more than the key.
    const fe_adapter r = record(0);
    // Indices 8, 18 and 20 are the start, coin and service rows of the first game.
    const fe_input_def &start = r.inputs[8], &coin = r.inputs[18], &service = r.inputs[20];
    EXPECT_EQ(start.bit, uint32_t(INPUT_P1_START));
    EXPECT_EQ(start.default_alt_key, 30);
    EXPECT_EQ(coin.pulse_frames, 5);
    EXPECT_EQ(coin.default_button, 4);
    EXPECT_EQ(service.player, 0);
    EXPECT_EQ(service.default_button, -1);
    EXPECT_EQ(r.inputs[22].bit, uint32_t(INPUT_TEST));
    const fe_dip_def &special = record(1).dips[1];
    EXPECT_STREQ(special.label, "Special Mode (S2:2)");
    EXPECT_EQ(special.mask, 0x2);
    EXPECT_EQ(special.choice_count, 2);
    EXPECT_EQ(special.choices[1].value, 0x2);
}

TEST(Adapter, OppositeDirectionsCancel)
{
    const struct {
        uint32_t in, out;
    } cases[] = {
        {INPUT_P1_UP | INPUT_P1_DOWN, 0},
        {INPUT_P1_UP | INPUT_P1_DOWN | INPUT_P1_LEFT, INPUT_P1_LEFT},
        {INPUT_P1_LEFT | INPUT_P1_RIGHT | INPUT_P1_B1, INPUT_P1_B1},
        {INPUT_P2_UP | INPUT_P2_DOWN | INPUT_P1_UP, INPUT_P1_UP},
        {INPUT_P2_LEFT | INPUT_P2_RIGHT | INPUT_COIN1, INPUT_COIN1},
        {INPUT_P1_UP | INPUT_P2_DOWN, INPUT_P1_UP | INPUT_P2_DOWN},
        {0xFFFFFFFFu, 0xFFFFF0F0u},
    };
    // With all 32 bits set, only mask 0x0F0F is cleared, so the eight direction bits sit there and
    // every other bit passes through.
    for (const auto &c : cases)
        EXPECT_EQ(adapter_clear_opposites(c.in), c.out) << std::hex << c.in;
}

TEST(Adapter, SoundIsPrimedThenHeldNearItsFillLevel)
{
    adapter_clear_audio();
    // The 0x7777 fill shows where writing stopped. The buffer holds 4096 stereo frames plus one
    // spare frame.
    std::vector<int16_t> out(2 * 4096 + 2, 0x7777);
    const std::vector<float> frame(300, 0.25f);
    // 300 samples a frame: nothing until 1200 have gathered, then all but 500.
    for (int f = 0; f < 3; f++)
        EXPECT_EQ(adapter_audio_hand_out(frame.data(), frame.size(), out.data()), 0) << f;
    // After the fourth frame 1200 samples have gathered, and all but 500 go out: 700 frames, which
    // is 1400 interleaved values.
    EXPECT_EQ(adapter_audio_hand_out(frame.data(), frame.size(), out.data()), 700);
    // 0.25 scales by 32768 to 8192 and is written to both channels.
    EXPECT_EQ(out[0], 8192);
    EXPECT_EQ(out[1], 8192);
    EXPECT_EQ(out[1399], 8192);
    EXPECT_EQ(out[1400], 0x7777);
    EXPECT_EQ(adapter_audio_fifo.size(), 500u);
    // Fed the nominal 266.56 a frame, each frame hands out that plus a 32nd
    // of the excess over 500, until the FIFO with a frame's samples in holds 500.
    for (int f = 0; f < 200; f++) {
        // Nine of every sixteen frames carry 267 samples and seven carry 266, which averages
        // 266.5625.
        const std::vector<float> nominal(f % 16 < 9 ? 267 : 266, 0.0f);
        const int c = adapter_audio_hand_out(nominal.data(), nominal.size(), out.data());
        EXPECT_GE(c, 266) << f;
        // The upper bound allows one extra sample plus a 32nd of at most one frame's excess.
        EXPECT_LE(c, 266 + 1 + (500 + 267 - 500) / 32) << f;
    }
    // It settles where the 32nd of the excess rounds to nothing: 500 to 531.
    EXPECT_NEAR(double(adapter_audio_fifo.size()) + 266.56, 516.0, 17.0);
    // A FIFO below 500 gives less, never a negative count.
    adapter_audio_fifo.assign(100, 0.0f);
    // Even with nothing new fed, a small FIFO still hands out a count between zero and the nominal
    // frame.
    const int low = adapter_audio_hand_out(nullptr, 0, out.data());
    EXPECT_GE(low, 0);
    EXPECT_LT(low, 266);
    adapter_audio_fifo.clear();
    EXPECT_EQ(adapter_audio_hand_out(nullptr, 0, out.data()), 0);
    // No frame hands out more than 4096.
    adapter_clear_audio();
    const std::vector<float> flood(20000, -1.0f);
    // 20000 samples are capped at 4096 frames; index 8191 is the last value written.
    EXPECT_EQ(adapter_audio_hand_out(flood.data(), flood.size(), out.data()), 4096);
    EXPECT_EQ(out[8191], -32768);
    EXPECT_EQ(out[8192], 0x7777);
    adapter_clear_audio();
    EXPECT_TRUE(adapter_audio_fifo.empty());
    EXPECT_FALSE(adapter_audio_primed);

    const struct {
        float in;
        int16_t out;
    } samples[] = {{1.0f, 32767}, {-1.0f, -32768}, {0.5f, 16384},     {2.0f, 32767},   {-3.0f, -32768},
                   {0.0f, 0},     {-0.00002f, 0},  {0.99999f, 32767}, {-0.5f, -16384}, {NAN, -32768}};
    for (const auto &c : samples)
        EXPECT_EQ(adapter_sample_to_s16(c.in), c.out) << c.in;
}

TEST(Adapter, BootsRunsAndFailsCleanly)
{
    unload_at_end cleanup;
    log_capture log;
    const fe_adapter r = record(0);
    std::string error;
    // A set for another game is refused before any board is built.
    EXPECT_FALSE(boot(r, 1)) << "the tovel set is not a vantor2 set";
    EXPECT_EQ(adapter_board, nullptr);
    EXPECT_FALSE(adapter_running);

    ASSERT_TRUE(boot(r, 0, &error)) << error;
    EXPECT_TRUE(adapter_running);
    EXPECT_NE(r.rom_fingerprint(), 0u);
    // The fingerprint is the program CRC of the loaded ROM set.
    EXPECT_EQ(r.rom_fingerprint(), adapter_board->rom.program_crc);
    int16_t audio[2 * 4096];
    int frames = -1, sent = 0;
    for (int f = 0; f < 10; f++) {
        // Left and right pressed together cancel, so only B2 reaches the board.
        r.set_inputs(INPUT_P1_LEFT | INPUT_P1_RIGHT | INPUT_P1_B2);
        EXPECT_EQ(r.run_frame(audio, &frames, nullptr, 0), 0);
        sent += frames;
    }
    EXPECT_EQ(adapter_board->input_word, uint32_t(INPUT_P1_B2));
    // Ten frames at 16 kHz and about 60 fps are near 2665 sample frames once the FIFO is primed.
    EXPECT_GT(sent, 1000);
    // The 0xFFFFFFFF fill makes sure every pixel is copied from the board's frame.
    std::vector<uint32_t> pixels(320 * 240, 0xFFFFFFFF);
    r.get_frame32(pixels.data());
    EXPECT_TRUE(pixels == adapter_board->frame);
    char text[128];
    ASSERT_TRUE(r.gadgets[0].text(text, sizeof text));
    EXPECT_STREQ(text, "Vantoria II");
    ASSERT_TRUE(r.gadgets[1].text(text, sizeof text));
    EXPECT_EQ(std::string(text).rfind("SH-3 native ", 0), 0u) << text;

    // A failed boot after a good one leaves no board either.
    char message[256] = "";
    // A failed load unloads the game that was running before.
    EXPECT_FALSE(r.load_rom("/nonexistent/vantor2.zip", message, sizeof message));
    EXPECT_STREQ(message, "cannot open /nonexistent/vantor2.zip");
    EXPECT_EQ(adapter_board, nullptr);
    EXPECT_FALSE(adapter_running);
    // An 8-byte buffer keeps 7 characters and the terminator.
    EXPECT_FALSE(r.check_rom("/nonexistent/vantor2.zip", message, 8));
    EXPECT_STREQ(message, "cannot ");
    EXPECT_TRUE(r.check_rom(homebrew_set(HOMEBREW_DEMO, 0).c_str(), message, sizeof message));
    // Another game's set is named; a null path is told apart from an empty one.
    char long_message[512] = "";
    // The message names what the set lacks and which game the set seems to belong to.
    EXPECT_FALSE(r.check_rom(homebrew_set(HOMEBREW_DEMO, 2).c_str(), long_message, sizeof long_message));
    EXPECT_STREQ(long_message, "Vantoria II (ROM set 'vantor2'): missing vantor2_u4, u2; wrong size or CRC: u23, u24"
                               " - this looks like the set for Candorell");
    EXPECT_FALSE(r.check_rom(nullptr, message, sizeof message));
    EXPECT_STREQ(message, "cannot open (none)");
    EXPECT_FALSE(r.check_rom("", message, sizeof message));
    EXPECT_STREQ(message, "cannot open ");

    // The interpreter when the program entry asked for it.
    adapter_use_interpreter = 1;
    ASSERT_TRUE(boot(r, 0));
    EXPECT_FALSE(adapter_board->use_recompiler);
    EXPECT_EQ(adapter_board->cpu.block_lookup, nullptr);
    ASSERT_TRUE(r.gadgets[1].text(text, sizeof text));
    EXPECT_STREQ(text, "SH-3: interpreter");
    const std::string lines = log.text();
    // The log holds one line from the recompiled boot and one from the interpreted boot.
    EXPECT_NE(lines.find("] SH-3 recompiler ready: code is translated as the game reaches it\n"), std::string::npos);
    EXPECT_NE(lines.find("] SH-3 on the interpreter (--interpreter)\n"), std::string::npos);

    // Without a game.
    r.unload();
    EXPECT_EQ(adapter_board, nullptr);
    EXPECT_EQ(r.rom_fingerprint(), 0u);
    uint8_t blob[1024];
    EXPECT_EQ(r.get_nvram(blob, sizeof blob), 0u);
    EXPECT_FALSE(r.nvram_changed());
    EXPECT_FALSE(r.set_nvram(blob, sizeof blob));
    EXPECT_FALSE(r.gadgets[0].text(text, sizeof text));
    EXPECT_FALSE(r.gadgets[1].text(text, sizeof text));
    EXPECT_FALSE(r.check_state(blob, sizeof blob, message, sizeof message));
    EXPECT_STREQ(message, "This state belongs to another version, ROM revision or build of the runtime.");
    r.reset();
    r.set_inputs(1);
    r.rewind_reset();
}

TEST(Adapter, DipSwitchesAreKeptAcrossBootsAndOnlyGamesWithThemSeeThem)
{
    unload_at_end cleanup;
    const uint16_t words[4] = {0xFFFE, 0, 0, 0};
    // DIP words given before any boot are kept and masked to the game's two switches: 0xFFFE
    // becomes 2.
    record(1).set_dips(words);
    EXPECT_EQ(adapter_dip_bits, 2);
    EXPECT_EQ(adapter_board, nullptr);
    const fe_adapter tovel = record(1);
    ASSERT_TRUE(boot(tovel, 1));
    // The kept bits reach the board at boot.
    EXPECT_EQ(adapter_board->dip_byte, 2);
    const uint16_t on[4] = {3, 0, 0, 0};
    tovel.set_dips(on);
    EXPECT_EQ(adapter_board->dip_byte, 3);
    const fe_adapter vantor = record(0);
    ASSERT_TRUE(boot(vantor, 0));
    EXPECT_EQ(adapter_board->dip_byte, 0);
    vantor.set_dips(on);
    // The game without switches keeps its board byte at 0, while adapter_dip_bits still reads 3
    // after both set_dips calls.
    EXPECT_EQ(adapter_board->dip_byte, 0);
    EXPECT_EQ(adapter_dip_bits, 3);
}

TEST(Adapter, NvramGoesOutWholeAndComesBack)
{
    unload_at_end cleanup;
    log_capture log;
    const fe_adapter r = record(0);
    ASSERT_TRUE(boot(r, 0));
    std::vector<uint8_t> buffer(FE_NVRAM_BLOB_MAX);
    const size_t fresh = r.get_nvram(buffer.data(), buffer.size());
    // A blob with no changed blocks is 520 bytes: the 4-byte magic, the EEPROM words, and a zero
    // 4-byte block count at offset 516.
    ASSERT_EQ(fresh, 520u);
    EXPECT_EQ(std::memcmp(buffer.data(), "VTQN", 4), 0);
    EXPECT_EQ(buffer[516] | buffer[517] | buffer[518] | buffer[519], 0);
    EXPECT_FALSE(r.nvram_changed());

    // The game changes an erase block and an EEPROM word.
    board *b = adapter_board;
    b->nand.data[5 * BLOCK + 100] = 0x42;
    b->nand.modified[5] = 1;
    b->rtc.eeprom[3] = 0x1234;
    EXPECT_TRUE(r.nvram_changed());
    const size_t size = r.get_nvram(buffer.data(), buffer.size());
    // One changed block adds a 4-byte block index and the block's bytes.
    ASSERT_EQ(size, 520u + 4 + BLOCK);
    EXPECT_EQ(buffer[516], 1);
    EXPECT_EQ(buffer[520], 5);
    // EEPROM word 3 starts at offset 4 + 6 and is stored low byte first.
    EXPECT_EQ(buffer[4 + 6], 0x34);
    // Reading the blob out clears the change report.
    EXPECT_FALSE(r.nvram_changed());
    const std::vector<uint8_t> blob(buffer.begin(), buffer.begin() + long(size));

    // Too little room: nothing is cut or handed out, and the change stays reported.
    b->rtc.eeprom[4] = 0x5678;
    std::vector<uint8_t> small(1 << 20, 0xCC);
    // The room given is 4 bytes short of the 135692 needed (520 + 4 + 135168).
    EXPECT_EQ(r.get_nvram(small.data(), 520 + BLOCK), 0u);
    EXPECT_EQ(small[0], 0xCC);
    EXPECT_TRUE(r.nvram_changed());
    // The last blob handed out stays as it was.
    EXPECT_TRUE(adapter_nvram_last == blob);
    EXPECT_NE(log.text().find("NAND flash changes too large for the NVRAM buffer (135692 bytes"), std::string::npos);

    // A reset keeps both parts.
    r.reset();
    EXPECT_EQ(adapter_board->rtc.eeprom[4], 0x5678);
    EXPECT_TRUE(adapter_board->nand.modified[5]);
    EXPECT_EQ(adapter_board->nand.data[5 * BLOCK + 100], 0x42);

    // Back in at the next boot.
    ASSERT_TRUE(boot(r, 0));
    // A fresh boot starts from the set's NAND with no changed blocks.
    EXPECT_FALSE(adapter_board->nand.modified[5]);
    ASSERT_TRUE(r.set_nvram(blob.data(), blob.size()));
    EXPECT_EQ(adapter_board->rtc.eeprom[3], 0x1234);
    EXPECT_EQ(adapter_board->nand.data[5 * BLOCK + 100], 0x42);
    EXPECT_FALSE(r.nvram_changed());

    // Short, foreign and cut blobs.
    EXPECT_FALSE(r.set_nvram(blob.data(), 515));
    std::vector<uint8_t> foreign = blob;
    foreign[0] = 'X';
    EXPECT_FALSE(r.set_nvram(foreign.data(), foreign.size()));
    EXPECT_EQ(adapter_board->rtc.eeprom[3], 0x1234) << "a refused blob leaves the board alone";
    // A blob that ends before the block count is taken with no blocks.
    ASSERT_TRUE(r.set_nvram(blob.data(), 516)) << "magic and EEPROM only";
    EXPECT_FALSE(adapter_board->nand.modified[5]);
    // A block that is cut short is dropped and goes back to the ROM set's bytes, which then
    // differs from the last blob handed out.
    ASSERT_TRUE(r.set_nvram(blob.data(), blob.size() - 1)) << "the block cut short";
    EXPECT_FALSE(adapter_board->nand.modified[5]);
    EXPECT_EQ(
        std::memcmp(adapter_board->nand.data.data() + 5 * BLOCK, adapter_board->rom.nand.data() + 5 * BLOCK, BLOCK), 0)
        << "the block as the set has it";
    EXPECT_EQ(adapter_board->rtc.eeprom[3], 0x1234);
    EXPECT_TRUE(r.nvram_changed()) << "the next file drops the cut block";
}

TEST(Adapter, StatesAndRewindThroughTheCallbacks)
{
    unload_at_end cleanup;
    const fe_adapter r = record(0);
    ASSERT_TRUE(boot(r, 0));
    int16_t audio[2 * 4096];
    for (int f = 0; f < 20; f++)
        r.run_frame(audio, nullptr, nullptr, 0);
    size_t len = 0;
    void *state = r.save_state(&len);
    ASSERT_NE(state, nullptr);
    char message[200] = "";
    EXPECT_TRUE(r.check_state(state, len, message, sizeof message));
    for (int f = 0; f < 20; f++)
        r.run_frame(audio, nullptr, nullptr, 0);
    EXPECT_TRUE(adapter_audio_primed);
    ASSERT_TRUE(r.load_state(state, len, message, sizeof message));
    EXPECT_EQ(adapter_board->frame_count, 20u);
    // Loading a state empties the sound FIFO and ends its priming.
    EXPECT_FALSE(adapter_audio_primed);
    EXPECT_TRUE(adapter_audio_fifo.empty());
    // A state one byte short is refused and leaves the frame count as it was.
    EXPECT_FALSE(r.load_state(state, len - 1, message, sizeof message));
    EXPECT_STREQ(message, "The state file is damaged or does not match this version.");
    EXPECT_EQ(adapter_board->frame_count, 20u);
    std::free(state);

    void *snap = r.rewind_save(&len);
    ASSERT_NE(snap, nullptr);
    r.run_frame(audio, nullptr, nullptr, 0);
    EXPECT_TRUE(r.rewind_load(snap, len, 1));
    EXPECT_EQ(adapter_board->frame_count, 20u);
    r.rewind_reset();
    // After rewind_reset, a snapshot taken before it is no longer accepted.
    EXPECT_FALSE(r.rewind_load(snap, len, 1));
    std::free(snap);
}

// After a state or a rewind step loads, the picture handed out is the loaded
// moment's at once (not the one before the load until a frame has run), and
// drawing it leaves the machine as the state has it.
TEST(Adapter, LoadsShowTheLoadedPicture)
{
    unload_at_end cleanup;
    const fe_adapter r = record(0);
    ASSERT_TRUE(boot(r, 0));
    int16_t audio[2 * 4096];
    std::vector<uint32_t> saved_picture(BOARD_FRAME_PIXELS), picture(BOARD_FRAME_PIXELS);
    for (int f = 0; f < 30; f++)
        r.run_frame(audio, nullptr, nullptr, 0);
    r.get_frame32(saved_picture.data());
    size_t len = 0;
    void *state = r.save_state(&len);
    ASSERT_NE(state, nullptr);
    size_t snap_len = 0;
    void *snap = r.rewind_save(&snap_len);
    ASSERT_NE(snap, nullptr);

    // Runs up to 120 frames until the picture differs from the saved one.
    auto run_until_picture_changes = [&] {
        picture = saved_picture;
        for (int f = 0; f < 120 && picture == saved_picture; f++) {
            r.run_frame(audio, nullptr, nullptr, 0);
            r.get_frame32(picture.data());
        }
        ASSERT_NE(picture, saved_picture) << "the demo's picture moves on";
    };
    run_until_picture_changes();
    char message[200] = "";
    ASSERT_TRUE(r.load_state(state, len, message, sizeof message));
    r.get_frame32(picture.data());
    EXPECT_EQ(picture, saved_picture) << "full state";
    size_t again_len = 0;
    void *again = r.save_state(&again_len);
    ASSERT_NE(again, nullptr);
    // A new save that is byte-identical shows that drawing the picture did not change the machine.
    EXPECT_TRUE(again_len == len && std::memcmp(again, state, len) == 0) << "showing the picture changed the machine";
    std::free(again);

    // A refused load keeps the picture of the machine it left running.
    run_until_picture_changes();
    const std::vector<uint32_t> running_picture = picture;
    // A state one byte short is refused, and the running machine's picture stays.
    EXPECT_FALSE(r.load_state(state, len - 1, message, sizeof message));
    r.get_frame32(picture.data());
    EXPECT_EQ(picture, running_picture);

    // The rewind chain restarts after a full load: the snapshot belongs to
    // the chain from the loaded state.
    ASSERT_TRUE(r.load_state(state, len, message, sizeof message));
    std::free(snap);
    // The rewind snapshot is taken again so that it belongs to the chain that starts from the
    // reloaded state.
    snap = r.rewind_save(&snap_len);
    ASSERT_NE(snap, nullptr);
    run_until_picture_changes();
    ASSERT_TRUE(r.rewind_load(snap, snap_len, 1));
    r.get_frame32(picture.data());
    EXPECT_EQ(picture, saved_picture) << "rewind step";
    again = r.save_state(&again_len);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again_len == len && std::memcmp(again, state, len) == 0) << "showing the picture changed the machine";
    std::free(again);
    std::free(snap);
    std::free(state);
}
