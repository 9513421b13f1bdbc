#include "frontend/fe_entry.h"

#include <cstring>

namespace {

bool descriptor_ok(const fe_descriptor *descriptor)
{
    if (!descriptor || descriptor->adapter_count < 1 || descriptor->adapter_count > FE_MAX_VERSIONS ||
        !descriptor->adapters)
        return false;
    for (int i = 0; i < descriptor->adapter_count; i++) {
        const fe_adapter &a = descriptor->adapters[i];
        if (a.input_count > FE_MAX_INPUTS || a.gadget_count > FE_MAX_ADAPTER_GADGETS)
            return false;
    }
    return true;
}

void select_adapter(const fe_adapter *adapter)
{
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
    for (int i = 1; i + 1 < argc; i++) {
        if (std::strcmp(argv[i], "--version") != 0)
            continue;
        for (int v = 0; v < descriptor->adapter_count; v++)
            if (descriptor->adapters[v].id && std::strcmp(argv[i + 1], descriptor->adapters[v].id) == 0)
                fe_app.version = v;
    }
    select_adapter(&descriptor->adapters[fe_app.version]);
    return fe_run(argc, argv);
}

int fe_main_single(const fe_adapter *adapter, int argc, char **argv)
{
    std::memset(&fe_app, 0, sizeof fe_app);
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
        return v == fe_app.version ? fe_app.rom_path : fe_app.rom_paths[v];
    }
    return "";
}
