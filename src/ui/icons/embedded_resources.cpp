/*
 * Finds an embedded resource by exact path through binary search, which needs the table sorted
 * ascending by path.
 */
#include "ui/icons/embedded_resources.h"

#include <algorithm>

namespace vantric::ui::icons {

const EmbeddedResource* find_embedded_resource(std::string_view path) {
    const auto table = embedded_resources();
    const auto found = std::lower_bound(table.begin(), table.end(), path,
                                        [](const EmbeddedResource& entry, std::string_view p) { return entry.path < p; });
    // A missing path lands on the next greater entry or the end.
    if (found == table.end() || found->path != path) return nullptr;
    return &*found;
}

}  // namespace vantric::ui::icons
