/*
 * Loads input files into ImportSource records for conversion. read_import_source takes the kind
 * from the file name and a size limit from the lower-cased extension. It refuses non-regular
 * files, reads at most one byte past the limit, and for text kinds checks UTF-8 and strips leading
 * byte order marks. A failure keeps the name but carries an error instead of content.
 * read_import_sources caps the file count before reading anything and keeps a running total of
 * content bytes across the batch.
 */
#include "cli/convert/source_reader.h"

#include "engine/text/utf8.h"

#include <cctype>
#include <fstream>
#include <sys/stat.h>

namespace quorvello::convert {

namespace {

// An extension missing from these lists has no limit, which read_import_source treats as
// unreadable.
std::optional<std::size_t> size_limit(std::string_view extension) {
    for (const std::string_view large :
         {"md", "markdown", "mdown", "pdf", "png", "jpg", "jpeg", "bmp", "webp", "xlsx", "pptx"}) {
        if (extension == large) {
            return 8 * 1'048'576;
        }
    }
    if (extension == "docx") {
        return 2 * 1'048'576;
    }
    if (extension == "txt" || extension == "htm" || extension == "html") {
        return 500'000;
    }
    return std::nullopt;
}

std::string lower_extension(const std::filesystem::path &path) {
    std::string extension = path.extension().string();
    if (!extension.empty()) {
        // Drops the leading dot and lower-cases, so "Guide.MD" gives "md".
        extension.erase(0, 1);
    }
    for (char &c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension;
}

// A failed source keeps its name, gets kind "unknown" and loses any text or bytes, so only its
// error remains.
imports::ImportSource failed(imports::ImportSource source, std::string_view message) {
    source.kind = "unknown";
    source.text.reset();
    source.bytes.reset();
    source.error = std::string(message);
    return source;
}

// Reads at most limit + 1 bytes, so an oversized file is noticed without reading it all.
std::optional<std::vector<std::uint8_t>> read_bounded(const std::filesystem::path &path,
                                                      std::size_t limit) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(limit + 1);
    file.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Reaching end of file sets failbit, not badbit, so a short file is no error; gcount then
    // trims the buffer. Example: with limit 500000, a 600000-byte file reads 500001 bytes, which
    // the caller rejects.
    if (file.bad()) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return bytes;
}

} // namespace

imports::ImportSource read_import_source(const std::filesystem::path &path) {
    imports::ImportSource source;
    const std::string name = path.filename().string();
    source.name = name.empty() ? "Imported" : name;
    const std::string extension = lower_extension(path);
    source.kind = imports::kind_for_name(source.name);

    struct stat status {};
    const auto limit = size_limit(extension);
    // lstat does not follow symbolic links, so a link is refused along with directories and
    // devices.
    if (!limit || lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return failed(std::move(source), kUnreadableMessage);
    }
    auto bytes = read_bounded(path, *limit);
    if (!bytes || bytes->size() > *limit) {
        return failed(std::move(source), kUnreadableMessage);
    }
    if (!imports::is_text_kind(source.kind)) {
        source.bytes = std::move(*bytes);
        return source;
    }
    if (!text::is_valid_utf8(*bytes)) {
        return failed(std::move(source), kNotUtf8Message);
    }
    std::string_view text(reinterpret_cast<const char *>(bytes->data()), bytes->size());
    // Removes every leading byte order mark, not just the first.
    while (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    source.text = std::string(text);
    return source;
}

std::expected<std::vector<imports::ImportSource>, std::string>
read_import_sources(std::span<const std::filesystem::path> paths) {
    if (paths.size() > kMaxBatchFiles) {
        return std::unexpected(std::string(kTooManyFilesMessage));
    }
    std::vector<imports::ImportSource> sources;
    std::size_t total = 0;
    for (const std::filesystem::path &path : paths) {
        imports::ImportSource source = read_import_source(path);
        // Text is counted after mark removal; a failed source adds 0.
        total += source.text ? source.text->size() : 0;
        total += source.bytes ? source.bytes->size() : 0;
        // Stops at the first source that pushes the total over the cap, without reading the later
        // paths.
        if (total > kMaxBatchBytes) {
            return std::unexpected(std::string(kBatchTooLargeMessage));
        }
        sources.push_back(std::move(source));
    }
    return sources;
}

} // namespace quorvello::convert
