// The program's entry and the frontend's start-up and shutdown, in this
// process: the command line, the interpreter choice, the descriptor checks,
// the version choice, the data folder, the first window size, the boot with
// --rom and --state, the exit screenshot and log.
#include <gtest/gtest.h>

#include <SDL.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/capability.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "app/app.h"
#include "board/adapter.h"
#include "frontend/fe_entry.h"
#include "frontend/fe_loop.h"
#include "frontend/fe_run.h"
#include "frontend/fe_screenshot.h"
#include "frontend/ui/fe_about.h"
#include "frontend/ui/fe_menu.h"
#include "tests/frontend/png_read.h"
#include "tests/frontend/run_support.h"

namespace {

struct argv_list {
    std::vector<std::string> text;
    std::vector<char *> ptrs;
    argv_list(std::initializer_list<std::string> args) : text(args)
    {
        for (std::string &s : text)
            ptrs.push_back(s.data());
        ptrs.push_back(nullptr);
    }
    int argc() const { return int(text.size()); }
    char **argv() { return ptrs.data(); }
};

// Sets an environment variable for the life of the object.
struct env_var {
    std::string name, old;
    bool had;
    env_var(const char *n, const char *value) : name(n)
    {
        const char *v = std::getenv(n);
        had = v != nullptr;
        old = v ? v : "";
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~env_var()
    {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// Root reads a file whatever its mode. While this lives, the thread that made
// it (the test's, which runs the program) is held to the mode bits, as the
// file's owner without root would be.
struct mode_bits_only {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[_LINUX_CAPABILITY_U32S_3]{};
    bool lowered = false;
    mode_bits_only()
    {
        if (syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct held[_LINUX_CAPABILITY_U32S_3];
        std::memcpy(held, saved, sizeof held);
        held[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        lowered = syscall(SYS_capset, &header, held) == 0;
    }
    ~mode_bits_only()
    {
        if (lowered)
            syscall(SYS_capset, &header, saved);
    }
    mode_bits_only(const mode_bits_only &) = delete;
    mode_bits_only &operator=(const mode_bits_only &) = delete;
};

// ---------------------------------------------------------------------------
// Textures, counted at SDL's door: this program is linked with SDL's texture
// calls wrapped (see CMakeLists.txt), so every texture the frontend makes and
// destroys passes through here.

struct texture_books {
    std::vector<SDL_Texture *> live;
    int unknown_destroys;     // a texture destroyed twice, or never made
    int left_at_renderer_end; // textures still alive when their renderer went
    int made;
};
texture_books books;

} // namespace

extern "C" {
SDL_Texture *__real_SDL_CreateTexture(SDL_Renderer *renderer, Uint32 format, int access, int w, int h);
void __real_SDL_DestroyTexture(SDL_Texture *texture);
void __real_SDL_DestroyRenderer(SDL_Renderer *renderer);

SDL_Texture *__wrap_SDL_CreateTexture(SDL_Renderer *renderer, Uint32 format, int access, int w, int h)
{
    SDL_Texture *t = __real_SDL_CreateTexture(renderer, format, access, w, h);
    if (t) {
        books.live.push_back(t);
        books.made++;
    }
    return t;
}

void __wrap_SDL_DestroyTexture(SDL_Texture *texture)
{
    for (size_t i = 0; i < books.live.size(); i++)
        if (books.live[i] == texture) {
            books.live.erase(books.live.begin() + long(i));
            __real_SDL_DestroyTexture(texture);
            return;
        }
    // Handing SDL a texture it no longer has would be a use after free.
    books.unknown_destroys++;
}

void __wrap_SDL_DestroyRenderer(SDL_Renderer *renderer)
{
    books.left_at_renderer_end += int(books.live.size());
    books.live.clear();
    __real_SDL_DestroyRenderer(renderer);
}
}

namespace {

// ---------------------------------------------------------------------------
// Without a window

TEST(CommandLine, OptionsTakeTheirValuesAndTheRestFallsThrough)
{
    std::memset(&fe_app, 0, sizeof fe_app);
    fe_adapter a = fake_adapter();
    fe_descriptor d{};
    d.adapters = &a;
    d.adapter_count = 1;
    fe_app.adapter = &a;
    fe_cmdline c;

    argv_list bare_then_rom{"p", "first.zip", "--rom", "second.zip"};
    fe_cmdline_parse(bare_then_rom.argc(), bare_then_rom.argv(), &c);
    EXPECT_STREQ(c.rom, "second.zip");
    argv_list two_bare{"p", "first.zip", "second.zip"};
    fe_cmdline_parse(two_bare.argc(), two_bare.argv(), &c);
    EXPECT_STREQ(c.rom, "first.zip");

    argv_list all{"p",         "--fullscreen", "--scale",      "4",        "--window",   "1280x800", "--portable",
                  "--profile", "prof.json",    "--state",      "s.fest",   "--no-menu",  "--rotate", "1",
                  "--frames",  "300",          "--screenshot", "shot.png", "--windowed", "--scale"};
    fe_cmdline_parse(all.argc(), all.argv(), &c);
    EXPECT_EQ(c.fullscreen, 0);
    EXPECT_EQ(c.scale, 4); // the last --scale has no value: ignored
    EXPECT_EQ(c.window_w, 1280);
    EXPECT_EQ(c.window_h, 800);
    EXPECT_EQ(c.portable, 1);
    EXPECT_STREQ(c.profile, "prof.json");
    EXPECT_STREQ(c.state, "s.fest");
    EXPECT_EQ(c.no_menu, 1);
    EXPECT_EQ(c.rotate, 1);
    EXPECT_EQ(fe_app.frames_limit, 300);
    EXPECT_STREQ(fe_app.screenshot_path, "shot.png");
    EXPECT_EQ(c.rom, nullptr);
    EXPECT_EQ(c.help, 0);

    argv_list odd{"p", "--window", "wide", "--rotate", "--frames"};
    fe_cmdline_parse(odd.argc(), odd.argv(), &c);
    EXPECT_EQ(c.window_w, 0);
    EXPECT_EQ(c.window_h, 0);
    EXPECT_EQ(c.rotate, 0); // whatever follows an option is its value
    EXPECT_EQ(c.fullscreen, -1);

    // --version and its id are skipped with a descriptor; the id would
    // otherwise be a bare ROM name.
    argv_list version{"p", "--version", "tovel"};
    fe_cmdline_parse(version.argc(), version.argv(), &c);
    EXPECT_STREQ(c.rom, "tovel");
    fe_app.descriptor = &d;
    fe_cmdline_parse(version.argc(), version.argv(), &c);
    EXPECT_EQ(c.rom, nullptr);

    argv_list help{"p", "-h", "x.zip"};
    fe_cmdline_parse(help.argc(), help.argv(), &c);
    EXPECT_EQ(c.help, 1);
    EXPECT_EQ(c.rom, nullptr);
    std::memset(&fe_app, 0, sizeof fe_app);
}

TEST(Entry, InterpreterOptionIsTakenAwayAndTheEnvironmentDecidesOtherwise)
{
    {
        env_var env("VTQ_INTERPRETER", "0");
        argv_list args{"p", "--interpreter", "--rom", "x.zip", "--interpreter", "--no-menu"};
        adapter_use_interpreter = 0;
        const int argc = app_take_options(args.argc(), args.argv());
        ASSERT_EQ(argc, 4);
        EXPECT_STREQ(args.argv()[1], "--rom");
        EXPECT_STREQ(args.argv()[2], "x.zip");
        EXPECT_STREQ(args.argv()[3], "--no-menu");
        EXPECT_EQ(args.argv()[4], nullptr);
        EXPECT_EQ(adapter_use_interpreter, 1); // the variable cannot turn it off
    }
    const struct {
        const char *value;
        int interpreter;
    } cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"0yes", 0}, {"1", 1}, {"yes", 1}, {" 0", 1}};
    for (const auto &c : cases) {
        env_var env("VTQ_INTERPRETER", c.value);
        argv_list args{"p"};
        adapter_use_interpreter = 0;
        app_take_options(args.argc(), args.argv());
        EXPECT_EQ(adapter_use_interpreter, c.interpreter) << (c.value ? c.value : "(unset)");
    }
    adapter_use_interpreter = 0;
}

TEST(Entry, DescriptorsAndAdaptersOutsideTheLimitsAreRefused)
{
    static fe_input_def many_inputs[41];
    static fe_dip_def dips[1];
    static fe_adapter nine[9];
    for (fe_adapter &a : nine)
        a = fake_adapter();
    fe_descriptor d{};
    d.adapters = nine;

    const struct {
        const char *what;
        void (*spoil)(fe_adapter &);
    } faults[] = {
        {"41 inputs", [](fe_adapter &a) { a.inputs = many_inputs, a.input_count = 41; }},
        {"negative inputs", [](fe_adapter &a) { a.input_count = -1; }},
        {"9 gadgets", [](fe_adapter &a) { a.gadget_count = 9; }},
        {"5 DIP words", [](fe_adapter &a) { a.dip_words = 5; }},
        {"21 DIP choices",
         [](fe_adapter &a) {
             dips[0] = a.dips[0];
             dips[0].choice_count = 21;
             a.dips = dips;
         }},
        {"DIP in an undeclared word",
         [](fe_adapter &a) {
             dips[0] = a.dips[0];
             dips[0].word = 1;
             a.dips = dips;
         }},
        {"fps 0", [](fe_adapter &a) { a.fps = 0; }},
        {"frame width 0", [](fe_adapter &a) { a.width = 0; }},
        {"frame 4096 high", [](fe_adapter &a) { a.height = 4096; }},
        {"negative sound buffer", [](fe_adapter &a) { a.audio_frames_max = -1; }},
        {"no run_frame", [](fe_adapter &a) { a.run_frame = nullptr; }},
        {"no frame fetch", [](fe_adapter &a) { a.get_frame32 = nullptr; }},
        {"no id", [](fe_adapter &a) { a.id = nullptr; }},
    };
    for (const auto &f : faults) {
        fe_adapter bad = fake_adapter();
        f.spoil(bad);
        argv_list args{"p", "--help"};
        EXPECT_EQ(fe_main_single(&bad, args.argc(), args.argv()), 1) << f.what;
        nine[1] = bad;
        d.adapter_count = 2;
        EXPECT_EQ(fe_main(&d, args.argc(), args.argv()), 1) << f.what;
        nine[1] = fake_adapter();
    }
    argv_list args{"p", "--help"};
    d.adapter_count = 9;
    EXPECT_EQ(fe_main(&d, args.argc(), args.argv()), 1);
    d.adapter_count = 0;
    EXPECT_EQ(fe_main(&d, args.argc(), args.argv()), 1);
    EXPECT_EQ(fe_main(nullptr, args.argc(), args.argv()), 1);
    // Within the limits --help is answered (exit 0, no SDL).
    d.adapter_count = 8;
    testing::internal::CaptureStdout();
    EXPECT_EQ(fe_main(&d, args.argc(), args.argv()), 0);
    testing::internal::GetCapturedStdout();
}

TEST(Entry, VersionOptionPicksTheVersionByItsId)
{
    const fe_descriptor *d = app_descriptor();
    EXPECT_EQ(d->adapter_count, 3);
    EXPECT_STREQ(d->title, "Vantoria II and Tovel Recomp");
    EXPECT_STREQ(d->version_noun, "Game");
    EXPECT_STREQ(d->version_menu_title, "Select Game");
    EXPECT_EQ(app_descriptor(), d);
    // The About text closes with the frontend's lines on the licences.
    const std::string about = d->about, licences = std::string("\n") + FE_ABOUT_LICENCES;
    ASSERT_GT(about.size(), licences.size());
    EXPECT_EQ(about.substr(about.size() - licences.size()), licences);
    EXPECT_EQ(about.find("Vantoria II, Tovel and Candorell"), 0u);
    const struct {
        const char *id;
        int version;
    } cases[] = {{"tovel", 1}, {"candorel", 2}, {"vantor2", 0}, {"nosuchgame", 0}};
    for (const auto &c : cases) {
        argv_list args{"p", "--version", c.id, "--help"};
        testing::internal::CaptureStdout();
        EXPECT_EQ(fe_main(d, args.argc(), args.argv()), 0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(fe_app.version, c.version) << c.id;
        EXPECT_STREQ(fe_app.adapter->id, d->adapters[c.version].id);
        EXPECT_EQ(fe_app.adapter, &fe_app.adapter_copy);
    }
    // The last match wins.
    argv_list args{"p", "--version", "tovel", "--version", "candorel", "--help"};
    testing::internal::CaptureStdout();
    fe_main(d, args.argc(), args.argv());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(fe_app.version, 2);
    EXPECT_STREQ(fe_version_rom_path("candorel"), fe_app.rom_path);
    EXPECT_EQ(fe_version_rom_path("tovel"), fe_app.rom_paths[1]);
    EXPECT_STREQ(fe_version_rom_path("other"), "");
    EXPECT_STREQ(fe_version_rom_path(nullptr), "");
}

TEST(DataFolder, NamesAndThePortableRule)
{
    std::memset(&fe_app, 0, sizeof fe_app);
    const struct {
        const char *title, *name;
    } names[] = {
        {"Vantoria II and Tovel Recomp", "Vantoria II and Tovel Recomp"},
        {"Candorell: Tovel Nachlen", "Candorell - Tovel Nachlen"},
        {"A : B/C", "A - B_C"},
        {"<a>\"b\\c|d?e*", "_a__b_c_d_e_"},
    };
    char out[128];
    for (const auto &n : names) {
        fe_pref_name(n.title, out, sizeof out);
        EXPECT_STREQ(out, n.name) << n.title;
    }
    const std::string long_title(300, 'x');
    fe_pref_name(long_title.c_str(), out, sizeof out);
    EXPECT_EQ(std::strlen(out), 125u);

    scratch_dir dir;
    env_var xdg("XDG_DATA_HOME", dir.at("xdg").c_str());
    env_var appimage("APPIMAGE", nullptr);
    fe_adapter a = fake_adapter();
    fe_app.adapter = &a;
    const std::string exe = dir.path + "/";
    const std::string pref = dir.at("xdg") + "/Duskfern/Fake Game/";
    char data[FE_MAX_PATH];

    fe_data_dir_choose(exe.c_str(), 0, data, sizeof data);
    EXPECT_EQ(std::string(data), pref);
    fe_data_dir_choose(exe.c_str(), 1, data, sizeof data);
    EXPECT_EQ(std::string(data), exe);
    write_bytes(dir.at("portable.txt"), {});
    fe_data_dir_choose(exe.c_str(), 0, data, sizeof data);
    EXPECT_EQ(std::string(data), exe);
    fe_data_dir_choose("", 1, data, sizeof data);
    EXPECT_EQ(std::string(data), pref);
    {
        env_var inside("APPIMAGE", "/tmp/Program.AppImage");
        fe_data_dir_choose(exe.c_str(), 1, data, sizeof data);
        EXPECT_EQ(std::string(data), pref);
    }
    std::memset(&fe_app, 0, sizeof fe_app);
}

// ---------------------------------------------------------------------------
// fe_run in this process, on SDL's dummy drivers and the loop's seams (time
// passes only by the loop's sleeps, so runs are quick and exact).

// What the loop's sleeps saw: one sleep per pass.
struct pass_watch {
    int passes;
    int quit_after;         // push SDL_QUIT at this pass (0: never)
    int window_w, window_h; // at the first pass
    bool rewind_ring_seen;  // a rewind history existed during the run
    int screenshot_at;      // take a screenshot at this pass (0: never)
};
pass_watch watch;

void watch_pass()
{
    watch.passes++;
    if (watch.passes == 1 && fe_app.window)
        SDL_GetWindowSize(fe_app.window, &watch.window_w, &watch.window_h);
    watch.rewind_ring_seen = watch.rewind_ring_seen || fe_app.rewind.entries != nullptr;
    if (watch.screenshot_at && watch.passes == watch.screenshot_at)
        fe_screenshot();
    // A run that would never end on its own fails instead of hanging.
    if (watch.passes == 100000)
        ADD_FAILURE() << "the run did not end by itself";
    if ((watch.quit_after && watch.passes == watch.quit_after) || watch.passes == 100000) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}

struct RunInProcess : ::testing::Test {
    scratch_dir dir;
    env_var video{"SDL_VIDEODRIVER", "dummy"};
    env_var audio{"SDL_AUDIODRIVER", "dummy"};
    env_var xdg{"XDG_DATA_HOME", nullptr};
    env_var home{"HOME", nullptr};
    env_var appimage{"APPIMAGE", nullptr};
    std::string set; // a file the fake adapter accepts
    void SetUp() override
    {
        setenv("XDG_DATA_HOME", dir.at("xdg").c_str(), 1);
        setenv("HOME", dir.at("home").c_str(), 1);
        fake_reset();
        fake_seams_install();
        watch = pass_watch{};
        clock_seam.on_delay = watch_pass;
        clock_seam.sleeps_take_time = true;
        clock_seam.read_step = 50; // 50 us per clock read: passes take time
        set = dir.at("fakegame.zip");
        write_bytes(set, {1});
    }
    void TearDown() override { fake_seams_remove(); }
    std::string data_dir(const char *title) { return dir.at("xdg") + "/Duskfern/" + title; }
    std::string log_of(const char *title) { return read_text(data_dir(title) + "/frontend.log"); }
    int run_fake(argv_list args)
    {
        const fe_adapter a = fake_adapter();
        return fe_main_single(&a, args.argc(), args.argv());
    }
    int run_program(argv_list args) { return fe_main(app_descriptor(), args.argc(), args.argv()); }
    void write_settings(const char *title, const std::string &text)
    {
        ASSERT_TRUE(fe_make_dirs(data_dir(title).c_str()));
        write_bytes(data_dir(title) + "/settings.ini", std::vector<uint8_t>(text.begin(), text.end()));
    }
    // The overlay is open on the main menu (after the run, as the run left it).
    static bool main_menu_shown() { return fe_app.menu_open && fe_menu_top() == FE_MENU_MAIN; }
};

constexpr const char *PROGRAM_TITLE = "Vantoria II and Tovel Recomp";

TEST_F(RunInProcess, WithoutARomTheMenuShowsWhyUntilQuit)
{
    watch.quit_after = 3;
    EXPECT_EQ(run_program({"vtq-recomp"}), 0);
    EXPECT_EQ(watch.passes, 3);
    EXPECT_TRUE(main_menu_shown());
    EXPECT_STREQ(fe_app.status_text, "No ROM set for Vantoria II. Open ROM Configuration and pick vantor2.zip.");
    const std::string log = log_of(PROGRAM_TITLE);
    EXPECT_NE(log.find("Vantoria II and Tovel Recomp starting; data folder " + data_dir(PROGRAM_TITLE)),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("version: Vantoria II (vantor2)"), std::string::npos);
    EXPECT_NE(log.find("exit: 0 frames, 0 audio underruns, 0 drops"), std::string::npos);
    for (const char *sub : {"states", "screenshots", "movies", "nvram"})
        EXPECT_TRUE(fe_is_dir((data_dir(PROGRAM_TITLE) + "/" + sub).c_str())) << sub;
}

TEST_F(RunInProcess, SettingsPickTheVersionUnlessTheCommandLineDoes)
{
    write_settings(PROGRAM_TITLE, "[ui]\nversion=candorel\n");
    watch.quit_after = 1;
    EXPECT_EQ(run_program({"vtq-recomp"}), 0);
    EXPECT_EQ(fe_app.version, 2);
    watch = pass_watch{};
    watch.quit_after = 1;
    EXPECT_EQ(run_program({"vtq-recomp", "--version", "nosuchgame"}), 0);
    EXPECT_EQ(fe_app.version, 0);
}

// settings.ini is opened once at start-up: the version and the settings come
// from the same reading, so a file changed meanwhile cannot mix two versions
// of it, and a large file is read once.
TEST_F(RunInProcess, SettingsFileIsReadOnceForTheVersionAndTheSettings)
{
    write_settings(PROGRAM_TITLE, "[ui]\nversion=candorel\n[display]\nbrightness = 120\n");
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Closes are watched too: two opens in a row with nothing between them
    // would be reported as one.
    ASSERT_GE(inotify_add_watch(fd, data_dir(PROGRAM_TITLE).c_str(), IN_OPEN | IN_CLOSE), 0);
    watch.quit_after = 1;
    EXPECT_EQ(run_program({"vtq-recomp"}), 0);
    EXPECT_EQ(fe_app.version, 2);
    EXPECT_EQ(fe_app.settings.brightness, 120);
    int opened = 0;
    alignas(inotify_event) char events[16384];
    for (ssize_t n; (n = read(fd, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(events + at);
            if ((e->mask & IN_OPEN) && e->len && std::strcmp(e->name, "settings.ini") == 0)
                opened++;
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    close(fd);
    EXPECT_EQ(opened, 1);
}

// A settings.ini that is there but cannot be read leaves the defaults in
// force, and its bytes are never lost: kept as settings.ini.bad before the
// first save replaces it, or, where no copy can be made, not replaced at all.
TEST_F(RunInProcess, ASettingsFileThatCannotBeReadIsNeverReplacedWithoutACopy)
{
    const std::string settings = data_dir("Fake Game") + "/settings.ini", bad = settings + ".bad";
    const std::string original = "[custom]\nmy_note = keep me\n[display]\nwindow_scale = 5\n";
    const std::vector<uint8_t> original_bytes(original.begin(), original.end());
    const struct {
        const char *what;
        bool there, readable, copy_blocked;
    } rows[] = {
        {"cannot be read: kept, then written", true, false, false},
        {"cannot be read nor kept: not written", true, false, true},
        {"missing: written", false, true, false},
        {"read: written back without a copy", true, true, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        ::unlink(settings.c_str());
        ::unlink(bad.c_str());
        ::rmdir((bad + ".tmp").c_str());
        ASSERT_TRUE(fe_make_dirs(data_dir("Fake Game").c_str()));
        if (r.there)
            write_settings("Fake Game", original);
        if (r.copy_blocked) { // neither a second name nor a written copy can be made
            ASSERT_EQ(0, mkdir((bad + ".tmp").c_str(), 0755));
        }
        if (!r.readable) {
            ASSERT_EQ(0, chmod(settings.c_str(), 0));
        }
        fake_reset();
        {
            mode_bits_only owner;
            if (r.there && !r.readable) {
                const int fd = open(settings.c_str(), O_RDONLY | O_CLOEXEC);
                const int err = errno;
                if (fd >= 0)
                    close(fd);
                ASSERT_LT(fd, 0) << "the test cannot make the file unreadable";
                ASSERT_EQ(EACCES, err);
            }
            // Saves after the boot and at the exit.
            EXPECT_EQ(run_fake({"prog", "--rom", set, "--no-menu", "--frames", "2"}), 0);
        }
        EXPECT_EQ(fe_app.settings.window_scale, r.there && r.readable ? 5 : 3);
        chmod(settings.c_str(), 0644);
        chmod(bad.c_str(), 0644); // a second name of the unreadable file
        const std::string log = log_of("Fake Game");
        const auto count = [&log](const std::string &line) {
            size_t n = 0;
            for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
                n++;
            return n;
        };
        const size_t kept = count("settings file " + settings + " could not be read; kept as " + bad);
        const size_t not_kept = count("settings file " + settings + " could not be read and could not be kept as " +
                                      bad + ": it is not written in this run");
        if (r.there && !r.readable && !r.copy_blocked) {
            EXPECT_EQ(read_bytes(bad), original_bytes);
            EXPECT_EQ(ini_value(settings, "display", "window_scale"), "3");
            EXPECT_EQ(ini_value(settings, "custom", "my_note"), "");
            EXPECT_EQ(kept, 1u) << log;
        } else if (r.copy_blocked) {
            EXPECT_EQ(read_bytes(settings), original_bytes);
            EXPECT_FALSE(fe_is_file(bad.c_str()));
            EXPECT_TRUE(fe_is_dir((bad + ".tmp").c_str()));
            EXPECT_EQ(not_kept, 1u) << log; // said once, not at every save
        } else {
            EXPECT_EQ(ini_value(settings, "display", "window_scale"), r.there ? "5" : "3");
            EXPECT_EQ(ini_value(settings, "custom", "my_note"), r.there ? "keep me" : "");
            EXPECT_FALSE(fe_is_file(bad.c_str()));
            EXPECT_EQ(kept + not_kept, 0u) << log;
        }
    }
}

TEST_F(RunInProcess, TheWindowShrinksToFitTheDesktopUnlessGivenExactly)
{
    // The dummy desktop is 1024 x 768, so a window fits up to 984 x 688; the
    // picture is turned (rotation 3). A profile's aspect, when given, sets
    // the width of a 240-line picture.
    const struct {
        std::vector<std::string> args;
        const char *aspect;
        int w, h, scale;
    } cases[] = {
        {{"vtq-recomp"}, nullptr, 480, 640, 2},
        {{"vtq-recomp", "--rotate", "0", "--scale", "1"}, nullptr, 320, 240, 1},
        {{"vtq-recomp", "--window", "1280x800"}, nullptr, 1280, 800, 2},
        {{"vtq-recomp", "--window", "200x200"}, nullptr, 480, 640, 2},
        {{"vtq-recomp", "--rotate", "0", "--scale", "8"}, nullptr, 640, 480, 2},
        {{"vtq-recomp", "--rotate", "0", "--scale", "2"}, "984:480", 984, 480, 2},
        {{"vtq-recomp", "--rotate", "0", "--scale", "2"}, "985:480", 493, 240, 1},
        {{"vtq-recomp", "--rotate", "1", "--scale", "2"}, "688:480", 480, 688, 2},
        {{"vtq-recomp", "--rotate", "1", "--scale", "2"}, "689:480", 320, 345, 1}, // at least 320 wide
    };
    const std::string profile = dir.at("aspect.json");
    for (const auto &c : cases) {
        ::unlink((data_dir(PROGRAM_TITLE) + "/settings.ini").c_str());
        watch = pass_watch{};
        watch.quit_after = 1;
        argv_list args{};
        args.text = c.args;
        if (c.aspect) {
            const std::string json = std::string(R"({"display": {"aspect": ")") + c.aspect + "\"}}";
            write_bytes(profile, std::vector<uint8_t>(json.begin(), json.end()));
            args.text.insert(args.text.end(), {"--profile", profile});
        }
        args.ptrs.clear();
        for (std::string &s : args.text)
            args.ptrs.push_back(s.data());
        args.ptrs.push_back(nullptr);
        EXPECT_EQ(run_program(args), 0);
        const std::string row = c.args.back() + " " + (c.aspect ? c.aspect : "");
        EXPECT_EQ(watch.window_w, c.w) << row;
        EXPECT_EQ(watch.window_h, c.h) << row;
        // The smaller scale is saved.
        EXPECT_EQ(ini_value(data_dir(PROGRAM_TITLE) + "/settings.ini", "display", "window_scale"),
                  std::to_string(c.scale))
            << row;
    }
}

TEST_F(RunInProcess, FramesOptionRunsTheGameAndTheExitWritesTheScreenshot)
{
    fake.pixel = 0x00C08040;
    fake.audio_frames = 267;
    write_settings("Fake Game", "[ui]\nrewind = 1\n");
    const std::string shot = dir.at("shot.png");
    EXPECT_EQ(run_fake({"prog", "--rom", set, "--no-menu", "--frames", "30", "--screenshot", shot}), 0);
    EXPECT_EQ(fake.frames_run, 30);
    EXPECT_EQ(fake.resets, 1); // the game was started
    // A quit by --frames makes no autosave.
    EXPECT_TRUE(folder_files(data_dir("Fake Game") + "/states/fakegame-1234ABCD").empty());
    const std::string log = log_of("Fake Game");
    EXPECT_NE(log.find("ROM loaded: " + set + " (fingerprint 1234ABCD)"), std::string::npos) << log;
    EXPECT_NE(log.find("exit: 30 frames, "), std::string::npos) << log;
    EXPECT_NE(log.find("renderer: software"), std::string::npos) << log;
    // The rewind history of the run is gone with it.
    EXPECT_TRUE(watch.rewind_ring_seen);
    EXPECT_EQ(fe_app.rewind.entries, nullptr);
    EXPECT_EQ(fe_app.rewind.count, 0);
    EXPECT_GE(fake.unloads, 2); // before the boot and at exit

    png_image png;
    ASSERT_TRUE(png_read(shot, &png)) << png.error;
    ASSERT_EQ(png.width, FAKE_W);
    ASSERT_EQ(png.height, FAKE_H);
    for (size_t i = 0; i < png.rgb.size(); i += 3)
        ASSERT_TRUE(png.rgb[i] == 0xC0 && png.rgb[i + 1] == 0x80 && png.rgb[i + 2] == 0x40) << i;

    // A picture that cannot be written is reported in the log.
    fake_reset();
    const std::string nowhere = dir.at("no/such/folder/shot.png");
    EXPECT_EQ(run_fake({"prog", "--rom", set, "--no-menu", "--frames", "2", "--screenshot", nowhere}), 0);
    EXPECT_NE(log_of("Fake Game").find("--screenshot " + nowhere + " could not be written"), std::string::npos);

    // Nor is one whose name is taken by a FIFO, which stays a FIFO.
    fake_reset();
    const std::string pipe = dir.at("pipe.png");
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0644));
    EXPECT_EQ(run_fake({"prog", "--rom", set, "--no-menu", "--frames", "2", "--screenshot", pipe}), 0);
    const std::string refused = log_of("Fake Game");
    EXPECT_NE(refused.find(pipe + " is not a regular file"), std::string::npos) << refused;
    EXPECT_NE(refused.find("--screenshot " + pipe + " could not be written"), std::string::npos) << refused;
    struct stat st;
    ASSERT_EQ(0, lstat(pipe.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(RunInProcess, RomOptionIsKeptOnlyWhenItsSetLoads)
{
    // A set that is not there is loaded like any other and says why it
    // cannot be used; the version's configured set stays.
    const std::string settings = data_dir(PROGRAM_TITLE) + "/settings.ini";
    write_settings(PROGRAM_TITLE, "[paths]\nrom_tovel = /configured/tovel.zip\n");
    const std::string missing = dir.at("no/such/tovel.zip");
    watch.quit_after = 1;
    EXPECT_EQ(run_program({"vtq-recomp", "--version", "tovel", "--rom", missing}), 0);
    EXPECT_TRUE(main_menu_shown());
    EXPECT_EQ(std::string(fe_app.status_text), "cannot open " + missing);
    std::string log = log_of(PROGRAM_TITLE);
    EXPECT_NE(log.find("ROM " + missing + " rejected: cannot open " + missing), std::string::npos) << log;
    EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    EXPECT_EQ(ini_value(settings, "paths", "rom_tovel"), "/configured/tovel.zip");

    // A set the game rejects is not kept either; one it loads is.
    write_settings("Fake Game", "[paths]\nrom = /configured/fakegame.zip\n");
    const std::string fake_settings = data_dir("Fake Game") + "/settings.ini";
    fake.load_ok = false;
    fake.load_error = "wrong set";
    watch = pass_watch{};
    watch.quit_after = 1;
    EXPECT_EQ(run_fake({"prog", "--rom", set}), 0);
    EXPECT_EQ(fake.loaded_path, set);
    EXPECT_STREQ(fe_app.status_text, "wrong set");
    EXPECT_EQ(ini_value(fake_settings, "paths", "rom"), "/configured/fakegame.zip");
    fake_reset();
    EXPECT_EQ(run_fake({"prog", "--rom", set, "--no-menu", "--frames", "2"}), 0);
    EXPECT_EQ(ini_value(fake_settings, "paths", "rom"), set);

    // Something that is neither a file nor a folder is refused unread, and
    // said to be so.
    const std::string fifo = dir.at("fifo.zip"), socket_path = dir.at("socket.zip");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int sock = bound_socket(socket_path);
    ASSERT_GE(sock, 0);
    for (const std::string &odd : {fifo, socket_path, std::string("/dev/null")}) {
        SCOPED_TRACE(odd);
        fake_reset();
        watch = pass_watch{};
        watch.quit_after = 1;
        EXPECT_EQ(run_fake({"prog", "--rom", odd, "--no-menu", "--frames", "5"}), 0);
        EXPECT_EQ(fake.loads, 0);
        EXPECT_TRUE(main_menu_shown());
        EXPECT_EQ(std::string(fe_app.status_text),
                  "--rom " + odd + ": not a file or folder. Open ROM Configuration to pick the set.");
        EXPECT_NE(log_of("Fake Game").find("--rom " + odd + " refused: not a file or folder"), std::string::npos);
        EXPECT_EQ(ini_value(fake_settings, "paths", "rom"), set);
    }
    close(sock);

    // A folder (an unzipped set) is taken.
    fake_reset();
    ASSERT_TRUE(fe_make_dirs(dir.at("setdir").c_str()));
    EXPECT_EQ(run_fake({"prog", dir.at("setdir"), "--no-menu", "--frames", "2"}), 0);
    EXPECT_EQ(fake.loaded_path, dir.at("setdir"));
}

// A container around a payload, as the save-state writer lays it out.
std::vector<uint8_t> container(const char *id, const std::vector<uint8_t> &payload)
{
    std::vector<uint8_t> f(104 + 2 * 2 * 2 + payload.size(), 0);
    std::memcpy(f.data(), "FESTATE1", 8);
    f[8] = 2;
    std::strncpy(reinterpret_cast<char *>(&f[12]), id, 31);
    const uint32_t fingerprint = 0x1234ABCD; // the fake game's ROM revision
    for (int i = 0; i < 4; i++)
        f[76 + size_t(i)] = uint8_t(fingerprint >> (8 * i));
    f[92] = 2; // a 2 x 2 thumbnail
    f[94] = 2;
    const size_t at = 96 + 8;
    f[at] = uint8_t(payload.size());
    std::memcpy(&f[at + 4], payload.data(), payload.size());
    const uint32_t crc = uint32_t(crc32(0, f.data(), uInt(f.size() - 4)));
    for (int i = 0; i < 4; i++)
        f[f.size() - 4 + size_t(i)] = uint8_t(crc >> (8 * i));
    return f;
}

TEST_F(RunInProcess, StateOptionStartsFromTheStateOrSaysWhyNot)
{
    const std::string state = dir.at("start.fest");
    write_bytes(state, container("fakegame", {9, 8, 7}));
    write_settings("Fake Game", "[ui]\nrewind = 1\n");
    EXPECT_EQ(run_fake({"prog", "--rom", set, "--state", state, "--frames", "3"}), 0);
    EXPECT_EQ(fake.state_given, std::vector<uint8_t>({9, 8, 7}));
    EXPECT_EQ(fake.resets, 0); // the game runs from the state, not from a start
    EXPECT_EQ(fake.frames_run, 3);
    EXPECT_FALSE(watch.rewind_ring_seen); // no history until a start or a load

    const std::string fifo = dir.at("fifo.fest");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string file;
        std::string reason;
    } bad[] = {
        {dir.at("absent.fest"), "cannot read file"},
        {dir.path, "not a regular file"},
        {fifo, "not a regular file"},
        {dir.at("other.fest"), "state belongs to another game or version"},
        {dir.at("damaged.fest"), "file is damaged (checksum mismatch)"},
    };
    write_bytes(bad[3].file, container("othergame", {1}));
    std::vector<uint8_t> damaged = container("fakegame", {1, 2});
    damaged[100] ^= 1;
    write_bytes(bad[4].file, damaged);
    for (const auto &b : bad) {
        fake_reset();
        EXPECT_EQ(run_fake({"prog", "--rom", set, "--state", b.file, "--no-menu", "--frames", "2"}), 0);
        EXPECT_NE(log_of("Fake Game").find("--state " + b.file + " rejected: " + b.reason), std::string::npos)
            << log_of("Fake Game");
        EXPECT_EQ(fake.resets, 1) << b.file; // --no-menu: the game starts as usual
    }

    // Refused by the board itself: the menu opens instead.
    fake_reset();
    fake.load_state_ok = false;
    watch = pass_watch{};
    watch.quit_after = 1;
    EXPECT_EQ(run_fake({"prog", "--rom", set, "--state", state}), 0);
    EXPECT_NE(log_of("Fake Game").find("rejected: state refused by the board"), std::string::npos);
    EXPECT_TRUE(main_menu_shown());

    // A profile without save states still starts from the given state.
    fake_reset();
    const std::string profile = dir.at("nostates.json");
    const std::string json = R"({"features": {"save_states": false}})";
    write_bytes(profile, std::vector<uint8_t>(json.begin(), json.end()));
    EXPECT_EQ(run_fake({"prog", "--rom", set, "--profile", profile, "--state", state, "--frames", "2"}), 0);
    EXPECT_EQ(fake.state_given, std::vector<uint8_t>({9, 8, 7}));
    EXPECT_EQ(fake.resets, 0);

    // Without a loaded set the state is not looked at, and nothing is said.
    fake_reset();
    fake.load_ok = false;
    watch = pass_watch{};
    watch.quit_after = 1;
    EXPECT_EQ(run_fake({"prog", "--rom", set, "--state", state}), 0);
    EXPECT_EQ(fake.load_state_calls, 0);
    EXPECT_EQ(log_of("Fake Game").find("--state"), std::string::npos) << log_of("Fake Game");
}

// A HOME of `length` bytes under base: folders of at most 200 bytes.
std::string home_of_length(const std::string &base, size_t length)
{
    std::string home = base;
    while (length - home.size() > 201)
        home += "/" + std::string(100, 'h');
    return home + "/" + std::string(length - home.size() - 1, 'h');
}

// The data folder is taken only when every file the program writes there
// fits in a path buffer: settings, NVRAM, states, screenshots. A cut path
// would name another file, so a folder where some of them do not fit is no
// data folder at all, and the main menu says so.
TEST_F(RunInProcess, EveryFileOfTheDataFolderIsWrittenOrNone)
{
    // HOME/.local/share/Duskfern/Fake Game/ is 33 bytes longer than HOME, and
    // the longest name the program writes in it, a screenshot's temporary,
    // "screenshots/fakegame-shot-YYYYMMDD-HHMMSS-NNN.png.tmp", 53: a HOME of
    // 1961 bytes leaves a path of 2047 and the NUL byte.
    const struct {
        size_t home;
        bool kept;
    } rows[] = {
        {1900, true},  {1961, true},  {1962, false}, {1967, false}, {1984, false},
        {1985, false}, {1998, false}, {1999, false}, {2003, false}, {FE_MAX_PATH - 30, false},
    };
    unsetenv("XDG_DATA_HOME");
    int row = 0;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.home);
        const std::string home = home_of_length(dir.at("h") + std::to_string(row++), r.home);
        ASSERT_EQ(home.size(), r.home);
        ASSERT_TRUE(fe_make_dirs(home.c_str()));
        setenv("HOME", home.c_str(), 1);
        fake_reset();
        fake.nvram = {1, 2, 3};
        watch = pass_watch{};
        watch.screenshot_at = 2;
        watch.quit_after = 5; // the close button ends the game: an autosave
        testing::internal::CaptureStderr();
        EXPECT_EQ(run_fake({"prog", "--rom", set, "--no-menu"}), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_GE(fake.frames_run, 1);
        const std::string data = home + "/.local/share/Duskfern/Fake Game/";
        const bool notice = err.find("no data folder; settings and saves cannot be kept") != std::string::npos;
        EXPECT_EQ(notice, !r.kept) << err;
        EXPECT_EQ(std::string(fe_app.status_text).find("Settings and saves cannot be kept") == 0, !r.kept)
            << fe_app.status_text;
        if (r.kept) {
            EXPECT_EQ(std::string(fe_app.data_dir), data);
            EXPECT_TRUE(fe_is_file((data + "settings.ini").c_str()));
            EXPECT_EQ(read_bytes(data + "nvram/fakegame-1234ABCD.nv"), fake.nvram);
            EXPECT_TRUE(fe_is_file((data + "states/fakegame-1234ABCD/autosave.fest").c_str()));
            EXPECT_EQ(folder_files(data + "screenshots").size(), 1u);
            continue;
        }
        EXPECT_STREQ(fe_app.data_dir, "");
        // Nothing was made: under HOME there are only the folders SDL made.
        const std::string sdl[] = {"/.local", "/.local/share", "/.local/share/Duskfern",
                                   "/.local/share/Duskfern/Fake Game"};
        for (const auto &e : std::filesystem::recursive_directory_iterator(home))
            EXPECT_NE(std::find(std::begin(sdl), std::end(sdl), e.path().string().substr(home.size())), std::end(sdl))
                << e.path().string().substr(home.size());
    }
}

TEST_F(RunInProcess, EveryTextureIsDestroyedOnceBeforeItsRenderer)
{
    // A run that makes every kind: the font, the frame, the turned frame,
    // the scanline and mask overlay, the ambient glow and a slot thumbnail.
    write_settings("Fake Game", "[display]\nrotation = 1\nscanlines = 50\nmask = 1\nborder = 2\n");
    const std::string slots = data_dir("Fake Game") + "/states/fakegame-1234ABCD";
    ASSERT_TRUE(fe_make_dirs(slots.c_str()));
    write_bytes(slots + "/slot01.fest", container("fakegame", {1, 2, 3}));
    books = texture_books{};
    EXPECT_EQ(run_fake({"prog", "--rom", set, "--no-menu", "--frames", "10"}), 0);
    EXPECT_GE(books.made, 6);
    EXPECT_EQ(books.unknown_destroys, 0);
    EXPECT_EQ(books.left_at_renderer_end, 0);
    EXPECT_TRUE(books.live.empty());

    // The same for a run that stays on the main menu and is closed by the
    // window's close button.
    books = texture_books{};
    watch = pass_watch{};
    watch.quit_after = 5;
    EXPECT_EQ(run_fake({"prog", "--rom", set}), 0);
    EXPECT_EQ(books.unknown_destroys, 0);
    EXPECT_EQ(books.left_at_renderer_end, 0);
}

TEST_F(RunInProcess, SdlThatCannotStartEndsWithOne)
{
    env_var broken("SDL_VIDEODRIVER", "no-such-driver");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_fake({"prog"}), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("SDL_Init failed: "), std::string::npos);
}

} // namespace
