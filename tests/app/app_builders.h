// Small builders of the App's dataset entries for the shell tests.
#pragma once

#include <string>

#include "app/loaded_datasets.h"

namespace vantric::app::test {

// An entry with its id and name; every other field at its default.
template <typename Entry, typename Id>
Entry dataset(Id id, std::string name = {}) {
    Entry entry;
    entry.id = id;
    entry.name = std::move(name);
    return entry;
}

}  // namespace vantric::app::test
