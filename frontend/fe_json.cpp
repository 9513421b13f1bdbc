/*
 * Reads JSON by recursive descent over a text bounded by a cursor and an end pointer. Each reader
 * advances the cursor past what it consumed. Once fe_json_fail sets the failed flag, every reader
 * returns at once, so callers can chain reads and check failed a single time. fe_json_object reads
 * each key and hands its value to a callback, which must consume it with a reader or fe_json_skip.
 * fe_json_line turns the cursor where an error stopped into a line number for the message.
 */
#include "frontend/fe_json.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool at_end(const fe_json_parser *p) { return p->cursor >= p->end; }

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Characters that can belong to what strtod reads (digits, signs, points,
// exponents, hexadecimal digits, "inf" and "nan").
bool is_number_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }

} // namespace

void fe_json_init(fe_json_parser *parser, const char *text, size_t length)
{
    parser->cursor = text;
    parser->end = text + length;
    parser->failed = 0;
    parser->message[0] = 0;
}

void fe_json_fail(fe_json_parser *parser, const char *message)
{
    // Only the first failure is recorded, so the message names the error where parsing stopped
    // rather than a later one.
    if (parser->failed)
        return;
    parser->failed = 1;
    std::snprintf(parser->message, sizeof parser->message, "%s", message);
}

void fe_json_skip_space(fe_json_parser *parser)
{
    if (parser->failed)
        return;
    while (!at_end(parser) && is_space(*parser->cursor))
        parser->cursor++;
}

bool fe_json_match(fe_json_parser *parser, const char *literal)
{
    // The length check comes before memcmp, so the comparison never reads past end, even when the
    // text does not end in a NUL.
    size_t n = std::strlen(literal);
    if (size_t(parser->end - parser->cursor) < n || std::memcmp(parser->cursor, literal, n) != 0)
        return false;
    parser->cursor += n;
    return true;
}

void fe_json_object(fe_json_parser *parser, void *target, fe_json_key_fn on_key)
{
    if (parser->failed)
        return;
    fe_json_skip_space(parser);
    if (!fe_json_match(parser, "{")) {
        fe_json_fail(parser, "expected an object");
        return;
    }
    fe_json_skip_space(parser);
    if (fe_json_match(parser, "}"))
        return;
    for (;;) {
        fe_json_skip_space(parser);
        // Keys are cut to 63 bytes, so two long keys that share their first 63 bytes reach the
        // callback as the same key.
        char key[64];
        fe_json_string(parser, key, sizeof key);
        fe_json_skip_space(parser);
        if (parser->failed)
            return;
        if (!fe_json_match(parser, ":")) {
            fe_json_fail(parser, "expected ':'");
            return;
        }
        fe_json_skip_space(parser);
        // The callback must consume the value. If it neither consumes it nor fails, the next step
        // finds the value instead of ',' or '}' and fails.
        on_key(parser, target, key);
        if (parser->failed)
            return;
        fe_json_skip_space(parser);
        // A trailing comma, as in {"a":1,}, loops back to read a key, and the '}' then fails as
        // "expected a string".
        if (fe_json_match(parser, ","))
            continue;
        if (fe_json_match(parser, "}"))
            return;
        fe_json_fail(parser, "expected ',' or '}'");
        return;
    }
}

bool fe_json_string(fe_json_parser *parser, char *out, size_t capacity)
{
    if (parser->failed)
        return false;
    if (!fe_json_match(parser, "\"")) {
        fe_json_fail(parser, "expected a string");
        return false;
    }
    size_t stored = 0;
    // Characters beyond capacity - 1 are dropped but still consumed, so the cursor always ends
    // past the closing quote.
    auto put = [&](char c) {
        if (out && stored + 1 < capacity)
            out[stored++] = c;
    };
    while (!at_end(parser)) {
        char c = *parser->cursor++;
        if (c == '"') {
            if (out && capacity > 0)
                out[stored] = 0;
            return true;
        }
        if (c != '\\') {
            put(c);
            continue;
        }
        if (at_end(parser))
            break;
        char e = *parser->cursor++;
        if (e == 'n') {
            put('\n');
        } else if (e == 'r') {
            put('\r');
        } else if (e == 't') {
            put('\t');
        } else if (e == 'u') {
            unsigned code = 0;
            for (int i = 0; i < 4 && !at_end(parser) && std::isxdigit(static_cast<unsigned char>(*parser->cursor));
                 i++) {
                char h = *parser->cursor++;
                code = code * 16 + unsigned(std::isdigit(static_cast<unsigned char>(h))
                                                ? h - '0'
                                                : std::tolower(static_cast<unsigned char>(h)) - 87);
            }
            // Only ASCII is kept; the font has nothing else to show.
            put(code < 128 ? char(code) : '?');
        } else {
            put(e);
        }
    }
    if (out && capacity > 0)
        out[stored] = 0;
    fe_json_fail(parser, "unterminated string");
    return false;
}

double fe_json_number(fe_json_parser *parser)
{
    if (parser->failed)
        return 0;
    // strtod wants a NUL-terminated text; the number is copied out first so
    // that it never reads past the end of the profile.
    char buf[128];
    size_t n = 0;
    // Copies the run of number-like characters, up to 127 bytes. strtod then decides how much of
    // the run is a number, and the cursor moves only that far. For example, with "1e5x", strtod
    // stops at x and the cursor advances by 3, leaving x for the next step to reject. Leading
    // spaces are not skipped here, so the caller must skip them first.
    while (n + 1 < sizeof buf && parser->cursor + n < parser->end && is_number_char(parser->cursor[n]))
        n++;
    std::memcpy(buf, parser->cursor, n);
    buf[n] = 0;
    char *stop = nullptr;
    double v = std::strtod(buf, &stop);
    if (stop == buf) {
        fe_json_fail(parser, "expected a number");
        return 0;
    }
    parser->cursor += stop - buf;
    return v;
}

int32_t fe_json_int(fe_json_parser *parser)
{
    double v = fe_json_number(parser);
    if (parser->failed)
        return 0;
    // Converting a double outside the range of the integer is undefined;
    // NaN fails both comparisons.
    if (!(v > -2147483649.0 && v < 2147483648.0)) {
        fe_json_fail(parser, "number out of range");
        return 0;
    }
    return int32_t(v);
}

int fe_json_bool(fe_json_parser *parser)
{
    if (parser->failed)
        return -1;
    fe_json_skip_space(parser);
    if (fe_json_match(parser, "true"))
        return 1;
    if (fe_json_match(parser, "false"))
        return 0;
    if (fe_json_match(parser, "null"))
        return -1;
    fe_json_fail(parser, "expected true or false");
    return -1;
}

void fe_json_skip(fe_json_parser *parser, int depth)
{
    if (parser->failed)
        return;
    fe_json_skip_space(parser);
    // Each bracket level adds one to depth, so the recursion stops at FE_JSON_MAX_DEPTH levels
    // below the first call.
    if (depth >= FE_JSON_MAX_DEPTH) {
        fe_json_fail(parser, "nesting too deep");
        return;
    }
    if (at_end(parser)) {
        fe_json_fail(parser, "unexpected end");
        return;
    }
    char c = *parser->cursor;
    if (c == '"') {
        fe_json_string(parser, nullptr, 0);
        return;
    }
    if (fe_json_match(parser, "true") || fe_json_match(parser, "false") || fe_json_match(parser, "null"))
        return;
    // Anything that is not a string, literal or bracket goes to the number reader, which fails
    // when no number is there.
    if (c != '{' && c != '[') {
        fe_json_number(parser);
        return;
    }
    const char close = c == '{' ? '}' : ']';
    parser->cursor++;
    fe_json_skip_space(parser);
    if (!at_end(parser) && *parser->cursor == close) {
        parser->cursor++;
        return;
    }
    for (;;) {
        // In an object, each member needs a key and a colon before its value. Arrays go straight
        // to the value.
        if (c == '{') {
            fe_json_skip_space(parser);
            fe_json_string(parser, nullptr, 0);
            fe_json_skip_space(parser);
            if (parser->failed)
                return;
            if (!fe_json_match(parser, ":")) {
                fe_json_fail(parser, "expected ':'");
                return;
            }
        }
        fe_json_skip(parser, depth + 1);
        if (parser->failed)
            return;
        fe_json_skip_space(parser);
        if (fe_json_match(parser, ","))
            continue;
        if (!at_end(parser) && *parser->cursor == close) {
            parser->cursor++;
            return;
        }
        fe_json_fail(parser, "expected ',' or a closing bracket");
        return;
    }
}

int fe_json_line(const fe_json_parser *parser, const char *text)
{
    int line = 1;
    // The text must be the same buffer given to fe_json_init. After a failure the cursor stays at
    // the error, so the result is the line where the error occurred.
    for (const char *p = text; p < parser->cursor; p++)
        line += *p == '\n';
    return line;
}
