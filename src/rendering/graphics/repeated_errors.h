// Failures that would come back every frame are reported once per object and cause: a frame-rate loop must not
// fill the console with sixty copies a second of the same line. A success of the object forgets its causes, so
// that a later failure is reported again.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace vantric::rendering::graphics {

class RepeatedErrors {
public:
    // True when this object has not failed with this cause since it last succeeded (the caller reports it).
    bool first(std::string_view object, std::string_view cause);
    // The object worked again: its next failure is new.
    void succeeded(std::string_view object);
    bool failing(std::string_view object) const;

private:
    std::unordered_map<std::string, std::unordered_set<std::string>> failing_;
};

}  // namespace vantric::rendering::graphics
