/*
 * Checks the board's adapter records, copies the chosen one into the frontend state and starts
 * fe_run. fe_main takes a descriptor of several versions and picks one with "--version <id>";
 * fe_main_single hosts one adapter with no descriptor. Both first clear the whole state and return
 * 1 without starting when a record fails the checks. fe_version_rom_path then answers with the ROM
 * path the state keeps for a version.
 */
#include "frontend/fe_entry.h"

#include <cmath>
#include <cstring>

namespace {

// The largest frame side: a save state's half-size thumbnail holds at most 1024.
constexpr int FE_MAX_FRAME_SIDE = 2048;
// The sound buffer of one frame: 16 + 2 samples per stereo frame.
constexpr int FE_MAX_AUDIO_FRAMES = 65536;
constexpr double FE_MAX_AUDIO_RATE = 384000.0;

// Everything the frontend sizes buffers, tables and loops by is checked
// before the first use, as are the callbacks it calls without a test.
bool adapter_ok(const fe_adapter &a)
{
    if (!a.id || !a.title)
        return false;
    // The input count is bounded by the fixed size of the bindings and input-state arrays; inputs
    // may be null only when the count is 0.
    if (a.input_count < 0 || a.input_count > FE_MAX_INPUTS || (a.input_count > 0 && !a.inputs))
        return false;
    if (a.gadget_count > FE_MAX_ADAPTER_GADGETS || (a.gadget_count > 0 && !a.gadgets))
        return false;
    for (int g = 0; g < a.gadget_count; g++)
        if (!a.gadgets[g].key || !a.gadgets[g].text)
            return false;
    // dip_words is bounded by the settings' DIP word array, and each DIP below must name a word
    // inside it and have no more choices than its array holds.
    if (a.dip_words < 0 || a.dip_words > FE_DIP_WORDS || a.dip_count < 0 || (a.dip_count > 0 && !a.dips))
        return false;
    for (int d = 0; d < a.dip_count; d++) {
        const fe_dip_def &dip = a.dips[d];
        if (dip.word < 0 || dip.word >= a.dip_words || dip.choice_count < 0 || dip.choice_count > FE_DIP_CHOICES_MAX)
            return false;
    }
    // isfinite rejects NaN and infinity; a zero or negative value fails too.
    if (!std::isfinite(a.fps) || a.fps <= 0.0)
        return false;
    if (a.width < 1 || a.height < 1 || a.width > FE_MAX_FRAME_SIDE || a.height > FE_MAX_FRAME_SIDE)
        return false;
    if (a.audio_frames_max < 0 || a.audio_frames_max > FE_MAX_AUDIO_FRAMES)
        return false;
    if (!std::isfinite(a.audio_rate) || a.audio_rate <= 0.0 || a.audio_rate > FE_MAX_AUDIO_RATE)
        return false;
    if (!std::isfinite(a.aspect) || a.aspect <= 0.0)
        return false;
    return a.check_rom && a.load_rom && a.reset && a.set_dips && a.set_inputs && a.run_frame &&
           (a.get_frame32 || a.get_frame16);
}

bool descriptor_ok(const fe_descriptor *descriptor)
{
    if (!descriptor || descriptor->adapter_count < 1 || descriptor->adapter_count > FE_MAX_VERSIONS ||
        !descriptor->adapters)
        return false;
    for (int i = 0; i < descriptor->adapter_count; i++)
        if (!adapter_ok(descriptor->adapters[i]))
            return false;
    return true;
}

void select_adapter(const fe_adapter *adapter)
{
    // The copy lets profile overrides change fields without touching the board's const record.
    fe_app.adapter_copy = *adapter;
    fe_app.adapter = &fe_app.adapter_copy;
}

} // namespace

int fe_main(const fe_descriptor *descriptor, int argc, char **argv)
{
    std::memset(&fe_app, 0, sizeof fe_app);
    if (!descriptor_ok(descriptor))
        return 1;
    fe_app.descriptor = descriptor;
    // "i + 1 < argc" ensures the id follows the flag. A later match wins, and an unknown id leaves
    // version 0: with ids "a" and "b", "--version b" selects 1.
    for (int i = 1; i + 1 < argc; i++) {
        if (std::strcmp(argv[i], "--version") != 0)
            continue;
        for (int v = 0; v < descriptor->adapter_count; v++)
            if (std::strcmp(argv[i + 1], descriptor->adapters[v].id) == 0)
                fe_app.version = v;
    }
    select_adapter(&descriptor->adapters[fe_app.version]);
    return fe_run(argc, argv);
}

int fe_main_single(const fe_adapter *adapter, int argc, char **argv)
{
    std::memset(&fe_app, 0, sizeof fe_app);
    if (!adapter || !adapter_ok(*adapter))
        return 1;
    select_adapter(adapter);
    return fe_run(argc, argv);
}

const char *fe_version_rom_path(const char *version_id)
{
    const fe_descriptor *d = fe_app.descriptor;
    if (!d || !version_id)
        return "";
    for (int v = 0; v < d->adapter_count; v++) {
        if (!d->adapters[v].id || std::strcmp(d->adapters[v].id, version_id) != 0)
            continue;
        // The selected version's path is kept in rom_path, the others' in rom_paths; an unknown id
        // or no descriptor gives "" rather than null.
        return v == fe_app.version ? fe_app.rom_path : fe_app.rom_paths[v];
    }
    return "";
}
