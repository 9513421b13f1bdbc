// blitrun [--inline] [--scroll X,Y] --list FILE... --dump X,Y,W,H OUTFILE
//
// Runs each command-list file in turn (big-endian 16-bit words, as a game
// places them in RAM) through the blitter into one video memory that starts
// zeroed, prints "busy_ns=N" for each list, then writes the rectangle of video
// memory at (X, Y), W x H pixels (wrapping at its edges), as raw little-endian
// 32-bit pixels to OUTFILE. --scroll sets the scroll-1 origin that places the
// clip window of the lists (default 0,0). --inline runs the lists on the main
// thread instead of the worker thread.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "blitter/blit_device.h"
#include "tools/common/tool_files.h"

namespace {

constexpr uint32_t RAM_SIZE = 0x800000;
constexpr uint32_t LIST_ADDR = 0x0C000000;

int usage()
{
    std::fprintf(stderr, "usage: blitrun [--inline] [--scroll X,Y] --list FILE... --dump X,Y,W,H OUTFILE\n");
    return 2;
}

// Parses "a,b[,c,d]" of n unsigned decimal numbers.
bool parse_numbers(const char *text, uint32_t *out, int n)
{
    const char *p = text;
    for (int i = 0; i < n; i++) {
        char *end = nullptr;
        errno = 0;
        const unsigned long v = std::strtoul(p, &end, 10);
        if (end == p || errno || v > 0xFFFFFFFFul || *p == '-')
            return false;
        out[i] = uint32_t(v);
        if (i + 1 < n) {
            if (*end != ',')
                return false;
            p = end + 1;
        } else if (*end) {
            return false;
        }
    }
    return true;
}

// A command list: whole 16-bit words, no more than RAM holds.
bool read_list(const std::string &path, std::vector<uint8_t> &out, std::string &error)
{
    char msg[512];
    if (!tool_read_file(path.c_str(), &out, msg, sizeof msg)) {
        error = msg;
        return false;
    }
    if (out.size() > RAM_SIZE) {
        error = path + ": larger than the 8 MiB of RAM";
        return false;
    }
    if (out.size() % 2) {
        error = path + ": not a whole number of 16-bit words";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    bool run_inline = false;
    uint32_t scroll[2] = {0, 0}, rect[4] = {0, 0, 0, 0};
    std::vector<std::string> lists;
    std::string out_path;
    bool have_dump = false;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--inline") {
            run_inline = true;
        } else if (arg == "--scroll" && i + 1 < argc) {
            if (!parse_numbers(argv[++i], scroll, 2)) {
                std::fprintf(stderr, "blitrun: --scroll wants X,Y, not \"%s\"\n", argv[i]);
                return 2;
            }
        } else if (arg == "--list") {
            while (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0)
                lists.push_back(argv[++i]);
        } else if (arg == "--dump" && i + 2 < argc) {
            if (!parse_numbers(argv[++i], rect, 4)) {
                std::fprintf(stderr, "blitrun: --dump wants X,Y,W,H, not \"%s\"\n", argv[i]);
                return 2;
            }
            out_path = argv[++i];
            have_dump = true;
        } else {
            return usage();
        }
    }
    if (lists.empty() || !have_dump)
        return usage();
    if (rect[2] < 1 || rect[2] > uint32_t(BLIT_VRAM_WIDTH) || rect[3] < 1 || rect[3] > uint32_t(BLIT_VRAM_HEIGHT)) {
        std::fprintf(stderr, "blitrun: the dump must be 1 to 8192 pixels wide and 1 to 4096 high\n");
        return 2;
    }

    // Every list is read before anything runs or is written.
    std::vector<std::vector<uint8_t>> files(lists.size());
    std::string error;
    for (size_t i = 0; i < lists.size(); i++) {
        if (!read_list(lists[i], files[i], error)) {
            std::fprintf(stderr, "blitrun: %s\n", error.c_str());
            return 1;
        }
    }

    if (run_inline)
        setenv("NB7K_BLIT_THREAD", "0", 1);
    scheduler sched;
    sched_init(&sched);
    std::vector<uint8_t> ram(RAM_SIZE);
    blit_device b;
    blit_init(&b);
    b.ram_size = RAM_SIZE;
    b.ram_mask = RAM_SIZE - 1;
    blit_setup(&b, &sched);
    b.ram = ram.data();
    blit_reset(&b);
    blit_reg_write(&b, BLIT_REG_SCROLL1_X, scroll[0], 0xFFFFFFFF);
    blit_reg_write(&b, BLIT_REG_SCROLL1_Y, scroll[1], 0xFFFFFFFF);

    for (const std::vector<uint8_t> &words : files) {
        // A fresh RAM with the list at its start, in the board's layout:
        // 64-bit host words holding 8 bytes in big-endian order.
        blit_wait_idle(&b);
        std::fill(ram.begin(), ram.end(), 0);
        for (size_t i = 0; i < words.size(); i++)
            ram[i ^ 7] = words[i];
        blit_reg_write(&b, BLIT_REG_LIST_ADDR, LIST_ADDR, 0xFFFFFFFF);
        blit_reg_write(&b, BLIT_REG_EXEC, 1, 0xFFFFFFFF);
        std::printf("busy_ns=%llu\n", static_cast<unsigned long long>(b.busy_ns));
    }

    // The rectangle through the screen copy: scroll 0 at (X, Y).
    blit_reg_write(&b, BLIT_REG_SCROLL0_X, rect[0], 0xFFFFFFFF);
    blit_reg_write(&b, BLIT_REG_SCROLL0_Y, rect[1], 0xFFFFFFFF);
    blit_bitmap *dump = blit_bitmap_alloc(int32_t(rect[2]), int32_t(rect[3]));
    const blit_rect area = {0, int32_t(rect[2]) - 1, 0, int32_t(rect[3]) - 1};
    blit_copy_screen(&b, dump, &area);
    std::vector<uint8_t> bytes(size_t(rect[2]) * rect[3] * 4);
    for (size_t i = 0; i < size_t(rect[2]) * rect[3]; i++)
        for (int k = 0; k < 4; k++)
            bytes[i * 4 + size_t(k)] = uint8_t(dump->pixels[i] >> (8 * k));
    blit_bitmap_free(dump);
    blit_release(&b);
    sched_destroy(&sched);

    char msg[512];
    if (!tool_write_file(out_path.c_str(), bytes.data(), bytes.size(), msg, sizeof msg)) {
        std::fprintf(stderr, "blitrun: %s\n", msg);
        return 1;
    }
    return 0;
}
