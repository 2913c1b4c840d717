#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace quorvello::publisher {

/// Destination platforms, in declaration order (the order of every platform list).
enum class Platform {
    WordPress,
    WeChat,
    Zhihu,
    Webhook,
    Ghost,
    DevTo,
    Hashnode,
    LinkedIn,
    Medium,
    X,
    Facebook,
    Instagram,
    YouTube,
};
inline constexpr std::size_t kPlatformCount = 13;
inline constexpr std::array<Platform, kPlatformCount> kAllPlatforms = {
    Platform::WordPress, Platform::WeChat, Platform::Zhihu,    Platform::Webhook,
    Platform::Ghost,     Platform::DevTo,  Platform::Hashnode, Platform::LinkedIn,
    Platform::Medium,    Platform::X,      Platform::Facebook, Platform::Instagram,
    Platform::YouTube};

enum class Mode { Publish, Simulation, Draft, Assisted, Webhook };

enum class Status {
    Queued,
    Sending,
    Simulated,
    DraftCreated,
    Accepted,
    Published,
    NeedsReview,
    Reviewed,
    Failed,
    Unknown,
    Cancelled,
};

std::string_view platform_name(Platform platform);
std::string_view mode_name(Mode mode);
std::string_view status_name(Status status);
/// Exact, case-sensitive lookups of the lower-case names; nullopt for anything else.
std::optional<Platform> parse_platform(std::string_view name);
std::optional<Mode> parse_mode(std::string_view name);
std::optional<Status> parse_status(std::string_view name);

/// True for the modes that send content off the machine (publish, draft, webhook).
bool is_remote(Mode mode);

struct Target {
    Platform platform = Platform::WordPress;
    Mode mode = Mode::Simulation;
    std::string endpoint;
    std::string username;
    std::string thumbnail;

    friend bool operator==(const Target &, const Target &) = default;
};

struct Submission {
    std::string id;
    std::string title;
    std::string markdown;
    std::vector<Target> targets;

    friend bool operator==(const Submission &, const Submission &) = default;
};

struct Delivery {
    Target target;
    Status status = Status::Queued;
    std::string message;
    std::optional<std::string> remote_id;
    std::optional<std::string> link;

    friend bool operator==(const Delivery &, const Delivery &) = default;
};

struct Job {
    Submission submission;
    std::uint64_t created_at = 0;
    std::vector<Delivery> deliveries;

    friend bool operator==(const Job &, const Job &) = default;
};

/// The current history format version; versions 1 to this one are read.
inline constexpr unsigned kCurrentVersion = 4;

struct Database {
    unsigned version = 1;
    std::vector<Job> jobs;
};

/// Encoders: objects come out with keys in ascending byte order (nlohmann's sorted map).
nlohmann::json to_json(const Target &target);
nlohmann::json to_json(const Submission &submission);
nlohmann::json to_json(const Delivery &delivery);
nlohmann::json to_json(const Job &job);
nlohmann::json jobs_to_json(const std::vector<Job> &jobs);
/// The same, moving each article's Markdown into the result instead of copying it.
nlohmann::json jobs_to_json(std::vector<Job> &&jobs);
nlohmann::json to_json(const Database &database);

/// Decoders: nullopt when the value does not have the record's shape. A target needs
/// `platform` and `mode`; its three strings default to empty. Unknown keys are ignored.
/// The rvalue forms move strings out of the value instead of copying them.
std::optional<Target> target_from_json(const nlohmann::json &value);
std::optional<Submission> submission_from_json(const nlohmann::json &value);
std::optional<Database> database_from_json(nlohmann::json &&value);

} // namespace quorvello::publisher
