// Input movies: a recording of the demo replays to the same frames, sound
// and machine; the file's layout; the end of playback (also mid-word);
// recordings never cut an existing file and leave nothing behind when
// their start cannot be written; which file "play latest" picks and how
// it refuses the others.
#include <csignal>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <sys/stat.h>

#include "board/adapter.h"
#include "board/board.h"
#include "frontend/fe_movie.h"
#include "frontend/fe_state.h"
#include "tests/frontend/states_fixture.h"

namespace {

// Builds the name a recording started at second t would get: the local time as year, month, day,
// hour, minute and second, plus an optional suffix before ".femv". For example, movie_name(t,
// "_02") is the name the same-second test expects for a second recording in that second.
std::string movie_name(time_t t, const char *suffix = "")
{
    struct tm local;
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string("movie-vantor2-") + stamp + suffix + ".femv";
}

// The name after "Recording inputs to ".
std::string recorded_name()
{
    // The toast is copied first so the prefix check and the substring work on one snapshot.
    // rfind(lead, 0) == 0 is a prefix test, so any other toast, such as a "Cannot write" one,
    // yields an empty name that the callers assert against.
    const std::string toast = fe_app.toast;
    const std::string lead = "Recording inputs to ";
    return toast.rfind(lead, 0) == 0 ? toast.substr(lead.size()) : std::string();
}

// A movie file of the fake game: its container and the words.
std::vector<uint8_t> fake_movie(const std::vector<uint32_t> &words)
{
    size_t n = 0;
    // The container comes back in a buffer released with std::free below, and its size arrives in
    // n.
    uint8_t *c = fe_state_build(&n);
    // The header is the 8-byte magic plus 4 bytes that set_le32 fills with the container length.
    // For words {11, 22, 33} the file is 12 + n + 12 bytes.
    std::vector<uint8_t> f = {'F', 'E', 'M', 'O', 'V', 'I', 'E', '1', 0, 0, 0, 0};
    set_le32(&f[8], uint32_t(n));
    f.insert(f.end(), c, c + n);
    std::free(c);
    // Each word is appended as 4 little-endian bytes, the same layout the recording test reads
    // back with le32.
    for (uint32_t w : words) {
        f.resize(f.size() + 4);
        set_le32(&f[f.size() - 4], w);
    }
    return f;
}

// Counts the entries fe_list_dir reports; the list itself is released with std::free.
int files_in(const std::string &dir)
{
    fe_dir_entry *list = nullptr;
    const int n = fe_list_dir(dir.c_str(), &list);
    std::free(list);
    return n;
}

} // namespace

TEST_F(FeTest, AMovieReplaysTheSameFramesAndSound)
{
    // Slow builds replay fewer frames. Both counts are long enough for the sound-size check
    // further down.
    const int frames = FE_TEST_SLOW_BUILD ? 200 : 600;
    boot_demo();
    int pos = 0;
    // Runs 40 frames of script first, so the movie starts from a running machine rather than at
    // boot. pos carries the script position, so the recording continues from exactly that point.
    run(40, demo_script, &pos);

    fe_movie_record_start();
    const std::string name = recorded_name();
    ASSERT_FALSE(name.empty()) << fe_app.toast;
    EXPECT_EQ(std::string(fe_app.movie.status), "REC " + name);
    // Playback starts with an empty sound hand-over (the state load empties
    // it); the recording does the same here so the sound can be compared.
    adapter_clear_audio();
    // Keeps the script index of the first recorded frame, so stored word f can be compared with
    // demo_script(start + f).
    const int start = pos;
    std::vector<int16_t> recorded_sound;
    run(frames, demo_script, &pos, &recorded_sound);
    // The frame and machine state are captured before stopping; playback must reproduce both.
    const uint32_t recorded_frame = frame_crc();
    const std::vector<uint8_t> recorded_machine = machine_state();
    fe_movie_record_stop();
    EXPECT_STREQ(fe_app.toast, "Recording saved");
    EXPECT_STREQ(fe_app.movie.status, "");

    const std::vector<uint8_t> file = read_bytes(movies + "/" + name);
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(0, std::memcmp(file.data(), "FEMOVIE1", 8));
    const uint32_t s = le32(&file[8]);
    // The file is the 12-byte header, the s-byte state and one 4-byte word per frame. With 600
    // frames that is 12 + s + 2400 bytes.
    EXPECT_EQ(file.size(), 12u + s + 4u * uint32_t(frames));
    char message[200] = "";
    size_t payload_len = 0;
    // Passes a null destination and only asks fe_state_parse whether the embedded state container
    // is well formed.
    EXPECT_GE(fe_state_parse(&file[12], s, nullptr, &payload_len, message, sizeof message), 0) << message;
    for (int f = 0; f < frames; f++)
        ASSERT_EQ(le32(&file[12 + s + 4 * size_t(f)]), demo_script(start + f)) << f;

    // Somewhere else first; then the movie, with no controls at all.
    run(
        25, [](int) { return uint32_t(INPUT_P1_B1 | INPUT_P1_LEFT); }, &pos);
    // The 25 frames above, with B1 and LEFT held, moved the machine away from the recorded start.
    // Matching results afterwards therefore show that playback restored the saved state.
    fe_movie_play_latest();
    EXPECT_EQ(std::string(fe_app.movie.status), "PLAY " + name);
    // Reading begins at the first word, right after the header and the state.
    EXPECT_EQ(fe_app.movie.play_pos, 12u + s);
    std::vector<int16_t> played_sound;
    // A null script gives no controls of its own, so every input comes from the movie.
    run(frames, nullptr, &pos, &played_sound);
    EXPECT_EQ(frame_crc(), recorded_frame);
    EXPECT_TRUE(played_sound == recorded_sound);
    // At least 400 samples per frame, so the sound equality above is not met trivially by two
    // short buffers.
    EXPECT_GT(played_sound.size(), size_t(frames) * 400);
    EXPECT_TRUE(machine_state() == recorded_machine);

    // The frame after the last word gets 0 and ends the playback.
    uint32_t word = 99;
    // The call still returns true for one more frame, with word 0, and closes the playback. The
    // next call returns false because nothing is playing.
    EXPECT_TRUE(fe_movie_next_word(&word));
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(fe_app.movie.play, nullptr);
    EXPECT_STREQ(fe_app.toast, "Playback finished");
    EXPECT_STREQ(fe_app.movie.status, "");
    EXPECT_NE(log_text().find("movie playback finished"), std::string::npos);
    EXPECT_FALSE(fe_movie_next_word(&word));
}

TEST_F(FeTest, PlaybackEndsAtTheLastWholeWord)
{
    // Each case's file goes under the fake adapter's prefix, so play_latest finds it.
    use_fake_adapter();
    const std::vector<uint8_t> whole = fake_movie({11, 22, 33});
    const struct {
        size_t cut;
        std::vector<uint32_t> words;
    } cases[] = {{0, {11, 22, 33}}, {1, {11, 22}}, {2, {11, 22}}, {3, {11, 22}}, {4, {11, 22}}, {12, {}}};
    for (const auto &c : cases) {
        // Every case rewrites the same name, replacing the previous case's file.
        write_bytes(movies + "/movie-fake-20240101-000000.femv",
                    std::vector<uint8_t>(whole.begin(), whole.end() - long(c.cut)));
        fe_movie_play_latest();
        ASSERT_NE(fe_app.movie.play, nullptr) << fe_app.toast;
        std::vector<uint32_t> got;
        uint32_t word = 0;
        // The loop ends when playback clears its handle or the next call returns false, so the
        // last collected word is the 0 of the ending frame.
        while (fe_app.movie.play && fe_movie_next_word(&word))
            got.push_back(word);
        EXPECT_EQ(got.back(), 0u) << "the frame that ends the movie gets 0";
        got.pop_back();
        EXPECT_EQ(got, c.words) << c.cut;
    }
}

TEST_F(FeTest, ASecondRecordingInTheSameSecondGetsItsOwnFile)
{
    boot_demo();
    // Every name the recording could take in the next half minute is taken
    // (a busy machine may need another round).
    std::string name;
    time_t taken = 0;
    // Repeats up to five times, until some round's recording has taken a "_02" name.
    for (int round = 0; round < 5 && !taken; round++) {
        const time_t now = std::time(nullptr);
        // Fills the 32 plain names from now-1 to now+30 with "KEEP", so whichever second the
        // recording starts in, its plain name is already taken.
        for (time_t t = now - 1; t <= now + 30; t++)
            write_bytes(movies + "/" + movie_name(t), {'K', 'E', 'E', 'P'});
        fe_movie_record_start();
        name = recorded_name();
        ASSERT_FALSE(name.empty()) << fe_app.toast;
        // Writes one word so the stopped recording has a body.
        fe_movie_write_word(7);
        fe_movie_stop();
        // Every placeholder must still read "KEEP". The loop also finds the second t whose "_02"
        // name the recording used.
        for (time_t t = now - 1; t <= now + 30; t++) {
            EXPECT_EQ(read_bytes(movies + "/" + movie_name(t)), (std::vector<uint8_t>{'K', 'E', 'E', 'P'}));
            if (name == movie_name(t, "_02"))
                taken = t;
        }
    }
    ASSERT_NE(taken, 0) << name;

    // The suffixed name sorts after the plain one of its second: it is the newest.
    fe_dir_entry *list = nullptr;
    const int n = fe_list_dir(movies.c_str(), &list);
    // Removes everything except the recording and the plain name of its second. In
    // "HHMMSS_02.femv" against "HHMMSS.femv", '_' is compared with '.' and is greater, so
    // play_latest must choose the suffixed file.
    for (int i = 0; i < n; i++)
        if (list[i].name != name && list[i].name != movie_name(taken))
            std::remove((movies + "/" + list[i].name).c_str());
    std::free(list);
    fe_movie_play_latest();
    EXPECT_EQ(std::string(fe_app.movie.status), "PLAY " + name) << fe_app.toast;
}

TEST_F(FeTest, ARecordingThatCannotBeWrittenLeavesNoFile)
{
    boot_demo();
    // Ignores SIGXFSZ, so writing past the limit fails with an error instead of ending the test
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    // With a 4096-byte file size limit the start of the recording cannot be written, which the
    // expected toast confirms.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    fe_movie_record_start();
    // The limit is restored at once, so later writes in this test and in the fixture are
    // unaffected.
    setrlimit(RLIMIT_FSIZE, &saved);
    const std::string toast = fe_app.toast;
    EXPECT_EQ(toast.rfind("Cannot write " + movies + "/movie-vantor2-", 0), 0u) << toast;
    EXPECT_EQ(fe_app.movie.record, nullptr);
    EXPECT_STREQ(fe_app.movie.status, "");
    // The failed start leaves no file behind in the folder.
    EXPECT_EQ(files_in(movies), 0);

    // Points the movies folder at a subfolder that does not exist.
    std::snprintf(fe_app.movies_dir, FE_MAX_PATH, "%s/missing", movies.c_str());
    fe_movie_record_start();
    EXPECT_EQ(std::string(fe_app.toast).rfind("Cannot write " + movies + "/missing/movie-vantor2-", 0), 0u);
    EXPECT_EQ(fe_app.movie.record, nullptr);

    // Without save_state there is no state to record, and the toast names no file.
    fe_app.adapter_copy.save_state = nullptr;
    fe_movie_record_start();
    EXPECT_STREQ(fe_app.toast, "Cannot start recording");
}

TEST_F(FeTest, PlayLatestPicksTheNewestMovieOfThisVersion)
{
    use_fake_adapter();
    // With an empty folder there is nothing to play.
    fe_movie_play_latest();
    EXPECT_STREQ(fe_app.toast, "No recorded movies yet");

    // Each of these names is dated 2099, so any of them would be the newest if accepted. They
    // belong to another game, have an extra suffix, have a longer id, have another extension, or
    // name a folder.
    const std::vector<uint8_t> good = fake_movie({5, 6});
    write_bytes(movies + "/movie-tovel-20991231-235959.femv", good);
    write_bytes(movies + "/movie-fake-20991231-235959.femv.bak", good);
    write_bytes(movies + "/movie-fakeish-20991231-235959.femv", good);
    write_bytes(movies + "/movie-fake-20991231-235959.femvx", good);
    ASSERT_EQ(mkdir((movies + "/movie-fake-20991231-235959.femv").c_str(), 0755), 0);
    fe_movie_play_latest();
    EXPECT_STREQ(fe_app.toast, "No recorded movies yet");

    // An older valid name is picked, since the only newer entries are refused.
    write_bytes(movies + "/movie-fake-20240101-000000.femv", good);
    fe_movie_play_latest();
    EXPECT_STREQ(fe_app.movie.status, "PLAY movie-fake-20240101-000000.femv");
    // The state payload is handed to the fake, which is rewound once and left running.
    EXPECT_EQ(fake.loaded, fake.payload);
    EXPECT_EQ(fake.rewind_resets, 1);
    EXPECT_EQ(fe_app.running, 1);

    // A newer file takes over, and is refused for what is wrong with it.
    const std::string newer = movies + "/movie-fake-20240101-000001.femv";
    // Copies the state container, which sits at bytes 12 to 12 + s.
    std::vector<uint8_t> container(good.begin() + 12, good.begin() + 12 + le32(&good[8]));
    container[76] ^= 1; // the ROM fingerprint
    // Recomputes the container's checksum, so only the fingerprint differs.
    fix_crc(container);
    std::vector<uint8_t> foreign = good;
    std::copy(container.begin(), container.end(), foreign.begin() + 12);
    std::vector<uint8_t> huge = good;
    // 0xFFFFFFF8 + 12 is 0x100000004, which wraps to 4 in 32 bits and would pass a bounds check
    // done in that width.
    set_le32(&huge[8], 0xFFFFFFF8u); // 12 more would wrap a 32-bit sum
    std::vector<uint8_t> long_s = good;
    // Claims one byte more of state than the file holds.
    set_le32(&long_s[8], uint32_t(good.size() - 12 + 1));
    const struct {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *toast, *box;
    } cases[] = {
        {"11 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 11), "Movie file is not valid", ""},
        {"other magic", std::vector<uint8_t>(20, 'M'), "Movie file is not valid", ""},
        {"state length past the end", long_s, "Movie file is truncated", ""},
        {"state length near 2^32", huge, "Movie file is truncated", ""},
        {"another ROM revision", foreign, "", "state was made with a different ROM revision"},
    };
    for (const auto &c : cases) {
        write_bytes(newer, c.bytes);
        // Clears the toast and the message box, so leftovers from the previous case cannot satisfy
        // the checks.
        fe_app.toast[0] = fe_app.message_text[0] = 0;
        fe_movie_play_latest();
        EXPECT_STREQ(fe_app.toast, c.toast) << c.name;
        EXPECT_STREQ(fe_app.message_text, c.box) << c.name;
        // Only refusals shown in a message box carry a title to check.
        if (*c.box) {
            EXPECT_STREQ(fe_app.message_title, "Cannot play movie");
        }
        EXPECT_EQ(fe_app.movie.play, nullptr) << c.name;
        EXPECT_STREQ(fe_app.movie.status, "") << c.name;
    }
    write_bytes(newer, good);
    // The file itself is valid, but the fake refuses to load it, and its reason appears in the
    // box.
    fake.load_ok = false;
    fe_movie_play_latest();
    EXPECT_STREQ(fe_app.message_text, "the fake game cannot load it");
    EXPECT_EQ(fe_app.movie.play, nullptr);
}

TEST_F(FeTest, RecordingAndPlaybackStopEachOther)
{
    use_fake_adapter();
    // '!' sorts before every digit, '-' and '.': whatever the clock reads,
    // the recording's name sorts after this one.
    write_bytes(movies + "/movie-fake-!planted.femv", fake_movie({1, 2, 3}));
    fe_movie_play_latest();
    ASSERT_NE(fe_app.movie.play, nullptr);
    // Starting a recording ends the playback, which logs its finish.
    fe_movie_record_start();
    EXPECT_EQ(fe_app.movie.play, nullptr);
    ASSERT_NE(fe_app.movie.record, nullptr);
    EXPECT_NE(log_text().find("Playback finished"), std::string::npos);
    fe_movie_write_word(0xA1B2C3D4u);

    // Playing stops the recording first, saving it, and then picks it as the newest movie.
    fe_movie_play_latest();
    EXPECT_EQ(fe_app.movie.record, nullptr);
    EXPECT_NE(log_text().find("Recording saved"), std::string::npos);
    // The recording just closed is the newest movie now.
    ASSERT_NE(fe_app.movie.play, nullptr) << fe_app.toast;
    uint32_t word = 0;
    // The first word read back is the one written during the recording.
    EXPECT_TRUE(fe_movie_next_word(&word));
    EXPECT_EQ(word, 0xA1B2C3D4u);
    fe_movie_stop();
    EXPECT_EQ(fe_app.movie.play, nullptr);
}
