// mp2compact [--samples N] IN OUT
//
// Converts standard Layer II frames to the YMZ770's compact frames; with
// --samples only the frames covering N samples per channel are kept.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/mp2compact/mp2compact.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: mp2compact [--samples N] IN OUT\n"
                         "Converts standard Layer II frames to the YMZ770's compact frames.\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    long long keep = 0;
    const char *paths[2] = {nullptr, nullptr};
    int npaths = 0;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc) {
            char *end = nullptr;
            errno = 0;
            keep = std::strtoll(argv[++i], &end, 10);
            if (errno || !end || *end || keep <= 0) {
                std::fprintf(stderr, "mp2compact: --samples wants a positive number, not '%s'\n", argv[i]);
                return 2;
            }
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return usage();
        } else if (npaths < 2) {
            paths[npaths++] = argv[i];
        } else {
            return usage();
        }
    }
    if (npaths != 2)
        return usage();

    FILE *f = std::fopen(paths[0], "rb");
    if (!f) {
        std::fprintf(stderr, "mp2compact: cannot read %s\n", paths[0]);
        return 1;
    }
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        data.insert(data.end(), chunk, chunk + n);
    std::fclose(f);

    std::vector<uint8_t> out;
    mp2compact_info info{};
    char msg[256];
    if (!mp2compact_convert(data.data(), data.size(), keep, out, &info, msg, sizeof msg)) {
        std::fprintf(stderr, "mp2compact: %s: %s\n", paths[0], msg);
        return 1;
    }

    f = std::fopen(paths[1], "wb");
    if (!f) {
        std::fprintf(stderr, "mp2compact: cannot create %s\n", paths[1]);
        return 1;
    }
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "mp2compact: cannot write %s\n", paths[1]);
        std::remove(paths[1]);
        return 1;
    }
    std::printf("%d frames, %lld samples, %d Hz, %d channel%s\n", info.frames, (long long)info.samples, info.rate,
                info.channels, info.channels == 1 ? "" : "s");
    return 0;
}
