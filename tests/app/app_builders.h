// Small builders of the App's dataset entries for the shell tests.
#pragma once

#include <string>

#include "app/app_state.h"

namespace vantric::app::test {

// An entry with its id and name, saved as it is (as opened from a saved project); every other field at its
// default.
template <typename Entry, typename Id>
Entry dataset(Id id, std::string name = {}) {
    Entry entry;
    entry.id = id;
    entry.name = std::move(name);
    entry.header.saved_revision = entry.header.revision;
    return entry;
}

}  // namespace vantric::app::test
