// Finding an entry of one of the App's dataset lists by its id number, for the dispatchers.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vantric::app::commands {

// The first entry of `list` whose id has the number `id`, or null.
template <typename List>
auto* find_dataset(List& list, std::uint64_t id) {
    auto found = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id.value == id; });
    return found == list.end() ? nullptr : &*found;
}

}  // namespace vantric::app::commands
