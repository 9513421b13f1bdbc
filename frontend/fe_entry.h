// The frontend's entries: a descriptor of several versions, or one adapter.
#pragma once

#include "frontend/fe_app.h"

int fe_main(const fe_descriptor *descriptor, int argc, char **argv);
int fe_main_single(const fe_adapter *adapter, int argc, char **argv);
const char *fe_version_rom_path(const char *version_id);
// Start-up, the main loop and shutdown; the process exit code.
int fe_run(int argc, char **argv);
