// Game profiles: the JSON reader's rules and messages, the search for the
// file, the overrides of the adapter copy and the feature negotiation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "frontend/fe_json.h"
#include "frontend/fe_profile.h"
#include "test_util.h"

using fe_test::write_text;

namespace {

// These stubs give the adapter non-null state and NVRAM callbacks, which feature negotiation reads
// as support.
void *save_state(size_t *length)
{
    *length = 0;
    return nullptr;
}
bool check_state(const void *, size_t, char *, size_t) { return true; }
bool load_state(const void *, size_t, char *, size_t) { return true; }
size_t get_nvram(uint8_t *, size_t) { return 0; }
bool set_nvram(const uint8_t *, size_t) { return true; }

// Sets every field a profile can override to a known value, so a test can tell an overridden field
// from one the adapter kept. Aspect 4/3 and players 2 are the baselines that later checks compare
// against.
fe_adapter full_adapter(const char *id)
{
    fe_adapter a{};
    a.id = id;
    a.title = "Adapter Title";
    a.subtitle = "Adapter Subtitle";
    a.rom_hint = "alpha.zip";
    a.width = 320;
    a.height = 240;
    a.aspect = 4.0 / 3.0;
    a.rotation = 0;
    a.players = 2;
    a.save_state = save_state;
    a.check_state = check_state;
    a.load_state = load_state;
    a.get_nvram = get_nvram;
    a.set_nvram = set_nvram;
    return a;
}

// Two adapters, so a profile with id 'beta' names a known game that is not the running one.
const fe_adapter adapters[2] = {full_adapter("alpha"), full_adapter("beta")};
// The descriptor's "prog" names the share folder that is searched for profiles
// (share/prog/profiles).
const fe_descriptor descriptor = {"prog", "Program", "About", adapters, 2, "Game", "Select Game"};

// One parse case holds a label for failure messages, the JSON text, the expected error and an
// optional callback that checks the parsed fields.
struct Case {
    const char *what;
    std::string json;
    const char *error; // null: accepted
    std::function<void(const fe_profile &)> check;
};

} // namespace

TEST(FeProfileParse, AcceptedProfiles)
{
    // 33 empty arrays inside the object are still within the depth limit; 34 are not.
    const std::string deep_ok = "{\"x\": " + std::string(33, '[') + std::string(33, ']') + "}";
    const Case cases[] = {
        {"every key",
         R"({
  "id": "alpha", "title": "The Title", "subtitle": "Sub", "manufacturer": "Maker", "year": "1998",
  "rom_hint": "alpha.zip", "players": 2,
  "display": {"aspect": 1.25, "rotation": 270, "integer_scale": true},
  "features": {"save_states": true, "rewind": false, "nvram": null, "input_movies": true,
               "gadgets": false, "input_display": true, "screenshots": true, "widescreen": false},
  "theme": {"accent": "Jade"}
})",
         nullptr,
         [](const fe_profile &p) {
             EXPECT_STREQ("alpha", p.id);
             EXPECT_STREQ("The Title", p.title);
             EXPECT_STREQ("Sub", p.subtitle);
             EXPECT_STREQ("Maker", p.manufacturer);
             EXPECT_STREQ("1998", p.year);
             EXPECT_STREQ("alpha.zip", p.rom_hint);
             EXPECT_EQ(2, p.players);
             EXPECT_EQ(1.25, p.aspect);
             EXPECT_EQ(270, p.rotation);
             EXPECT_EQ(1, p.integer_scale);
             // Features come in the order save_states, rewind, nvram, input_movies, gadgets,
             // input_display, screenshots, widescreen. True gives 1, false gives 0, and null gives
             // -1, the same as a missing key.
             const int want[FE_FEATURE_COUNT] = {1, 0, -1, 1, 0, 1, 1, 0};
             for (int i = 0; i < FE_FEATURE_COUNT; i++)
                 EXPECT_EQ(want[i], p.features[i]) << fe_feature_name(i);
             EXPECT_STREQ("Jade", p.accent);
             EXPECT_EQ(1, p.valid);
         }},
        {"empty object: nothing given", "{}", nullptr,
         [](const fe_profile &p) {
             // A missing field is marked by 0 for aspect and players and by -1 for rotation,
             // integer_scale and each feature, so callers can tell "not given" from a given value.
             EXPECT_EQ(0, p.aspect);
             EXPECT_EQ(-1, p.rotation);
             EXPECT_EQ(0, p.players);
             EXPECT_EQ(-1, p.integer_scale);
             for (int f : p.features)
                 EXPECT_EQ(-1, f);
         }},
        {"aspect W:H", R"({"display": {"aspect": "16:9"}})", nullptr,
         [](const fe_profile &p) { EXPECT_DOUBLE_EQ(16.0 / 9.0, p.aspect); }},
        {"aspect 4 is the limit", R"({"display": {"aspect": 4}})", nullptr,
         [](const fe_profile &p) { EXPECT_EQ(4.0, p.aspect); }},
        {"aspect a quarter is the lower limit", R"({"display": {"aspect": "1:4"}})", nullptr,
         [](const fe_profile &p) { EXPECT_EQ(0.25, p.aspect); }},
        {"aspect 0 is not given", R"({"display": {"aspect": 0}})", nullptr,
         [](const fe_profile &p) { EXPECT_EQ(0, p.aspect); }},
        {"players 0 is not given", R"({"players": 0})", nullptr, [](const fe_profile &p) { EXPECT_EQ(0, p.players); }},
        {"players 8, integer part of 8.9", R"({"players": 8.9})", nullptr,
         [](const fe_profile &p) { EXPECT_EQ(8, p.players); }},
        {"year as a number", R"({"year": 1998.7})", nullptr, [](const fe_profile &p) { EXPECT_STREQ("1998", p.year); }},
        {"escapes", R"({"title": "\u0041\u00e9\u41-\n\t\q\"\\\/"})", nullptr,
         [](const fe_profile &p) { EXPECT_STREQ("A?A-\n\tq\"\\/", p.title); }},
        {"strings cut at their field",
         "{\"title\": \"" + std::string(200, 't') + "\", \"year\": \"" + std::string(40, '9') + "\"}", nullptr,
         [](const fe_profile &p) {
             // Over-long strings are cut, not rejected: a 200-character title keeps 95 characters
             // and a 40-character year keeps 15.
             EXPECT_EQ(std::string(95, 't'), p.title);
             EXPECT_EQ(std::string(15, '9'), p.year);
         }},
        {"later duplicates win", R"({"title": "one", "title": "two", "display": {"rotation": 90}, "display": {}})",
         nullptr,
         [](const fe_profile &p) {
             // The later "display": {} leaves the earlier rotation of 90 in place, so a repeated
             // object updates only the keys it names; for plain values the later one wins.
             EXPECT_STREQ("two", p.title);
             EXPECT_EQ(90, p.rotation);
         }},
        {"unknown keys of any shape skipped",
         R"({"extra": {"a": [1, -2.5e3, "s", true, false, null, {}, []]}, "display": {"x": 1}, "features": {"y": 2},
             "theme": {"z": "w"}, "players": 1})",
         nullptr, [](const fe_profile &p) { EXPECT_EQ(1, p.players); }},
        {"33 nested containers are skipped", deep_ok, nullptr, nullptr},
        {"white space after the object", "{}\n\r\t \n", nullptr, nullptr},
    };
    // Each case parses into a fresh fe_profile. The error text is printed only to explain a
    // failure, and the check runs only when the parse succeeded.
    for (const Case &c : cases) {
        fe_profile p;
        // The parser is given the length explicitly and is bounded by it.
        bool ok = fe_profile_parse(&p, c.json.data(), c.json.size());
        EXPECT_TRUE(ok) << c.what << ": " << p.error;
        if (ok && c.check)
            c.check(p);
    }
}

TEST(FeProfileParse, RejectedProfilesAndTheirMessages)
{
    // 34 nested arrays break the depth limit even when empty. deep_number shows the limit counts
    // the depth of any value: a number inside 33 arrays fails where 33 empty arrays pass.
    const std::string deep = "{\"x\": " + std::string(34, '[') + std::string(34, ']') + "}";
    const std::string deep_number = "{\"x\": " + std::string(33, '[') + "1" + std::string(33, ']') + "}";
    const struct {
        const char *what;
        std::string json;
        const char *error;
    } cases[] = {
        {"aspect text", R"({"display": {"aspect": "wide"}})", "line 1: display.aspect must look like \"4:3\""},
        {"aspect text on line 3", "{\n  \"display\": {\n    \"aspect\": \"wide\"\n  }\n}",
         "line 3: display.aspect must look like \"4:3\""},
        {"aspect with a zero", R"({"display": {"aspect": "4:0"}})", "line 1: display.aspect must look like \"4:3\""},
        {"aspect above 4", R"({"display": {"aspect": 4.01}})", "display.aspect is out of range"},
        {"aspect below 0", R"({"display": {"aspect": -1}})", "display.aspect is out of range"},
        {"aspect below a quarter", R"({"display": {"aspect": 0.2499}})", "display.aspect is out of range"},
        {"aspect that draws nothing", R"({"display": {"aspect": 1e-28}})", "display.aspect is out of range"},
        {"aspect W:H far below a quarter", R"({"display": {"aspect": "1:100000"}})", "display.aspect is out of range"},
        {"aspect not a number", R"({"display": {"aspect": nan}})", "display.aspect is out of range"},
        {"players 12", R"({"players": 12})", "players must be 1-8"},
        {"players 9", R"({"players": 9})", "players must be 1-8"},
        {"players -1", R"({"players": -1})", "players must be 1-8"},
        {"players beyond an integer", R"({"players": 1e300})", "line 1: number out of range"},
        {"rotation beyond an integer", "{\n\"display\": {\"rotation\": -3e9}}", "line 2: number out of range"},
        {"year beyond an integer", R"({"year": 1e10})", "line 1: number out of range"},
        {"trailing data", "{} {}", "line 1: trailing data after the profile object"},
        {"trailing data on line 2", "{}\nx", "line 2: trailing data after the profile object"},
        {"nesting too deep", deep, "line 1: nesting too deep"},
        {"a value inside 33 containers", deep_number, "line 1: nesting too deep"},
        {"empty text", "", "line 1: expected an object"},
        {"an array", "[]", "line 1: expected an object"},
        {"a key that is no string", "{1: 2}", "line 1: expected a string"},
        {"no colon", "{\"a\" 1}", "line 1: expected ':'"},
        {"no comma", "{\"a\": 1 \"b\": 2}", "line 1: expected ',' or '}'"},
        {"cut after a value", "{\"a\": 1", "line 1: expected ',' or '}'"},
        {"unterminated string", "{\"title\": \"abc", "line 1: unterminated string"},
        {"backslash at the end", "{\"title\": \"abc\\", "line 1: unterminated string"},
        {"not a number", R"({"players": "two"})", "line 1: expected a number"},
        {"not a bool", R"({"features": {"rewind": 1}})", "line 1: expected true or false"},
        {"a value missing at the end", "{\"x\": ", "line 1: unexpected end"},
        {"array without comma", "{\"x\": [1 2]}", "line 1: expected ',' or a closing bracket"},
        {"object member without colon", "{\"x\": {\"a\" 1}}", "line 1: expected ':'"},
        {"display not an object", "{\n\n\"display\": 4}", "line 3: expected an object"},
    };
    // Every rejection also leaves valid at 0, so a failed parse cannot pass for a usable profile.
    for (const auto &c : cases) {
        fe_profile p;
        EXPECT_FALSE(fe_profile_parse(&p, c.json.data(), c.json.size())) << c.what;
        EXPECT_STREQ(c.error, p.error) << c.what;
        EXPECT_EQ(0, p.valid) << c.what;
    }
}

TEST(FeJson, FirstErrorWinsAndTheCursorStops)
{
    const char text[] = "xyz";
    fe_json_parser parser;
    fe_json_init(&parser, text, 3);
    // A failed number read yields 0.0 and records the first message, and the cursor stays at the
    // failing spot.
    EXPECT_EQ(0.0, fe_json_number(&parser));
    EXPECT_STREQ("expected a number", parser.message);
    const char *at = parser.cursor;
    // Once the parser has failed, a later fail keeps the first message, bool reads return -1 and
    // skip does nothing. A caller may therefore run on and check the message once at the end.
    fe_json_fail(&parser, "second");
    EXPECT_EQ(-1, fe_json_bool(&parser));
    fe_json_skip(&parser, 0);
    EXPECT_STREQ("expected a number", parser.message);
    EXPECT_EQ(at, parser.cursor);

    // A literal is taken only when the text holds all of it.
    fe_json_init(&parser, "tru", 3);
    // "tru" with length 3 is not "true": a literal matches only when all of it lies within the
    // given length.
    EXPECT_FALSE(fe_json_match(&parser, "true"));
    EXPECT_EQ(-1, fe_json_bool(&parser));
    EXPECT_STREQ("expected true or false", parser.message);
}

struct Profiles : fe_test::ScratchDir {
    void SetUp() override
    {
        ScratchDir::SetUp();
        // fe_app is global state shared by all tests; zeroing it first keeps one test's paths,
        // settings or profile from leaking into the next.
        std::memset(&fe_app, 0, sizeof fe_app);
        fe_app.descriptor = &descriptor;
        // The adapter pointer goes to the copy, so profile overrides land in adapter_copy while
        // adapters[0] stays as the baseline.
        fe_app.adapter_copy = adapters[0];
        fe_app.adapter = &fe_app.adapter_copy;
        // data_dir has no trailing slash and exe_dir has one. SearchOrder later drops that slash
        // to show both forms join correctly.
        std::snprintf(fe_app.data_dir, sizeof fe_app.data_dir, "%s/data", root);
        std::snprintf(fe_app.exe_dir, sizeof fe_app.exe_dir, "%s/bin/", root);
        // Three candidate profile folders: the data folder, profiles beside the executable, and
        // share/prog, reached as bin/../share.
        ASSERT_TRUE(fe_make_dirs(at("data/profiles").c_str()));
        ASSERT_TRUE(fe_make_dirs(at("bin/profiles").c_str()));
        ASSERT_TRUE(fe_make_dirs(at("share/prog/profiles").c_str()));
    }
    std::string find(const char *given = nullptr)
    {
        char path[FE_MAX_PATH];
        // An empty string means no profile was found.
        return fe_profile_find(&fe_app.adapter_copy, given, path, sizeof path) ? path : "";
    }
    std::string apply(const std::string &json)
    {
        // Restoring adapter_copy before each apply hides overrides from an earlier call. The first
        // take_log drops older output, so only this apply's lines come back.
        write_text(at("data/profiles/alpha.json"), json);
        fe_app.adapter_copy = adapters[0];
        take_log();
        // With nullptr no file is named, so the search runs.
        fe_profile_apply(nullptr);
        return take_log();
    }
};

TEST_F(Profiles, SearchOrder)
{
    const std::string data = at("data/profiles/alpha.json"), exe = at("bin/profiles/alpha.json"),
                      share = at("bin/../share/prog/profiles/alpha.json"), given = at("mine.json");
    // With a file in every place, the given path wins. Removing the others one by one shows the
    // order: data, then exe, then share.
    for (const std::string &f : {data, exe, share, given})
        write_text(f, "{}");
    EXPECT_EQ(given, find(given.c_str()));
    // A given path that doesn't exist, or is a folder, is passed over without error and the normal
    // search takes over.
    EXPECT_EQ(data, find(at("missing.json").c_str())); // not a file: the search
    EXPECT_EQ(data, find(at("data").c_str()));         // a folder is no profile either
    EXPECT_EQ(data, find());
    std::remove(data.c_str());
    EXPECT_EQ(exe, find());
    std::remove(exe.c_str());
    EXPECT_EQ(share, find());
    std::remove(share.c_str());
    EXPECT_EQ("", find());

    // Without the executable's folder only the data folder is searched.
    write_text(share, "{}");
    // An empty exe_dir removes both the folder beside the executable and the share folder, leaving
    // only data.
    fe_app.exe_dir[0] = 0;
    EXPECT_EQ("", find());
    write_text(data, "{}");
    EXPECT_EQ(data, find());

    // The profile name wins over the id; one adapter alone names the share
    // folder after itself.
    fe_app.adapter_copy.profile_name = "other";
    // With profile_name "other", alpha.json no longer counts, and no other.json exists yet.
    EXPECT_EQ("", find());
    // The slash missing from exe_dir must still be supplied when the path is joined.
    std::snprintf(fe_app.exe_dir, sizeof fe_app.exe_dir, "%s/bin", root); // without a final slash
    // Without a descriptor the share folder takes the adapter id, alpha, while the file name still
    // comes from profile_name.
    fe_app.descriptor = nullptr;
    ASSERT_TRUE(fe_make_dirs(at("share/alpha/profiles").c_str()));
    write_text(at("share/alpha/profiles/other.json"), "{}");
    EXPECT_EQ(at("bin/../share/alpha/profiles/other.json"), find());
}

TEST_F(Profiles, OverridesGoToTheCopyOnly)
{
    // Empty strings don't override, and a player count that differs from the adapter's is only
    // reported.
    std::string log = apply(R"({"id": "alpha", "title": "Profile Title", "subtitle": "", "rom_hint": "alt.zip",
                                 "players": 4, "display": {"aspect": "3:4", "rotation": 270}})");
    const fe_adapter &a = fe_app.adapter_copy;
    EXPECT_STREQ("Profile Title", a.title);
    EXPECT_STREQ("Adapter Subtitle", a.subtitle); // empty text: not overridden
    EXPECT_STREQ("alt.zip", a.rom_hint);
    // "3:4" becomes 0.75, and 270 degrees becomes 3 quarter turns.
    EXPECT_DOUBLE_EQ(0.75, a.aspect);
    EXPECT_EQ(3, a.rotation);
    EXPECT_EQ(2, a.players);
    // The const table is untouched, because overrides went only to the copy.
    EXPECT_STREQ("Adapter Title", adapters[0].title);
    EXPECT_EQ(4.0 / 3.0, adapters[0].aspect);
    EXPECT_NE(std::string::npos, log.find("] profile: " + at("data/profiles/alpha.json") + "\n"));
    EXPECT_NE(std::string::npos, log.find("] profile asks for 4 players; the adapter defines 2 (adapter wins)\n"));
    // The path of the applied profile is kept in fe_app.profile.path.
    EXPECT_STREQ(at("data/profiles/alpha.json").c_str(), fe_app.profile.path);

    const struct {
        int degrees, turns;
        bool warned;
    } rotations[] = {{0, 0, false}, {90, 1, false}, {180, 2, false}, {450, 1, false}, {45, 0, true}, {-90, 0, false}};
    for (const auto &r : rotations) {
        // Each apply rewrites the profile and resets the copy, so every rotation starts from the
        // adapter's 0.
        log = apply("{\"display\": {\"rotation\": " + std::to_string(r.degrees) + "}}");
        EXPECT_EQ(r.turns, fe_app.adapter_copy.rotation) << r.degrees;
        std::string warning = "profile rotation " + std::to_string(r.degrees) + " is not a multiple of 90; ignored";
        EXPECT_EQ(r.warned, log.find(warning) != std::string::npos) << r.degrees;
    }
}

TEST_F(Profiles, RomHintIsAFileNameOnly)
{
    // Only the part after the last '/' or '\' is kept, so a hint carries no folders. A hint whose
    // last part is empty or ".." leaves the adapter's alpha.zip in place.
    const struct {
        const char *hint, *used;
    } cases[] = {
        {"../../../etc/passwd", "passwd"},
        {"/abs/dir/set.zip", "set.zip"},
        {"C:\\\\roms\\\\set.zip", "set.zip"}, // JSON escapes for C:\roms\set.zip
        {"sub/", "alpha.zip"},
        {"..", "alpha.zip"},
        {"roms/..", "alpha.zip"},
    };
    for (const auto &c : cases) {
        std::string log = apply(std::string("{\"rom_hint\": \"") + c.hint + "\"}");
        EXPECT_STREQ(c.used, fe_app.adapter_copy.rom_hint) << c.hint;
        // Only the ignored hints are checked for the "names no file" message.
        if (std::strcmp(c.used, "alpha.zip") == 0) {
            EXPECT_NE(std::string::npos, log.find("names no file; ignored")) << c.hint;
        }
    }
}

TEST_F(Profiles, RejectedForeignAndMissingProfilesKeepTheAdapter)
{
    // The id names a different game, so the whole profile is dropped: neither its title nor its
    // rewind=false takes effect.
    std::string log = apply(R"({"id": "beta", "title": "Beta", "features": {"rewind": false}})");
    EXPECT_NE(std::string::npos, log.find("] profile id 'beta' does not match game 'alpha'; ignoring it\n"));
    EXPECT_STREQ("Adapter Title", fe_app.adapter_copy.title);
    EXPECT_EQ(0, fe_app.profile.valid);
    // With no valid profile, every feature of the full adapter is on except widescreen.
    for (int i = 0; i < FE_FEATURE_COUNT; i++)
        EXPECT_EQ(i == FE_FEATURE_WIDESCREEN ? 0 : 1, fe_app.features[i]) << fe_feature_name(i);

    // A profile that fails to parse is logged with the reason and leaves the adapter's values. The
    // stored path is cleared as well.
    log = apply("{\"players\": 12}");
    EXPECT_NE(std::string::npos, log.find("] profile " + at("data/profiles/alpha.json") +
                                          " rejected: players must be 1-8 (using adapter defaults)\n"));
    EXPECT_EQ(0, fe_app.profile.valid);
    EXPECT_EQ(0, fe_app.profile.path[0]);

    std::remove(at("data/profiles/alpha.json").c_str());
    take_log();
    // A given path that doesn't exist falls back to the search, which finds nothing once the data
    // file is gone.
    fe_profile_apply(at("nothing-here.json").c_str());
    log = take_log();
    EXPECT_NE(std::string::npos, log.find("] profile: none found for 'alpha' (using adapter defaults)\n"));

    fe_profile p;
    // fe_profile_load reports a file it cannot read as "cannot read" followed by the path.
    EXPECT_FALSE(fe_profile_load(&p, at("nothing-here.json").c_str()));
    EXPECT_EQ("cannot read " + at("nothing-here.json"), p.error);
}

TEST_F(Profiles, FeatureNegotiation)
{
    // An adapter without states or NVRAM, and a profile that asks for a bit of everything.
    fe_adapter bare = adapters[0];
    // Without these two callbacks, save_states, rewind, nvram and input_movies all report
    // supported=no below.
    bare.save_state = nullptr;
    bare.get_nvram = nullptr;
    write_text(at("data/profiles/alpha.json"), R"({"features": {"save_states": true, "rewind": false, "nvram": null,
        "gadgets": false, "screenshots": true, "widescreen": true}})");
    fe_app.adapter_copy = bare;
    take_log();
    fe_profile_apply(nullptr);
    std::string log = take_log();
    // requested shows yes, no or - (true, false, or null/absent). The result is on when supported
    // and not refused, off when supported but refused, unsupported when asked for but missing, and
    // n/a when missing and not asked for.
    const char *lines[] = {
        "] feature save_states    requested=yes supported=no -> unsupported\n",
        "] feature rewind         requested=no supported=no -> n/a\n",
        "] feature nvram          requested=- supported=no -> n/a\n",
        "] feature input_movies   requested=- supported=no -> n/a\n",
        "] feature gadgets        requested=no supported=yes -> off\n",
        "] feature input_display  requested=- supported=yes -> on\n",
        "] feature screenshots    requested=yes supported=yes -> on\n",
        "] feature widescreen     requested=yes supported=no -> unsupported\n",
    };
    size_t from = 0;
    for (const char *line : lines) {
        // Searching from the previous match checks that the lines appear in this order. A missing
        // line leaves from unchanged, so later lines are still looked for.
        size_t at_line = log.find(line, from);
        EXPECT_NE(std::string::npos, at_line) << line << log;
        from = at_line == std::string::npos ? from : at_line;
    }
    // Only the two features reported as on end up enabled.
    const int enabled[FE_FEATURE_COUNT] = {0, 0, 0, 0, 0, 1, 1, 0};
    for (int i = 0; i < FE_FEATURE_COUNT; i++)
        EXPECT_EQ(enabled[i], fe_app.features[i]) << fe_feature_name(i);
    // The summary joins each "name: result" pair with a comma and two spaces.
    EXPECT_STREQ("save_states: unsupported,  rewind: n/a,  nvram: n/a,  input_movies: n/a,  gadgets: off,  "
                 "input_display: on,  screenshots: on,  widescreen: unsupported",
                 fe_app.features_text);
    // An index outside the feature list names "?".
    EXPECT_STREQ("?", fe_feature_name(8));
    EXPECT_STREQ("?", fe_feature_name(-1));
}
