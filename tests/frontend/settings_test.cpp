// settings.ini: the store's parser and writer, the settings' defaults,
// clamps, bindings, DIP words and gadgets, and whole-file round trips.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "frontend/fe_hotkeys.h"
#include "frontend/fe_ini.h"
#include "frontend/fe_settings.h"
#include "test_util.h"

using fe_test::read_text;
using fe_test::write_text;

namespace {

// Each entry's fifth to seventh numbers are the default binding, which the writer prints as
// key,alt_key,pad; p1_up gives "82,-1,11" and p1_button1's 224 becomes bindings[1].alt_key.
const fe_input_def alpha_inputs[] = {
    {"p1_up", "P1 Up", 1, 0x1, 82, -1, 11, 0},
    {"p1_button1", "P1 Button 1", 1, 0x10, 29, 224, 0, 0},
    {"coin1", "Coin 1", 0, 0x10000, 34, -1, -1, 4},
};
// Word defaults start at 0xFFFF, and each definition's default replaces its mask bits. Lives (mask
// 0x0003, default 0x0002) turn word 0 into 0xFFFE, and Demo Sound (mask 0x0100, default 0) turn
// word 1 into 0xFEFF. The third names word 7, beyond the two words alpha declares.
const fe_dip_def alpha_dips[] = {
    {"lives", "Lives", 0, 0x0003, 0x0002, 2, {{"2", 0}, {"3", 2}}},
    {"demo", "Demo Sound", 1, 0x0100, 0x0000, 2, {{"Off", 0x100}, {"On", 0}}},
    {"broken", "Word out of range", 7, 0xFFFF, 0, 0, {}},
};
// These come after the built-in gadgets. FE_BUILTIN_GADGETS indexes "score" for alpha and "lap"
// for beta.
const fe_gadget_def alpha_gadgets[] = {{"score", "Score", nullptr}, {"timer", "Timer", nullptr}};

// beta puts p1_up second with default key 26, so switching versions shows whether the binding
// follows the name or the index.
const fe_input_def beta_inputs[] = {
    {"p2_up", "P2 Up", 2, 0x100, 96, -1, 11, 0},
    {"p1_up", "P1 Up", 1, 0x1, 26, -1, 11, 0},
};
const fe_dip_def beta_dips[] = {{"free", "Free Play", 0, 0x8000, 0x0000, 0, {}}};
const fe_gadget_def beta_gadgets[] = {{"lap", "Lap", nullptr}};

// Builds an adapter with no inputs, DIPs or gadgets; versions() attaches those tables.
fe_adapter make_adapter(const char *id, int rotation, int dip_words)
{
    fe_adapter a{};
    a.id = id;
    a.title = id;
    a.rom_hint = "x.zip";
    a.width = 320;
    a.height = 240;
    a.aspect = 4.0 / 3.0;
    a.rotation = rotation;
    a.dip_words = dip_words;
    a.players = 2;
    return a;
}

// Rebuilds the same static array on every call and returns it, so each caller gets the same two
// adapters with the tables attached.
const fe_adapter *versions()
{
    static fe_adapter list[2];
    list[0] = make_adapter("alpha", 7, 2); // 7 & 3: three quarter turns
    list[0].inputs = alpha_inputs;
    list[0].input_count = 3;
    list[0].dips = alpha_dips;
    list[0].dip_count = 3;
    list[0].gadgets = alpha_gadgets;
    list[0].gadget_count = 2;
    list[1] = make_adapter("beta", 0, 1);
    list[1].inputs = beta_inputs;
    list[1].input_count = 2;
    list[1].dips = beta_dips;
    list[1].dip_count = 1;
    list[1].gadgets = beta_gadgets;
    list[1].gadget_count = 1;
    return list;
}

// Has the two versions alpha and beta; fe_app.version indexes its adapter list.
const fe_descriptor descriptor = {"prog", "Program", "About", versions(), 2, "Game", "Select Game"};

// fe_app as start-up leaves it before the settings are read.
void reset_app(const fe_descriptor *d, int version, const fe_adapter *single = nullptr)
{
    // Frees the store's entries before zeroing, because the memset would otherwise drop the only
    // pointer to them.
    fe_ini_clear(&fe_app.ini);
    std::memset(&fe_app, 0, sizeof fe_app);
    fe_app.descriptor = d;
    fe_app.version = version;
    // Without a descriptor the single adapter is copied instead, so single must not be null when d
    // is.
    fe_app.adapter_copy = d ? d->adapters[version] : *single;
    fe_app.adapter = &fe_app.adapter_copy;
    // Both variables are cleared before the defaults run, because their presence makes the
    // defaults start full screen.
    unsetenv("SteamDeck");
    unsetenv("STEAM_DECK");
    fe_settings_defaults();
    fe_bindings_defaults();
    fe_app.slot = 1;
}

// Returns a store that owns heap entries; the caller must fe_ini_clear it.
fe_ini parse(const std::string &text)
{
    fe_ini ini{};
    fe_ini_parse(&ini, text.data(), text.size());
    return ini;
}

// The writer returns a malloc'ed buffer and its length; the string is built from the length and
// the buffer freed here.
std::string format(const fe_ini &ini)
{
    size_t len = 0;
    char *text = fe_ini_format(&ini, &len);
    std::string out(text, len);
    std::free(text);
    return out;
}

// What the writer gives for the fixture descriptor's first version with
// every setting at its default, a ROM path and a start time.
const char golden[] = R"(# Settings written by the frontend. Safe to edit while the game is closed.

[paths]
rom_alpha = /roms/alpha.zip
rom_beta = 
browse_dir = 

[ui]
version = alpha
last_played_alpha = 1700000000
last_played_beta = 0
accent = 6
autosave_exit = 1
autosave_menu = 1
pause_on_focus_loss = 1
rewind = 0
rewind_mb = 64
slot = 1

[display]
fullscreen = 0
window_scale = 3
scale_mode = 0
aspect_mode = 0
filter = 0
vsync = 1
pacing = 0
scanlines = 0
mask = 0
mask_strength = 30
brightness = 100
gamma = 100
border = 1
rotation = 3

[audio]
volume = 80
mute = 0
latency_ms = 64
device = 

[input]
deadzone = 30
menu_combo = 0
p1_controller = 0
p2_controller = 1
p3_controller = 2
p4_controller = 3
p1_up = 82,-1,11
p1_button1 = 29,224,0
coin1 = 34,-1,-1

[hotkeys]
menu = 41,-1,-1
quick_save = 62,-1,-1
quick_load = 66,-1,-1
slot_prev = 63,-1,-1
slot_next = 64,-1,-1
screenshot = 69,-1,-1
fullscreen = 68,-1,-1
rewind = 42,-1,-1
pause = 72,19,-1
toggle_fps = 67,-1,-1
reset = 60,-1,-1

[gameplay.alpha]
dsw1 = 0xFFFE
dsw2 = 0xFEFF

[gadgets]
fps = 0,1,1,0,0
frame_time = 0,0,1,0,0
input_display = 0,3,1,0,0
score = 0,2,1,0,0
timer = 0,0,1,0,0
)";

// Every key with a value other than its default, plus sections and keys this
// program does not know, in the writer's own layout.
const char full_file[] = R"(# Settings written by the frontend. Safe to edit while the game is closed.

[]
orphan = before any section

[future]
feature = 1 ; kept with its semicolon
odd = a)"
                         "\r"
                         R"(b

[paths]
rom_alpha = /roms/alpha set.zip
rom_beta = /roms/beta
browse_dir = /home/user/roms
rom_gamma = /roms/unknown-version.zip

[ui]
version = alpha
last_played_alpha = 1700000000
last_played_beta = -5
accent = 4
autosave_exit = 0
autosave_menu = 0
pause_on_focus_loss = 0
rewind = 1
rewind_mb = 512
slot = 10
theme_music = loud

[display]
fullscreen = 1
window_scale = 8
scale_mode = 1
aspect_mode = 1
filter = 1
vsync = 0
pacing = 1
scanlines = 100
mask = 3
mask_strength = 0
brightness = 150
gamma = 50
border = 2
rotation = 1
shader = crt.glsl

[audio]
volume = 0
mute = 1
latency_ms = 250
device = USB Audio Device #2

[input]
deadzone = 90
menu_combo = 3
p1_controller = -1
p2_controller = 7
p3_controller = 0
p4_controller = 1
p1_up = 1,2,3
p1_button1 = -1,-1,101
coin1 = 4,5,6
p2_up = 96,-1,11

[hotkeys]
menu = 41,-1,9
quick_save = 1,-1,-1
quick_load = 2,-1,-1
slot_prev = 3,-1,-1
slot_next = 4,-1,-1
screenshot = 5,-1,-1
fullscreen = 6,-1,-1
rewind = 7,-1,-1
pause = 8,9,-1
toggle_fps = 10,-1,-1
reset = -1,-1,-1

[gameplay.alpha]
dsw1 = 0x1234
dsw2 = 0xABCD

[gameplay.beta]
dsw1 = 0x7FFF

[gadgets]
fps = 1,5,2,-400,300
frame_time = 1,4,0,400,-300
input_display = 1,0,2,8,16
score = 1,1,0,-8,-16
timer = 0,3,1,0,0
lap = 1,2,2,0,0
)";

// Each test starts with fe_app reset to alpha and settings_path pointing into the scratch folder,
// so saves never touch a real file.
struct Settings : fe_test::ScratchDir {
    void SetUp() override
    {
        ScratchDir::SetUp();
        reset_app(&descriptor, 0);
        std::snprintf(fe_app.settings_path, sizeof fe_app.settings_path, "%s", at("settings.ini").c_str());
    }
    void TearDown() override
    {
        // Frees the store's entries before the scratch folder goes.
        fe_ini_clear(&fe_app.ini);
        ScratchDir::TearDown();
    }
    // Start-up's reading steps on the file as it is now.
    void start_up()
    {
        // Clearing first drops keys from an earlier load, because loading merges into the store.
        // The defaults are set again, and the file's values overwrite them only when the file
        // could be read.
        fe_ini_clear(&fe_app.ini);
        fe_settings_defaults();
        fe_bindings_defaults();
        if (fe_ini_load(&fe_app.ini, fe_app.settings_path))
            fe_settings_read();
    }
};

} // namespace

TEST(FeIni, ParserRules)
{
    // The value of 3000 bytes is stored as its first 2047. For the trimmed case, 2040 v's, 20
    // blanks and an x are cut to 2040 v's plus 7 blanks, and the blanks are then trimmed, which
    // leaves the 2040 v's.
    const std::string long_value(3000, 'v');
    const std::string long_key(70, 'k');
    const std::string cut_value(2047, 'v'), trimmed_value(2040, 'v');
    const struct {
        const char *what;
        std::string text;
        std::string section, key;
        const char *value; // null: absent
    } cases[] = {
        {"CRLF line ends", "[display]\r\nbrightness = 0x78\r\ngamma=010\r\n", "display", "brightness", "0x78"},
        {"CRLF, second line", "[display]\r\nbrightness = 0x78\r\ngamma=010\r\n", "display", "gamma", "010"},
        {"missing ] keeps the section", "[a]\n[b\nk = 2\n", "a", "k", "2"},
        {"missing ] makes no section", "[a]\n[b\nk = 2\n", "b", "k", nullptr},
        {"# comment", "[s]\n# k = 1\n", "s", "# k", nullptr},
        {"; comment", "[s]\n  ;k = 1\n", "s", ";k", nullptr},
        {"; after a value is text", "[s]\nk = v ; c\n", "s", "k", "v ; c"},
        {"blanks and tabs trimmed", "[s]\n \t key \t=\t value \t \n", "s", "key", "value"},
        {"other controls kept", "[s]\nk = v\x0b\n", "s", "k", "v\x0b"},
        {"a CR inside a value is kept", "[s]\nodd = a\rb\r\n", "s", "odd", "a\rb"},
        {"a CR inside names is kept", "[s\rt]\nk\rx = 1\n", "s\rt", "k\rx", "1"},
        {"section not trimmed", "[ s ]\nk = 1\n", " s ", "k", "1"},
        {"section after ] ignored", "[s]tail\nk = 1\n", "s", "k", "1"},
        {"section cut to 47", "[" + std::string(60, 's') + "]\nk = 1\n", std::string(47, 's'), "k", "1"},
        {"empty value", "[audio]\nvolume =\n", "audio", "volume", ""},
        {"before any section", "k = 1\n[s]\n", "", "k", "1"},
        {"empty section header", "[s]\n[]\nk = 1\n", "", "k", "1"},
        {"line without =", "[s]\njust text\n", "s", "just text", nullptr},
        {"first = splits", "[s]\nk = a=b\n", "s", "k", "a=b"},
        {"empty key", "[s]\n = v\n", "s", "", "v"},
        {"text ends at NUL", std::string("[s]\na = 1\n\0b = 2\n", 18), "s", "b", nullptr},
        {"no final line end", "[s]\nk = last", "s", "k", "last"},
        {"duplicate keeps the second", "[s]\nk = 1\nk = 2\n", "s", "k", "2"},
        {"value cut to 2047", "[s]\nk = " + long_value + "\n", "s", "k", cut_value.c_str()},
        {"a cut leaves no blanks at the end", "[s]\nk = " + std::string(2040, 'v') + std::string(20, ' ') + "x\n", "s",
         "k", trimmed_value.c_str()},
        {"key cut to 63", "[s]\n" + long_key + " = 1\n", "s", std::string(63, 'k'), "1"},
        {"a byte-order mark before the first header", "\xEF\xBB\xBF[ui]\nversion = tovel\n", "ui", "version", "tovel"},
        {"a byte-order mark before the first key", "\xEF\xBB\xBFk = 1\n", "", "k", "1"},
        {"a byte-order mark further on is text", "[s]\n\xEF\xBB\xBFk = 1\n", "s", "\xEF\xBB\xBFk", "1"},
    };
    for (const auto &c : cases) {
        fe_ini ini = parse(c.text);
        const char *got = fe_ini_get(&ini, c.section.c_str(), c.key.c_str());
        // A null expected value means the lookup must report the key absent; otherwise the stored
        // text must match exactly.
        if (c.value) {
            ASSERT_NE(nullptr, got) << c.what;
            EXPECT_STREQ(c.value, got) << c.what;
        } else {
            EXPECT_EQ(nullptr, got) << c.what;
        }
        fe_ini_clear(&ini);
    }
    // A byte-order mark is not written back.
    fe_ini bom = parse("\xEF\xBB\xBF[ui]\nversion = tovel\n");
    EXPECT_EQ("# Settings written by the frontend. Safe to edit while the game is closed.\n\n[ui]\nversion = tovel\n",
              format(bom));
    fe_ini_clear(&bom);
}

TEST(FeIni, DuplicatesKeepTheFirstPlaceAndLongNamesFindTheirEntry)
{
    // The second "a" replaces the value of the first in its original slot instead of adding a
    // third entry, so count is 2 and "a = 3" is written before "b = 2".
    fe_ini ini = parse("[s]\na = 1\nb = 2\na = 3\n");
    ASSERT_EQ(2, ini.count);
    EXPECT_STREQ("a", ini.entries[0].key);
    EXPECT_STREQ("3", ini.entries[0].value);
    EXPECT_EQ("# Settings written by the frontend. Safe to edit while the game is closed.\n\n[s]\na = 3\nb = 2\n",
              format(ini));

    // A name longer than its field is stored cut, and asking with the whole
    // name finds that entry instead of adding another.
    const std::string long_section = "gameplay." + std::string(50, 'x');
    // The section name of 59 bytes is stored cut to its field. The second set finds that entry
    // through the same cut, so count rises only from 2 to 3.
    EXPECT_TRUE(fe_ini_set(&ini, long_section.c_str(), "dsw1", "0x0001"));
    EXPECT_TRUE(fe_ini_set(&ini, long_section.c_str(), "dsw1", "0x0002"));
    EXPECT_EQ(3, ini.count);
    EXPECT_STREQ("0x0002", fe_ini_get(&ini, long_section.c_str(), "dsw1"));
    fe_ini_clear(&ini);
    // Clear frees the entries and zeroes count and capacity, leaving the store as a fresh one.
    EXPECT_EQ(nullptr, ini.entries);
    EXPECT_EQ(0, ini.count);
    EXPECT_EQ(0, ini.capacity);
}

TEST(FeIni, EachPairIsFoundByItsOwnNamesAfterGrowthAndClear)
{
    // The same key in two sections, names that differ in case only, names
    // whose joined text is the same, and names cut to their fields (asked for
    // with another tail beyond the cut).
    const std::string long_section(60, 's'), long_key(70, 'k');
    // Each of these shares the first 47 or 63 bytes of the long names and differs only after the
    // cut, so a lookup with them must reach entry "8".
    const std::string other_section = std::string(47, 's') + "x", other_key = std::string(63, 'k') + "y";
    const struct {
        std::string section, key;
        const char *value;
    } pairs[] = {
        {"a", "k", "1"},  {"b", "k", "2"},  {"A", "k", "3"}, {"a", "K", "4"},
        {"ab", "c", "5"}, {"a", "bc", "6"}, {"", "k", "7"},  {long_section, long_key, "8"},
    };
    fe_ini ini{};
    // The second round repeats everything on the cleared store, so clear must leave it usable and
    // no stale entry may be found.
    for (int round = 0; round < 2; round++) { // the second after a clear
        for (const auto &p : pairs)
            ASSERT_TRUE(fe_ini_set(&ini, p.section.c_str(), p.key.c_str(), p.value));
        EXPECT_EQ(8, ini.count);
        for (const auto &p : pairs)
            EXPECT_STREQ(p.value, fe_ini_get(&ini, p.section.c_str(), p.key.c_str())) << p.section << "/" << p.key;
        EXPECT_STREQ("8", fe_ini_get(&ini, other_section.c_str(), other_key.c_str()));
        EXPECT_EQ(nullptr, fe_ini_get(&ini, "B", "k"));
        EXPECT_EQ(nullptr, fe_ini_get(&ini, "a", "kk"));
        EXPECT_EQ(nullptr, fe_ini_get(&ini, "abc", ""));
        fe_ini_clear(&ini);
        EXPECT_EQ(nullptr, fe_ini_get(&ini, "a", "k"));
    }

    // Many entries: each is still found after the store has grown, and
    // storing them again replaces values in place.
    char key[16], value[16];
    // The first pass stores i and the second stores i * 2 under the same names, so the count stays
    // 5000 and each value must be replaced in its first slot. For example, k7 ends as "14" at
    // entries[7].
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < 5000; i++) {
            std::snprintf(key, sizeof key, "k%d", i);
            std::snprintf(value, sizeof value, "%d", i * (pass + 1));
            ASSERT_TRUE(fe_ini_set(&ini, i % 3 ? "x" : "y", key, value));
        }
    }
    ASSERT_EQ(5000, ini.count);
    for (int i = 0; i < 5000; i++) {
        std::snprintf(key, sizeof key, "k%d", i);
        std::snprintf(value, sizeof value, "%d", i * 2);
        ASSERT_STREQ(key, ini.entries[i].key);
        ASSERT_STREQ(value, fe_ini_get(&ini, i % 3 ? "x" : "y", key)) << key;
        ASSERT_EQ(nullptr, fe_ini_get(&ini, i % 3 ? "y" : "x", key)) << key;
    }
    fe_ini_clear(&ini);
}

TEST(FeIni, IntegersAreBaseZeroAndSaturate)
{
    // Numbers are read with base detection: 0x78 is 120, 010 is octal 8, and "12abc" keeps its
    // leading 12. Text with no leading number and missing keys give the fallback 77. 0xFFFFFFFF is
    // 4294967295, above INT32_MAX, so like 99999999999 it saturates.
    fe_ini ini = parse("[n]\nhex = 0x78\noct = 010\ndec = -42\ntail = 12abc\nempty =\nword = abc\n"
                       "big = 99999999999\nsmall = -99999999999\nmax = 2147483647\nhexbig = 0xFFFFFFFF\n");
    const struct {
        const char *key;
        int32_t want;
    } cases[] = {
        {"hex", 120},         {"oct", 8},         {"dec", -42},          {"tail", 12},
        {"empty", 77},        {"word", 77},       {"absent", 77},        {"big", INT32_MAX},
        {"small", INT32_MIN}, {"max", INT32_MAX}, {"hexbig", INT32_MAX},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.want, fe_ini_get_int(&ini, "n", c.key, 77)) << c.key;
    // The writer prints INT32_MIN in decimal, so it reads back unchanged.
    fe_ini_set_int(&ini, "n", "dec", INT32_MIN);
    EXPECT_STREQ("-2147483648", fe_ini_get(&ini, "n", "dec"));
    fe_ini_clear(&ini);
}

TEST(FeIni, LineBreaksCannotInjectKeys)
{
    fe_ini ini = parse("[paths]\nrom = /old.zip\n");
    const char *bad[] = {"/x.zip\n[hotkeys]\nmenu = 1,1,1", "/x.zip\rmenu = 1", "\n"};
    // A CR or LF in a value is refused for an existing key and a new one alike, so no line can be
    // added to the written file.
    for (const char *value : bad) {
        EXPECT_FALSE(fe_ini_set(&ini, "paths", "rom", value));
        EXPECT_FALSE(fe_ini_set(&ini, "paths", "new", value));
    }
    EXPECT_FALSE(fe_ini_set(&ini, "paths\n[x]", "k", "v"));
    EXPECT_FALSE(fe_ini_set(&ini, "paths", "k\nx", "v"));
    // None of the refused calls changed the store: only the first "rom" entry is there, with its
    // first value.
    EXPECT_EQ(1, ini.count);
    EXPECT_STREQ("/old.zip", fe_ini_get(&ini, "paths", "rom"));
    fe_ini_clear(&ini);
}

TEST(FeIni, WriterLayout)
{
    fe_ini ini{};
    // Sections are written in the order they first appear, with each entry under its own section
    // even when the calls interleave. So loose2 follows loose, the section "" is written as "[]",
    // and an empty value keeps the blank after "=".
    fe_ini_set(&ini, "b", "one", "1");
    fe_ini_set(&ini, "", "loose", "x");
    fe_ini_set(&ini, "a", "k", "");
    fe_ini_set(&ini, "b", "two", "2 ; not a comment");
    fe_ini_set(&ini, "", "loose2", "y");
    EXPECT_EQ("# Settings written by the frontend. Safe to edit while the game is closed.\n"
              "\n[b]\none = 1\ntwo = 2 ; not a comment\n"
              "\n[]\nloose = x\nloose2 = y\n"
              "\n[a]\nk = \n",
              format(ini));
    // Read back, the loose entries are in the section "" again, in order.
    fe_ini again = parse(format(ini));
    ASSERT_EQ(5, again.count);
    for (int i = 0; i < 5; i++) {
        EXPECT_STREQ(ini.entries[i].value, fe_ini_get(&again, ini.entries[i].section, ini.entries[i].key));
    }
    // Formatting the reparsed store gives the same bytes, so the writer's layout is stable under a
    // round trip.
    EXPECT_EQ(format(ini), format(again));
    fe_ini_clear(&again);

    fe_ini empty{};
    // An empty store still writes the header comment line.
    EXPECT_EQ("# Settings written by the frontend. Safe to edit while the game is closed.\n", format(empty));
    fe_ini_clear(&ini);
}

TEST(FeIni, StoreGrowsAndKeepsOrder)
{
    fe_ini ini{};
    for (int i = 0; i < 300; i++) {
        char key[16];
        std::snprintf(key, sizeof key, "k%d", i);
        ASSERT_TRUE(fe_ini_set(&ini, i % 2 ? "odd" : "even", key, key));
    }
    EXPECT_EQ(300, ini.count);
    // Capacity starts at 64 and doubles when full, so 300 entries need 512; entries stay in
    // insertion order through each growth.
    EXPECT_EQ(512, ini.capacity); // 64, 128, 256, 512
    for (int i = 0; i < 300; i++) {
        char key[16];
        std::snprintf(key, sizeof key, "k%d", i);
        EXPECT_STREQ(key, ini.entries[i].key);
    }
    fe_ini_clear(&ini);
}

TEST_F(Settings, LoadFailsOnlyWhenTheFileCannotBeRead)
{
    fe_ini_set(&fe_app.ini, "keep", "k", "v");
    // A missing file and a folder both fail and leave the store as it was, with count still 1.
    EXPECT_FALSE(fe_ini_load(&fe_app.ini, at("missing.ini").c_str()));
    EXPECT_FALSE(fe_ini_load(&fe_app.ini, root)); // a folder
    EXPECT_EQ(1, fe_app.ini.count);
    write_text(at("more.ini"), "[keep]\nk = w\n[new]\nx = 1\n");
    // Loading merges: keep/k is replaced by the file's "w" and new/x is added, so count is 2 and
    // not 3.
    EXPECT_TRUE(fe_ini_load(&fe_app.ini, at("more.ini").c_str()));
    EXPECT_EQ(2, fe_app.ini.count);
    EXPECT_STREQ("w", fe_ini_get(&fe_app.ini, "keep", "k"));
}

TEST_F(Settings, DefaultsAndTheFreshFile)
{
    const fe_settings &s = fe_app.settings;
    EXPECT_EQ(0, s.fullscreen);
    // The adapter's rotation 7 is reduced with & 3 to 3. Beyond its two declared words, dip words
    // keep 0xFFFF.
    EXPECT_EQ(3, s.rotation); // the adapter's 7 & 3
    EXPECT_EQ(6, s.accent);   // several versions: "Per profile"
    EXPECT_EQ(0xFFFE, s.dip_words[0]);
    EXPECT_EQ(0xFEFF, s.dip_words[1]);
    EXPECT_EQ(0xFFFF, s.dip_words[2]); // no definition owns it
    EXPECT_EQ(0xFFFF, s.dip_words[3]);
    // Default positions of the gadgets in index order. The first five match the golden text: fps
    // 1, frame_time 0, input_display 3, score 2, timer 0.
    const int positions[FE_GADGET_COUNT] = {1, 0, 3, 2, 0, 4, 5, 2, 0, 4, 5};
    for (int g = 0; g < FE_GADGET_COUNT; g++) {
        EXPECT_EQ(0, s.gadgets[g].enabled);
        EXPECT_EQ(positions[g], s.gadgets[g].position) << g;
        EXPECT_EQ(1, s.gadgets[g].size);
    }
    EXPECT_EQ(72, fe_app.hotkeys[FE_HOTKEY_PAUSE].key);
    EXPECT_EQ(19, fe_app.hotkeys[FE_HOTKEY_PAUSE].alt_key);
    EXPECT_EQ(224, fe_app.bindings[1].alt_key);
    EXPECT_EQ(-1, fe_app.bindings[3].key); // beyond the adapter's inputs

    std::snprintf(fe_app.rom_path, sizeof fe_app.rom_path, "/roms/alpha.zip");
    fe_app.last_played[0] = 1700000000;
    // Saving also copies rom_path into the current version's rom_paths slot, as the next check
    // shows.
    fe_settings_save();
    EXPECT_EQ(golden, read_text(fe_app.settings_path));
    EXPECT_STREQ("/roms/alpha.zip", fe_app.rom_paths[0]);

    // One adapter alone: no version keys, "rom" and the plain "gameplay" section.
    fe_adapter single = versions()[0];
    // With no descriptor the accent default is 0 instead of 6. The file has one "rom" key, no
    // version keys and a plain [gameplay] section.
    reset_app(nullptr, 0, &single);
    std::snprintf(fe_app.settings_path, sizeof fe_app.settings_path, "%s", at("single.ini").c_str());
    EXPECT_EQ(0, fe_app.settings.accent);
    std::snprintf(fe_app.rom_path, sizeof fe_app.rom_path, "/r.zip");
    fe_settings_save();
    std::string text = read_text(fe_app.settings_path);
    EXPECT_NE(std::string::npos, text.find("\n[paths]\nrom = /r.zip\nbrowse_dir = \n\n[display]\n"));
    EXPECT_NE(std::string::npos, text.find("\n[gameplay]\ndsw1 = 0xFFFE\n"));
    EXPECT_EQ(std::string::npos, text.find("version"));
}

TEST_F(Settings, SteamDeckStartsFullScreen)
{
    // Each variable is tested alone, even with an empty value, and unset afterwards so the next
    // name is not helped by it.
    for (const char *name : {"SteamDeck", "STEAM_DECK"}) {
        setenv(name, "", 1);
        start_up(); // no settings.ini
        EXPECT_EQ(1, fe_app.settings.fullscreen) << name;
        unsetenv(name);
    }
}

TEST_F(Settings, EveryKeyRoundTrips)
{
    // load -> save -> load is the identity: the known keys go through the
    // settings record, the unknown ones through the store.
    write_text(fe_app.settings_path, full_file);
    // The file holds values at the ends of the clamp ranges, a negative last_played, a CR inside a
    // value, an unknown rom_gamma and unknown sections and keys. Each must come back byte for byte
    // through save.
    start_up();
    EXPECT_STREQ("/roms/alpha set.zip", fe_app.rom_path);
    EXPECT_STREQ("/roms/beta", fe_app.rom_paths[1]);
    EXPECT_EQ(-5, fe_app.last_played[1]);
    EXPECT_EQ(10, fe_app.slot);
    EXPECT_STREQ("USB Audio Device #2", fe_app.settings.device);
    EXPECT_EQ(-1, fe_app.settings.controller_of_player[0]);
    EXPECT_EQ(101, fe_app.bindings[1].pad);
    EXPECT_EQ(9, fe_app.hotkeys[FE_HOTKEY_MENU].pad);
    EXPECT_EQ(0x1234, fe_app.settings.dip_words[0]);
    EXPECT_EQ(-400, fe_app.settings.gadgets[0].offset_x);
    EXPECT_EQ(1, fe_app.settings.gadgets[FE_BUILTIN_GADGETS].position);

    fe_settings_save();
    EXPECT_EQ(full_file, read_text(fe_app.settings_path));
    // A second load and save shows that the written file is itself a fixed point.
    start_up();
    fe_settings_save();
    EXPECT_EQ(full_file, read_text(fe_app.settings_path));
}

TEST_F(Settings, ClampsAtBothEnds)
{
    const struct {
        const char *section, *key;
        int32_t fe_settings::*field;
        int32_t lo, hi;
    } ranges[] = {
        {"display", "window_scale", &fe_settings::window_scale, 1, 8},
        {"display", "scale_mode", &fe_settings::scale_mode, 0, 1},
        {"display", "aspect_mode", &fe_settings::aspect_mode, 0, 1},
        {"display", "filter", &fe_settings::filter, 0, 1},
        {"display", "scanlines", &fe_settings::scanlines, 0, 100},
        {"display", "mask", &fe_settings::mask, 0, 3},
        {"display", "mask_strength", &fe_settings::mask_strength, 0, 100},
        {"display", "brightness", &fe_settings::brightness, 50, 150},
        {"display", "gamma", &fe_settings::gamma, 50, 200},
        {"display", "border", &fe_settings::border, 0, 2},
        {"display", "rotation", &fe_settings::rotation, 0, 3},
        {"audio", "volume", &fe_settings::volume, 0, 100},
        {"audio", "latency_ms", &fe_settings::latency_ms, 16, 250},
        {"ui", "accent", &fe_settings::accent, 0, 6},
        {"ui", "rewind_mb", &fe_settings::rewind_mb, 16, 512},
        {"input", "deadzone", &fe_settings::deadzone, 5, 90},
        {"input", "menu_combo", &fe_settings::menu_combo, 0, 3},
    };
    // Resets fe_app before each read, so only the one key under test differs from the defaults.
    auto read_with = [&](const char *section, const char *key, const char *value) {
        reset_app(&descriptor, 0);
        fe_ini_set(&fe_app.ini, section, key, value);
        fe_settings_read();
    };
    for (const auto &r : ranges) {
        const struct {
            int32_t written, read;
        } points[] = {{r.lo - 1, r.lo}, {r.lo, r.lo},      {r.hi, r.hi},
                      {r.hi + 1, r.hi}, {INT32_MIN, r.lo}, {INT32_MAX, r.hi}};
        for (const auto &p : points) {
            char text[16];
            std::snprintf(text, sizeof text, "%d", p.written);
            read_with(r.section, r.key, text);
            EXPECT_EQ(p.read, fe_app.settings.*r.field) << r.key << " = " << p.written;
        }
    }
    // Number forms and clamps together: 0x78 is 120, 010 is 8 and becomes 50, 0 and 12
    // window scales become 1 and 8.
    read_with("display", "brightness", "0x78");
    EXPECT_EQ(120, fe_app.settings.brightness);
    read_with("display", "gamma", "010");
    EXPECT_EQ(50, fe_app.settings.gamma);
    read_with("display", "window_scale", "12");
    EXPECT_EQ(8, fe_app.settings.window_scale);
    // An empty value gives no number, so volume keeps its default of 80 instead of being clamped.
    read_with("audio", "volume", "");
    EXPECT_EQ(80, fe_app.settings.volume);

    // Slot is not clamped: any value outside 1 to 10, such as 11, and text that is not a number
    // leave the reset value 1, while 10 is kept.
    for (const char *slot : {"0", "11", "-3", "x"}) {
        read_with("ui", "slot", slot);
        EXPECT_EQ(1, fe_app.slot) << slot;
    }
    read_with("ui", "slot", "10");
    EXPECT_EQ(10, fe_app.slot);
    // Switches and controller choices are taken as read.
    read_with("display", "fullscreen", "5");
    EXPECT_EQ(5, fe_app.settings.fullscreen);
    read_with("input", "p2_controller", "12");
    EXPECT_EQ(12, fe_app.settings.controller_of_player[1]);
}

TEST(FeBinding, ExactlyThreeIntegers)
{
    const struct {
        const char *text;
        bool ok;
        fe_binding want;
    } cases[] = {
        {"1,2,3", true, {1, 2, 3}},
        {"-1,-1,-1", true, {-1, -1, -1}},
        {"1, 2, 3", true, {1, 2, 3}},
        {"1,2,3 ", true, {1, 2, 3}},
        {"1,2", false, {}},
        {"1,2,3,4", true, {1, 2, 3}}, // what follows the third number is not read
        {"1,2,3x", true, {1, 2, 3}},
        {"70,-1,-1 x", true, {70, -1, -1}},
        {"1 ,2,3", false, {}},
        {"a,b,c", false, {}},
        {"", false, {}},
        {"99999999999,1,1", false, {}},
        {"1,2,-2147483649", false, {}},
    };
    for (const auto &c : cases) {
        fe_binding b = {7, 8, 9};
        EXPECT_EQ(c.ok, fe_binding_parse(c.text, &b)) << c.text;
        // A failed parse must leave every field of the binding at its previous value, here 7, 8,
        // 9.
        fe_binding want = c.ok ? c.want : fe_binding{7, 8, 9};
        EXPECT_EQ(want.key, b.key) << c.text;
        EXPECT_EQ(want.alt_key, b.alt_key) << c.text;
        EXPECT_EQ(want.pad, b.pad) << c.text;
    }
    char out[48];
    // Formats the three fields as decimal numbers separated by commas, in the order key, alt_key,
    // pad.
    fe_binding_format({-1, 224, 101}, out, sizeof out);
    EXPECT_STREQ("-1,224,101", out);
}

TEST_F(Settings, BindingsGadgetsAndDipWordsFromTheFile)
{
    // Gadget lines are enabled, position, size, offset_x, offset_y. Short or malformed lines set
    // only the fields that parse, and out-of-range offsets are clamped.
    write_text(fe_app.settings_path, "[input]\np1_up = 1,2\np1_button1 = 5,6,7\n"
                                     "[hotkeys]\nquick_save = x\nreset = 9,9,9\n"
                                     "[gadgets]\nfps = 1,3\nframe_time = 1,2,0,-999,junk\nlap = 1,1,1,1,9999\n"
                                     "input_display = 1,0,2,2147483647,-2147483648\n"
                                     "[gameplay.alpha]\ndsw1 = 0x1FFFF\ndsw2 = -1\ndsw3 = 0x0000\n"
                                     "[gameplay.beta]\ndsw1 = 0x0001\n");
    start_up();
    EXPECT_EQ(82, fe_app.bindings[0].key); // not three numbers: the default stays
    EXPECT_EQ(7, fe_app.bindings[1].pad);
    // "x" is not three numbers, so quick_save keeps its default key 62.
    EXPECT_EQ(62, fe_app.hotkeys[FE_HOTKEY_QUICK_SAVE].key);
    EXPECT_EQ(9, fe_app.hotkeys[FE_HOTKEY_RESET].alt_key);
    const fe_gadget_config &fps = fe_app.settings.gadgets[FE_GADGET_FPS];
    EXPECT_EQ(1, fps.enabled);
    EXPECT_EQ(3, fps.position);
    EXPECT_EQ(1, fps.size); // fields that do not parse keep their values
    const fe_gadget_config &ft = fe_app.settings.gadgets[FE_GADGET_FRAME_TIME];
    // The offset x range is -400 to 400 and the offset y range is -300 to 300, so -999 becomes
    // -400 and the int32 extremes become 400 and -300. The "junk" y leaves the default 0.
    EXPECT_EQ(-400, ft.offset_x); // offsets are held to the editor's ranges
    EXPECT_EQ(0, ft.offset_y);
    const fe_gadget_config &input = fe_app.settings.gadgets[FE_GADGET_INPUT_DISPLAY];
    EXPECT_EQ(400, input.offset_x);
    EXPECT_EQ(-300, input.offset_y);
    EXPECT_EQ(0, fe_app.settings.gadgets[FE_BUILTIN_GADGETS].enabled); // "lap" is not alpha's
    // 0x1FFFF keeps its low 16 bits, 0xFFFF, and -1 also gives 0xFFFF. dsw3 is ignored because
    // alpha declares two words.
    EXPECT_EQ(0xFFFF, fe_app.settings.dip_words[0]);                   // the low 16 bits
    EXPECT_EQ(0xFFFF, fe_app.settings.dip_words[1]);
    EXPECT_EQ(0xFFFF, fe_app.settings.dip_words[2]); // alpha declares two words

    // The other version's values are read back out of the same store.
    fe_app.hotkeys[FE_HOTKEY_MENU].pad = 5;
    fe_app.settings.gadgets[FE_GADGET_FPS].size = 2;
    fe_app.settings.gadgets[FE_BUILTIN_GADGETS + 1].enabled = 1; // alpha's "timer"
    fe_app.version = 1;
    fe_app.adapter_copy = versions()[1];
    // Re-reading for one version reloads the bindings, the DIP words and the adapter's gadgets
    // from the store already loaded. The built-in gadgets and the hotkeys changed above must
    // survive.
    fe_settings_read_version();
    // The file has no p2_up, so beta's first input gets its default key 96.
    EXPECT_EQ(96, fe_app.bindings[0].key);
    EXPECT_EQ(26, fe_app.bindings[1].key); // p1_up of the store, "1,2", does not parse: beta's default
    // Beta has two inputs, so the third binding is unset at -1.
    EXPECT_EQ(-1, fe_app.bindings[2].key);
    EXPECT_EQ(0x0001, fe_app.settings.dip_words[0]);
    const fe_gadget_config &lap = fe_app.settings.gadgets[FE_BUILTIN_GADGETS];
    EXPECT_EQ(1, lap.enabled);
    // lap's "1,1,1,1,9999" is read now, with its offset y of 9999 clamped to 300.
    EXPECT_EQ(300, lap.offset_y);
    // Beta has one gadget, so the second slot, which held alpha's timer, goes back to its
    // defaults.
    EXPECT_EQ(0, fe_app.settings.gadgets[FE_BUILTIN_GADGETS + 1].enabled); // back to its default
    EXPECT_EQ(0, fe_app.settings.gadgets[FE_BUILTIN_GADGETS + 1].position);
    EXPECT_EQ(2, fe_app.settings.gadgets[FE_GADGET_FPS].size); // built-ins stay
    EXPECT_EQ(5, fe_app.hotkeys[FE_HOTKEY_MENU].pad);          // hotkeys stay
}

TEST_F(Settings, GadgetKeysFollowTheAdaptersGadgetCount)
{
    fe_adapter single = versions()[0];
    const struct {
        int count;
        const char *present;
        const char *absent;
    } cases[] = {
        {-3, "", "fps frame_time input_display score"},     {-2, "fps", "frame_time input_display score"},
        {-1, "fps frame_time", "input_display score"},      {0, "fps frame_time input_display", "score"},
        {1, "fps frame_time input_display score", "timer"},
    };
    // The keys written are the first three plus count of fps, frame_time, input_display, score,
    // timer. A count of -1 keeps only fps and frame_time, 0 keeps the three built-ins, and 1 adds
    // score.
    for (const auto &c : cases) {
        single.gadget_count = c.count;
        reset_app(nullptr, 0, &single);
        std::snprintf(fe_app.settings_path, sizeof fe_app.settings_path, "%s", at("g.ini").c_str());
        fe_settings_save();
        std::string text = read_text(fe_app.settings_path);
        // Matching from a line start to " = " keeps "fps" from matching inside another key, such
        // as toggle_fps.
        auto has_key = [&](const std::string &key) { return text.find("\n" + key + " = ") != std::string::npos; };
        char list[128];
        std::snprintf(list, sizeof list, "%s", c.present);
        // strtok splits the space-separated list in place; the empty list of the first case gives
        // no tokens.
        for (char *k = std::strtok(list, " "); k; k = std::strtok(nullptr, " "))
            EXPECT_TRUE(has_key(k)) << c.count << " " << k;
        std::snprintf(list, sizeof list, "%s", c.absent);
        for (char *k = std::strtok(list, " "); k; k = std::strtok(nullptr, " "))
            EXPECT_FALSE(has_key(k)) << c.count << " " << k;
    }
}

TEST_F(Settings, AWriteFailureIsLoggedAndTheOldFileStays)
{
    write_text(fe_app.settings_path, full_file);
    start_up();
    // Drains the log, so the checks below see only lines written by these saves.
    take_log();

    // A ROM path with a line break cannot be written; the store keeps the
    // old path and nothing is injected.
    std::snprintf(fe_app.rom_path, sizeof fe_app.rom_path, "/roms/evil.zip\n[hotkeys]\nmenu = 1,1,1");
    // The save refuses the path holding a line break. The store and the file keep alpha's old
    // path, and the log names the key and section.
    fe_settings_save();
    std::string text = read_text(fe_app.settings_path);
    EXPECT_NE(std::string::npos, text.find("\nrom_alpha = /roms/alpha set.zip\n"));
    EXPECT_EQ(std::string::npos, text.find("evil"));
    EXPECT_NE(std::string::npos,
              take_log().find("setting rom_alpha of [paths] not saved: its value holds a line break"));

    // The target is a folder now: the save fails with its log line.
    std::snprintf(fe_app.settings_path, sizeof fe_app.settings_path, "%s", at("folder.ini").c_str());
    // The settings path is now a folder with a file in it, so the write fails. The log line must
    // name the path, and the folder's contents must be left as they were.
    ASSERT_EQ(0, mkdir(fe_app.settings_path, 0755));
    write_text(at("folder.ini/inside"), "x");
    fe_settings_save();
    std::string log = take_log();
    EXPECT_NE(std::string::npos, log.find("could not write settings to " + at("folder.ini"))) << log;
    EXPECT_EQ("x", read_text(at("folder.ini/inside")));
}
