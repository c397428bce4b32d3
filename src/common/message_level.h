// The level of a line for the user's console: 0 and 1 are information (1 a success), 2 a warning, 3 and above
// an error. Shared by the console itself (logging) and the libraries that report lines for it through the
// model's message seam (model/diagnostics.h).
#pragma once

#include <cstdint>

namespace vantric {

enum class MessageLevel : std::uint8_t { Info = 0, Success = 1, Warning = 2, Error = 3 };

}  // namespace vantric
