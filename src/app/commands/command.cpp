#include "app/commands/command.h"

#include "app/commands/command_table.h"
#include "common/error.h"

namespace vantric::app::commands {

std::string_view command_name(CommandKind kind) { return command_row(kind).name; }

std::optional<CommandKind> command_kind_named(std::string_view name) {
    for (const auto& row : command_table)
        if (row.name == name) return row.kind;
    return std::nullopt;
}

PayloadShape payload_shape(CommandKind kind) { return command_row(kind).shape; }

bool requires_open_project(CommandKind kind) { return command_row(kind).needs_project; }

Command::Command(CommandKind kind, CommandPayload payload) : kind_(kind), payload_(std::move(payload)) {
    if (static_cast<std::size_t>(kind) >= command_kind_count)
        invariant_failure("command number {} is out of range", static_cast<unsigned>(kind));
    if (payload_.index() != static_cast<std::size_t>(payload_shape(kind)))
        invariant_failure("Command::{} given the payload of another shape", command_name(kind));
}

}  // namespace vantric::app::commands
