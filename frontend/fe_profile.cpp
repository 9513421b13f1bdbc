/*
 * Turns a JSON game profile into an fe_profile and merges it into the running adapter. Parsing
 * hands each key to a callback that fills the profile. Fields left at -1 mean "not given", which
 * is different from an explicit 0. fe_profile_apply runs the whole chain in order: it finds the
 * file, loads and parses it, checks its id, copies the overrides into fe_app.adapter_copy, then
 * works out fe_app.features and the summary text from what was requested and what the adapter
 * supports.
 */
#include "frontend/fe_profile.h"

#include "frontend/fe_json.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Indexed by the FE_FEATURE_* values, so the order must match them. These names are both the keys
// under "features" and the labels used in the log and the summary text.
const char *const feature_names[FE_FEATURE_COUNT] = {
    "save_states", "rewind", "nvram", "input_movies", "gadgets", "input_display", "screenshots", "widescreen",
};

// Copies text for display, cut to the field.
template <size_t N> void copy_cut(char (&out)[N], const char *text)
{
    size_t n = std::strlen(text);
    // Keeps at most N - 1 bytes so the terminator always fits: with N = 4, "abcdef" becomes "abc".
    n = n < N - 1 ? n : N - 1;
    std::memcpy(out, text, n);
    out[n] = 0;
}

// Passes the array's full size N, so each call site cannot hand the parser a wrong length.
template <size_t N> void read_string(fe_json_parser *parser, char (&out)[N]) { fe_json_string(parser, out, N); }

bool key_is(const char *key, const char *name) { return std::strcmp(key, name) == 0; }

void on_display_key(fe_json_parser *parser, void *target, const char *key)
{
    fe_profile *p = static_cast<fe_profile *>(target);
    // The aspect may be a "w:h" string or a plain number. For example, "16:9" gives 1.777…, while
    // "4:0" fails because both sides must be above zero; the negated test also rejects NaN.
    if (key_is(key, "aspect")) {
        if (parser->cursor < parser->end && *parser->cursor == '"') {
            char text[32];
            read_string(parser, text);
            if (parser->failed)
                return;
            double w = 0, h = 0;
            if (std::sscanf(text, "%lf:%lf", &w, &h) != 2 || !(w > 0) || !(h > 0)) {
                fe_json_fail(parser, "display.aspect must look like \"4:3\"");
                return;
            }
            p->aspect = w / h;
        } else {
            // A bare number is taken as it is; its range is checked only afterwards, in
            // fe_profile_parse.
            p->aspect = fe_json_number(parser);
        }
    } else if (key_is(key, "rotation")) {
        p->rotation = fe_json_int(parser);
    } else if (key_is(key, "integer_scale")) {
        p->integer_scale = fe_json_bool(parser);
    } else {
        // Unknown keys are skipped rather than rejected, so extra fields do not make a profile
        // fail.
        fe_json_skip(parser, 0);
    }
}

void on_features_key(fe_json_parser *parser, void *target, const char *key)
{
    fe_profile *p = static_cast<fe_profile *>(target);
    // A key that matches no feature name is skipped. A feature that is absent keeps the -1 set by
    // fe_profile_parse.
    for (int i = 0; i < FE_FEATURE_COUNT; i++) {
        if (key_is(key, feature_names[i])) {
            p->features[i] = fe_json_bool(parser);
            return;
        }
    }
    fe_json_skip(parser, 0);
}

void on_theme_key(fe_json_parser *parser, void *target, const char *key)
{
    fe_profile *p = static_cast<fe_profile *>(target);
    if (key_is(key, "accent"))
        read_string(parser, p->accent);
    else
        fe_json_skip(parser, 0);
}

void on_key(fe_json_parser *parser, void *target, const char *key)
{
    fe_profile *p = static_cast<fe_profile *>(target);
    if (key_is(key, "id")) {
        read_string(parser, p->id);
    } else if (key_is(key, "title")) {
        read_string(parser, p->title);
    } else if (key_is(key, "subtitle")) {
        read_string(parser, p->subtitle);
    } else if (key_is(key, "manufacturer")) {
        read_string(parser, p->manufacturer);
    } else if (key_is(key, "year")) {
        // The year may be a string or a number. A number such as 1987 is stored as the text
        // "1987"; on a parse failure "0" is written, but the whole parse fails anyway.
        if (parser->cursor < parser->end && *parser->cursor == '"') {
            read_string(parser, p->year);
        } else {
            int32_t year = fe_json_int(parser);
            std::snprintf(p->year, sizeof p->year, "%d", parser->failed ? 0 : year);
        }
    } else if (key_is(key, "rom_hint")) {
        read_string(parser, p->rom_hint);
    } else if (key_is(key, "players")) {
        p->players = fe_json_int(parser);
    } else if (key_is(key, "display")) {
        fe_json_object(parser, p, on_display_key);
    } else if (key_is(key, "features")) {
        fe_json_object(parser, p, on_features_key);
    } else if (key_is(key, "theme")) {
        fe_json_object(parser, p, on_theme_key);
    } else {
        fe_json_skip(parser, 0);
    }
}

bool feature_supported(const fe_adapter &a, int feature)
{
    // Save states need all three callbacks. Rewind and input movies depend on the same callbacks,
    // because both restore states.
    bool states = a.save_state && a.load_state && a.check_state;
    switch (feature) {
    case FE_FEATURE_SAVE_STATES:
    case FE_FEATURE_REWIND:
    case FE_FEATURE_INPUT_MOVIES:
        return states;
    case FE_FEATURE_NVRAM:
        return a.get_nvram && a.set_nvram;
    case FE_FEATURE_GADGETS:
    case FE_FEATURE_INPUT_DISPLAY:
    case FE_FEATURE_SCREENSHOTS:
        return true;
    default:
        return false; // widescreen: no adapter of this board draws beyond its frame
    }
}

// Turns the profile's ROM hint into the bare file name the ROM search joins
// with its folders; a hint that names a folder elsewhere must not lead it
// there. Null when nothing usable is left.
const char *rom_hint_name(const char *hint)
{
    const char *name = fe_path_basename(hint);
    if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return nullptr;
    return name;
}

} // namespace

const char *fe_feature_name(int feature)
{
    // An out-of-range index yields "?" instead of reading past the table.
    return feature >= 0 && feature < FE_FEATURE_COUNT ? feature_names[feature] : "?";
}

bool fe_profile_parse(fe_profile *profile, const char *text, size_t length)
{
    // Everything is zeroed first, then the tri-state fields are set to -1 so that a missing key
    // can be told apart from an explicit false or 0.
    std::memset(profile, 0, sizeof *profile);
    profile->rotation = -1;
    profile->integer_scale = -1;
    for (int i = 0; i < FE_FEATURE_COUNT; i++)
        profile->features[i] = -1;

    fe_json_parser parser;
    fe_json_init(&parser, text, length);
    fe_json_object(&parser, profile, on_key);
    // Only whitespace may follow the object, so text like "{}x" is rejected.
    fe_json_skip_space(&parser);
    if (!parser.failed && parser.cursor < parser.end)
        fe_json_fail(&parser, "trailing data after the profile object");
    if (parser.failed) {
        std::snprintf(profile->error, sizeof profile->error, "line %d: %s", fe_json_line(&parser, text),
                      parser.message);
        return false;
    }
    // The unsigned cast turns a negative value into a huge one, so this single test rejects both
    // negatives and values above 8. For example, -1 becomes 4294967295. A value of 0 passes and
    // means "not given".
    if (uint32_t(profile->players) >= 9) {
        std::snprintf(profile->error, sizeof profile->error, "players must be 1-8");
        return false;
    }
    // 0 is "not given"; below a quarter the picture would be a few pixels
    // wide, or none. NaN fails as well.
    if (!(profile->aspect == 0 || (profile->aspect >= 0.25 && profile->aspect <= 4))) {
        std::snprintf(profile->error, sizeof profile->error, "display.aspect is out of range");
        return false;
    }
    // valid is set only when every check has passed.
    profile->valid = 1;
    return true;
}

bool fe_profile_load(fe_profile *profile, const char *path)
{
    size_t length = 0;
    char *text = fe_read_file(path, &length);
    if (!text) {
        std::memset(profile, 0, sizeof *profile);
        // The precision leaves room for the 12 characters of "cannot read " plus the terminator,
        // so a long path is cut rather than overflowing the field.
        std::snprintf(profile->error, sizeof profile->error, "cannot read %.*s", int(sizeof profile->error) - 13, path);
        return false;
    }
    bool ok = fe_profile_parse(profile, text, length);
    std::free(text);
    // The path is recorded only on success; after a failed parse it stays empty from the memset.
    if (ok)
        copy_cut(profile->path, path);
    return ok;
}

bool fe_profile_find(const fe_adapter *adapter, const char *given, char *path, size_t size)
{
    // An explicitly given file wins, but only if it exists and fits in the buffer together with
    // its terminator.
    if (given && fe_is_file(given) && std::strlen(given) < size) {
        std::memcpy(path, given, std::strlen(given) + 1);
        return true;
    }
    const char *base = adapter->profile_name ? adapter->profile_name : adapter->id ? adapter->id : "";
    char name[96];
    int n = std::snprintf(name, sizeof name, "%s.json", base);
    // A cut name would look up a different file, so the search gives up instead.
    if (n < 0 || size_t(n) >= sizeof name) {
        fe_log("profile name %s.json is too long", base);
        return false;
    }
    const char *program = fe_app.descriptor && fe_app.descriptor->id ? fe_app.descriptor->id : adapter->id;

    // Folders to look in, in order; a candidate that does not fit its buffer
    // is skipped rather than looked up under a cut name.
    char folders[3][FE_MAX_PATH];
    // count grows only for folders whose path fit. Folders are searched in this order: data_dir
    // first, then exe_dir/profiles, then exe_dir/../share/<program>/profiles.
    int count = 0;
    if (fe_app.data_dir[0] && fe_path_join(folders[count], FE_MAX_PATH, fe_app.data_dir, "profiles"))
        count++;
    if (fe_app.exe_dir[0]) {
        if (fe_path_join(folders[count], FE_MAX_PATH, fe_app.exe_dir, "profiles"))
            count++;
        char share[256];
        int m = std::snprintf(share, sizeof share, "../share/%s/profiles", program ? program : "");
        if (m >= 0 && size_t(m) < sizeof share && fe_path_join(folders[count], FE_MAX_PATH, fe_app.exe_dir, share))
            count++;
    }
    for (int i = 0; i < count; i++) {
        char candidate[FE_MAX_PATH];
        if (!fe_path_join(candidate, sizeof candidate, folders[i], name) || !fe_is_file(candidate))
            continue;
        // A hit that is too long for the caller's buffer is passed over, and the next folder is
        // tried.
        if (std::strlen(candidate) >= size)
            continue;
        std::memcpy(path, candidate, std::strlen(candidate) + 1);
        return true;
    }
    return false;
}

void fe_profile_apply(const char *given)
{
    // Overrides go into fe_app.adapter_copy. Its title, subtitle and rom_hint pointers are then
    // aimed at the character arrays inside fe_app.profile.
    fe_adapter &a = fe_app.adapter_copy;
    fe_profile &p = fe_app.profile;
    const char *name = a.profile_name ? a.profile_name : a.id ? a.id : "";

    bool use = false;
    char path[FE_MAX_PATH];
    if (fe_profile_find(&a, given, path, sizeof path)) {
        if (fe_profile_load(&p, path)) {
            fe_log("profile: %s", path);
            use = true;
        } else {
            fe_log("profile %s rejected: %s (using adapter defaults)", path, p.error);
        }
    } else {
        fe_log("profile: none found for '%s' (using adapter defaults)", name);
    }
    // A profile with no id applies to any game that finds it.
    if (use && p.id[0] && std::strcmp(p.id, a.id ? a.id : "") != 0) {
        fe_log("profile id '%s' does not match game '%s'; ignoring it", p.id, a.id ? a.id : "");
        use = false;
    }
    // A rejected or mismatched profile is cleared, so fe_app.profile never holds data that was not
    // applied.
    if (!use)
        std::memset(&p, 0, sizeof p);

    if (use) {
        if (p.title[0])
            a.title = p.title;
        if (p.subtitle[0])
            a.subtitle = p.subtitle;
        if (p.rom_hint[0]) {
            if (const char *hint = rom_hint_name(p.rom_hint))
                a.rom_hint = hint;
            else
                fe_log("profile rom_hint '%s' names no file; ignored", p.rom_hint);
        }
        if (p.aspect > 0)
            a.aspect = p.aspect;
        // The profile's player count is never applied; a mismatch is only logged.
        if (p.players > 0 && p.players != a.players)
            fe_log("profile asks for %d players; the adapter defines %d (adapter wins)", p.players, a.players);
        if (p.rotation >= 0) {
            // Only non-negative multiples of 90 are applied, wrapped to a quarter-turn count: 270
            // gives 3 and 450 gives 1, while 45 is ignored.
            if (p.rotation % 90 != 0)
                fe_log("profile rotation %d is not a multiple of 90; ignored", p.rotation);
            else
                a.rotation = (p.rotation / 90) & 3;
        }
    }

    fe_app.features_text[0] = 0;
    size_t text_len = 0;
    for (int i = 0; i < FE_FEATURE_COUNT; i++) {
        // When no profile is in use, every feature counts as not requested, so each supported one
        // is switched on.
        int requested = use ? p.features[i] : -1;
        bool supported = feature_supported(a, i);
        bool enabled = supported && requested != 0; // not asked for counts as wanted
        fe_app.features[i] = enabled ? 1 : 0;
        // Four possible outcomes: "on"; "off" for a supported feature turned off with 0;
        // "unsupported" when the profile asked for it with 1 but the adapter lacks it; "n/a"
        // otherwise.
        const char *state = enabled ? "on" : supported ? "off" : requested == 1 ? "unsupported" : "n/a";
        fe_log("feature %-14s requested=%s supported=%s -> %s", feature_names[i],
               requested == -1  ? "-"
               : requested != 0 ? "yes"
                                : "no",
               supported ? "yes" : "no", state);
        if (text_len <= 359) {
            int n = std::snprintf(fe_app.features_text + text_len, sizeof fe_app.features_text - text_len, "%s%s: %s",
                                  i ? ",  " : "", feature_names[i], state);
            // snprintf returns the length it wanted to write, so after a cut the offset is clamped
            // to the last byte. This keeps later appends inside the buffer.
            if (n > 0)
                text_len += size_t(n);
            if (text_len >= sizeof fe_app.features_text)
                text_len = sizeof fe_app.features_text - 1;
        }
    }
}
