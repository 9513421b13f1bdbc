// Game profiles: per-version JSON files that adjust titles, aspect,
// rotation, features and the accent colour of fe_app.adapter_copy.
#pragma once

#include "frontend/fe_app.h"

const char *fe_feature_name(int feature);
// Finds, loads and applies the profile of the selected version (given: the
// --profile path or null), then negotiates the features and logs them.
// adapter_copy must hold the version's own record: the overridden texts
// point into fe_app.profile.
void fe_profile_apply(const char *given);
// The profile file for an adapter: the given path when it is a file, else
// the search places in order (fe_app.data_dir, fe_app.exe_dir). False when
// none exists.
bool fe_profile_find(const fe_adapter *adapter, const char *given, char *path, size_t size);
bool fe_profile_load(fe_profile *profile, const char *path);
// The text need not end in a NUL; length bytes are read at most.
bool fe_profile_parse(fe_profile *profile, const char *text, size_t length);
