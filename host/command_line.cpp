/*
 * Picks document paths from the program's arguments. Options are skipped, at most
 * kMaxCommandLineDocuments of the rest are looked at, and each is joined with the working
 * directory and kept only when its extension names a text document.
 */
#include "host/command_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace quorvello::host {

bool is_document_path(const std::filesystem::path &path) {
    static constexpr std::array<std::string_view, 4> kExtensions{".md", ".markdown", ".mdown",
                                                                 ".txt"};
    const std::string extension = path.extension().string();
    return std::ranges::any_of(kExtensions, [&](std::string_view known) {
        // The known extensions are lowercase, so only the argument's side is lowered; .MD and .Md
        // match, while .mdx fails on length.
        return std::ranges::equal(extension, known, [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        });
    });
}

std::vector<std::filesystem::path>
documents_on_command_line(std::span<const std::string> arguments_after_program,
                          const std::filesystem::path &working_directory) {
    std::vector<std::filesystem::path> documents;
    std::size_t considered = 0;
    for (const std::string &argument : arguments_after_program) {
        if (!argument.empty() && argument.front() == '-') {
            continue;
        }
        // Empty arguments count toward the limit: with nine non-option arguments the ninth is
        // never looked at, even if an earlier one was empty.
        if (++considered > kMaxCommandLineDocuments) {
            break;
        }
        if (argument.empty()) {
            continue;
        }
        // An absolute argument replaces working_directory in the join.
        std::filesystem::path path = working_directory / argument;
        if (is_document_path(path)) {
            documents.push_back(std::move(path));
        }
    }
    return documents;
}

} // namespace quorvello::host
