#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvello::host::output {

/// The longest file name Linux file systems accept, in bytes.
inline constexpr std::size_t kMaxNameBytes = 255;

/// The converted file's name for a source `name` and `format`: the source's stem (its name
/// without the last extension; "Document" when it is not valid UTF-8), at most its first 100
/// characters, control characters and `/ \ : * ? " < > |` replaced by "_", dots and spaces
/// removed from both ends, "Document" when nothing is left; then "-converted." and the
/// extension. A stem too long for a 255-byte name is cut at a character boundary. Fails with
/// "Choose a supported output format." for an unknown format.
[[nodiscard]] std::expected<std::string, std::string>
conversion_output_name(std::string_view name, std::string_view format);

/// The save dialog's proposal for an export of the document `name`: its stem ("Untitled"
/// when it has none), "-export." and the format's extension, for example notes-export.pdf;
/// a stem too long for a 255-byte name is cut at a character boundary. Fails with "Choose a
/// supported output format." for an unknown format.
[[nodiscard]] std::expected<std::string, std::string> export_default_name(std::string_view name,
                                                                          std::string_view format);

/// True when the last extension of `path`'s file name is exactly `extension` (no dot, same
/// letter case): report.pdf ends in pdf, report.PDF and ".pdf" do not.
[[nodiscard]] bool has_exact_extension(const std::filesystem::path &path,
                                       std::string_view extension);

/// `text` (valid UTF-8) cut to at most `max_bytes` bytes without splitting a character.
[[nodiscard]] std::string_view cut_at_character(std::string_view text, std::size_t max_bytes);

} // namespace quorvello::host::output
