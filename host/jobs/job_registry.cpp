/*
 * Tracks running jobs by id in a mutex-guarded map of shared cancellation tokens. begin adds an
 * entry and hands back a move-only JobRegistration; cancel raises the stored token. The
 * registration's release, on destruction or reassignment, calls end to erase the entry again.
 */
#include "host/jobs/job_registry.h"

#include <utility>

namespace quorvello::jobs {

// Nulling the source's registry turns the source's later release into a no-op, so only this object
// ends the job.
JobRegistration::JobRegistration(JobRegistration &&other) noexcept
    : m_registry(std::exchange(other.m_registry, nullptr)), m_id(std::move(other.m_id)),
      m_token(std::move(other.m_token)) {}

JobRegistration &JobRegistration::operator=(JobRegistration &&other) noexcept {
    if (this != &other) {
        release();
        m_registry = std::exchange(other.m_registry, nullptr);
        m_id = std::move(other.m_id);
        m_token = std::move(other.m_token);
    }
    return *this;
}

JobRegistration::~JobRegistration() {
    release();
}

void JobRegistration::release() {
    if (m_registry != nullptr && m_token != nullptr) {
        m_registry->end(m_id, m_token.get());
    }
    m_registry = nullptr;
    m_token.reset();
}

JobRegistration JobRegistry::begin(std::string id) {
    std::lock_guard lock(m_mutex);
    auto token = std::make_shared<CancellationToken>();
    if (!m_jobs.try_emplace(id, token).second) {
        return {};
    }
    return JobRegistration(this, std::move(id), std::move(token));
}

bool JobRegistry::cancel(std::string_view id) {
    std::shared_ptr<CancellationToken> token;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_jobs.find(id);
        if (found == m_jobs.end()) {
            return false;
        }
        // Copying the shared pointer keeps the token alive after the lock is dropped, even if the
        // registration ends in the meantime.
        token = found->second;
    }
    // Raised outside the lock: its listeners may take a while, or touch the registry.
    token->raise();
    return true;
}

bool JobRegistry::running(std::string_view id) const {
    std::lock_guard lock(m_mutex);
    return m_jobs.find(id) != m_jobs.end();
}

void JobRegistry::end(const std::string &id, const CancellationToken *token) {
    std::lock_guard lock(m_mutex);
    const auto found = m_jobs.find(id);
    // Comparing the token as well as the id means a release removes only the entry its own begin
    // added.
    if (found != m_jobs.end() && found->second.get() == token) {
        m_jobs.erase(found);
    }
}

} // namespace quorvello::jobs
