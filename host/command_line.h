#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace quorvello::host {

/// At most this many non-option arguments are considered as documents.
inline constexpr std::size_t kMaxCommandLineDocuments = 8;

/// True when the path's extension is md, markdown, mdown or txt in any ASCII case.
[[nodiscard]] bool is_document_path(const std::filesystem::path &path);

/// The documents named on a command line: arguments after the program name, skipping every
/// non-empty one that begins with "-" (uncounted), considering at most eight of the others,
/// each joined with `working_directory` (absolute ones stay as they are), keeping those whose
/// extension is md, markdown, mdown or txt in any ASCII case.
[[nodiscard]] std::vector<std::filesystem::path>
documents_on_command_line(std::span<const std::string> arguments_after_program,
                          const std::filesystem::path &working_directory);

} // namespace quorvello::host
