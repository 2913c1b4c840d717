#pragma once

#include "engine/jobs/cancellation_token.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace quorvello::jobs {

class JobRegistry;

/// A running job's entry in the registry; leaving the scope forgets the job.
class JobRegistration {
public:
    JobRegistration() = default;
    JobRegistration(JobRegistration &&other) noexcept;
    JobRegistration &operator=(JobRegistration &&other) noexcept;
    JobRegistration(const JobRegistration &) = delete;
    JobRegistration &operator=(const JobRegistration &) = delete;
    ~JobRegistration();

    /// False when the id was already taken by a running job.
    [[nodiscard]] explicit operator bool() const { return m_token != nullptr; }
    /// The job's cancellation token; pass it as the runner's signal.
    [[nodiscard]] CancellationToken &token() const { return *m_token; }

private:
    friend class JobRegistry;
    JobRegistration(JobRegistry *registry, std::string id, std::shared_ptr<CancellationToken> token)
        : m_registry(registry), m_id(std::move(id)), m_token(std::move(token)) {}
    void release();

    JobRegistry *m_registry = nullptr;
    std::string m_id;
    std::shared_ptr<CancellationToken> m_token;
};

/// The conversion jobs that are running, by the id the UI chose, so that a cancel request
/// can raise the right token. Thread-safe. The registry must outlive its registrations.
class JobRegistry {
public:
    /// Registers a job under `id`; an empty registration when that id is already running.
    [[nodiscard]] JobRegistration begin(std::string id);

    /// Raises the token of the running job `id`; false when no job of that id is running.
    bool cancel(std::string_view id);

    /// True while a job of that id is registered.
    [[nodiscard]] bool running(std::string_view id) const;

private:
    friend class JobRegistration;
    void end(const std::string &id, const CancellationToken *token);

    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<CancellationToken>, std::less<>> m_jobs;
};

} // namespace quorvello::jobs
