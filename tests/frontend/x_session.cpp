/*
 * Runs the program under a private Xvfb server and drives it through shell commands: xdotool
 * finds, focuses and types into its window, and xwd dumps it for xwd_decode to turn into an
 * x_picture. start must succeed first, since it sets display, which launch and every command use;
 * launch then sets program and window, which capture, key and the waits need. Each wait polls
 * every POLL_US up to GIVE_UP, and a failed step leaves its reason in error. The destructor kills
 * and reaps any program and server still recorded.
 */
#include "tests/frontend/x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "frontend/fe_png.h"
#include "tests/frontend/scratch.h"
#include "tests/support/run_command.h"

namespace {

// Every wait gives up after this long: a step that never shows its effect
// fails the test instead of hanging it.
constexpr auto GIVE_UP = std::chrono::seconds(180);
// 40 ms between polls, so GIVE_UP allows about 4,500 tries.
constexpr useconds_t POLL_US = 40000;

// Four bytes from `at` as a big-endian number; xwd_decode's 100-byte minimum covers every header
// offset it reads.
uint32_t be32(const std::string &d, size_t at)
{
    return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 | uint32_t(uint8_t(d[at + 2])) << 8 |
           uint32_t(uint8_t(d[at + 3]));
}

// The lowest set bit of a mask, as a shift.
int shift_of(uint32_t mask)
{
    // Counts trailing zero bits; a zero mask gives 0. Example: 0x00FF0000 gives 16.
    int s = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        s++;
    }
    return s;
}

bool out_of_time(std::chrono::steady_clock::time_point start)
{
    return std::chrono::steady_clock::now() - start > GIVE_UP;
}

std::string quoted(const std::string &s) { return "'" + s + "'"; }

} // namespace

// Accepts only version 7, format 2 and 24 or 32 bits per pixel within 8192 x 8192, with pixels
// after the header and 12 bytes per colour entry. Each pixel's bytes form a number in the dump's
// byte order, whose channels are masked, shifted down and packed as 0x00RRGGBB, keeping the low 8
// bits of each.
bool xwd_decode(const std::string &d, x_picture *picture, std::string *error)
{
    if (d.size() < 100) {
        *error = "xwd gave " + std::to_string(d.size()) + " bytes";
        return false;
    }
    const uint32_t header_size = be32(d, 0), version = be32(d, 4), format = be32(d, 8);
    const uint32_t width = be32(d, 16), height = be32(d, 20), byte_order = be32(d, 28);
    const uint32_t bits_per_pixel = be32(d, 44), bytes_per_line = be32(d, 48);
    const uint32_t red_mask = be32(d, 56), green_mask = be32(d, 60), blue_mask = be32(d, 64);
    const uint32_t colours = be32(d, 76);
    if (version != 7 || format != 2 || (bits_per_pixel != 32 && bits_per_pixel != 24) || width == 0 || height == 0 ||
        width > 8192 || height > 8192) {
        *error = "not a 24/32-bit ZPixmap xwd dump";
        return false;
    }
    // 64-bit sums keep a huge header size, colour count or row length from wrapping past the size
    // check. Example: header 100, no colours, 5,120 bytes per row and 720 rows need 3,686,500
    // bytes.
    const uint64_t at = uint64_t(header_size) + uint64_t(colours) * 12;
    if (at + uint64_t(bytes_per_line) * height > d.size()) {
        *error = "xwd dump cut short";
        return false;
    }
    picture->width = int(width);
    picture->height = int(height);
    picture->pixels.assign(size_t(width) * height, 0);
    const int bytes = int(bits_per_pixel / 8);
    const int rs = shift_of(red_mask), gs = shift_of(green_mask), bs = shift_of(blue_mask);
    for (uint32_t y = 0; y < height; y++) {
        const uint8_t *row = reinterpret_cast<const uint8_t *>(d.data()) + at + uint64_t(y) * bytes_per_line;
        for (uint32_t x = 0; x < width; x++) {
            const uint8_t *p = row + size_t(x) * size_t(bytes);
            uint32_t v = 0;
            for (int i = 0; i < bytes; i++)
                v |= uint32_t(p[i]) << (byte_order == 0 ? 8 * i : 8 * (bytes - 1 - i));
            const uint32_t r = (v & red_mask) >> rs, g = (v & green_mask) >> gs, b = (v & blue_mask) >> bs;
            picture->pixels[size_t(y) * width + x] = (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
        }
    }
    return true;
}

// Xvfb gets the pipe's write end as descriptor 3 with -displayfd 3, so it reports its display
// number there; the parent reads up to a newline, end of file or 31 bytes.
bool x_session::start(int w, int h)
{
    int fds[2];
    if (pipe(fds) != 0) {
        error = "pipe failed";
        return false;
    }
    server = fork();
    if (server == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL); // never outlive a test that crashed
        dup2(fds[1], 3);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        const std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x24";
        // -r: no key repeats. A server held back between a key's press and
        // its release would otherwise repeat the key, and one press of the
        // test's would move a menu's cursor twice.
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-r", nullptr);
        _exit(127);
    }
    // Without closing its own write end, the parent's read would never see end of file if Xvfb
    // exits without writing.
    close(fds[1]);
    // Xvfb writes the display number once it accepts clients.
    char text[32] = {};
    size_t n = 0;
    while (n < sizeof text - 1) {
        const ssize_t got = read(fds[0], text + n, sizeof text - 1 - n);
        if (got <= 0 || std::memchr(text, '\n', n + size_t(got)))
            break;
        n += size_t(got);
    }
    close(fds[0]);
    display = std::atoi(text);
    // A failed fork also lands here: the read sees end of file and text stays empty. Example: "1"
    // and a newline give display 1, named ":1".
    if (server < 0 || text[0] < '0' || text[0] > '9') {
        error = "Xvfb did not start (is the xvfb package installed?)";
        return false;
    }
    return true;
}

// Kills the program before the server; -1 marks a process never started or already reaped.
x_session::~x_session()
{
    if (program > 0) {
        kill(program, SIGKILL);
        waitpid(program, nullptr, 0);
    }
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
}

// The child changes to cwd (exit status 126 when it cannot), sends both output streams to the
// file, and sets DISPLAY before the extra environment, so an entry there can override it. The
// parent then polls for a visible window of the child's pid.
bool x_session::launch(const std::string &program_path, const std::vector<std::string> &args,
                       const std::vector<std::string> &env, const std::string &cwd, const std::string &output)
{
    program = fork();
    if (program == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(out, 2);
        unsetenv("SDL_VIDEODRIVER");
        setenv("DISPLAY", display_name().c_str(), 1);
        for (const std::string &e : env) {
            const size_t eq = e.find('=');
            // Splits at the first '=': "A=b=c" sets A to "b=c".
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program_path.c_str()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(program_path.c_str(), argv.data());
        _exit(127);
    }
    if (program < 0) {
        error = "fork failed";
        return false;
    }
    // Its window, once mapped; then the keyboard goes to it.
    std::string out;
    const std::string x = "DISPLAY=" + display_name() + " ";
    const auto started = std::chrono::steady_clock::now();
    while (window.empty()) {
        if (run_command(x + "xdotool search --onlyvisible --pid " + std::to_string(program) + " 2>/dev/null", &out) ==
                0 &&
            !out.empty())
            window = out.substr(0, out.find('\n'));
        else if (waitpid(program, nullptr, WNOHANG) == program || out_of_time(started)) {
            // The program has exited or the time is up; program is cleared so the destructor skips
            // it.
            program = -1;
            error = "the program's window never showed";
            return false;
        } else
            usleep(POLL_US);
    }
    // --sync returns only once the window has the focus, so key presses sent afterwards reach it.
    if (run_command(x + "xdotool windowfocus --sync " + window + " 2>&1", &out) != 0) {
        error = "cannot give the window the keyboard: " + out;
        return false;
    }
    return true;
}

bool x_session::capture(x_picture *picture)
{
    std::string dump;
    if (run_command("xwd -silent -display " + display_name() + " -id " + window + " 2>/dev/null", &dump) != 0) {
        error = "xwd failed";
        return false;
    }
    return xwd_decode(dump, picture, &error);
}

bool x_session::key(const std::string &name)
{
    std::string out;
    if (run_command("DISPLAY=" + display_name() + " xdotool key " + quoted(name) + " 2>&1", &out) != 0) {
        error = "xdotool key " + name + ": " + out;
        return false;
    }
    return true;
}

// changed stays true once any capture differs from before. With still, success also needs the
// capture to equal the previous one; last starts empty, so at least two captures are taken. seen
// holds every capture, so a failed wait still shows the last picture.
bool x_session::wait_for(const x_picture &before, const std::function<bool(const x_picture &)> &ok, bool still,
                         x_picture *after)
{
    const auto started = std::chrono::steady_clock::now();
    bool changed = false;
    x_picture now, last;
    for (;;) {
        if (!capture(&now))
            return false;
        seen = now;
        changed = changed || now != before;
        if (changed && ok(now) && (!still || now == last)) {
            *after = now;
            return true;
        }
        if (out_of_time(started)) {
            error = changed ? "the window never showed what was waited for" : "the window did not change";
            return false;
        }
        last = std::move(now);
        usleep(POLL_US);
    }
}

bool x_session::wait_changed(const x_picture &before, x_picture *after)
{
    return wait_for(
        before, [](const x_picture &) { return true; }, true, after);
}

bool x_session::wait_for_text(const std::string &path, const std::string &text)
{
    const auto started = std::chrono::steady_clock::now();
    while (read_text(path).find(text) == std::string::npos) {
        if (out_of_time(started)) {
            error = "\"" + text + "\" never appeared in " + path;
            return false;
        }
        usleep(POLL_US);
    }
    return true;
}

int x_session::wait_exit()
{
    const auto started = std::chrono::steady_clock::now();
    int status = 0;
    // Polls without blocking so GIVE_UP applies; a reaped program becomes -1, and a death by
    // signal returns -1 like a timeout.
    while (waitpid(program, &status, WNOHANG) != program) {
        if (out_of_time(started)) {
            error = "the program did not exit";
            return -1;
        }
        usleep(POLL_US);
    }
    program = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Unpacks each 0x00RRGGBB pixel into R, G and B bytes in row order, the layout passed to
// fe_png_write with the size.
bool x_picture_png(const x_picture &picture, const std::string &path)
{
    std::vector<uint8_t> rgb;
    rgb.reserve(picture.pixels.size() * 3);
    for (uint32_t p : picture.pixels) {
        rgb.push_back(uint8_t(p >> 16));
        rgb.push_back(uint8_t(p >> 8));
        rgb.push_back(uint8_t(p));
    }
    return fe_png_write(path.c_str(), rgb.data(), picture.width, picture.height);
}
