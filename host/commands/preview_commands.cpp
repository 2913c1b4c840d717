#include "engine/math/equations.h"
#include "engine/math/preview_math.h"
#include "engine/render/preview.h"
#include "engine/render/preview_json.h"
#include "engine/render/writer_images.h"
#include "host/channel/wire.h"
#include "host/commands/command_context.h"
#include "host/commands/preview_typesetter.h"
#include "host/state/preview_lists.h"

#include <cstddef>
#include <expected>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvello::host::commands {
namespace {

using channel::CommandResult;

constexpr const char *kImagesFailed =
    "Preview images could not be prepared. Your source remains editable.";
constexpr const char *kPreviewFailed =
    "Preview could not be generated. Your source remains editable.";

/// Answers whose strings reach this size leave as JSON text in bytes, which travels
/// beside the reply's JSON text; smaller ones travel inside the channel's message.
constexpr std::size_t kInlineAnswerBytes = channel::kLargeValueBytes;

/// The preview's hooks: relative pictures through the same reader as `read_writer_images`
/// (any failure of the request as a whole is the preview's image message) and equations
/// through the app's one typesetter, both from the tokens the blocks are rendered from.
render::PreviewOptions preview_hooks(HostState &state, PreviewTypesetter *typesetter) {
    render::PreviewOptions options;
    options.resolve_images =
        [reader = writer_image_reader(state)](std::span<const markdown::Token> tokens)
        -> std::expected<render::ImageMap, render::Error> {
        try {
            auto images = render::resolve_writer_images(tokens, reader);
            if (!images) {
                return std::unexpected(render::Error{kImagesFailed});
            }
            return std::move(*images);
        } catch (const std::exception &) {
            return std::unexpected(render::Error{kImagesFailed});
        }
    };
    if (typesetter != nullptr) {
        options.typeset_equations =
            [typesetter](
                std::span<const markdown::Token> tokens) -> std::optional<render::MathMap> {
            auto map = math::render_preview_math(math::equations_in(tokens), typesetter->engine,
                                                 typesetter->cache);
            if (!map) {
                return std::nullopt;
            }
            return std::move(*map);
        };
    }
    return options;
}

/// Bytes of the strings an answer carries: a bound of its JSON text up to escapes.
std::size_t answer_string_bytes(const render::PreviewResponse &response) {
    std::size_t bytes = 0;
    for (const auto &heading : response.headings) {
        bytes += heading.text.size() + 32;
    }
    if (response.blocks) {
        for (const auto &block : *response.blocks) {
            bytes += block.html.size() + 24;
        }
    }
    return bytes;
}

/// The answer, encoded once. With the list the page holds, blocks it already has are named by
/// count instead of sent again; the full list and the text are then kept as the next base. A
/// small answer is the JSON value itself; a large one its JSON text as bytes, beside
/// the reply's JSON text.
CommandResult answer_value(render::PreviewResponse response, std::string text, PreviewLists &lists,
                           const PreviewLists::List &base, std::uint64_t base_number) {
    std::optional<BlockReuse> reuse;
    std::vector<render::PreviewBlock> whole;
    if (response.blocks && base) {
        whole = std::move(*response.blocks);
        reuse = block_reuse(*base->blocks, whole);
        const auto first = whole.begin() + static_cast<std::ptrdiff_t>(reuse->prefix);
        const auto last = whole.end() - static_cast<std::ptrdiff_t>(reuse->suffix);
        response.blocks.emplace(first, last);
    }
    const bool inline_answer = answer_string_bytes(response) < kInlineAnswerBytes;
    nlohmann::json answer = render::preview_response_to_json(response);
    if (reuse) {
        answer["reuse"] = {{"base", base_number},
                           {"prefix", reuse->prefix},
                           {"suffix", reuse->suffix},
                           {"shift", reuse->shift}};
    }
    // An answer without blocks keeps the shown blocks with the new text, so that typing in
    // source mode sends edits and the preview's return still reuses what it showed.
    KeptBlocks blocks;
    if (response.blocks) {
        blocks = std::make_shared<const std::vector<render::PreviewBlock>>(
            reuse ? std::move(whole) : std::move(*response.blocks));
    } else {
        blocks = base ? base->blocks : std::make_shared<const std::vector<render::PreviewBlock>>();
    }
    answer["list"] = lists.keep(std::move(blocks), std::move(text));
    if (inline_answer) {
        return answer;
    }
    return channel::byte_array_value(
        answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

CommandResult render_preview_command(HostState &state, PreviewTypesetter *typesetter,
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
    auto text = sent_text(base, arguments, arguments.bytes("text"));
    if (!text) {
        return nlohmann::json{{"revision", revision}, {"resend", true}};
    }
    request.text = std::move(*text);
    request.preview = arguments.boolean("preview");
    auto response = render::render_preview(request, preview_hooks(state, typesetter));
    if (!response) {
        return std::unexpected(std::move(response.error().message));
    }
    return answer_value(std::move(*response), std::move(request.text), lists, base, base_number);
}

} // namespace

std::optional<std::string> sent_text(const PreviewLists::List &base,
                                     const channel::Arguments &arguments, std::string_view text) {
    if (!arguments.has("unchanged_start") && !arguments.has("unchanged_end")) {
        return std::string(text);
    }
    if (!base || !arguments.has("unchanged_start") || !arguments.has("unchanged_end")) {
        return std::nullopt;
    }
    return edited_text(base->text, arguments.unsigned_integer("unchanged_start"),
                       arguments.unsigned_integer("unchanged_end"), text);
}

std::vector<channel::Command> preview_commands(CommandContext &context) {
    using channel::ArgumentType;
    HostState &state = context.state;
    PreviewTypesetter *typesetter = context.preview_typesetter;
    return {
        {.name = "render_preview",
         .runs = channel::Runs::Blocking,
         .arguments = {{"revision", ArgumentType::UnsignedInteger},
                       {"text", ArgumentType::Bytes},
                       {"preview", ArgumentType::Boolean},
                       {"base", ArgumentType::UnsignedInteger, true},
                       {"unchanged_start", ArgumentType::UnsignedInteger, true},
                       {"unchanged_end", ArgumentType::UnsignedInteger, true}},
         .result = "Record<string, unknown> | Uint8Array",
         .run =
             [&state, typesetter](const channel::Arguments &arguments) {
                 return render_preview_command(state, typesetter, state.preview_lists, arguments);
             },
         .failure_message = kPreviewFailed},
    };
}

} // namespace quorvello::host::commands
