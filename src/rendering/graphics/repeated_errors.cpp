/*
 * Keeps a set of causes per object, which exists from the object's first failure until its next
 * success.
 */
#include "rendering/graphics/repeated_errors.h"

namespace vantric::rendering::graphics {

bool RepeatedErrors::first(std::string_view object, std::string_view cause) {
    return failing_[std::string(object)].emplace(cause).second;
}

void RepeatedErrors::succeeded(std::string_view object) {
    // With nothing failing, this returns before a key string is built.
    if (failing_.empty()) return;
    if (auto it = failing_.find(std::string(object)); it != failing_.end()) failing_.erase(it);
}

bool RepeatedErrors::failing(std::string_view object) const { return failing_.contains(std::string(object)); }

}  // namespace vantric::rendering::graphics
