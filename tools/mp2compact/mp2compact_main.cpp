// mp2compact [--samples N] IN OUT
//
// Converts standard Layer II frames to the YMZ770's compact frames; with
// --samples only the frames covering N samples per channel are kept.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/common/tool_files.h"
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
    // 0 keeps every frame; --samples accepts only positive values, so 0 comes only from leaving
    // the option out.
    long long keep = 0;
    const char *paths[2] = {nullptr, nullptr};
    int npaths = 0;
    for (int i = 1; i < argc; i++) {
        // --samples as the last argument has no value and falls through to the usage message.
        if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc) {
            char *end = nullptr;
            errno = 0;
            keep = std::strtoll(argv[++i], &end, 10);
            // Refuses overflow (errno), an empty or partly numeric value (end not at the string's
            // end) and anything not above zero.
            if (errno || !end || *end || keep <= 0) {
                std::fprintf(stderr, "mp2compact: --samples wants a positive number, not '%s'\n", argv[i]);
                return 2;
            }
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return usage();
        } else if (npaths < 2) {
            // A lone "-" is not taken as an option and lands here as a path.
            paths[npaths++] = argv[i];
        } else {
            return usage();
        }
    }
    if (npaths != 2)
        return usage();

    std::vector<uint8_t> data;
    char msg[512];
    // Exit status 2 is kept for usage mistakes; failures reading, converting or writing give 1.
    if (!tool_read_file(paths[0], &data, msg, sizeof msg)) {
        std::fprintf(stderr, "mp2compact: %s\n", msg);
        return 1;
    }

    std::vector<uint8_t> out;
    mp2compact_info info{};
    if (!mp2compact_convert(data.data(), data.size(), keep, out, &info, msg, sizeof msg)) {
        std::fprintf(stderr, "mp2compact: %s: %s\n", paths[0], msg);
        return 1;
    }

    if (!tool_write_file(paths[1], out.data(), out.size(), msg, sizeof msg)) {
        std::fprintf(stderr, "mp2compact: %s\n", msg);
        return 1;
    }
    std::printf("%d frames, %lld samples, %d Hz, %d channel%s\n", info.frames, (long long)info.samples, info.rate,
                info.channels, info.channels == 1 ? "" : "s");
    return 0;
}
