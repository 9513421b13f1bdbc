// mkromset: writes a synthetic ROM set that passes verification, or a broken
// one for tests.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/mkromset/mkromset.h"

namespace {

// Reads the command line into an mkromset_spec, loads the program and any NAND and sound images,
// and passes the spec to mkromset_build, which writes the set to the single output path. Options
// may come in any order. Per-file options name a catalogue file and are gathered into one entry
// per name, so several of them can adjust the same file. The exit status is 0 on success or help,
// 1 on a reported error and 2 never.
const char usage[] =
    "usage: mkromset --game ID --program FILE [options] OUT\n"
    "  --game ID            vantor2, tovel, candorel (or 0, 1, 2)\n"
    "  --program FILE       program ROM as the CPU reads it (up to 2 MiB)\n"
    "  --nand FILE          NAND image (up to 0x8400000 bytes)\n"
    "  --sound FILE         sound region as the chip reads it (up to 8 MiB), split into u23 and u24\n"
    "  --file NAME=FILE     take the set's file NAME from FILE as stored (padded, not swapped)\n"
    "  --patch-at NAME=OFS  put the four CRC bytes of NAME at file offset OFS (default: its last four bytes)\n"
    "  --store-as NAME=NEW  store NAME under the name NEW\n"
    "  --truncate NAME=LEN  keep only the first LEN bytes of NAME\n"
    "  --corrupt NAME       change one byte of NAME after its CRC is set\n"
    "  --omit NAME          leave NAME out\n"
    "  --prefix TEXT        zip: put TEXT before every member name; folder: a sub-folder\n"
    "  --folder             write a folder instead of a zip archive\n";

bool split_pair(const char *arg, std::string *name, std::string *value)
{
    // Only the first '=' splits, so "a=b=c" gives the name a and the value "b=c"; a missing '=',
    // an empty name or an empty value is refused.
    const char *eq = std::strchr(arg, '=');
    if (!eq || eq == arg || !eq[1])
        return false;
    name->assign(arg, eq);
    *value = eq + 1;
    return true;
}

mkromset_file_opts *opts_for(mkromset_spec *spec, const std::string &name)
{
    // Returns the entry already made for this name, or appends a fresh one, so every option naming
    // the same file lands in one entry; the pointer may not survive a later append.
    for (mkromset_file_opts &o : spec->files)
        if (o.name == name)
            return &o;
    spec->files.push_back({});
    spec->files.back().name = name;
    return &spec->files.back();
}

bool parse_offset(const std::string &text, int64_t *out)
{
    char *end = nullptr;
    errno = 0;
    // Base 0 takes C prefixes: "0x10" gives 16 and "010" gives 8. errno is cleared first because
    // strtoll only sets it on overflow; trailing text and negative values are refused too.
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno || !end || *end || v < 0)
        return false;
    *out = v;
    return true;
}

int fail(const char *text)
{
    std::fprintf(stderr, "mkromset: %s\n", text);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    mkromset_spec spec;
    const char *game = nullptr, *program = nullptr, *nand = nullptr, *sound = nullptr, *out = nullptr;
    char msg[512];
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        // The only option that takes no value.
        if (a == "--folder") {
            spec.folder = true;
            continue;
        }
        // Anything not starting with "--" is the output path, including a lone "-" or "-x".
        if (a.rfind("--", 0) != 0) {
            if (out)
                return fail("more than one output path");
            out = argv[i];
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "mkromset: %s needs a value\n%s", a.c_str(), usage);
            return 1;
        }
        // The value is consumed here, so the loop resumes after it.
        const char *v = argv[++i];
        std::string name, value;
        if (a == "--game") {
            game = v;
        } else if (a == "--program") {
            program = v;
        } else if (a == "--nand") {
            nand = v;
        } else if (a == "--sound") {
            sound = v;
        } else if (a == "--prefix") {
            spec.prefix = v;
        } else if (a == "--corrupt") {
            opts_for(&spec, v)->corrupt = true;
        } else if (a == "--omit") {
            opts_for(&spec, v)->omit = true;
        } else if (a == "--file" || a == "--patch-at" || a == "--store-as" || a == "--truncate") {
            if (!split_pair(v, &name, &value)) {
                std::fprintf(stderr, "mkromset: %s wants NAME=VALUE, not '%s'\n", a.c_str(), v);
                return 1;
            }
            mkromset_file_opts *o = opts_for(&spec, name);
            if (a == "--file") {
                // --file reads its file at once, while the region images are read only after every
                // option has been parsed.
                if (!mkromset_read_file(value.c_str(), &o->raw, msg, sizeof msg))
                    return fail(msg);
                o->has_raw = true;
            } else if (a == "--store-as") {
                o->store_as = value;
            } else if (!parse_offset(value, a == "--patch-at" ? &o->patch_at : &o->truncate)) {
                std::fprintf(stderr, "mkromset: %s: '%s' is not a byte count\n", a.c_str(), value.c_str());
                return 1;
            }
        } else {
            std::fprintf(stderr, "mkromset: unknown option %s\n%s", a.c_str(), usage);
            return 1;
        }
    }
    if (!game || !program || !out) {
        std::fputs(usage, stderr);
        return 1;
    }
    // Takes a set id or a single digit; -1 means neither matched.
    spec.game = mkromset_game_from_text(game);
    if (spec.game < 0) {
        std::fprintf(stderr, "mkromset: unknown game '%s' (vantor2, tovel, candorel)\n", game);
        return 1;
    }
    if (!mkromset_read_file(program, &spec.program, msg, sizeof msg))
        return fail(msg);
    if (nand && !mkromset_read_file(nand, &spec.nand, msg, sizeof msg))
        return fail(msg);
    if (sound && !mkromset_read_file(sound, &spec.sound, msg, sizeof msg))
        return fail(msg);
    // The size limits against the catalogue and unknown file names are checked inside the build,
    // before anything is written.
    if (!mkromset_build(spec, out, msg, sizeof msg))
        return fail(msg);
    return 0;
}
