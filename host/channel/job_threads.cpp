#include "host/channel/job_threads.h"

#include "engine/jobs/error.h"

#include <system_error>
#include <utility>

namespace quorvello::host::channel {

JobThreads::~JobThreads() {
    m_stopping.raise();
    std::vector<Entry> entries;
    {
        std::lock_guard lock(m_mutex);
        entries = std::move(m_entries);
    }
    for (Entry &entry : entries) {
        if (entry.thread.joinable()) {
            entry.thread.join();
        }
    }
}

void JobThreads::reap_finished() {
    std::erase_if(m_entries, [](Entry &entry) {
        if (!entry.finished->load()) {
            return false;
        }
        entry.thread.join();
        return true;
    });
}

void JobThreads::start(jobs::JobRegistration registration, Work work, Reply reply) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    // The registration moves into the thread; a shared_ptr keeps the callable copyable.
    auto held = std::make_shared<jobs::JobRegistration>(std::move(registration));
    auto body = [this, held, work = std::move(work), reply, finished] {
        jobs::CancellationToken &token = held->token();
        // Shutting the channel down cancels the job like the page's cancel does.
        const auto listener = m_stopping.add_listener([&token] { token.raise(); });
        CommandResult result = work(token);
        m_stopping.remove_listener(listener);
        *held = jobs::JobRegistration{};
        reply(std::move(result));
        finished->store(true);
    };
    {
        std::lock_guard lock(m_mutex);
        reap_finished();
        try {
            // Room first, so that a started thread is always kept and later joined.
            m_entries.reserve(m_entries.size() + 1);
            m_entries.push_back(Entry{std::thread(std::move(body)), std::move(finished)});
            return;
        } catch (const std::exception &) {
            // No thread: the job never ran and is answered below.
        }
    }
    *held = jobs::JobRegistration{};
    reply(std::unexpected(std::string(jobs::kCrashedMessage)));
}

} // namespace quorvello::host::channel
