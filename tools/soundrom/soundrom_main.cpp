// soundrom [--phrase N FILE] [--attr N A] [--sequence N FILE] ... OUTDIR
//
// Lays phrase streams (compact frames) and sequences into a YMZ770 sound ROM
// and writes it as OUTDIR/u23 and OUTDIR/u24. A sequence file holds its steps
// as hexadecimal bytes separated by white space: register, value, register,
// value, ...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tools/common/tool_files.h"
#include "tools/soundrom/soundrom.h"

namespace {

// Argument errors exit with 2, while failures to read a file or to build the image exit with 1.
int usage()
{
    std::fprintf(stderr, "usage: soundrom [--phrase N FILE] [--attr N A] [--sequence N FILE] ... OUTDIR\n"
                         "Builds a YMZ770 sound ROM (u23, u24) from compact-frame phrase streams and\n"
                         "sequence files of hexadecimal register/value bytes.\n");
    return 2;
}

// Base 0 accepts "16", "0x10" and "020" (octal for 16). Empty text and text with characters left
// over are rejected, so "08" fails: parsing stops at the 8.
bool parse_number(const char *text, long lo, long hi, int32_t *out)
{
    char *end = nullptr;
    long v = std::strtol(text, &end, 0);
    if (!end || end == text || *end || v < lo || v > hi)
        return false;
    *out = int32_t(v);
    return true;
}

// Each token is read as hexadecimal, with or without an 0x prefix. It must end at white space or
// at the end of the text, so "1G" fails, and "-1" fails because it wraps to a value above 0xFF. An
// odd number of bytes is not caught here; soundrom_build rejects it. A zero byte in the file ends
// the text early.
bool parse_steps(const std::vector<uint8_t> &text, std::vector<uint8_t> &steps)
{
    std::string s(text.begin(), text.end());
    const char *p = s.c_str();
    while (*p) {
        if (std::strchr(" \t\r\n", *p)) {
            p++;
            continue;
        }
        char *end = nullptr;
        unsigned long v = std::strtoul(p, &end, 16);
        if (end == p || v > 0xFF || (*end && !std::strchr(" \t\r\n", *end)))
            return false;
        steps.push_back(uint8_t(v));
        p = end;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<soundrom_phrase> phrases;
    std::vector<soundrom_sequence> sequences;
    std::vector<std::pair<int32_t, int32_t>> attrs;
    const char *outdir = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (std::strcmp(a, "--phrase") == 0 || std::strcmp(a, "--sequence") == 0 || std::strcmp(a, "--attr") == 0) {
            // Every option needs two more arguments. The second of them may be the last argument,
            // in which case no output directory is left and usage is reported below.
            if (i + 2 >= argc)
                return usage();
            int32_t index = 0;
            if (!parse_number(argv[i + 1], 0, 255, &index)) {
                std::fprintf(stderr, "soundrom: %s wants a number 0..255, not '%s'\n", a, argv[i + 1]);
                return 2;
            }
            const char *value = argv[i + 2];
            i += 2;
            // Attributes are collected here and applied after all arguments are read, so --attr
            // can come before its --phrase.
            if (std::strcmp(a, "--attr") == 0) {
                int32_t attr = 0;
                if (!parse_number(value, 0, 7, &attr)) {
                    std::fprintf(stderr, "soundrom: --attr wants an attribute 0..7, not '%s'\n", value);
                    return 2;
                }
                attrs.push_back({index, attr});
                continue;
            }
            std::vector<uint8_t> data;
            char msg[512];
            if (!tool_read_file(value, &data, msg, sizeof msg)) {
                std::fprintf(stderr, "soundrom: %s\n", msg);
                return 1;
            }
            if (std::strcmp(a, "--phrase") == 0) {
                // The attribute starts at 0. A repeated index is not checked here; soundrom_build
                // reports it.
                phrases.push_back({index, 0, std::move(data)});
            } else {
                soundrom_sequence s{index, {}};
                if (!parse_steps(data, s.steps)) {
                    std::fprintf(stderr, "soundrom: %s: expected hexadecimal bytes 00..FF separated by spaces\n",
                                 value);
                    return 1;
                }
                sequences.push_back(std::move(s));
            }
        } else if (a[0] == '-' && a[1] != '\0') {
            return usage();
        } else if (!outdir) {
            outdir = a;
        } else {
            return usage();
        }
    }
    if (!outdir)
        return usage();
    // Each --attr sets every phrase with that index. If the same index is given twice, the later
    // --attr wins because it is applied last.
    for (auto [index, attr] : attrs) {
        bool found = false;
        for (auto &p : phrases)
            if (p.index == index) {
                p.attr = uint8_t(attr);
                found = true;
            }
        if (!found) {
            std::fprintf(stderr, "soundrom: --attr %d names no --phrase\n", index);
            return 2;
        }
    }

    std::vector<uint8_t> region;
    std::vector<uint32_t> addresses;
    char msg[256];
    if (!soundrom_build(phrases, sequences, region, &addresses, msg, sizeof msg) ||
        !soundrom_write(outdir, region, msg, sizeof msg)) {
        std::fprintf(stderr, "soundrom: %s\n", msg);
        return 1;
    }
    // addresses holds the phrase addresses and then the sequence addresses, in argument order, so
    // one counter k runs through both loops.
    size_t k = 0;
    for (const auto &p : phrases)
        std::printf("phrase %d at 0x%06X, %zu bytes\n", p.index, addresses[k++], p.stream.size());
    for (const auto &s : sequences)
        std::printf("sequence %d at 0x%06X, %zu steps\n", s.index, addresses[k++], s.steps.size() / 2);
    return 0;
}
