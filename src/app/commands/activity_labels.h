// The activity each command runs in: a title and a detail made from the command, or none for the commands
// that stay silent unless they fail.
#pragma once

#include <optional>
#include <string>

#include "app/commands/command.h"
#include "logging/activity.h"

namespace vantric::app::commands {

std::optional<logging::ActivityLabel> command_activity_label(const Command& command);

// Shortest decimal text that reads back to the same value, never in exponent notation (1.0 is "1").
std::string detail_number(double value);
std::string detail_number(float value);

}  // namespace vantric::app::commands
