#include "engine/render/preview.h"
#include "engine/render/preview_json.h"
#include "engine/render/writer_images.h"
#include "host/channel/wire.h"
#include "host/commands/command_context.h"
#include "host/commands/preview_lists.h"
#include "host/commands/preview_math.h"

#include <limits>
#include <memory>

namespace quorvello::host::commands {
namespace {

using channel::CommandResult;

constexpr const char *kImagesFailed =
    "Preview images could not be prepared. Your source remains editable.";
constexpr const char *kPreviewFailed =
    "Preview could not be generated. Your source remains editable.";

/// The text's relative pictures through the same reader as `read_writer_images`; any
/// failure of the request as a whole is the preview's image message.
std::expected<render::ImageMap, std::string> preview_images(HostState &state,
                                                            std::string_view text) {
    const render::WriterImageReader reader = [&state](const std::vector<std::string> &sources)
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
    } catch (const std::exception &) {
        return std::unexpected(kImagesFailed);
    }
}

/// The answer's JSON. With the list the page holds, blocks it already has are named by count
/// instead of sent again; the full list and its text are then kept as the next base.
nlohmann::json answer_json(render::PreviewResponse response, std::string text, PreviewLists &lists,
                           const PreviewLists::List &base, std::uint64_t base_number) {
    if (!response.blocks) {
        return render::preview_response_to_json(response);
    }
    std::vector<render::PreviewBlock> blocks = std::move(*response.blocks);
    std::optional<BlockReuse> reuse;
    if (base) {
        reuse = block_reuse(base->blocks, blocks);
        const auto first = blocks.begin() + static_cast<std::ptrdiff_t>(reuse->prefix);
        const auto last = blocks.end() - static_cast<std::ptrdiff_t>(reuse->suffix);
        response.blocks.emplace(first, last);
    } else {
        response.blocks = std::move(blocks);
    }
    nlohmann::json answer = render::preview_response_to_json(response);
    if (reuse) {
        answer["reuse"] = {{"base", base_number},
                           {"prefix", reuse->prefix},
                           {"suffix", reuse->suffix},
                           {"shift", reuse->shift}};
    } else {
        blocks = std::move(*response.blocks);
    }
    answer["list"] = lists.keep(std::move(blocks), std::move(text));
    return answer;
}

CommandResult render_preview_command(HostState &state, PreviewMath *preview_math,
                                     PreviewLists &lists, const channel::Arguments &arguments) {
    const std::uint64_t revision = arguments.unsigned_integer("revision");
    if (revision > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::unexpected(kPreviewFailed);
    }
    // A page that names no list holds none (a first render, a load): nothing kept serves it.
    const bool has_base = arguments.has("base");
    const std::uint64_t base_number = has_base ? arguments.unsigned_integer("base") : 0;
    if (!has_base) {
        lists.clear();
    }
    const PreviewLists::List base = has_base ? lists.find(base_number) : nullptr;
    render::PreviewRequest request;
    request.revision = static_cast<std::int64_t>(revision);
    if (arguments.has("unchanged_start") || arguments.has("unchanged_end")) {
        std::optional<std::string> text;
        if (base && arguments.has("unchanged_start") && arguments.has("unchanged_end")) {
            text =
                edited_text(base->text, arguments.unsigned_integer("unchanged_start"),
                            arguments.unsigned_integer("unchanged_end"), arguments.bytes("text"));
        }
        if (!text) {
            // The text the edit was made against is gone: the page sends the whole text again.
            return channel::byte_array_value(
                nlohmann::json{{"revision", revision}, {"resend", true}}.dump());
        }
        request.text = std::move(*text);
    } else {
        request.text = arguments.bytes("text");
    }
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
    render::PreviewResponse response = render::render_preview(request);
    // Bytes, so that a large answer leaves through the out-of-band path.
    return channel::byte_array_value(
        answer_json(std::move(response), std::move(request.text), lists, base, base_number)
            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace

std::vector<channel::Command> preview_commands(CommandContext &context) {
    using channel::ArgumentType;
    HostState &state = context.state;
    PreviewMath *preview_math = context.preview_math;
    auto lists = std::make_shared<PreviewLists>();
    return {
        {.name = "render_preview",
         .runs = channel::Runs::blocking,
         .arguments = {{"revision", ArgumentType::unsigned_integer},
                       {"text", ArgumentType::bytes},
                       {"preview", ArgumentType::boolean},
                       {"base", ArgumentType::unsigned_integer, true},
                       {"unchanged_start", ArgumentType::unsigned_integer, true},
                       {"unchanged_end", ArgumentType::unsigned_integer, true}},
         .result = "Uint8Array",
         .run =
             [&state, preview_math, lists](const channel::Arguments &arguments) {
                 return render_preview_command(state, preview_math, *lists, arguments);
             },
         .failure_message = kPreviewFailed},
    };
}

} // namespace quorvello::host::commands
