/*
 * Lets the writer page and the render engine read image files named relative to the open document,
 * and adds commands to pick an image file and open a document link in the browser.
 * read_writer_images is the shared path: it caps the number of sources, copies the session's path
 * under the session lock, then reads the files outside it. writer_image_reader wraps it for the
 * engine, turning every error or exception into a render::Error. Image bytes go to the page as
 * byte-array values, and failures as fixed sentences.
 */
#include "engine/render/writer_images.h"
#include "host/channel/wire.h"
#include "host/commands/command_context.h"
#include "host/images/document_link.h"
#include "host/images/image_file.h"
#include "host/images/relative_images.h"
#include "platform/open_in_browser.h"

#include "engine/jobs/result.h"

namespace quorvello::host::commands {
namespace {

using channel::CommandResult;

constexpr const char *kTooManySources = "Preview supports up to 16 relative images.";
constexpr const char *kDocumentBusy = "The document is busy.";
constexpr const char *kImagesNotRead = "Images could not be read.";
constexpr const char *kPickerFailed = "The image picker could not be opened.";
constexpr const char *kBrowserFailed = "The browser could not be opened.";

// Each answer becomes a two-element array [source, bytes], in input order, with null where the
// answer holds no bytes.
nlohmann::json answers_json(const std::vector<images::ImageAnswer> &answers) {
    nlohmann::json pairs = nlohmann::json::array();
    for (const auto &[source, bytes] : answers) {
        pairs.push_back(nlohmann::json::array(
            {source, bytes ? channel::byte_array_value(*bytes) : nlohmann::json(nullptr)}));
    }
    return pairs;
}

platform::DialogRequest image_dialog_request() {
    return platform::DialogRequest{platform::DialogKind::Open,
                                   "Insert image",
                                   {platform::FileFilter{"Images", {"png", "jpg", "jpeg", "webp"}}},
                                   {}};
}

} // namespace

std::expected<std::vector<images::ImageAnswer>, std::string>
read_writer_images(HostState &state, const std::vector<std::string> &sources) {
    // Refused before the session is touched, so an oversized request never takes the lock.
    if (sources.size() > render::kMaxWriterImageSources) {
        return std::unexpected(kTooManySources);
    }
    // The lock is held only to copy the path; the files are read afterwards.
    auto path = state.session.with([](documents::Session &session) { return session.path; });
    // An empty path from the session is answered with the busy sentence, and no file is read.
    if (!path) {
        return std::unexpected(kDocumentBusy);
    }
    return images::read_relative_images(*path, sources);
}

render::WriterImageReader writer_image_reader(HostState &state) {
    // Captures the state by reference, so the state must outlive the returned reader.
    return [&state](const std::vector<std::string> &sources)
               -> std::expected<std::vector<render::WriterImageAnswer>, render::Error> {
        // Errors from read_writer_images keep their sentence; exceptions become kImagesNotRead.
        try {
            auto answers = read_writer_images(state, sources);
            if (!answers) {
                return std::unexpected(render::Error{std::move(answers.error())});
            }
            return std::move(*answers);
        } catch (const std::exception &) {
            // The engine calls this inside its own steps: a failure stays one sentence.
            return std::unexpected(render::Error{kImagesNotRead});
        }
    };
}

std::vector<channel::Command> writer_image_commands(CommandContext &context) {
    using channel::ArgumentType;
    using channel::Runs;
    HostState &state = context.state;
    platform::Dialogs &dialogs = context.dialogs;
    return {
        {.name = "read_writer_images",
         .runs = Runs::Blocking,
         .arguments = {{"sources", ArgumentType::StringArray}},
         .result = "Array<[string, Uint8Array | null]>",
         .run = [&state](const channel::Arguments &arguments) -> CommandResult {
             // Sources keep the page's order, which answers_json preserves.
             const auto sources = arguments.json("sources").get<std::vector<std::string>>();
             auto answers = TRY(read_writer_images(state, sources));
             return answers_json(answers);
         },
         .failure_message = kImagesNotRead},
        {.name = "pick_writer_image",
         .runs = Runs::Blocking,
         .arguments = {},
         .result = "Uint8Array | null",
         .run = [&dialogs](const channel::Arguments &) -> CommandResult {
             // A failure to show the dialog is one case; a cancelled or empty choice is another
             // and answers null, not an error.
             auto choice = dialogs.show(image_dialog_request());
             if (!choice) {
                 return std::unexpected(kPickerFailed);
             }
             if (!*choice || (*choice)->empty()) {
                 return nullptr;
             }
             // Only the first chosen file is read, with the picked-image rules; its read error
             // passes through TRY.
             auto bytes =
                 TRY(images::read_image_file((*choice)->front(), images::ImageUse::Picked));
             return channel::byte_array_value(bytes);
         },
         .failure_message = kPickerFailed},
        {.name = "open_document_link",
         .runs = Runs::Blocking,
         .arguments = {{"url", ArgumentType::String}},
         .result = "null",
         .run = [](const channel::Arguments &arguments) -> CommandResult {
             // The link is checked first, and the checker's error is returned before any browser
             // is opened.
             auto url = TRY(images::checked_document_link(arguments.string("url")));
             if (!platform::open_in_browser(url)) {
                 return std::unexpected(kBrowserFailed);
             }
             return nullptr;
         },
         .failure_message = kBrowserFailed},
    };
}

} // namespace quorvello::host::commands
