/*
 * Resolves image sources written relative to a document's folder and reads them as images.
 * read_relative_images takes the folder from the document path and calls read_relative_image for
 * each source in turn, keeping a running byte total. read_relative_image first screens the source
 * text with source_allowed. It then canonicalizes the folder and the target and keeps the target
 * only when inside finds it below the folder. read_image_file then applies the image rules.
 */
#include "host/images/relative_images.h"

#include "host/images/image_file.h"

#include <algorithm>
#include <system_error>

namespace quorvello::host::images {
namespace {

namespace fs = std::filesystem;

bool source_allowed(std::string_view source) {
    // The character set is built with an explicit length of five so that it includes the null
    // character, where a plain literal would end.
    if (source.size() > kMaxSourceLength || source.starts_with('/') ||
        source.find_first_of(std::string_view("#:?\\\0", 5)) != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    // The loop runs while start <= size, so a component after a final '/' is checked too; for
    // "img/../x" it sees "img", then "..", and refuses.
    while (start <= source.size()) {
        const std::size_t end = std::min(source.find('/', start), source.size());
        if (source.substr(start, end - start) == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

/// Whether canonical `path` lies inside canonical `folder`, compared component by component.
bool inside(const fs::path &folder, const fs::path &path) {
    // Example: folder /a/b against /a/b/c.png exhausts the folder with c.png left over, giving
    // true; the folder itself leaves nothing over, giving false; /a/bc stops at b versus bc and
    // fails the trailing-empty test.
    auto [folder_end, path_at] = std::ranges::mismatch(folder, path);
    if (folder_end != folder.end()) {
        // A trailing empty component ("/a/b/") matches any continuation.
        return std::next(folder_end) == folder.end() && folder_end->empty();
    }
    return path_at != path.end();
}

} // namespace

std::optional<std::string> read_relative_image(const fs::path &folder, std::string_view source) {
    if (!source_allowed(source)) {
        return std::nullopt;
    }
    std::error_code error;
    const fs::path canonical_folder = fs::canonical(folder, error);
    if (error) {
        return std::nullopt;
    }
    const fs::path target = fs::canonical(canonical_folder / fs::path(source), error);
    if (error || !inside(canonical_folder, target)) {
        return std::nullopt;
    }
    auto bytes = read_image_file(target, ImageUse::Relative);
    if (!bytes) {
        return std::nullopt;
    }
    return std::move(*bytes);
}

std::vector<ImageAnswer> read_relative_images(const std::optional<fs::path> &document,
                                              const std::vector<std::string> &sources) {
    std::vector<ImageAnswer> answers;
    answers.reserve(sources.size());
    std::optional<fs::path> folder;
    if (document && document->has_parent_path()) {
        folder = document->parent_path();
    }
    std::size_t total = 0;
    for (const std::string &source : sources) {
        std::optional<std::string> bytes;
        // Once the total is past the limit, reading is skipped entirely: after 3,000,000 and then
        // 1,500,000 bytes, the second image and every later one, however small, answer nothing.
        if (folder && total <= kMaxRequestBytes) {
            bytes = read_relative_image(*folder, source);
            if (bytes) {
                total += bytes->size();
                if (total > kMaxRequestBytes) {
                    bytes.reset();
                }
            }
        }
        answers.emplace_back(source, std::move(bytes));
    }
    return answers;
}

} // namespace quorvello::host::images
