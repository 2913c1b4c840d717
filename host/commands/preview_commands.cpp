#include "engine/render/preview.h"
#include "engine/render/preview_json.h"
#include "engine/render/writer_images.h"
#include "host/channel/wire.h"
#include "host/commands/command_context.h"
#include "host/commands/preview_math.h"

#include <limits>

namespace quorvello::host::commands {
namespace {

using channel::CommandResult;

constexpr const char* kImagesFailed =
    "Preview images could not be prepared. Your source remains editable.";
constexpr const char* kPreviewFailed =
    "Preview could not be generated. Your source remains editable.";

/// The text's relative pictures through the same reader as `read_writer_images`; any
/// failure of the request as a whole is the preview's image message.
std::expected<render::ImageMap, std::string> preview_images(HostState& state,
                                                            std::string_view text) {
    const render::WriterImageReader reader = [&state](const std::vector<std::string>& sources)
        -> std::expected<std::vector<render::WriterImageAnswer>, render::Error> {
        auto answers = read_writer_images(state, sources);
        if (!answers) {
            return std::unexpected(render::Error{std::move(answers.error())});
        }
        return std::move(*answers);
    };
    try {
        auto images = render::resolve_writer_images(text, reader);
        if (!images) {
            return std::unexpected(kImagesFailed);
        }
        return std::move(*images);
    } catch (const std::exception&) {
        return std::unexpected(kImagesFailed);
    }
}

CommandResult render_preview_command(HostState& state, PreviewMath* preview_math,
                                     const channel::Arguments& arguments) {
    const std::uint64_t revision = arguments.unsigned_integer("revision");
    if (revision > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::unexpected(kPreviewFailed);
    }
    render::PreviewRequest request;
    request.revision = static_cast<std::int64_t>(revision);
    request.text = arguments.bytes("text");
    request.preview = arguments.boolean("preview");
    if (request.preview && request.text.find("![") != std::string::npos) {
        auto images = preview_images(state, request.text);
        if (!images) {
            return std::unexpected(std::move(images.error()));
        }
        request.images = std::move(*images);
    }
    if (preview_math != nullptr) {
        math::fill_preview_math(request, preview_math->engine, preview_math->cache);
    }
    const render::PreviewResponse response = render::render_preview(request);
    // Bytes, so that a large answer leaves through the out-of-band path.
    return channel::byte_array_value(render::preview_response_to_json(response).dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace

std::vector<channel::Command> preview_commands(CommandContext& context) {
    using channel::ArgumentType;
    HostState& state = context.state;
    PreviewMath* preview_math = context.preview_math;
    return {
        {.name = "render_preview",
         .runs = channel::Runs::blocking,
         .arguments = {{"revision", ArgumentType::unsigned_integer},
                       {"text", ArgumentType::bytes},
                       {"preview", ArgumentType::boolean}},
         .run = [&state, preview_math](const channel::Arguments& arguments) {
             return render_preview_command(state, preview_math, arguments);
         },
         .failure_message = kPreviewFailed},
    };
}

} // namespace quorvello::host::commands
