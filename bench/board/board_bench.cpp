// Emulated frames per second of the homebrew sets: the CPU-bound program
// recompiled and interpreted, the demo that idles at its idle PC, and the time
// from the start of a boot to the end of its first frame. x_realtime is the
// frame rate over the board's 60.024 Hz; compiled_pct the share of CPU cycles
// run in compiled code over the timed frames (after the first second).
//
// FirstFrameProcess starts this program again as a new process, as a player
// starts the game, which boots the demo's set (as a folder or a zip archive)
// through the game adapter and runs one frame: first_frame_s is the time from
// the process's main to the end of its first frame, process_s the whole run
// from starting the process to its exit, rss_mb what it holds resident after
// the first frame, peak_rss_mb the most it held on the way.
//
// FramesAfterAJumpIntoEmptyRam and ...IntoEmptyRom start it again to run
// the demo recompiled for a second and then move its PC where memory holds no
// branch (as a damaged machine state or a crashed game would): first_frame_ms
// and slowest_frame_ms are the first and the slowest of the 60 frames after
// the jump, rss_growth_mb the most resident memory grew over those frames,
// quit_ms the time to release the board; interpreted_frame_ms is the slowest
// of those frames on the interpreter, for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "board/adapter.h"
#include "board/board.h"
#include "tests/board/homebrew.h"
#include "tools/mkromset/mkromset.h"

extern char **environ;

namespace {

constexpr double BOARD_HZ = 60.024;
constexpr int WARM_UP_FRAMES = 60; // the first second: boot, discovery, compiles

const std::string &set_path(homebrew_kind kind)
{
    static homebrew_scratch scratch;
    static std::map<int, std::string> sets;
    auto it = sets.find(int(kind));
    if (it != sets.end())
        return it->second;
    const std::string path = scratch.path + (kind == HOMEBREW_DEMO ? "/demo" : "/busy");
    std::string message;
    if (!homebrew_build_set(kind, 0, path, &message)) {
        std::fprintf(stderr, "cannot build the homebrew set: %s\n", message.c_str());
        std::abort();
    }
    return sets.emplace(int(kind), path).first->second;
}

board *boot_set(const std::string &set, bool recompiler)
{
    board *b = new board();
    board_init(b);
    b->use_recompiler = recompiler ? 1 : 0;
    std::string message;
    if (!board_load_rom_set(b, 0, set.c_str(), &message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        std::abort();
    }
    board_reset(b, nullptr, 0, nullptr, 0);
    return b;
}

board *boot(homebrew_kind kind, bool recompiler) { return boot_set(set_path(kind), recompiler); }

void release(board *b)
{
    board_destroy(b);
    delete b;
}

void run_set(benchmark::State &state, homebrew_kind kind, bool recompiler)
{
    board *b = boot(kind, recompiler);
    for (int f = 0; f < WARM_UP_FRAMES; f++)
        board_run_frame(b);
    const uint64_t native0 = b->cpu.cycles_native, interp0 = b->cpu.cycles_interp;
    int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        board_run_frame(b);
        frames++;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double native = double(b->cpu.cycles_native - native0), interp = double(b->cpu.cycles_interp - interp0);
    const double fps = seconds > 0 ? double(frames) / seconds : 0.0;
    state.counters["fps"] = fps;
    state.counters["x_realtime"] = fps / BOARD_HZ;
    state.counters["compiled_pct"] = native + interp > 0 ? 100.0 * native / (native + interp) : 0.0;
    if (recompiler && !b->recomp_error.empty())
        state.SkipWithError(("the recompiler stopped: " + b->recomp_error).c_str());
    release(b);
}

void BM_BusyRecompiled(benchmark::State &state) { run_set(state, HOMEBREW_BUSY, true); }
void BM_BusyInterpreted(benchmark::State &state) { run_set(state, HOMEBREW_BUSY, false); }
void BM_IdleRecompiled(benchmark::State &state) { run_set(state, HOMEBREW_DEMO, true); }
void BM_IdleInterpreted(benchmark::State &state) { run_set(state, HOMEBREW_DEMO, false); }

// Loading the set, the reset with its compile of the reset entry, and one frame.
void start_to_first_frame(benchmark::State &state, homebrew_kind kind, bool recompiler)
{
    set_path(kind);
    for (auto _ : state) {
        board *b = boot(kind, recompiler);
        board_run_frame(b);
        state.PauseTiming();
        release(b);
        state.ResumeTiming();
    }
}

void BM_StartToFirstFrameRecompiled(benchmark::State &state) { start_to_first_frame(state, HOMEBREW_DEMO, true); }
void BM_StartToFirstFrameInterpreted(benchmark::State &state) { start_to_first_frame(state, HOMEBREW_DEMO, false); }

// The demo's set as a zip archive.
const std::string &zip_set()
{
    static homebrew_scratch scratch;
    static std::string path;
    if (!path.empty())
        return path;
    mkromset_spec spec;
    std::string message;
    if (!homebrew_program(HOMEBREW_DEMO, 0, &spec.program, &message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        std::abort();
    }
    spec.nand = homebrew_nand();
    spec.sound = homebrew_sound();
    path = scratch.path + "/vantor2.zip";
    char msg[512] = "";
    if (!mkromset_build(spec, path.c_str(), msg, sizeof msg)) {
        std::fprintf(stderr, "cannot build the zip set: %s\n", msg);
        std::abort();
    }
    return path;
}

// A line "NAME: <kB> kB" of /proc/self/status, in kB (0 when missing).
long status_kb(const char *name)
{
    long kb = 0;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        const std::string format = std::string(name) + ": %ld";
        char line[256];
        while (std::fgets(line, sizeof line, f))
            std::sscanf(line, format.c_str(), &kb);
        std::fclose(f);
    }
    return kb;
}

// Runs a program (argv[0] its path) with its error stream discarded; what it
// printed, or "" when it could not start or did not exit with 0.
std::string run_child(std::vector<const char *> argv)
{
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0)
        return "";
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_adddup2(&io, out[1], 1);
    posix_spawn_file_actions_addclose(&io, out[0]);
    posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &io, nullptr, const_cast<char **>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&io);
    close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    if (rc == 0)
        waitpid(pid, &status, 0);
    return rc == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "";
}

// The child: boot, one frame, then how long it took and the memory it holds.
int first_frame_child(const char *set)
{
    const auto start = std::chrono::steady_clock::now();
    fe_adapter rec{};
    adapter_init(&rec, 0);
    char message[1024] = "";
    if (!rec.load_rom(set, message, sizeof message)) {
        std::fprintf(stderr, "%s\n", message);
        return 1;
    }
    int frames = 0;
    rec.run_frame(nullptr, &frames, message, sizeof message);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%f %ld %ld\n", seconds, status_kb("VmRSS"), status_kb("VmHWM"));
    rec.unload();
    return 0;
}

void first_frame_process(benchmark::State &state, bool zip)
{
    const std::string set = zip ? zip_set() : set_path(HOMEBREW_DEMO);
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    self[len > 0 ? len : 0] = 0;
    double seconds = 0, in_child = 0, rss_kb = 0, peak_kb = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const std::string text = run_child({self, "--first-frame", set.c_str()});
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double child_s = 0;
        long rss = 0, hwm = 0;
        if (std::sscanf(text.c_str(), "%lf %ld %ld", &child_s, &rss, &hwm) != 3) {
            state.SkipWithError("the first-frame process failed");
            break;
        }
        seconds += wall;
        in_child += child_s;
        rss_kb = std::max(rss_kb, double(rss));
        peak_kb = std::max(peak_kb, double(hwm));
        runs++;
    }
    const double n = runs ? double(runs) : 1.0;
    state.counters["process_s"] = seconds / n;
    state.counters["first_frame_s"] = in_child / n;
    state.counters["rss_mb"] = rss_kb / 1024.0;
    state.counters["peak_rss_mb"] = peak_kb / 1024.0;
}

// The child of the jump benchmarks: the demo's set, recompiled or not, its
// first second, then a jump to pc, where memory holds no branch, and
// JUMP_FRAMES frames from there. Prints the time of the first frame after the
// jump and of the slowest, the most resident memory grew over those frames,
// and the time to release the board.
int jump_child(const char *set, uint32_t pc, bool recompiler)
{
    constexpr int JUMP_FRAMES = 60;
    using clock = std::chrono::steady_clock;
    board *b = boot_set(set, recompiler);
    for (int f = 0; f < WARM_UP_FRAMES; f++)
        board_run_frame(b);
    // The peak resident size starts again from the current one.
    if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
    const long rss0 = status_kb("VmRSS");
    b->cpu.regs.pc = pc;
    double first = 0, slowest = 0;
    for (int f = 0; f < JUMP_FRAMES; f++) {
        const auto start = clock::now();
        board_run_frame(b);
        const double s = std::chrono::duration<double>(clock::now() - start).count();
        if (f == 0)
            first = s;
        slowest = std::max(slowest, s);
    }
    const long growth = status_kb("VmHWM") - rss0;
    const auto start = clock::now();
    release(b);
    const double quit = std::chrono::duration<double>(clock::now() - start).count();
    std::printf("%f %f %ld %f\n", first, slowest, growth, quit);
    return 0;
}

// What jump_child prints.
struct jump_figures {
    double first = 0, slowest = 0, quit = 0;
    long growth_kb = 0;
    bool read(const std::string &text)
    {
        return std::sscanf(text.c_str(), "%lf %lf %ld %lf", &first, &slowest, &growth_kb, &quit) == 4;
    }
};

// Runs this program again as the child of jump_child for a jump to pc, the
// recompiled board and the interpreter's for comparison.
void jump_process(benchmark::State &state, uint32_t pc)
{
    const std::string set = set_path(HOMEBREW_DEMO);
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    self[len > 0 ? len : 0] = 0;
    char pc_text[16];
    std::snprintf(pc_text, sizeof pc_text, "%u", pc);
    jump_figures most, interpreted_most;
    for (auto _ : state) {
        jump_figures recompiled, interpreted;
        if (!recompiled.read(run_child({self, "--jump", set.c_str(), pc_text, "recompiled"})) ||
            !interpreted.read(run_child({self, "--jump", set.c_str(), pc_text, "interpreted"}))) {
            state.SkipWithError("the jump process failed");
            break;
        }
        most.first = std::max(most.first, recompiled.first);
        most.slowest = std::max(most.slowest, recompiled.slowest);
        most.growth_kb = std::max(most.growth_kb, recompiled.growth_kb);
        most.quit = std::max(most.quit, recompiled.quit);
        interpreted_most.slowest = std::max(interpreted_most.slowest, interpreted.slowest);
    }
    state.counters["first_frame_ms"] = most.first * 1e3;
    state.counters["slowest_frame_ms"] = most.slowest * 1e3;
    state.counters["interpreted_frame_ms"] = interpreted_most.slowest * 1e3;
    state.counters["rss_growth_mb"] = double(most.growth_kb) / 1024.0;
    state.counters["quit_ms"] = most.quit * 1e3;
}

// PC in RAM the demo leaves zero-filled up to its stack, and in the program
// ROM past the program (zeros in the homebrew sets).
void BM_FramesAfterAJumpIntoEmptyRam(benchmark::State &state) { jump_process(state, 0x8C3D177A); }
void BM_FramesAfterAJumpIntoEmptyRom(benchmark::State &state) { jump_process(state, 0x0000177A); }

void BM_FirstFrameProcessFolder(benchmark::State &state) { first_frame_process(state, false); }
void BM_FirstFrameProcessZip(benchmark::State &state) { first_frame_process(state, true); }

BENCHMARK(BM_FirstFrameProcessFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FirstFrameProcessZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FramesAfterAJumpIntoEmptyRam)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FramesAfterAJumpIntoEmptyRom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BusyRecompiled)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BusyInterpreted)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_IdleRecompiled)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_IdleInterpreted)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_StartToFirstFrameRecompiled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_StartToFirstFrameInterpreted)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--first-frame") == 0)
        return first_frame_child(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "--jump") == 0)
        return jump_child(argv[2], uint32_t(std::strtoul(argv[3], nullptr, 10)),
                          std::strcmp(argv[4], "recompiled") == 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
