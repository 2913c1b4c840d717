// Measures the document budget check's fast path and the preview render on a 1 MiB
// document, against peers in the same run: a plain std::string_view scan for the fast path,
// and markdown-it on node (warm, configured like the preview dialect) for both.
// Usage: render_bench [markdown-file]   (default: a generated realistic 1 MiB document)
#include "bench/render/corpus.h"
#include "bench/render/peer.h"
#include "bench/timing.h"
#include "engine/render/budget.h"
#include "engine/render/preview.h"
#include "platform/memory/heap_policy.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv) {
    using namespace quorvello;
    // The heap policy the app runs with.
    platform::settle_heap_policy();
    const std::string text =
        argc > 1 ? bench::read_file(argv[1]) : bench::realistic_markdown(1'048'576);
    std::printf("document: %zu bytes\n", text.size());

    std::size_t sink = 0;
    const double budget =
        bench::median_ms(500, [&] { sink += render::check_document_budget(text)->bytes; });
    const double naive = bench::median_ms(500, [&] {
        sink += text.size() <= 1'048'576 &&
                std::string_view(text).find("data:image/") == std::string_view::npos;
    });

    // The slow path: the same text (cut to leave room) plus five figures of about 1 MiB each.
    std::string with_figures = text.substr(0, text.size() - 4096) + "\n\n";
    for (int i = 0; i < 5; ++i) {
        with_figures += "![figure](" + bench::large_png_data_url(4000, 3000, 1'000'000) + ")\n\n";
    }
    const double budget_slow = bench::median_ms(15, [&] {
        sink += render::check_document_budget(with_figures)
                    .value_or(render::BudgetResult{})
                    .image_bytes;
    });

    render::PreviewRequest request;
    request.text = text;
    request.preview = true;
    const double render_ms = bench::median_ms(15, [&] {
        sink += render::render_preview(request)
                    .blocks.value_or(std::vector<render::PreviewBlock>{})
                    .size();
    });

    const std::string peer = bench::run_markdown_it_peer(text);

    std::printf("budget fast path: %.3f ms (goal <= 1 ms); string_view::find scan %.3f ms\n",
                budget, naive);
    std::printf("budget slow path: %.2f ms (%zu bytes with 5 figures, parsed)\n", budget_slow,
                with_figures.size());
    std::printf("preview render:   %.2f ms\n", render_ms);
    if (peer.empty()) {
        std::printf("node peer: not available\n");
    } else {
        const double peer_budget = bench::json_number(peer, "budget_ms");
        const double peer_render = bench::json_number(peer, "render_ms");
        std::printf("node peer: budget fast path %.3f ms, markdown-it render %.2f ms\n",
                    peer_budget, peer_render);
        std::printf("ratios (peer / ours): budget %.1fx, render %.1fx\n", peer_budget / budget,
                    peer_render / render_ms);
    }
    return sink == 42 ? 1 : 0;
}
