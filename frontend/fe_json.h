// A small JSON reader for the game profiles: objects are walked through a
// key callback, every other value is read by the caller's choice of
// function or skipped. The first error stops the parse and keeps its message;
// the cursor then stays where it happened. The text need not end in a NUL.
#pragma once

#include <cstddef>
#include <cstdint>

struct fe_json_parser {
    const char *cursor;
    const char *end;
    int32_t failed;
    char message[128];
};

// Called with the cursor on the key's value, which it must consume.
using fe_json_key_fn = void (*)(fe_json_parser *parser, void *target, const char *key);

constexpr int FE_JSON_MAX_DEPTH = 33;

void fe_json_init(fe_json_parser *parser, const char *text, size_t length);
void fe_json_fail(fe_json_parser *parser, const char *message);
void fe_json_skip_space(fe_json_parser *parser);
void fe_json_object(fe_json_parser *parser, void *target, fe_json_key_fn on_key);
// Reads a string into out (capacity - 1 bytes and a NUL; the rest is
// dropped), or drops it all when out is null.
bool fe_json_string(fe_json_parser *parser, char *out, size_t capacity);
double fe_json_number(fe_json_parser *parser);
// A number's integer part; a number beyond the int32_t range, or none, fails the parse.
int32_t fe_json_int(fe_json_parser *parser);
// 1 for true, 0 for false, -1 for null (and on an error).
int fe_json_bool(fe_json_parser *parser);
void fe_json_skip(fe_json_parser *parser, int depth);
// Consumes the literal when the text continues with it.
bool fe_json_match(fe_json_parser *parser, const char *literal);
// 1 plus the newlines before the cursor.
int fe_json_line(const fe_json_parser *parser, const char *text);
