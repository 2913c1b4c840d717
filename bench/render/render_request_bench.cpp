// Measures the host's render_preview command end to end on the host side (UTF-8 bytes in,
// one parse for image sources, equations and blocks, the answer encoded once) for a 1 MiB document
// of 5,000 top-level blocks without images or equations, against markdown-it on node rendering the
// same text (warm, configured like the preview dialect).
// Usage: render_request_bench
#include "bench/render/corpus.h"
#include "bench/render/peer.h"
#include "bench/timing.h"
#include "host/commands/command_context.h"
#include "host/commands/preview_typesetter.h"
#include "platform/memory/heap_policy.h"
#include "platform/scripted_dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

int main() {
    using namespace quorvello;
    // The heap policy the app runs with.
    platform::settle_heap_policy();
    const std::string text = bench::block_markdown(5'000, 1'160'000);
    std::printf("document: %zu bytes, 5000 top-level blocks\n", text.size());

    host::HostState state;
    platform::ScriptedDialogs dialogs({});
    host::commands::PreviewTypesetter preview_typesetter(bench::read_file(QUORVELLO_MATH_BUNDLE));
    host::commands::CommandContext context{state, dialogs, [] {}, &preview_typesetter};
    const auto commands = host::commands::preview_commands(context);
    const host::channel::Command &render = commands.front();

    std::size_t answer_bytes = 0;
    std::size_t blocks = 0;
    const auto request = [&] {
        const host::channel::Arguments arguments(nlohmann::json{{"revision", 1}, {"preview", true}},
                                                 {{"text", text}});
        const auto answer = render.run(arguments);
        if (!answer) {
            std::fprintf(stderr, "render_preview failed: %s\n", answer.error().c_str());
            std::exit(1);
        }
        // A large answer is its JSON text as bytes; a small one the value itself.
        answer_bytes = answer->is_binary() ? answer->get_binary().size() : answer->dump().size();
    };
    request();
    {
        const auto answer = render.run(host::channel::Arguments(
            nlohmann::json{{"revision", 1}, {"preview", true}}, {{"text", text}}));
        if (answer->is_binary()) {
            const auto &binary = answer->get_binary();
            blocks = nlohmann::json::parse(binary.begin(), binary.end())["blocks"].size();
        } else {
            blocks = (*answer)["blocks"].size();
        }
    }
    const auto ours = bench::samples_ms(21, request);

    const std::string peer = bench::run_markdown_it_peer(text);

    std::printf("answer: %zu JSON bytes, %zu blocks\n", answer_bytes, blocks);
    std::printf("render_preview (host side): median %.2f ms, min %.2f ms, max %.2f ms "
                "(goal <= 40 ms median)\n",
                ours[ours.size() / 2], ours.front(), ours.back());
    if (peer.empty()) {
        std::printf("node peer: not available\n");
    } else {
        const double peer_render = bench::json_number(peer, "render_ms");
        std::printf("markdown-it render on node: median %.2f ms; ratio (peer / ours) %.2fx\n",
                    peer_render, peer_render / ours[ours.size() / 2]);
    }
    return 0;
}
