/*
 * Checks and routes channel calls by name. create fills the name-to-Command map and refuses
 * duplicate names and badly declared job commands. dispatch finds the command and uses
 * check_arguments to turn the JSON into an Arguments value, with byte arrays decoded into their
 * own map. It then runs the work on the calling thread, posts it to the worker pool, or registers
 * and starts it as a job. An unknown name or bad arguments are replied to at once, and run_guarded
 * turns any exception from the work into a message.
 */
#include "host/channel/dispatcher.h"

#include "host/channel/wire.h"

#include <algorithm>
#include <optional>

namespace quorvello::host::channel {
namespace {

// Supplies the wording of type_error's messages; the final return covers values outside the enum.
std::string_view type_name(ArgumentType type) {
    switch (type) {
    case ArgumentType::String:
        return "a string";
    case ArgumentType::Boolean:
        return "a boolean";
    case ArgumentType::UnsignedInteger:
        return "an unsigned integer";
    case ArgumentType::Bytes:
        return "a byte array";
    case ArgumentType::Object:
        return "an object";
    case ArgumentType::StringArray:
        return "an array of strings";
    case ArgumentType::NullableString:
        return "a string or null";
    }
    return "a value";
}

bool has_type(const nlohmann::json &value, ArgumentType type) {
    switch (type) {
    case ArgumentType::String:
        return value.is_string();
    case ArgumentType::Boolean:
        return value.is_boolean();
    case ArgumentType::UnsignedInteger:
        // Accepts a non-negative integer whichever way it is stored. -1 fails, and so does 3.0,
        // because a float is not a number_integer.
        return value.is_number_unsigned() ||
               (value.is_number_integer() && value.get<std::int64_t>() >= 0);
    case ArgumentType::Bytes:
        return is_byte_array(value);
    case ArgumentType::Object:
        return value.is_object();
    case ArgumentType::StringArray:
        // An empty array passes, since all_of over nothing is true.
        return value.is_array() &&
               std::all_of(value.begin(), value.end(), [](const auto &e) { return e.is_string(); });
    case ArgumentType::NullableString:
        return value.is_string() || value.is_null();
    }
    return false;
}

/// An object argument with every byte array in the bridge's compact form ({"$bytes"}) turned
/// into a binary value. False when a form does not decode.
bool decode_nested_byte_arrays(nlohmann::json &value) {
    // Only an object whose single key is "$bytes" is taken as the compact form. An object with
    // "$bytes" and other keys is searched as an ordinary object.
    if (value.is_object() && value.size() == 1 && value.contains("$bytes") &&
        is_byte_array(value)) {
        auto bytes = decode_byte_array(value);
        if (!bytes) {
            return false;
        }
        value = byte_array_value(*bytes);
        return true;
    }
    // Arrays and objects are walked element by element, and scalars pass unchanged.
    if (value.is_structured()) {
        for (auto &element : value) {
            if (!decode_nested_byte_arrays(element)) {
                return false;
            }
        }
    }
    return true;
}

std::string type_error(const Command &command, const ArgumentSpec &spec) {
    return "Argument \"" + std::string(spec.name) + "\" of command " + std::string(command.name) +
           " must be " + std::string(type_name(spec.type)) + ".";
}

} // namespace

namespace {

/// Why a job command cannot run as declared; nothing when it can.
std::optional<std::string> job_command_fault(const Command &command, jobs::JobRegistry *jobs) {
    const std::string name(command.name);
    if (jobs == nullptr) {
        return "Command " + name + " runs as a job, but the channel has no job registry.";
    }
    if (!command.run_as_job) {
        return "Command " + name + " runs as a job, but has no job work.";
    }
    // The id must be a required string called "job", because start_job reads
    // arguments.string("job") without asking has first.
    const bool has_id = std::ranges::any_of(command.arguments, [](const ArgumentSpec &spec) {
        return spec.name == "job" && spec.type == ArgumentType::String && !spec.optional;
    });
    if (!has_id) {
        return "Command " + name + " runs as a job, but declares no string argument \"job\".";
    }
    return std::nullopt;
}

} // namespace

std::expected<Dispatcher, std::string>
Dispatcher::create(std::vector<Command> commands, WorkerPool &pool, jobs::JobRegistry *jobs) {
    // The first fault ends creation, and commands already moved into the map are discarded with
    // it.
    Dispatcher dispatcher(pool, jobs);
    for (Command &command : commands) {
        if (command.runs == Runs::Job) {
            if (auto fault = job_command_fault(command, jobs)) {
                return std::unexpected(std::move(*fault));
            }
        }
        // The name is read before the command is moved, so the duplicate message can still use it.
        const std::string_view name = command.name;
        if (!dispatcher.m_commands.emplace(name, std::move(command)).second) {
            return std::unexpected("Command " + std::string(name) + " is registered twice.");
        }
    }
    return dispatcher;
}

std::expected<Arguments, std::string> Dispatcher::check_arguments(const Command &command,
                                                                  nlohmann::json &arguments) const {
    // null is accepted only for a command that declares no arguments at all, even if all of them
    // would be optional.
    if (!arguments.is_object() && !(arguments.is_null() && command.arguments.empty())) {
        return std::unexpected("Command " + std::string(command.name) +
                               " expects its arguments as one object.");
    }
    // Only declared names are copied, so any extra keys in the call are ignored.
    nlohmann::json values = nlohmann::json::object();
    std::map<std::string, std::string, std::less<>> byte_arrays;
    for (const ArgumentSpec &spec : command.arguments) {
        auto found = arguments.find(spec.name);
        if (found == arguments.end()) {
            if (spec.optional) {
                continue;
            }
            return std::unexpected("Command " + std::string(command.name) +
                                   " is missing the argument \"" + std::string(spec.name) + "\".");
        }
        if (!has_type(*found, spec.type)) {
            return std::unexpected(type_error(command, spec));
        }
        if (spec.type == ArgumentType::Bytes) {
            // is_byte_array has already accepted the shape, but decoding can still fail, and that
            // is reported as the same type error.
            auto bytes = decode_byte_array(*found);
            if (!bytes) {
                return std::unexpected(type_error(command, spec));
            }
            byte_arrays.emplace(std::string(spec.name), std::move(*bytes));
        } else if (spec.type == ArgumentType::Object) {
            // The value is moved out of the caller's JSON, which is why the arguments come in as a
            // non-const reference.
            nlohmann::json value = std::move(*found);
            if (!decode_nested_byte_arrays(value)) {
                return std::unexpected(type_error(command, spec));
            }
            values[std::string(spec.name)] = std::move(value);
        } else {
            values[std::string(spec.name)] = std::move(*found);
        }
    }
    return Arguments(std::move(values), std::move(byte_arrays));
}

template <typename Work>
CommandResult Dispatcher::run_guarded(const Command &command, Work &&work) {
    try {
        return work();
    } catch (const std::exception &error) {
        // A declared failure_message takes the place of the exception's own text.
        return std::unexpected(std::string(command.failure_message.value_or(error.what())));
    } catch (...) {
        return std::unexpected(std::string(
            command.failure_message.value_or("This operation could not be completed. Try again.")));
    }
}

void Dispatcher::dispatch(std::string_view name, nlohmann::json arguments, Reply reply) const {
    const auto found = m_commands.find(name);
    if (found == m_commands.end()) {
        reply(std::unexpected("Command " + std::string(name) + " not found."));
        return;
    }
    const Command &command = found->second;
    auto checked = check_arguments(command, arguments);
    if (!checked) {
        reply(std::unexpected(std::move(checked.error())));
        return;
    }
    switch (command.runs) {
    case Runs::Direct:
        // Direct commands run and reply on the dispatching thread before dispatch returns.
        reply(run_guarded(command, [&] { return command.run(*checked); }));
        return;
    case Runs::Blocking:
        // The command is captured by reference, so it must stay in this dispatcher's map until the
        // posted task runs. The checked arguments and the reply are moved into the task.
        m_pool.post([&command, checked = std::move(*checked), reply = std::move(reply)] {
            reply(run_guarded(command, [&] { return command.run(checked); }));
        });
        return;
    case Runs::Job:
        start_job(command, std::move(*checked), std::move(reply));
        return;
    }
}

void Dispatcher::start_job(const Command &command, Arguments arguments, Reply reply) const {
    // Registered here, on the dispatching thread: a cancel dispatched after this call finds
    // the job even when its thread has not started yet.
    jobs::JobRegistration registration = m_jobs->begin(arguments.string("job"));
    // A registration that tests false is answered with kJobAlreadyRunning, and no thread is
    // started.
    if (!registration) {
        reply(std::unexpected(std::string(kJobAlreadyRunning)));
        return;
    }
    // The registration, the work and the reply are all handed to the job threads. The work reaches
    // command.run_as_job through run_guarded.
    m_job_threads->start(
        std::move(registration),
        [&command, arguments = std::move(arguments)](const jobs::CancellationToken &token) {
            return run_guarded(command, [&] { return command.run_as_job(arguments, token); });
        },
        std::move(reply));
}

// Arguments ------------------------------------------------------------------------------

bool Arguments::has(std::string_view name) const {
    // Byte arrays are kept apart from m_values, so both stores have to be asked.
    return m_values.contains(name) || m_byte_arrays.contains(name);
}

const std::string &Arguments::string(std::string_view name) const {
    // at throws for a name that was not carried. The string type was already checked, so get_ref
    // succeeds.
    return m_values.at(std::string(name)).get_ref<const std::string &>();
}

std::optional<std::string> Arguments::nullable_string(std::string_view name) const {
    // An optional argument that was left out makes at throw, so callers ask has first.
    const auto &value = m_values.at(std::string(name));
    if (value.is_null()) {
        return std::nullopt;
    }
    return value.get<std::string>();
}

bool Arguments::boolean(std::string_view name) const {
    return m_values.at(std::string(name)).get<bool>();
}

std::uint64_t Arguments::unsigned_integer(std::string_view name) const {
    return m_values.at(std::string(name)).get<std::uint64_t>();
}

const std::string &Arguments::bytes(std::string_view name) const {
    // The result is dereferenced directly, so the name must be a Bytes argument the call actually
    // carried.
    return m_byte_arrays.find(name)->second;
}

const nlohmann::json &Arguments::json(std::string_view name) const {
    return m_values.at(std::string(name));
}

} // namespace quorvello::host::channel
