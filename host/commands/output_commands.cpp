/*
 * Declares the commands that write, reopen and pick files. They save an export through a save
 * dialog, either from bytes the page sends or from an export kept by export_prepare. They also
 * open an earlier export or its folder, choose the output folder, write batch conversion results
 * into it and pick import sources. Saving through the dialog first checks the extension and the
 * size, and batch writes first check the size and the name. The chosen output folder lives in
 * HostState under its own lock and is copied out before each batch write. Most commands also name
 * a fallback failure sentence.
 */
#include "host/channel/wire.h"
#include "host/commands/command_context.h"
#include "host/output/display_path.h"
#include "host/output/output_file.h"
#include "host/output/output_folder.h"
#include "host/output/output_format.h"
#include "host/output/output_name.h"
#include "host/output/source_reader.h"
#include "platform/open_file.h"
#include "platform/show_in_folder.h"

#include "engine/jobs/result.h"

#include <cctype>
#include <cstdint>
#include <span>

namespace quorvello::host::commands {
namespace {

namespace fs = std::filesystem;
using channel::CommandResult;

constexpr const char *kExportTooLarge = "Unsupported format or export exceeds 16 MiB.";
constexpr const char *kExportExists =
    "A file with that name already exists. Choose a different filename.";
constexpr const char *kExportNotSaved =
    "Export was not saved. Check folder permissions and free space.";
constexpr const char *kPreparedGone = "This export is no longer available. Export again.";
constexpr const char *kExportGone = "The exported file is no longer available.";
constexpr const char *kNotAnExport = "Only Quorvello export files can be opened from this history.";
constexpr const char *kOpenFileFailed = "Could not open the exported file: ";
constexpr const char *kNoParentFolder = "The exported file has no parent folder.";
constexpr const char *kOpenFolderFailed = "Could not open the export folder: ";
constexpr const char *kFolderBusy = "The output folder is busy.";
constexpr const char *kChooseFolderFirst = "Choose an output folder first.";
constexpr const char *kFolderPickerFailed = "The folder picker could not be opened.";
constexpr const char *kFilePickerFailed = "The file picker could not be opened.";
constexpr const char *kOutputTaskFailed = "Output could not be saved.";

/// The extensions both source pickers offer.
const std::vector<std::string> &source_extensions() {
    // Static, so the list is built once and shared by the single-pick and multi-pick dialogs.
    static const std::vector<std::string> extensions{"md",  "markdown", "mdown", "txt",  "html",
                                                     "htm", "docx",     "pdf",   "xlsx", "pptx",
                                                     "png", "jpg",      "jpeg",  "webp", "bmp"};
    return extensions;
}

platform::DialogRequest source_dialog(platform::DialogKind kind, const std::string &name) {
    // The dialog's label also names its one filter, which holds every source extension; the
    // default name stays empty.
    return platform::DialogRequest{
        kind, name, {platform::FileFilter{name, source_extensions()}}, {}};
}

std::span<const std::uint8_t> as_bytes(const std::string &bytes) {
    // A view over the string's bytes without copying, valid only as long as `bytes` lives.
    return {reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()};
}

std::string upper(std::string_view text) {
    std::string out(text);
    for (char &c : out) {
        // Casting to unsigned char first keeps toupper defined for bytes above 127; upper("docx")
        // gives "DOCX".
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

nlohmann::json source_json(const imports::ImportSource &source) {
    const auto optional = [](const std::optional<std::string> &value) {
        return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
    };
    // Optional parts go out as null, and the bytes use the channel's byte-array form.
    return {
        {"name", source.name},
        {"kind", source.kind},
        {"text", optional(source.text)},
        {"bytes", source.bytes ? channel::byte_array_value(std::string_view(
                                     reinterpret_cast<const char *>(source.bytes->data()),
                                     source.bytes->size()))
                               : nlohmann::json(nullptr)},
        {"error", optional(source.error)},
    };
}

/// Asks where to save `bytes` of `format` (named after the document `name`) and writes them
/// there; null when the user cancels.
CommandResult save_export(platform::Dialogs &dialogs, const std::string &format,
                          const std::string &name, std::span<const std::uint8_t> bytes) {
    // An unsupported format fails first, then a size above kMaxOutputBytes, both before any dialog
    // is shown.
    const auto extension = output::output_extension(format);
    if (!extension) {
        return std::unexpected(std::string(output::kUnsupportedFormatMessage));
    }
    if (bytes.size() > output::kMaxOutputBytes) {
        return std::unexpected(kExportTooLarge);
    }
    // A failure to build the default name ends the save before the dialog.
    const std::string default_name = TRY(output::export_default_name(name, format));
    // The filter is labelled with the extension in uppercase and offers only that extension.
    const std::string filter = upper(*extension);
    platform::DialogRequest request{platform::DialogKind::Save,
                                    filter,
                                    {platform::FileFilter{filter, {std::string(*extension)}}},
                                    default_name};
    // The write below refuses an existing name on its own; asking first would only invite a
    // "replace" that is then not done.
    request.confirm_overwrite = false;
    const auto choice = TRY(dialogs.show(request));
    // A cancelled dialog or an empty choice answers null; only the first chosen path is used.
    if (!choice || choice->empty()) {
        return nullptr;
    }
    const fs::path &target = choice->front();
    // A filename whose extension differs from the format's is refused, not renamed.
    if (!output::has_exact_extension(target, *extension)) {
        return std::unexpected("Choose a filename ending in ." + std::string(*extension) + ".");
    }
    const auto written = output::write_output_file(target, bytes);
    if (!written) {
        // An existing file gets its own sentence; every other write failure gets the general one.
        const bool exists = written.error() == output::OutputWriteFailure::Exists;
        return std::unexpected(exists ? kExportExists : kExportNotSaved);
    }
    // Answers the written path.
    return target.string();
}

CommandResult export_document(platform::Dialogs &dialogs, const channel::Arguments &arguments) {
    return save_export(dialogs, arguments.string("format"), arguments.string("name"),
                       as_bytes(arguments.bytes("bytes")));
}

/// Saves an export kept by `export_prepare`; it stays kept, so a cancelled dialog can be
/// answered by saving again.
CommandResult save_prepared_export(HostState &state, platform::Dialogs &dialogs,
                                   const channel::Arguments &arguments) {
    // A failed lock and an unknown id both report the prepared export as gone.
    const auto found = state.prepared_exports.with(
        [&](const PreparedExports &prepared) { return prepared.find(arguments.string("result")); });
    if (!found || *found == nullptr) {
        return std::unexpected(kPreparedGone);
    }
    const PreparedExport &prepared = **found;
    // Saving does not release the export; only release_prepared_export removes it.
    return save_export(dialogs, prepared.format, arguments.string("name"),
                       std::span<const std::uint8_t>(prepared.bytes));
}

// The checked canonical path of a file an export wrote earlier.
std::expected<fs::path, std::string> checked_export(const std::string &path) {
    std::error_code error;
    // symlink_status does not follow links, so a symbolic link, a folder or a missing path is
    // reported as gone.
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || !fs::is_regular_file(status)) {
        return std::unexpected(kExportGone);
    }
    const std::string extension = fs::path(path).extension().string();
    // The extension must be one the output module writes. "notes.docx" is checked as "docx" after
    // dropping the dot, and a file with no extension is refused.
    if (extension.empty() || !output::is_output_extension(std::string_view(extension).substr(1))) {
        return std::unexpected(kNotAnExport);
    }
    // Canonicalising resolves relative parts; its error text is passed on as is.
    fs::path canonical = fs::canonical(path, error);
    if (error) {
        return std::unexpected(error.message());
    }
    return canonical;
}

CommandResult open_export_file(const channel::Arguments &arguments) {
    const fs::path canonical = TRY(checked_export(arguments.string("path")));
    // The platform is given the display form of the canonical path, and its error text follows the
    // fixed prefix.
    const auto opened = platform::open_file(output::display_path(canonical.string()));
    if (!opened) {
        return std::unexpected(kOpenFileFailed + opened.error());
    }
    return nullptr;
}

CommandResult open_export_folder(const channel::Arguments &arguments) {
    const fs::path canonical = TRY(checked_export(arguments.string("path")));
    // A root path, whose parent is itself, has no folder above it to show.
    if (!canonical.has_parent_path() || canonical.parent_path() == canonical) {
        return std::unexpected(kNoParentFolder);
    }
    const auto shown = platform::show_in_folder(output::display_path(canonical.string()));
    if (!shown) {
        return std::unexpected(kOpenFolderFailed + shown.error());
    }
    return nullptr;
}

CommandResult pick_output_directory(HostState &state, platform::Dialogs &dialogs) {
    // A dialog failure and a cancel differ: the failure is an error, while a cancel answers null.
    const auto choice =
        dialogs.show(platform::DialogRequest{platform::DialogKind::Folder, {}, {}, {}});
    if (!choice) {
        return std::unexpected(kFolderPickerFailed);
    }
    if (!*choice || (*choice)->empty()) {
        return nullptr;
    }
    // output_folder checks the choice and gives the path that is stored.
    const fs::path folder = TRY(output::output_folder((*choice)->front()));
    const auto stored =
        state.output_directory.with([&folder](OutputDirectory &output) { output.folder = folder; });
    if (!stored) {
        return std::unexpected(kFolderBusy);
    }
    return folder.string();
}

CommandResult write_conversion_output(HostState &state, const channel::Arguments &arguments) {
    const std::string &bytes = arguments.bytes("bytes");
    // The size is checked before the name or the folder.
    if (bytes.size() > output::kMaxOutputBytes) {
        return std::unexpected(std::string(output::kOutputTooLargeMessage));
    }
    const std::string name =
        TRY(output::conversion_output_name(arguments.string("name"), arguments.string("format")));
    // The lock only covers the copy: one batch's writes run without it, and a folder picked
    // meanwhile only affects later writes.
    const auto stored =
        state.output_directory.with([](const OutputDirectory &output) { return output.folder; });
    // A failed lock and a missing folder are reported separately.
    if (!stored) {
        return std::unexpected(kFolderBusy);
    }
    if (!*stored) {
        return std::unexpected(kChooseFolderFirst);
    }
    // The stored folder is checked again at each write, not only when it was picked.
    TRY(output::still_output_folder(**stored));
    // Answers the path that write_conversion_file reports.
    const fs::path written = TRY(output::write_conversion_file(**stored, name, as_bytes(bytes)));
    return written.string();
}

CommandResult pick_import_source(platform::Dialogs &dialogs) {
    const auto choice = dialogs.show(source_dialog(platform::DialogKind::Open, "Import documents"));
    if (!choice) {
        return std::unexpected(kFilePickerFailed);
    }
    if (!*choice || (*choice)->empty()) {
        return nullptr;
    }
    // A read failure is carried in the source's error field, which becomes the command's error.
    const imports::ImportSource source = output::read_import_source((*choice)->front());
    if (source.error) {
        return std::unexpected(*source.error);
    }
    return source_json(source);
}

CommandResult pick_conversion_sources(platform::Dialogs &dialogs) {
    const auto choice =
        dialogs.show(source_dialog(platform::DialogKind::OpenMultiple, "Convert documents"));
    if (!choice) {
        return std::unexpected(kFilePickerFailed);
    }
    if (!*choice || (*choice)->empty()) {
        return nullptr;
    }
    // Any failure from read_import_sources ends the whole pick, with no partial list.
    const auto sources = TRY(output::read_import_sources(**choice));
    // One JSON source for each source read, in the order returned.
    nlohmann::json list = nlohmann::json::array();
    for (const imports::ImportSource &source : sources) {
        list.push_back(source_json(source));
    }
    return list;
}

} // namespace

std::vector<channel::Command> output_commands(CommandContext &context) {
    using channel::ArgumentType;
    using channel::Runs;
    HostState &state = context.state;
    platform::Dialogs &dialogs = context.dialogs;
    return {
        {.name = "export_document",
         .runs = Runs::Blocking,
         .arguments = {{"format", ArgumentType::String},
                       {"name", ArgumentType::String},
                       {"bytes", ArgumentType::Bytes}},
         .result = "string | null",
         .run =
             [&dialogs](const channel::Arguments &arguments) {
                 return export_document(dialogs, arguments);
             },
         .failure_message = kExportNotSaved},
        {.name = "save_prepared_export",
         .runs = Runs::Blocking,
         .arguments = {{"result", ArgumentType::String}, {"name", ArgumentType::String}},
         .result = "string | null",
         .run =
             [&state, &dialogs](const channel::Arguments &arguments) {
                 return save_prepared_export(state, dialogs, arguments);
             },
         .failure_message = kExportNotSaved},
        {.name = "release_prepared_export",
         .runs = Runs::Blocking,
         .arguments = {{"result", ArgumentType::String}},
         .result = "null",
         .run = [&state](const channel::Arguments &arguments) -> CommandResult {
             (void)state.prepared_exports.with(
                 [&](PreparedExports &prepared) { prepared.release(arguments.string("result")); });
             // Releasing answers null whether or not the lock was taken or the id was kept.
             return nullptr;
         }},
        {.name = "open_export_file",
         .runs = Runs::Blocking,
         .arguments = {{"path", ArgumentType::String}},
         .result = "null",
         .run = open_export_file,
         .failure_message = kExportGone},
        {.name = "open_export_folder",
         .runs = Runs::Blocking,
         .arguments = {{"path", ArgumentType::String}},
         .result = "null",
         .run = open_export_folder,
         .failure_message = kExportGone},
        {.name = "pick_output_directory",
         .runs = Runs::Blocking,
         .arguments = {},
         .result = "string | null",
         .run = [&state, &dialogs](
                    const channel::Arguments &) { return pick_output_directory(state, dialogs); },
         .failure_message = kFolderPickerFailed},
        {.name = "write_conversion_output",
         .runs = Runs::Blocking,
         .arguments = {{"format", ArgumentType::String},
                       {"name", ArgumentType::String},
                       {"bytes", ArgumentType::Bytes}},
         .result = "string",
         .run =
             [&state](const channel::Arguments &arguments) {
                 return write_conversion_output(state, arguments);
             },
         .failure_message = kOutputTaskFailed},
        {.name = "pick_conversion_sources",
         .runs = Runs::Blocking,
         .arguments = {},
         .result = "ImportSource[] | null",
         .run = [&dialogs](const channel::Arguments &) { return pick_conversion_sources(dialogs); },
         .failure_message = kFilePickerFailed},
        {.name = "pick_import_source",
         .runs = Runs::Blocking,
         .arguments = {},
         .result = "ImportSource | null",
         .run = [&dialogs](const channel::Arguments &) { return pick_import_source(dialogs); },
         .failure_message = kFilePickerFailed},
    };
}

} // namespace quorvello::host::commands
