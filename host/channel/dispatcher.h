#pragma once

#include "host/channel/byte_store.h"
#include "host/channel/command.h"
#include "host/channel/worker_pool.h"

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorvello::host::channel {

/// Routes a call to the command of that exact name, checks its arguments, and answers:
/// direct commands on the calling thread, blocking ones from the worker pool.
class Dispatcher {
public:
    /// Receives the answer; must be safe to call from any thread.
    using Reply = std::function<void(CommandResult)>;

    /// Registers every command of `commands`; `store` holds the large byte arrays that calls
    /// name by token. Two commands of one name are a fault of the table, not of a call: the
    /// answer is then the sentence naming the name ("Command NAME is registered twice."), and
    /// start-up must stop on it.
    [[nodiscard]] static std::expected<Dispatcher, std::string>
    create(std::vector<Command> commands, WorkerPool &pool, ByteStore &store);

    void dispatch(std::string_view name, const nlohmann::json &arguments, Reply reply) const;

    /// Checks `arguments` against `command`'s declaration; the channel's error sentence if not.
    [[nodiscard]] std::expected<Arguments, std::string>
    check_arguments(const Command &command, const nlohmann::json &arguments) const;

private:
    Dispatcher(WorkerPool &pool, ByteStore &store) : m_pool(pool), m_store(store) {}

    static CommandResult run_guarded(const Command &command, const Arguments &arguments);

    std::map<std::string_view, Command, std::less<>> m_commands;
    WorkerPool &m_pool;
    ByteStore &m_store;
};

} // namespace quorvello::host::channel
