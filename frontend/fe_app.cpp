/*
 * Defines the one frontend state record that fe_app.h declares extern.
 */
#include "frontend/fe_app.h"

fe_app_state fe_app;
