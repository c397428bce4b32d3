/*
 * Wraps and prints error chains, and raises broken invariants. Both printed forms rely on the
 * causes being stored outermost first.
 */
#include "common/error.h"

#include "common/panic.h"

namespace vantric {

Error Error::context(std::string outer) const& {
    // Copies, then moves the copy into the other overload, so the wrapping order is defined once.
    Error copy = *this;
    return std::move(copy).context(std::move(outer));
}

Error Error::context(std::string outer) && {
    Error wrapped(std::move(outer));
    wrapped.causes_.reserve(causes_.size() + 1);
    // The old message goes in ahead of its own causes: "b" caused by "a", wrapped in "c", reads
    // "c: b: a".
    wrapped.causes_.push_back(std::move(message_));
    for (auto& cause : causes_) wrapped.causes_.push_back(std::move(cause));
    return wrapped;
}

std::string Error::chain() const {
    std::string text = message_;
    for (const auto& cause : causes_) {
        text += ": ";
        text += cause;
    }
    return text;
}

std::string Error::detailed() const {
    std::string text = message_;
    if (causes_.empty()) return text;
    text += "\n\nCaused by:";
    if (causes_.size() == 1) {
        text += "\n    ";
        text += causes_.front();
        return text;
    }
    for (std::size_t i = 0; i < causes_.size(); ++i) text += fmt::format("\n    {}: {}", i, causes_[i]);
    return text;
}

void invariant_failure(std::string message, std::source_location where) {
    // The report only views the message, so it must come before the move into the exception.
    report_panic(PanicInfo{{where.file_name(), where.line(), where.column()}, std::string_view(message)});
    throw InvariantFailure(std::move(message));
}

}  // namespace vantric
