// Input movies: a save state of the moment recording began, then the input
// word of every emulated frame. Recording appends to a file of the movies
// folder; playback loads the newest movie of the current version, restores
// its state and feeds its words to the frame step instead of the controls.
#include "frontend/fe_movie.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "frontend/fe_app.h"
#include "frontend/fe_audio.h"
#include "frontend/fe_files.h"
#include "frontend/fe_frame.h"
#include "frontend/fe_rewind.h"
#include "frontend/fe_state.h"
#include "frontend/ui/fe_dialogs.h"
#include "frontend/ui/fe_menu.h"

namespace {

const uint8_t MAGIC[8] = {'F', 'E', 'M', 'O', 'V', 'I', 'E', '1'};
constexpr size_t HEADER_SIZE = 12;
constexpr size_t NAME_SIZE = 128;
// Names tried within one second: "<stamp>.femv", then "<stamp>_02.femv" up
// to "_99", which sort after the plain one so the newest is still the greatest.
constexpr int NAME_TRIES = 99;

void put_u32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}

uint32_t get_u32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

FILE *recording() { return static_cast<FILE *>(fe_app.movie.record); }

// A file made by this call: an existing one is never opened, so a second
// recording within the same second cannot cut the first one short.
FILE *create_new(const char *path)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(path);
    }
    return f;
}

// Opens a new movie file named after the local time; null with errno set.
FILE *open_movie_file(const char *id, char *name, char *path)
{
    const time_t now = std::time(nullptr);
    struct tm local;
    char stamp[32] = "";
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    for (int n = 1; n <= NAME_TRIES; n++) {
        if (n == 1)
            std::snprintf(name, NAME_SIZE, "movie-%s-%s.femv", id, stamp);
        else
            std::snprintf(name, NAME_SIZE, "movie-%s-%s_%02d.femv", id, stamp, n);
        if (!fe_app.movies_dir[0] || !fe_path_join(path, FE_MAX_PATH, fe_app.movies_dir, name))
            return nullptr;
        if (FILE *f = create_new(path))
            return f;
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

} // namespace

void fe_movie_stop()
{
    fe_movie &m = fe_app.movie;
    if (m.record) {
        std::fclose(recording());
        m.record = nullptr;
        fe_toast("Recording saved");
    }
    if (m.play) {
        std::free(m.play);
        m.play = nullptr;
        m.play_size = 0;
        m.play_pos = 0;
        fe_toast("Playback finished");
        fe_log("movie playback finished");
    }
    m.status[0] = 0;
}

void fe_movie_record_stop() { fe_movie_stop(); }

void fe_movie_record_start()
{
    fe_movie_stop();
    size_t length = 0;
    uint8_t *container = fe_state_build(&length);
    if (!container) {
        fe_toast("Cannot start recording");
        return;
    }
    const fe_adapter *a = fe_app.adapter;
    char name[NAME_SIZE] = "";
    char path[FE_MAX_PATH] = "";
    FILE *f = open_movie_file(a->id ? a->id : "", name, path);
    if (!f) {
        std::free(container);
        fe_toast("Cannot write %s", path);
        return;
    }

    // A movie without its whole state could never play: the header and the
    // state are flushed at once, and a file that did not take them goes.
    uint8_t header[HEADER_SIZE];
    std::memcpy(header, MAGIC, sizeof MAGIC);
    put_u32(header + 8, uint32_t(length));
    const bool ok = length <= UINT32_MAX && std::fwrite(header, 1, sizeof header, f) == sizeof header &&
                    std::fwrite(container, 1, length, f) == length && std::fflush(f) == 0;
    std::free(container);
    if (!ok) {
        std::fclose(f);
        std::remove(path);
        fe_toast("Cannot write %s", path);
        return;
    }
    fe_app.movie.record = f;
    std::snprintf(fe_app.movie.status, sizeof fe_app.movie.status, "REC %.123s", name);
    fe_toast("Recording inputs to %s", name);
}

void fe_movie_play_latest()
{
    fe_movie_stop();
    const fe_adapter *a = fe_app.adapter;
    if (!a)
        return;

    char prefix[NAME_SIZE];
    std::snprintf(prefix, sizeof prefix, "movie-%s-", a->id ? a->id : "");
    const size_t prefix_len = std::strlen(prefix);
    fe_dir_entry *list = nullptr;
    const int count = fe_list_dir(fe_app.movies_dir, &list);
    const char *best = nullptr;
    for (int i = 0; i < count; i++) {
        const char *name = list[i].name;
        const char *dot = std::strrchr(name, '.');
        if (list[i].is_dir || !dot || std::strcmp(dot, ".femv") != 0 || std::strncmp(name, prefix, prefix_len) != 0)
            continue;
        if (!best || std::strcmp(name, best) > 0)
            best = name;
    }
    char name[NAME_SIZE] = "";
    char path[FE_MAX_PATH] = "";
    const bool found = best && fe_path_join(path, sizeof path, fe_app.movies_dir, best);
    if (best)
        std::snprintf(name, sizeof name, "%.127s", best);
    std::free(list);
    if (!found) {
        fe_toast("No recorded movies yet");
        return;
    }

    size_t length = 0;
    uint8_t *data = reinterpret_cast<uint8_t *>(fe_read_file(path, &length));
    if (!data || length < HEADER_SIZE || std::memcmp(data, MAGIC, sizeof MAGIC) != 0) {
        std::free(data);
        fe_toast("Movie file is not valid");
        return;
    }
    const uint64_t state_len = get_u32(data + 8);
    if (uint64_t(length) < state_len + HEADER_SIZE) {
        std::free(data);
        fe_toast("Movie file is truncated");
        return;
    }

    char message[FE_STATE_MESSAGE_SIZE] = "";
    size_t payload_len = 0;
    const long at =
        fe_state_parse(data + HEADER_SIZE, size_t(state_len), nullptr, &payload_len, message, sizeof message);
    bool ok = at >= 0;
    if (ok && !a->load_state) {
        std::snprintf(message, sizeof message, "this game has no save states");
        ok = false;
    }
    if (ok) {
        message[0] = 0;
        ok = a->load_state(data + HEADER_SIZE + at, payload_len, message, sizeof message);
    }
    if (!ok) {
        std::free(data);
        fe_message_box("Cannot play movie", "%s", message);
        return;
    }

    if (a->rewind_save)
        fe_rewind_reset();
    fe_movie &m = fe_app.movie;
    m.play = data;
    m.play_size = length;
    m.play_pos = HEADER_SIZE + state_len;
    fe_app.running = 1;
    fe_input_clear();
    if (a->set_inputs && fe_app.rom_loaded)
        a->set_inputs(0);
    fe_audio_flush();
    std::snprintf(m.status, sizeof m.status, "PLAY %.122s", name);
}

bool fe_movie_next_word(uint32_t *word)
{
    fe_movie &m = fe_app.movie;
    if (!m.play)
        return false;
    if (m.play_pos + 4 > m.play_size) {
        fe_movie_stop();
        *word = 0;
        return true;
    }
    *word = get_u32(m.play + m.play_pos);
    m.play_pos += 4;
    return true;
}

void fe_movie_write_word(uint32_t word)
{
    if (FILE *f = recording()) {
        uint8_t bytes[4];
        put_u32(bytes, word);
        std::fwrite(bytes, 1, sizeof bytes, f);
    }
}
