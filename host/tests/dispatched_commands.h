#pragma once

#include "host/channel/dispatcher.h"
#include "host/commands/command_context.h"
#include "platform/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <future>
#include <string_view>
#include <vector>

namespace quorvello::host::commands {

/// A fixture holding one command group behind the real dispatcher and worker pool, so that
/// arguments are checked and answered the way the page's calls are.
class DispatchedCommands : public ::testing::Test {
protected:
    using CommandGroup = std::vector<channel::Command> (*)(CommandContext &);

    DispatchedCommands(CommandGroup group, unsigned workers)
        : m_pool(workers),
          m_dispatcher(
              channel::Dispatcher::create(group(m_context), m_pool, &m_state.conversions).value()) {
    }

    channel::CommandResult call(std::string_view name, const nlohmann::json &arguments) {
        std::promise<channel::CommandResult> answer;
        m_dispatcher.dispatch(name, arguments, [&](channel::CommandResult result) {
            answer.set_value(std::move(result));
        });
        return answer.get_future().get();
    }

    HostState m_state;
    platform::ScriptedDialogs m_dialogs{{}};
    CommandContext m_context{m_state, m_dialogs, [] {}};
    channel::WorkerPool m_pool;
    channel::Dispatcher m_dispatcher;
};

} // namespace quorvello::host::commands
