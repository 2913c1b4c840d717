#pragma once

#include "engine/jobs/cancellation_token.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::host::channel {

/// The JSON type a command argument must have; checked before the command runs.
enum class ArgumentType {
    String,
    Boolean,
    UnsignedInteger,
    Bytes,
    Object,
    StringArray,
    NullableString,
};

struct ArgumentSpec {
    std::string_view name; ///< the exact key, case-sensitive
    ArgumentType type;
    /// May be left out of the call; the command asks `Arguments::has` before reading it.
    bool optional = false;
    /// The page's name for the shape of an object argument (declared in `ui/lib/host.ts`);
    /// empty: any object.
    std::string_view shape = {};
};

/// Quick commands are answered by the dispatcher itself; blocking ones (files, dialogs,
/// network) run on the worker pool; conversion jobs run on a thread of their own, registered
/// under the call's "job" id so that they can be cancelled from the moment they are dispatched.
enum class Runs { Direct, Blocking, Job };

/// A command's answer: a JSON result or one user-facing sentence.
using CommandResult = std::expected<nlohmann::json, std::string>;

/// The checked arguments of one call. Getters may only be asked for declared arguments.
class Arguments {
public:
    Arguments(nlohmann::json values, std::map<std::string, std::string, std::less<>> byte_arrays)
        : m_values(std::move(values)), m_byte_arrays(std::move(byte_arrays)) {}

    /// Whether the call carried the argument (always true for one that is not optional).
    [[nodiscard]] bool has(std::string_view name) const;
    [[nodiscard]] const std::string &string(std::string_view name) const;
    [[nodiscard]] std::optional<std::string> nullable_string(std::string_view name) const;
    [[nodiscard]] bool boolean(std::string_view name) const;
    [[nodiscard]] std::uint64_t unsigned_integer(std::string_view name) const;
    [[nodiscard]] const std::string &bytes(std::string_view name) const;
    [[nodiscard]] const nlohmann::json &json(std::string_view name) const;

private:
    nlohmann::json m_values;
    std::map<std::string, std::string, std::less<>> m_byte_arrays;
};

/// One entry of the command table.
struct Command {
    std::string_view name;
    Runs runs;
    std::vector<ArgumentSpec> arguments;
    /// The JSON the command answers, written as a TypeScript type: the page's declaration of
    /// the command (`ui/lib/host-commands.ts`) is generated from it. Named types come from
    /// `ui/lib/host.ts`.
    std::string_view result = {};
    /// The work of a direct or blocking command.
    std::function<CommandResult(const Arguments &)> run = {};
    /// Answer for a blocking task that fails unexpectedly; the failure's own text otherwise.
    std::optional<std::string_view> failure_message = std::nullopt;
    /// The work of a job command: the token is raised when the page cancels the job (or the
    /// channel shuts down); the command runs its conversion under it.
    std::function<CommandResult(const Arguments &, const jobs::CancellationToken &)> run_as_job =
        {};
};

} // namespace quorvello::host::channel
