#include "publisher/data_dir.h"

#include <cstdlib>
#include <optional>
#include <system_error>

namespace quorvello::publisher {
namespace {

constexpr const char *kBundleIdentifier = "app.quorvello.desktop";

std::optional<std::filesystem::path> user_data_home() {
    // XDG requires an absolute XDG_DATA_HOME; a relative one is ignored.
    if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return std::filesystem::path(xdg);
    }
    if (const char *home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".local" / "share";
    }
    return std::nullopt;
}

} // namespace

std::expected<std::filesystem::path, PublishError> default_data_dir() {
    if (const char *overridden = std::getenv("QUORVELLO_PUBLISHER_DATA_DIR");
        overridden != nullptr) {
        return std::filesystem::path(overridden);
    }
    auto base = user_data_home();
    if (!base) {
        return std::unexpected(
            PublishError{ErrorCode::Storage, "Publisher profile is unavailable."});
    }
    return *base / kBundleIdentifier / "publisher-v1";
}

std::expected<void, PublishError> create_data_dir(const std::filesystem::path &data_dir) {
    std::error_code error;
    std::filesystem::create_directories(data_dir, error);
    if (error || !std::filesystem::is_directory(data_dir, error)) {
        return std::unexpected(
            PublishError{ErrorCode::Storage, "Could not create Publisher storage."});
    }
    return {};
}

} // namespace quorvello::publisher
