/*
 * Filters block variables by an exact, case-sensitive match of their type name against a fixed
 * list.
 */
#include "app/loaded_datasets.h"

#include <string_view>

namespace vantric::app {

std::vector<const BlockVariable*> list_colorable_block_variables(std::span<const BlockVariable> variables) {
    static constexpr std::string_view colorable[] = {"int",      "short",     "float",     "double",
                                                      "longlong", "namedbyte", "namedshort"};
    std::vector<const BlockVariable*> result;
    for (const auto& variable : variables) {
        for (auto type : colorable) {
            if (variable.type_name == type) {
                // The pointers refer into the caller's span, so they hold only while that storage
                // stays unmoved.
                result.push_back(&variable);
                break;
            }
        }
    }
    return result;
}

}  // namespace vantric::app
