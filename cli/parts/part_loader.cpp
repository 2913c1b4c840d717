/*
 * Finds, loads and checks the shared-object parts that the lean programs pull in on demand.
 * part_folders() turns the running program's path into the folders to search. load_part() picks
 * the first folder that holds the part's file, opens it with dlopen, finds its table by symbol and
 * checks the stamp at the table's start. installed_table() does that once per table type and keeps
 * the answer. A SharedObject closes the handle on each failed path and lets it go only once a
 * matching stamp is found.
 */
#include "cli/parts/part_loader.h"

#include "platform/files/program_path.h"

#include <dlfcn.h>
#include <unistd.h>
#include <utility>

namespace quorvello::parts {

namespace {

/// One dlopen handle, closed unless it is kept for the life of the process.
class SharedObject {
public:
    explicit SharedObject(void *handle) : m_handle(handle) {}
    ~SharedObject() {
        if (m_handle != nullptr) {
            ::dlclose(m_handle);
        }
    }
    SharedObject(const SharedObject &) = delete;
    SharedObject &operator=(const SharedObject &) = delete;

    [[nodiscard]] void *get() const { return m_handle; }
    /// Keeps the object loaded for good: the code of a table handed out must stay valid.
    void keep() { m_handle = nullptr; }

private:
    void *m_handle;
};

template <class Table>
std::expected<const Table *, std::string> installed_table(const PartName &part) {
    // A function-local static is initialised once, even with concurrent callers, so every later
    // call returns the first answer, a failure included: a missing part is never retried within a
    // process.
    static const std::expected<const Table *, std::string> answer =
        [&part]() -> std::expected<const Table *, std::string> {
        const std::vector<std::string> folders = installed_part_folders();
        auto stamp = load_part(part, folders);
        if (!stamp) {
            return std::unexpected(std::move(stamp.error()));
        }
        // Every table starts with its stamp (part_tables.h).
        return reinterpret_cast<const Table *>(*stamp);
    }();
    return answer;
}

} // namespace

std::vector<std::string> part_folders(std::string_view program) {
    const std::size_t slash = program.rfind('/');
    if (slash == std::string_view::npos) {
        return {};
    }
    const std::string_view folder = program.substr(0, slash);
    std::vector<std::string> folders{std::string(folder.empty() ? "/" : folder)};
    // For "/usr/bin/quorvello" the folder is "/usr/bin" and its parent is "/usr", giving
    // "/usr/lib/quorvello/parts". "/quorvello" leaves an empty folder, which becomes "/" alone
    // because it has no further slash.
    const std::size_t parent = folder.rfind('/');
    if (parent != std::string_view::npos) {
        folders.push_back(std::string(folder.substr(0, parent)) + "/lib/quorvello/parts");
    }
    return folders;
}

std::vector<std::string> installed_part_folders() {
    return part_folders(platform::running_program());
}

std::string missing_part_message(const PartName &part, std::string_view path) {
    if (path.empty()) {
        return std::string(part.ability) + " is not available: the part " + std::string(part.file) +
               " cannot be located.";
    }
    return std::string(part.ability) + " is not available: " + std::string(path) +
           " is missing or cannot be loaded.";
}

std::expected<const PartStamp *, std::string> load_part(const PartName &part,
                                                        std::span<const std::string> folders) {
    std::string path;
    for (const std::string &folder : folders) {
        std::string candidate = folder;
        if (!candidate.ends_with('/')) {
            candidate += '/';
        }
        candidate += part.file;
        const bool present = ::access(candidate.c_str(), F_OK) == 0;
        // Without any copy the sentence names the last folder: where an installation keeps it.
        path = std::move(candidate);
        if (present) {
            break;
        }
    }
    // Only an empty folder list leaves path empty, and that gives the "cannot be located"
    // sentence.
    if (path.empty()) {
        return std::unexpected(missing_part_message(part, path));
    }
    // RTLD_NOW makes unresolved symbols fail here instead of on a later call. RTLD_NODELETE keeps
    // the code mapped even after dlclose, so tables handed out earlier stay valid.
    SharedObject object(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
    if (object.get() == nullptr) {
        return std::unexpected(missing_part_message(part, path));
    }
    const std::string symbol(part.symbol);
    const auto *stamp = static_cast<const PartStamp *>(::dlsym(object.get(), symbol.c_str()));
    // The null check comes first, and the stamp is read before any other member, so a part with
    // another layout or build is refused without touching its entries.
    if (stamp == nullptr || stamp->version != kPartTableVersion || stamp->build != kPartBuild) {
        return std::unexpected(missing_part_message(part, path));
    }
    object.keep();
    return stamp;
}

std::expected<const PdfReaderPartTable *, std::string> installed_pdf_reader_part() {
    return installed_table<PdfReaderPartTable>(kPdfReaderPart);
}

std::expected<const PdfWriterPartTable *, std::string> installed_pdf_writer_part() {
    return installed_table<PdfWriterPartTable>(kPdfWriterPart);
}

std::expected<const MathPartTable *, std::string> installed_math_part() {
    return installed_table<MathPartTable>(kMathPart);
}

std::expected<const PublisherPartTable *, std::string> installed_publisher_part() {
    return installed_table<PublisherPartTable>(kPublisherPart);
}

} // namespace quorvello::parts
