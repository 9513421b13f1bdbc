// The program as a whole, run as a child process on the homebrew demo (which
// idles at its idle PC):
// - cpu_share_pct: the program's CPU time over the wall time while it plays
//   600 frames with vsync off, on SDL's dummy video driver and, when Xvfb is
//   installed, in an X window (the server's own work is not counted). The
//   start and the exit are taken out: a run of 1 frame is subtracted from a
//   run of 601;
// - start_to_exit_ms: from the start of the process to its exit after the
//   first frame with --frames 1 (an upper bound of the time to the first
//   frame shown, shutdown included);
// - large_settings: the same start to exit with a settings.ini of 40,000 keys
//   the program does not know (all in one section, or one section per key)
//   beside runs with the normal file, in turn; slower_ms is the difference.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/frontend/large_settings.h"
#include "tests/board/homebrew.h"

namespace {

const std::string PROGRAM = std::string(VTQ_BIN_DIR) + "/vtq-recomp";

constexpr const char *DATA_FOLDER = "/Duskfern/Vantoria II and Tovel Recomp";

struct scratch {
    homebrew_scratch dir;
    std::string set, data;
    std::string large_data[2]; // one section, one section per key
    scratch()
    {
        set = dir.path + "/demo";
        std::string message;
        if (!homebrew_build_set(HOMEBREW_DEMO, 0, set, &message)) {
            std::fprintf(stderr, "cannot build the homebrew set: %s\n", message.c_str());
            std::abort();
        }
        // A per-user data folder of our own, with vsync off.
        data = dir.path + "/xdg";
        write_settings(data, "[display]\nvsync = 0\n");
        for (int layout = 0; layout < 2; layout++) {
            large_data[layout] = dir.path + "/xdg-large" + std::to_string(layout);
            write_settings(large_data[layout], large_settings_text(40000, large_settings_layout(layout)));
        }
    }
    static void write_settings(const std::string &data_home, const std::string &text)
    {
        const std::string folder = data_home + DATA_FOLDER;
        if (std::system(("mkdir -p '" + folder + "'").c_str()) != 0)
            std::abort();
        std::ofstream(folder + "/settings.ini", std::ios::binary) << text;
    }
};

scratch &files()
{
    static scratch s;
    return s;
}

struct child_run {
    bool ok = false;
    double wall_s = 0, cpu_s = 0;
};

// Runs the program with `args` and the given display, measuring its own CPU
// time; its data folder is under `data_home` (the normal one when empty).
child_run run_program(const std::vector<std::string> &args, const std::string &display,
                      const std::string &data_home = "")
{
    child_run r;
    std::vector<std::string> env = {"XDG_DATA_HOME=" + (data_home.empty() ? files().data : data_home),
                                    "HOME=" + files().dir.path, "SDL_AUDIODRIVER=dummy", "PATH=/usr/bin:/bin"};
    env.push_back(display.empty() ? "SDL_VIDEODRIVER=dummy" : "DISPLAY=" + display);
    std::vector<char *> argv, envp;
    std::vector<std::string> all = {PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    for (std::string &s : all)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string &s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (pid < 0)
        return r;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return r;
    r.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpu_s = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

// An Xvfb server of our own for the window runs (stopped at exit).
struct xserver {
    pid_t pid = -1;
    std::string display;
    xserver()
    {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            return;
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                  static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buf[32] = {};
        const ssize_t n = pid > 0 ? read(fds[0], buf, sizeof buf - 1) : -1;
        close(fds[0]);
        if (n > 0)
            display = ":" + std::to_string(std::atoi(buf));
    }
    ~xserver()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

void cpu_share(benchmark::State &state, bool window)
{
    static xserver x;
    const std::string display = window ? x.display : "";
    if (window && display.empty()) {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const child_run one = run_program({"--rom", files().set, "--no-menu", "--frames", "1"}, display);
        const child_run all = run_program({"--rom", files().set, "--no-menu", "--frames", "601"}, display);
        if (!one.ok || !all.ok) {
            state.SkipWithError("the program failed");
            return;
        }
        cpu = all.cpu_s - one.cpu_s;
        wall = all.wall_s - one.wall_s;
        state.SetIterationTime(wall > 0 ? wall : 0);
    }
    state.counters["cpu_share_pct"] = wall > 0 ? 100.0 * cpu / wall : 0;
    state.counters["play_cpu_s"] = cpu;
    state.counters["play_wall_s"] = wall;
}

void BM_Play600FramesDummyVideo(benchmark::State &state) { cpu_share(state, false); }
void BM_Play600FramesXWindow(benchmark::State &state) { cpu_share(state, true); }

void BM_StartToExitAfterFirstFrame(benchmark::State &state)
{
    files();
    double total = 0;
    int runs = 0;
    for (auto _ : state) {
        const child_run r = run_program({"--rom", files().set, "--no-menu", "--frames", "1"}, "");
        if (!r.ok) {
            state.SkipWithError("the program failed");
            return;
        }
        state.SetIterationTime(r.wall_s);
        total += r.wall_s;
        runs++;
    }
    state.counters["start_to_exit_ms"] = runs ? 1000.0 * total / runs : 0;
}

void BM_StartToExitWithLargeSettings(benchmark::State &state)
{
    const std::string &large = files().large_data[state.range(0)];
    const std::vector<std::string> args = {"--rom", files().set, "--no-menu", "--frames", "1"};
    double normal_total = 0, large_total = 0;
    int runs = 0;
    for (auto _ : state) {
        const child_run normal = run_program(args, "");
        const child_run big = run_program(args, "", large);
        if (!normal.ok || !big.ok) {
            state.SkipWithError("the program failed");
            return;
        }
        state.SetIterationTime(big.wall_s);
        normal_total += normal.wall_s;
        large_total += big.wall_s;
        runs++;
    }
    const double normal_ms = runs ? 1000.0 * normal_total / runs : 0;
    const double large_ms = runs ? 1000.0 * large_total / runs : 0;
    state.counters["normal_ms"] = normal_ms;
    state.counters["large_settings_ms"] = large_ms;
    state.counters["slower_ms"] = large_ms - normal_ms;
}

BENCHMARK(BM_Play600FramesDummyVideo)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Play600FramesXWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StartToExitAfterFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_StartToExitWithLargeSettings)->Apply(large_settings_layouts)->Iterations(3);

} // namespace
