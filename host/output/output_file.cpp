/*
 * Writes an output file that is never allowed to replace an existing one, and maps the platform's
 * staged write errors onto three failure kinds. write_conversion_file then turns those kinds into
 * the Converter's sentences and answers the joined path.
 */
#include "host/output/output_file.h"

#include "host/output/output_format.h"
#include "platform/files/write_file.h"

#include <cerrno>

namespace quorvello::host::output {

std::expected<void, OutputWriteFailure> write_output_file(const std::filesystem::path &target,
                                                          std::span<const std::uint8_t> bytes) {
    // The size check comes before any file is created, so an oversized output leaves nothing
    // behind.
    if (bytes.size() > kMaxOutputBytes) {
        return std::unexpected(OutputWriteFailure::TooLarge);
    }
    namespace fs = std::filesystem;
    // Requests 0644 (owner read/write, everyone else read); the process umask may remove more.
    const platform::WriteOptions options{.permissions =
                                             fs::perms::owner_read | fs::perms::owner_write |
                                             fs::perms::group_read | fs::perms::others_read};
    const auto written = platform::write_new_file(
        target, std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()),
        options);
    // Once the output is in place with all its bytes, a folder that could not be flushed does
    // not undo it: reporting a failure would leave a file that a retry then calls taken.
    if (!written && !written.error().file_in_place()) {
        // Only a rename refused with EEXIST counts as a name clash. Any other stage or errno, such
        // as ENOSPC while writing, is NotSaved.
        const bool exists = written.error().stage == platform::WriteStage::Rename &&
                            written.error().error_number == EEXIST;
        return std::unexpected(exists ? OutputWriteFailure::Exists : OutputWriteFailure::NotSaved);
    }
    return {};
}

std::expected<std::filesystem::path, std::string>
write_conversion_file(const std::filesystem::path &folder, std::string_view name,
                      std::span<const std::uint8_t> bytes) {
    // `name` is joined as given; it is expected to be a bare file name such as one from
    // conversion_output_name.
    const std::filesystem::path target = folder / std::string(name);
    const auto written = write_output_file(target, bytes);
    if (!written) {
        switch (written.error()) {
        case OutputWriteFailure::TooLarge:
            return std::unexpected(std::string(kOutputTooLargeMessage));
        case OutputWriteFailure::Exists:
            return std::unexpected(std::string(kExistsMessage));
        case OutputWriteFailure::NotSaved:
            break;
        }
        return std::unexpected(std::string(kNotSavedMessage));
    }
    return target;
}

} // namespace quorvello::host::output
