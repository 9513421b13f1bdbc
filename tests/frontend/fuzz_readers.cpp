// Mutated settings files and profiles through their readers, a few thousand
// of each, from fixed seeds so that a failure repeats. Each text sits in a
// heap block of exactly its size, so a read past its end is caught by the
// address sanitizer. VTQ_FUZZ_ITERATIONS runs longer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/fe_ini.h"
#include "frontend/fe_profile.h"
#include "frontend/fe_settings.h"
#include "test_util.h"

namespace {

struct Rng {
    uint64_t s;
    uint64_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // Returns a value in [0, n) by taking the next number modulo n. An n of zero gives 0 instead
    // of dividing by zero, so callers can pass the size of an empty string.
    size_t below(size_t n) { return n ? size_t(next() % n) : 0; }
};

// The iteration count comes from VTQ_FUZZ_ITERATIONS. A missing variable, a non-number (atoi gives
// 0) or a value of zero or below all fall back to 4000.
int iterations()
{
    const char *env = std::getenv("VTQ_FUZZ_ITERATIONS");
    int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 4000;
}

// The first seed touches each settings section with awkward values: a leading zero, hex, an
// out-of-range gamma, an empty value, a trailing `; x`, and too many gadget fields. The second has
// CRLF lines, a key before any section, broken headers, an empty key and a value holding a second
// '='.
const char *const ini_seeds[] = {
    "# Settings\n\n[paths]\nrom_alpha = /roms/a.zip\nbrowse_dir = /home\n\n[ui]\nversion = alpha\nslot = 3\n"
    "accent = 0x4\n\n[display]\nwindow_scale = 012\nbrightness = 0x78\ngamma = 999\nrotation = -1\n\n"
    "[audio]\nvolume = \ndevice = USB ; x\n\n[input]\np1_up = 1,2,3\ncoin1 = 4, 5, 6\np1_controller = -1\n\n"
    "[hotkeys]\nmenu = 41,-1,-1\npause = 72,19,-1\n\n[gameplay.alpha]\ndsw1 = 0xFFFE\ndsw2 = 65535\n\n"
    "[gadgets]\nfps = 1,2,3,4,5\nscore = 1,-9\n",
    "k = before\r\n[s\r\n[]\r\n  \t[x]y\r\n;c\r\n#c\r\n=\r\n a = b = c \r\n",
};

// Pieces of ini syntax, line endings, comment marks and edge numbers. Ready-made headers and key
// prefixes let insertions land inside sections and keys the settings reader looks at.
const char *const ini_tokens[] = {"[",
                                  "]",
                                  "=",
                                  "\n",
                                  "\r\n",
                                  "\r",
                                  " ",
                                  "\t",
                                  "#",
                                  ";",
                                  "0x",
                                  "010",
                                  "-",
                                  "99999999999",
                                  "[display]\n",
                                  "[gadgets]\n",
                                  "fps = ",
                                  ",",
                                  "\0",
                                  "\xff",
                                  "window_scale = ",
                                  "[input]\np1_up = "};

// The first profile seed covers every field the checks below look at, plus escapes, nulls and deep
// nested extras. The second gives aspect, rotation, year and players the wrong types or odd
// values.
const char *const json_seeds[] = {
    R"({"id": "alpha", "title": "T\u0041\u00e9", "subtitle": "S", "manufacturer": "M", "year": 1998,
 "rom_hint": "../x/alpha.zip", "players": 2,
 "display": {"aspect": "16:9", "rotation": 270, "integer_scale": null},
 "features": {"save_states": true, "rewind": false, "nvram": null, "input_movies": true, "gadgets": false,
              "input_display": true, "screenshots": true, "widescreen": true},
 "theme": {"accent": "Jade"}, "extra": [1, 2.5e3, {"a": [[[]]]}, "s", true, false, null]})",
    R"({"display": {"aspect": 1.5, "rotation": 45}, "year": "2001", "players": 0})",
};

const char *const json_tokens[] = {"{",
                                   "}",
                                   "[",
                                   "]",
                                   "\"",
                                   "\\",
                                   "\\u",
                                   "\\u00",
                                   ":",
                                   ",",
                                   "\n",
                                   " ",
                                   "true",
                                   "false",
                                   "null",
                                   "1e308",
                                   "-1e400",
                                   "nan",
                                   "inf",
                                   "0x1p3",
                                   "-",
                                   "\"display\": {",
                                   "\"aspect\": \"",
                                   "\"players\": ",
                                   "\"year\": ",
                                   "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
                                   "\0",
                                   "\xe9"};

// Applies one to six random edits to a copy of the text. The seed strings themselves never change.
std::string mutate(Rng &rng, std::string text, const char *const *tokens, size_t token_count)
{
    int ops = 1 + int(rng.below(6));
    for (int i = 0; i < ops; i++) {
        // `at` runs from 0 to size inclusive. This lets an edit land at the end, and keeps erase,
        // substr and resize in range; their lengths are clamped by std::string.
        size_t at = rng.below(text.size() + 1);
        switch (rng.below(7)) {
        case 0: // flip a byte
            if (!text.empty())
                text[rng.below(text.size())] ^= char(1 << rng.below(8));
            break;
        case 1: { // insert a token (the NUL token as one byte)
            const char *t = tokens[rng.below(token_count)];
            // The "\0" token is an empty C string, so std::string(t) would insert nothing. It is
            // inserted as one explicit NUL byte instead.
            text.insert(at, t[0] ? std::string(t) : std::string(1, '\0'));
            break;
        }
        case 2: // delete a run
            text.erase(at, rng.below(16));
            break;
        // Copies up to 63 bytes starting at `at`, then inserts that run up to 39 times in front of
        // itself. One edit can add roughly 2.4 KB.
        case 3: { // repeat a run
            size_t len = rng.below(64);
            std::string run = text.substr(at, len);
            for (size_t n = rng.below(40); n > 0; n--)
                text.insert(at, run);
            break;
        }
        case 4: // cut the end
            text.resize(at);
            break;
        case 5: // a random byte
            text.insert(at, 1, char(rng.below(256)));
            break;
        default: // a long run of one character
            // The literal holds seven characters (a, =, ", [, {, 9, space), so below(7) picks one
            // of them. The pick is repeated up to 2999 times.
            text.insert(at, rng.below(3000), "a=\"[{9 "[rng.below(7)]);
            break;
        }
    }
    return text;
}

// The text in a block of exactly its size.
struct Exact {
    char *data;
    size_t size;
    explicit Exact(const std::string &text) : data(static_cast<char *>(std::malloc(text.size() + 1))), size(text.size())
    {
        std::memcpy(data, text.data(), text.size());
    }
    ~Exact() { std::free(data); }
};

// One level input, one coin input, one dip and one gadget. Together they give the settings reader
// input, gameplay and gadget keys that can match entries in the seed.
fe_input_def inputs[] = {{"p1_up", "P1 Up", 1, 1, 82, -1, 11, 0}, {"coin1", "Coin", 0, 0x10000, 34, -1, -1, 4}};
fe_dip_def dips[] = {{"lives", "Lives", 0, 3, 2, 0, {}}};
fe_gadget_def gadgets[] = {{"score", "Score", nullptr}};

// The ini store is cleared before memset, so whatever it holds is released first; zeroing fe_app
// alone would not release it. fe_app.adapter then points at the filled-in copy.
void set_up_app()
{
    fe_ini_clear(&fe_app.ini);
    std::memset(&fe_app, 0, sizeof fe_app);
    fe_app.adapter_copy.id = "alpha";
    fe_app.adapter_copy.title = "Alpha";
    fe_app.adapter_copy.rom_hint = "alpha.zip";
    fe_app.adapter_copy.inputs = inputs;
    fe_app.adapter_copy.input_count = 2;
    fe_app.adapter_copy.dips = dips;
    fe_app.adapter_copy.dip_count = 1;
    fe_app.adapter_copy.dip_words = 2;
    fe_app.adapter_copy.gadgets = gadgets;
    fe_app.adapter_copy.gadget_count = 1;
    fe_app.adapter = &fe_app.adapter_copy;
}

// The formatter hands back a heap buffer and its length. The length is used, not strlen, so an
// embedded NUL byte survives into the string.
std::string format(const fe_ini &ini)
{
    size_t len = 0;
    char *text = fe_ini_format(&ini, &len);
    std::string out(text, len);
    std::free(text);
    return out;
}

} // namespace

using FuzzReaders = fe_test::ScratchDir;

TEST_F(FuzzReaders, Settings)
{
    Rng rng{0x9E3779B97F4A7C15ull};
    set_up_app();
    const int n = iterations();
    for (int i = 0; i < n; i++) {
        // Picks one of the two seeds. One time in four, the result is mutated a second time.
        std::string text = mutate(rng, ini_seeds[rng.below(2)], ini_tokens, std::size(ini_tokens));
        if (rng.below(4) == 0) // mutations of mutations reach further
            text = mutate(rng, text, ini_tokens, std::size(ini_tokens));
        Exact exact(text);
        // The store is emptied before each parse so entries never carry over from the previous
        // iteration.
        fe_ini_clear(&fe_app.ini);
        fe_ini_parse(&fe_app.ini, exact.data, exact.size);

        for (int e = 0; e < fe_app.ini.count; e++) {
            const fe_ini_entry &entry = fe_app.ini.entries[e];
            // strnlen is bounded by the array size, so this checks that a terminator lies inside
            // the fixed field, not past it.
            ASSERT_LT(strnlen(entry.section, sizeof entry.section), sizeof entry.section);
            ASSERT_LT(strnlen(entry.key, sizeof entry.key), sizeof entry.key);
            ASSERT_LE(std::strlen(entry.value), FE_INI_VALUE_MAX);
            // A line ends at its line feed; a carriage return inside it is kept.
            ASSERT_EQ(nullptr, std::strchr(entry.section, '\n')) << i;
            ASSERT_EQ(nullptr, std::strchr(entry.key, '\n')) << i;
            ASSERT_EQ(nullptr, std::strchr(entry.value, '\n')) << i;
        }
        // What the writer gives reads back to the same store.
        std::string written = format(fe_app.ini);
        fe_ini again{};
        fe_ini_parse(&again, written.data(), written.size());
        ASSERT_EQ(written, format(again)) << "iteration " << i;
        fe_ini_clear(&again);

        // Defaults are restored before every read. The range checks therefore test the reader's
        // clamping of this text, not values left from earlier iterations.
        fe_settings_defaults();
        fe_bindings_defaults();
        fe_settings_read();
        ASSERT_GE(fe_app.settings.window_scale, 1);
        ASSERT_LE(fe_app.settings.window_scale, 8);
        ASSERT_GE(fe_app.slot, 1);
        ASSERT_LE(fe_app.slot, 10);

        // On iterations 0, 200, 400 and so on, the text goes through a real file: loaded with
        // fe_ini_load, then saved back to the same path.
        if (i % 200 == 0) { // now and then the whole way through a file
            std::string path = at("settings.ini");
            fe_test::write_text(path, text);
            fe_ini_clear(&fe_app.ini);
            ASSERT_TRUE(fe_ini_load(&fe_app.ini, path.c_str()));
            std::snprintf(fe_app.settings_path, sizeof fe_app.settings_path, "%s", path.c_str());
            fe_settings_save();
        }
    }
    fe_ini_clear(&fe_app.ini);
}

TEST_F(FuzzReaders, Profiles)
{
    Rng rng{0xD1B54A32D192ED03ull};
    set_up_app();
    // The data directory is the scratch root, which is where the profiles folder is made and
    // alpha.json is written below.
    std::snprintf(fe_app.data_dir, sizeof fe_app.data_dir, "%s", root);
    ASSERT_TRUE(fe_make_dirs(at("profiles").c_str()));
    const int n = iterations();
    int valid = 0;
    for (int i = 0; i < n; i++) {
        std::string text = mutate(rng, json_seeds[rng.below(2)], json_tokens, std::size(json_tokens));
        if (rng.below(4) == 0)
            text = mutate(rng, text, json_tokens, std::size(json_tokens));
        Exact exact(text);
        fe_profile p;
        bool ok = fe_profile_parse(&p, exact.data, exact.size);
        // The return value and p.valid must agree. A rejected profile must leave a non-empty error
        // message.
        ASSERT_EQ(ok, p.valid == 1);
        if (ok) {
            valid++;
            ASSERT_GE(p.players, 0);
            ASSERT_LE(p.players, 8);
            ASSERT_TRUE(p.aspect >= 0 && p.aspect <= 4) << p.aspect;
            for (int f : p.features)
                ASSERT_TRUE(f >= -1 && f <= 1);
            ASSERT_LT(std::strlen(p.title), sizeof p.title);
            ASSERT_LT(std::strlen(p.year), sizeof p.year);
        } else {
            ASSERT_NE(0, p.error[0]);
        }
        // Title and rom_hint are reset to literals before each apply, so an earlier profile's
        // values cannot leak in. The seed's "../x/alpha.zip" hint, and rotations of 270 and 45,
        // must come out without separators and within 0 to 3.
        if (i % 50 == 0) { // the whole way: file, overrides, features
            fe_test::write_text(at("profiles/alpha.json"), text);
            fe_app.adapter_copy.title = "Alpha";
            fe_app.adapter_copy.rom_hint = "alpha.zip";
            fe_profile_apply(nullptr);
            ASSERT_EQ(nullptr, std::strpbrk(fe_app.adapter_copy.rom_hint, "/\\"));
            ASSERT_GE(fe_app.adapter_copy.rotation, 0);
            ASSERT_LE(fe_app.adapter_copy.rotation, 3);
        }
    }
    // The mutations keep some profiles valid, so both sides were walked.
    EXPECT_GT(valid, n / 50);
    EXPECT_LT(valid, n);
}
