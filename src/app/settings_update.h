// Applying new viewer settings: config.toml is written first, and the running program changes only once
// the file is in place, so the file and the live settings never disagree after a successful update.
//
// Interface thread only.
#pragma once

#include "app/settings.h"
#include "common/error.h"

namespace vantric::app {

struct App;

// The handler of the settings update command. On failure nothing of the App changes.
Status save_settings(App& app, const AppSettings& settings);

}  // namespace vantric::app
