/*
 * Converts the publishing records to and from nlohmann JSON. Enum names live in tables indexed by
 * enum value, so naming and parsing share one order. Decoders run from the database through jobs,
 * submissions and deliveries down to targets, and reject the whole value at the first record of
 * the wrong shape. They are templates over the forwarding type, so an rvalue document has its
 * strings moved out instead of copied. Encoders write every field back, turning empty or absent
 * ids and links into null.
 */
#include "publisher/model.h"

#include <utility>

namespace quorvello::publisher {
namespace {

using nlohmann::json;

// Position i of each table names enum value i; lookup and the *_name functions both rely on the
// entries following the enum declaration order.
constexpr std::array<std::string_view, kPlatformCount> kPlatformNames = {
    "wordpress", "wechat", "zhihu", "webhook",  "ghost",     "devto",  "hashnode",
    "linkedin",  "medium", "x",     "facebook", "instagram", "youtube"};
constexpr std::array<std::string_view, 5> kModeNames = {"publish", "simulation", "draft",
                                                        "assisted", "webhook"};
constexpr std::array<std::string_view, 11> kStatusNames = {
    "queued",       "sending",  "simulated", "draft_created", "accepted", "published",
    "needs_review", "reviewed", "failed",    "unknown",       "cancelled"};

template <typename Enum, std::size_t N>
std::optional<Enum> lookup(const std::array<std::string_view, N> &names, std::string_view name) {
    // Linear search over a handful of names; the index found becomes the enum value, e.g. "ghost"
    // at position 4 gives Platform::Ghost.
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) {
            return static_cast<Enum>(i);
        }
    }
    return std::nullopt;
}

// True when strings may be moved out of a value of this forwarding type.
template <typename J>
constexpr bool kMovable =
    std::is_rvalue_reference_v<J &&> && !std::is_const_v<std::remove_reference_t<J>>;

// Reads a string member; `required` decides whether absence is a shape error. The value is
// moved out when the whole document is an rvalue, so large Markdown is never copied.
template <typename J>
bool take_string(J &&object, const char *key, std::string &out, bool required) {
    auto it = object.find(key);
    if (it == object.end()) {
        // Absent key: success for optional members, failure for required ones; `out` keeps
        // whatever it held, so optional strings stay at their empty defaults.
        return !required;
    }
    // A present key of any other type, null included, is a shape error even for optional members.
    if (!it->is_string()) {
        return false;
    }
    // Moving empties the string inside the JSON value, so the same key must not be read twice from
    // a moved document.
    if constexpr (kMovable<J>) {
        out = std::move(it->template get_ref<std::string &>());
    } else {
        out = it->template get_ref<const std::string &>();
    }
    return true;
}

/// A missing, null or empty string reads as none: a stored id or link is never "".
template <typename J>
bool take_optional_string(J &&object, const char *key, std::optional<std::string> &out) {
    auto it = object.find(key);
    // Null and absence are treated alike, so a stored null reads back as nullopt.
    if (it == object.end() || it->is_null()) {
        out.reset();
        return true;
    }
    std::string text;
    // Required is passed because the key is known to be present; a number or object here fails the
    // decode.
    if (!take_string(std::forward<J>(object), key, text, true)) {
        return false;
    }
    // An empty string also becomes nullopt, matching optional_to_json, which writes empty values
    // as null.
    if (text.empty()) {
        out.reset();
    } else {
        out = std::move(text);
    }
    return true;
}

template <typename J> std::optional<Target> decode_target(J &&value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    auto platform = value.find("platform");
    auto mode = value.find("mode");
    if (platform == value.end() || mode == value.end() || !platform->is_string() ||
        !mode->is_string()) {
        return std::nullopt;
    }
    Target target;
    // Platform and mode are read by const reference, since they are only compared against the name
    // tables; a capitalised "Ghost" rejects the target.
    auto parsed_platform = parse_platform(platform->template get_ref<const std::string &>());
    auto parsed_mode = parse_mode(mode->template get_ref<const std::string &>());
    if (!parsed_platform || !parsed_mode) {
        return std::nullopt;
    }
    target.platform = *parsed_platform;
    target.mode = *parsed_mode;
    // Forwarding the same object three times is sound: each call moves only its own member's
    // string. Missing strings keep their empty defaults.
    if (!take_string(std::forward<J>(value), "endpoint", target.endpoint, false) ||
        !take_string(std::forward<J>(value), "username", target.username, false) ||
        !take_string(std::forward<J>(value), "thumbnail", target.thumbnail, false)) {
        return std::nullopt;
    }
    return target;
}

template <typename J> std::optional<Submission> decode_submission(J &&value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    Submission submission;
    if (!take_string(std::forward<J>(value), "id", submission.id, true) ||
        !take_string(std::forward<J>(value), "title", submission.title, true) ||
        !take_string(std::forward<J>(value), "markdown", submission.markdown, true)) {
        return std::nullopt;
    }
    auto targets = value.find("targets");
    if (targets == value.end() || !targets->is_array()) {
        return std::nullopt;
    }
    submission.targets.reserve(targets->size());
    for (auto &item : *targets) {
        std::optional<Target> target;
        // Each item is moved only when the enclosing document may be; a const document yields
        // const items, which are copied.
        if constexpr (kMovable<J>) {
            target = decode_target(std::move(item));
        } else {
            target = decode_target(std::as_const(item));
        }
        if (!target) {
            return std::nullopt;
        }
        submission.targets.push_back(std::move(*target));
    }
    return submission;
}

std::optional<std::uint64_t> unsigned_member(const json &object, const char *key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    // A signed integer is checked for sign first, so -1 yields nullopt instead of wrapping to a
    // huge unsigned value, while a signed 7 passes.
    if (!it->is_number_unsigned() && it->template get<std::int64_t>() < 0) {
        return std::nullopt;
    }
    return it->template get<std::uint64_t>();
}

std::optional<Delivery> decode_delivery(json &&value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    Delivery delivery;
    auto target = value.find("target");
    auto status = value.find("status");
    if (target == value.end() || status == value.end() || !status->is_string()) {
        return std::nullopt;
    }
    // The target is moved out before message, remote_id and link are read; those are separate
    // members, so the later reads are unaffected.
    auto decoded_target = decode_target(std::move(*target));
    auto decoded_status = parse_status(status->get_ref<const std::string &>());
    if (!decoded_target || !decoded_status) {
        return std::nullopt;
    }
    delivery.target = std::move(*decoded_target);
    delivery.status = *decoded_status;
    // Message is required even when empty; remote_id and link may be absent, null or strings.
    if (!take_string(std::move(value), "message", delivery.message, true) ||
        !take_optional_string(std::move(value), "remote_id", delivery.remote_id) ||
        !take_optional_string(std::move(value), "link", delivery.link)) {
        return std::nullopt;
    }
    return delivery;
}

std::optional<Job> decode_job(json &&value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    Job job;
    // created_at must be a non-negative JSON integer; 3.0, "3" or a negative value rejects the
    // job.
    auto created_at = unsigned_member(value, "created_at");
    auto submission = value.find("submission");
    auto deliveries = value.find("deliveries");
    if (!created_at || submission == value.end() || deliveries == value.end() ||
        !deliveries->is_array()) {
        return std::nullopt;
    }
    job.created_at = *created_at;
    auto decoded = decode_submission(std::move(*submission));
    if (!decoded) {
        return std::nullopt;
    }
    job.submission = std::move(*decoded);
    job.deliveries.reserve(deliveries->size());
    for (auto &item : *deliveries) {
        auto delivery = decode_delivery(std::move(item));
        // Deliveries are not matched against the submission's targets; each only has to decode on
        // its own, and one bad delivery discards the job.
        if (!delivery) {
            return std::nullopt;
        }
        job.deliveries.push_back(std::move(*delivery));
    }
    return job;
}

/// Remote ids and links are written as null when they are empty, whoever left them so.
json optional_to_json(const std::optional<std::string> &value) {
    // Pairs with take_optional_string: both nullopt and "" are written as null, and both read back
    // as nullopt.
    return value && !value->empty() ? json(*value) : json(nullptr);
}

} // namespace

// The three *_name functions index their tables by the enum's integer value, so Status::Failed (8)
// gives "failed".
std::string_view platform_name(Platform platform) {
    return kPlatformNames[static_cast<std::size_t>(platform)];
}
std::string_view mode_name(Mode mode) {
    return kModeNames[static_cast<std::size_t>(mode)];
}
std::string_view status_name(Status status) {
    return kStatusNames[static_cast<std::size_t>(status)];
}
std::optional<Platform> parse_platform(std::string_view name) {
    return lookup<Platform>(kPlatformNames, name);
}
std::optional<Mode> parse_mode(std::string_view name) {
    return lookup<Mode>(kModeNames, name);
}
std::optional<Status> parse_status(std::string_view name) {
    return lookup<Status>(kStatusNames, name);
}

bool is_remote(Mode mode) {
    return mode == Mode::Publish || mode == Mode::Draft || mode == Mode::Webhook;
}

json to_json(const Target &target) {
    return json{{"platform", platform_name(target.platform)},
                {"mode", mode_name(target.mode)},
                {"endpoint", target.endpoint},
                {"username", target.username},
                {"thumbnail", target.thumbnail}};
}

json to_json(const Submission &submission) {
    json targets = json::array();
    for (const auto &target : submission.targets) {
        targets.push_back(to_json(target));
    }
    return json{{"id", submission.id},
                {"title", submission.title},
                {"markdown", submission.markdown},
                {"targets", std::move(targets)}};
}

json to_json(const Delivery &delivery) {
    // Message is always written, even when empty; remote_id and link go through optional_to_json.
    return json{{"target", to_json(delivery.target)},
                {"status", status_name(delivery.status)},
                {"message", delivery.message},
                {"remote_id", optional_to_json(delivery.remote_id)},
                {"link", optional_to_json(delivery.link)}};
}

json to_json(const Job &job) {
    json deliveries = json::array();
    for (const auto &delivery : job.deliveries) {
        deliveries.push_back(to_json(delivery));
    }
    return json{{"submission", to_json(job.submission)},
                {"created_at", job.created_at},
                {"deliveries", std::move(deliveries)}};
}

json jobs_to_json(const std::vector<Job> &jobs) {
    json array = json::array();
    for (const auto &job : jobs) {
        array.push_back(to_json(job));
    }
    return array;
}

json jobs_to_json(std::vector<Job> &&jobs) {
    json array = json::array();
    for (auto &job : jobs) {
        // The Markdown is the bulk of a history; the rest is small enough to copy.
        std::string markdown = std::move(job.submission.markdown);
        json encoded = to_json(job);
        encoded["submission"]["markdown"] = std::move(markdown);
        array.push_back(std::move(encoded));
    }
    // Each job's Markdown has been moved out, so the vector is emptied instead of being left with
    // hollowed records.
    jobs.clear();
    return array;
}

json to_json(const Database &database) {
    return json{{"jobs", jobs_to_json(database.jobs)}, {"version", database.version}};
}

std::optional<Target> target_from_json(const json &value) {
    // A const lvalue is passed, so the copying path of the template is used and the value is left
    // intact.
    return decode_target(value);
}

std::optional<Submission> submission_from_json(const json &value) {
    return decode_submission(value);
}

std::optional<Database> database_from_json(json &&value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    auto version = unsigned_member(value, "version");
    auto jobs = value.find("jobs");
    // The version field is an unsigned byte; anything wider is a damaged file, not a new format.
    if (!version || *version > 255 || jobs == value.end() || !jobs->is_array()) {
        return std::nullopt;
    }
    Database database;
    database.version = static_cast<unsigned>(*version);
    database.jobs.reserve(jobs->size());
    for (auto &item : *jobs) {
        // The whole database is rejected if any one job fails to decode; there is no partial
        // history.
        auto job = decode_job(std::move(item));
        if (!job) {
            return std::nullopt;
        }
        database.jobs.push_back(std::move(*job));
    }
    return database;
}

} // namespace quorvello::publisher
