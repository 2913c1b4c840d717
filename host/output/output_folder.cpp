/*
 * Validates output folders. A newly chosen folder is resolved to its canonical form, and that
 * stored form is later rechecked against a fresh resolution before each write.
 */
#include "host/output/output_folder.h"

namespace quorvello::host::output {

std::expected<std::filesystem::path, std::string>
output_folder(const std::filesystem::path &folder) {
    std::error_code error;
    // canonical follows every symbolic link and requires the path to exist, so a missing folder
    // takes the unavailable message rather than the not-a-directory one.
    const std::filesystem::path canonical = std::filesystem::canonical(folder, error);
    if (error) {
        return std::unexpected(std::string(kFolderUnavailableMessage));
    }
    if (!std::filesystem::is_directory(canonical, error)) {
        return std::unexpected(std::string(kChooseFolderMessage));
    }
    return canonical;
}

std::expected<void, std::string> still_output_folder(const std::filesystem::path &stored) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(stored, error);
    // Comparing against a fresh canonical form catches a folder that still exists but now leads
    // somewhere else, for example after a link along its path changed.
    if (error || canonical != stored || !std::filesystem::is_directory(canonical, error)) {
        return std::unexpected(std::string(kFolderGoneMessage));
    }
    return {};
}

} // namespace quorvello::host::output
