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
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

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

board *boot(homebrew_kind kind, bool recompiler)
{
    board *b = new board();
    board_init(b);
    b->use_recompiler = recompiler ? 1 : 0;
    std::string message;
    if (!board_load_rom_set(b, 0, set_path(kind).c_str(), &message)) {
        std::fprintf(stderr, "%s\n", message.c_str());
        std::abort();
    }
    board_reset(b, nullptr, 0, nullptr, 0);
    return b;
}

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
    long rss = 0, hwm = 0;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            std::sscanf(line, "VmRSS: %ld", &rss);
            std::sscanf(line, "VmHWM: %ld", &hwm);
        }
        std::fclose(f);
    }
    std::printf("%f %ld %ld\n", seconds, rss, hwm);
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
        const char *argv[] = {self, "--first-frame", set.c_str(), nullptr};
        int out[2];
        if (pipe(out) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        posix_spawn_file_actions_t io;
        posix_spawn_file_actions_init(&io);
        posix_spawn_file_actions_adddup2(&io, out[1], 1);
        posix_spawn_file_actions_addclose(&io, out[0]);
        posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, self, &io, nullptr, const_cast<char **>(argv), environ);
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
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double child_s = 0;
        long rss = 0, hwm = 0;
        if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            std::sscanf(text.c_str(), "%lf %ld %ld", &child_s, &rss, &hwm) != 3) {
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

void BM_FirstFrameProcessFolder(benchmark::State &state) { first_frame_process(state, false); }
void BM_FirstFrameProcessZip(benchmark::State &state) { first_frame_process(state, true); }

BENCHMARK(BM_FirstFrameProcessFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_FirstFrameProcessZip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
