// The common error type: a message with the chain of causes underneath it.
#pragma once

#include <expected>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/core.h>

namespace vantric {

class Error {
public:
    Error() = default;
    explicit Error(std::string message) : message_(std::move(message)) {}

    template <typename... Args>
    static Error format(fmt::format_string<Args...> text, Args&&... args) {
        return Error(fmt::format(text, std::forward<Args>(args)...));
    }

    const std::string& message() const { return message_; }
    // Underlying causes, outermost first.
    const std::vector<std::string>& causes() const { return causes_; }

    // Wraps this error under a new outer message; the old message becomes the first cause.
    Error context(std::string outer) const&;
    Error context(std::string outer) &&;
    template <typename... Args>
    Error context(fmt::format_string<Args...> text, Args&&... args) && {
        return std::move(*this).context(fmt::format(text, std::forward<Args>(args)...));
    }

    // "message: cause 1: cause 2"
    std::string chain() const;
    // "message", then when causes exist a blank line, "Caused by:" and one cause per line indented by four
    // blanks, numbered from 0 when there are two or more.
    std::string detailed() const;

    bool operator==(const Error&) const = default;

private:
    std::string message_;
    std::vector<std::string> causes_;
};

// std::expected with `.context(...)` to wrap the error on the way out. A dropped result is a warning: handle
// it, or say with `(void)` and a comment why dropping it is right.
template <typename T>
class [[nodiscard]] Result : public std::expected<T, Error> {
public:
    using std::expected<T, Error>::expected;
    Result(const std::expected<T, Error>& other) : std::expected<T, Error>(other) {}
    Result(std::expected<T, Error>&& other) : std::expected<T, Error>(std::move(other)) {}
    Result(Error error) : std::expected<T, Error>(std::unexpect, std::move(error)) {}

    template <typename... Args>
    Result context(fmt::format_string<Args...> text, Args&&... args) && {
        if (this->has_value()) return std::move(*this);
        return Result(std::move(this->error()).context(fmt::format(text, std::forward<Args>(args)...)));
    }
};

using Status = Result<void>;

inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

template <typename... Args>
std::unexpected<Error> fail(fmt::format_string<Args...> text, Args&&... args) {
    return std::unexpected<Error>(Error(fmt::format(text, std::forward<Args>(args)...)));
}

// An internal invariant was broken: the operation aborts and the panic hook reports it.
class InvariantFailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A format string together with the place that wrote it, so that the panic report names the caller.
template <typename... Args>
struct LocatedFormat {
    fmt::format_string<Args...> text;
    std::source_location location;

    template <typename S>
    consteval LocatedFormat(const S& s, std::source_location where = std::source_location::current())
        : text(s), location(where) {}
};

// Reports the failure through the panic handler (common/panic.h), then throws `InvariantFailure`.
[[noreturn]] void invariant_failure(std::string message,
                                    std::source_location where = std::source_location::current());

template <typename... Args>
[[noreturn]] void invariant_failure(LocatedFormat<std::type_identity_t<Args>...> text, Args&&... args) {
    invariant_failure(fmt::format(text.text, std::forward<Args>(args)...), text.location);
}

}  // namespace vantric

// Propagates the error of a Result-valued expression out of the enclosing function; yields its value.
#define VANTRIC_TRY(expr)                                                          \
    ({                                                                             \
        auto&& vantric_try_result_ = (expr);                                       \
        if (!vantric_try_result_) return ::vantric::fail(std::move(vantric_try_result_).error()); \
        std::move(vantric_try_result_).value();                                    \
    })

// As VANTRIC_TRY, wrapping a propagated error in a context message first.
#define VANTRIC_TRY_CONTEXT(expr, ...)                                             \
    ({                                                                             \
        auto&& vantric_try_result_ = (expr);                                       \
        if (!vantric_try_result_)                                                  \
            return ::vantric::fail(std::move(vantric_try_result_).error().context(fmt::format(__VA_ARGS__))); \
        std::move(vantric_try_result_).value();                                    \
    })
