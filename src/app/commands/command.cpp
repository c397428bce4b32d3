/*
 * Answers questions about a command's kind from the command table and builds the Command values
 * that carry a kind with its payload. The typed constructor in the header erases its struct to a
 * shape number and a `void*`; `take_payload` turns these back into the variant, and the public
 * constructor then checks kind against payload, so every construction other than a copy or move
 * passes the same checks.
 */
#include "app/commands/command.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "app/commands/command_table.h"
#include "common/error.h"

namespace vantric::app::commands {

std::string_view command_name(CommandKind kind) { return command_row(kind).name; }

// The match is exact, case included. Names are unique and non-empty by the table's compile-time
// checks, so the first match is the only one and an empty name finds none.
std::optional<CommandKind> command_kind_named(std::string_view name) {
    for (const auto& row : command_table)
        if (row.name == name) return row.kind;
    return std::nullopt;
}

PayloadShape payload_shape(CommandKind kind) { return command_row(kind).shape; }

bool requires_open_project(CommandKind kind) { return command_row(kind).needs_project; }

namespace {

// The payload of the given shape moved out of the struct `payload` points to.
template <std::size_t... Shape>
CommandPayload take_payload(PayloadShape shape, void* payload, std::index_sequence<Shape...>) {
    using Take = CommandPayload (*)(void*);
    // One function per alternative, in variant order, so the shape number is the index:
    // `payload::Flag` is shape 1 and uses `takers[1]`.
    static constexpr Take takers[] = {+[](void* p) {
        using T = std::variant_alternative_t<Shape, CommandPayload>;
        // The cast holds only if `p` points to the struct of that very shape; the caller's object
        // is left moved from.
        return CommandPayload(std::in_place_index<Shape>, std::move(*static_cast<T*>(p)));
    }...};
    return takers[static_cast<std::size_t>(shape)](payload);
}

}  // namespace

Command::Command(CommandKind kind, CommandPayload payload) : kind_(kind), payload_(std::move(payload)) {
    // This has to come first, since the next check looks the kind up in the table by its number.
    // The highest number accepted is 160.
    if (static_cast<std::size_t>(kind) >= command_kind_count)
        invariant_failure("command number {} is out of range", static_cast<unsigned>(kind));
    if (payload_.index() != static_cast<std::size_t>(payload_shape(kind)))
        invariant_failure("Command::{} given the payload of another shape", command_name(kind));
}

Command::Command(CommandKind kind) : Command(kind, CommandPayload(payload::None{})) {}

Command::Command(CommandKind kind, PayloadShape shape, void* payload)
    : Command(kind, take_payload(shape, payload, std::make_index_sequence<std::variant_size_v<CommandPayload>>())) {}

// The payloads move without throwing, so a vector of commands moves them when it grows.
static_assert(std::is_nothrow_move_constructible_v<CommandPayload> && std::is_nothrow_move_assignable_v<CommandPayload>);

Command::Command(const Command& other) = default;
// The kind is copied and the variant keeps its alternative, so a moved-from command still has
// matching kind and shape, but its payload's values may be gone.
Command::Command(Command&& other) noexcept = default;
Command& Command::operator=(const Command& other) = default;
Command& Command::operator=(Command&& other) noexcept = default;
Command::~Command() = default;

}  // namespace vantric::app::commands
