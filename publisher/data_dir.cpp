/*
 * Locates the Publisher data directory, preferring an environment override, and creates it as a
 * separate step, turning each failure into a storage error.
 */
#include "publisher/data_dir.h"

#include "platform/files/data_folder.h"

#include <cstdlib>

namespace quorvello::publisher {

std::expected<std::filesystem::path, PublishError> default_data_dir() {
    // An override is returned as given, with no check or normalisation.
    if (const char *overridden = std::getenv("QUORVELLO_PUBLISHER_DATA_DIR");
        overridden != nullptr) {
        return std::filesystem::path(overridden);
    }
    auto base = platform::app_data_folder();
    if (!base) {
        return std::unexpected(
            PublishError{ErrorCode::Storage, "Publisher profile is unavailable."});
    }
    // The fixed folder name is appended to the per-user base folder.
    return *base / "publisher-v1";
}

std::expected<void, PublishError> create_data_dir(const std::filesystem::path &data_dir) {
    if (!platform::create_private_folder(data_dir)) {
        return std::unexpected(
            PublishError{ErrorCode::Storage, "Could not create Publisher storage."});
    }
    return {};
}

} // namespace quorvello::publisher
