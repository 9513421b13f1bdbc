// sh4vec [--recompiler] PATH...: runs single-instruction test vectors through
// the SH-3 interpreter, or with --recompiler through compiled code as well.
//
// Each case loads a register state, runs four instructions (NOP, the
// instruction under test, ADD R1,R1, NOP) on a bus that returns the case's
// opcodes and logged data, and compares every register afterwards. A case that
// fails is skipped when a rule of the skip list names it: this core is meant to
// differ from the generator there (one reason per rule).
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cpu/sh_cpu.h"
#include "tools/sh4vec/vector_file.h"
#include "tools/sh4vec/vector_recomp.h"
#include "tools/sh4vec/vector_run.h"

namespace {

namespace fs = std::filesystem;

struct totals {
    uint64_t passed = 0, failed = 0, skipped = 0;
    bool error = false;
};

void run_file(sh_cpu *cpu, const fs::path &path, const std::vector<vec_skip_rule> &skips, totals *t)
{
    const std::string name = path.filename().string();
    std::vector<vec_case> cases;
    char err[256];
    if (!vec_read_file(path.string().c_str(), &cases, err, sizeof err)) {
        std::printf("%s: %s\n", name.c_str(), err);
        t->error = true;
        return;
    }
    const std::string pattern = vec_file_pattern(name);
    uint64_t failed = 0;
    std::string first;
    for (size_t i = 0; i < cases.size(); i++) {
        vec_result result;
        const std::string diff = vec_run_case(cpu, cases[i], &result);
        if (diff.empty()) {
            t->passed++;
            continue;
        }
        if (vec_skip_match(skips, pattern, cases[i], &result)) {
            t->skipped++;
            continue;
        }
        t->failed++;
        if (failed++ == 0)
            first = "case " + std::to_string(i) + ": " + diff;
    }
    if (failed)
        std::printf("%s: %" PRIu64 " of %zu cases failed; first %s\n", name.c_str(), failed, cases.size(),
                    first.c_str());
}

// Every case through compiled code, compared with the vector and with the interpreter.
void run_file_compiled(vec_recomp_batch *batch, const fs::path &path, const std::vector<vec_skip_rule> &skips,
                       vec_recomp_totals *t)
{
    std::vector<vec_case> cases;
    char err[256];
    if (!vec_read_file(path.string().c_str(), &cases, err, sizeof err)) {
        std::printf("%s: %s\n", path.filename().string().c_str(), err);
        t->error = true;
        return;
    }
    vec_recomp_add_file(batch, path.filename().string(), cases, skips, t);
}

int usage()
{
    std::fprintf(stderr, "usage: sh4vec [--recompiler] PATH...\n  PATH is a vector file or a folder of *.json.bin "
                         "files (or\n  *.json.bin.gz, compressed)\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<fs::path> files;
    bool recompiler = false;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--recompiler") {
            recompiler = true;
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-')
            return usage();
        std::error_code ec;
        if (fs::is_directory(arg, ec)) {
            std::vector<fs::path> found;
            for (const fs::directory_entry &e : fs::directory_iterator(arg, ec))
                if (vec_file_name_valid(e.path().filename().string()))
                    found.push_back(e.path());
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        } else if (fs::exists(arg, ec)) {
            files.push_back(arg);
        } else {
            std::fprintf(stderr, "sh4vec: %s: no such file or folder\n", arg.c_str());
            return 2;
        }
    }
    if (files.empty())
        return usage();

    std::vector<vec_skip_rule> skips;
    char err[256];
    if (!vec_read_skips(VTQ_SH4VEC_SKIPS, &skips, err, sizeof err)) {
        std::fprintf(stderr, "sh4vec: %s\n", err);
        return 2;
    }

    if (recompiler) {
        vec_recomp_totals t;
        vec_recomp_batch *batch = vec_recomp_begin();
        for (const fs::path &f : files)
            run_file_compiled(batch, f, skips, &t);
        vec_recomp_finish(batch, &t);
        std::printf("%" PRIu64 " of %" PRIu64 " cases entered compiled code\n", t.compiled,
                    t.passed + t.failed + t.skipped);
        std::printf("%" PRIu64 " passed, %" PRIu64 " failed, %" PRIu64 " skipped\n", t.passed, t.failed, t.skipped);
        return (t.failed || t.error) ? 1 : 0;
    }

    std::unique_ptr<sh_cpu> cpu(new sh_cpu);
    vec_runner_init(cpu.get());

    totals t;
    for (const fs::path &f : files)
        run_file(cpu.get(), f, skips, &t);
    std::printf("%" PRIu64 " passed, %" PRIu64 " failed, %" PRIu64 " skipped\n", t.passed, t.failed, t.skipped);
    return (t.failed || t.error) ? 1 : 0;
}
