#include <algorithm>
#include <cstring>
#include <memory_resource>
#include <optional>

#include "engine/markdown/block_parser.h"
#include "engine/markdown/heading_ids.h"
#include "engine/markdown/parser.h"
#include "platform/memory/large_buffer.h"

namespace quorvello::markdown {

// The source copy and an arena of text chunks. Lives on the heap so that moving a
// Document never moves the bytes its tokens point at.
struct Document::Storage {
    static constexpr std::size_t kChunkSize = 64 * 1024;

    std::string source;
    // The inline tokens of every `children` list made while emitting; made on first use.
    std::optional<std::pmr::monotonic_buffer_resource> children;
    std::vector<std::unique_ptr<char[]>> chunks;
    std::size_t used = 0;
    std::size_t capacity = 0;

    std::string_view store(std::string_view text) {
        if (text.empty()) {
            return {};
        }
        if (text.size() > kChunkSize / 4) {
            // Large pieces get a chunk of their own so the current chunk keeps its space.
            auto chunk = std::make_unique<char[]>(text.size());
            std::memcpy(chunk.get(), text.data(), text.size());
            const std::string_view view(chunk.get(), text.size());
            chunks.insert(chunks.end() - (chunks.empty() ? 0 : 1), std::move(chunk));
            return view;
        }
        if (capacity - used < text.size()) {
            chunks.push_back(std::make_unique<char[]>(kChunkSize));
            used = 0;
            capacity = kChunkSize;
        }
        char *target = chunks.back().get() + used;
        std::memcpy(target, text.data(), text.size());
        used += text.size();
        return {target, text.size()};
    }
};

Document::Document() : m_storage(std::make_unique<Storage>()) {}
Document::~Document() = default;
Document::Document(Document &&) noexcept = default;
Document &Document::operator=(Document &&other) noexcept {
    // The old tokens go before the storage their children live in.
    m_tokens = std::move(other.m_tokens);
    m_storage = std::move(other.m_storage);
    return *this;
}

std::pmr::memory_resource *Document::children_arena() {
    // A small first region comes from the warm heap; dense documents grow the arena geometrically.
    constexpr std::size_t kFirstRegion = std::size_t{64} << 10;
    if (!m_storage->children) {
        m_storage->children.emplace(kFirstRegion, platform::large_buffer_memory());
    }
    return &*m_storage->children;
}

void Document::release_children_arena() noexcept {
    if (m_storage->children) {
        m_storage->children->release();
    }
}

std::string_view Document::source() const noexcept {
    return m_storage->source;
}

std::string_view Document::store(std::string_view text) {
    return m_storage->store(text);
}

Options Options::exporter() noexcept {
    return Options{};
}

Options Options::exporter_with_math() noexcept {
    Options options;
    options.math = true;
    return options;
}

Options Options::preview() noexcept {
    Options options;
    options.math = true;
    options.linkify = true;
    options.heading_anchors = true;
    return options;
}

Options Options::html_export() noexcept {
    Options options;
    options.heading_anchors = true;
    return options;
}

Options Options::budget() noexcept {
    return Options{};
}

Options Options::commonmark() noexcept {
    Options options;
    options.tables = false;
    options.strikethrough = false;
    options.raw_html = RawHtml::Allow;
    options.destination_filter = false;
    return options;
}

namespace {

// NUL characters are replaced for safety, as CommonMark asks.
void replace_nul_characters(std::string &text) {
    if (text.find('\0') == std::string::npos) {
        return;
    }
    std::string replaced;
    replaced.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\0') {
            replaced += "\xEF\xBF\xBD";
        } else {
            replaced.push_back(c);
        }
    }
    text = std::move(replaced);
}

} // namespace

Document parse(std::string_view source, const Options &options) {
    Document document;
    std::string &copy = document.m_storage->source;
    copy.assign(source);
    replace_nul_characters(copy);
    BlockParser parser(document, options);
    parser.build();
    parser.emit_all();
    if (options.heading_anchors) {
        apply_heading_anchors(document.tokens());
    }
    return document;
}

void parse_blocks(std::string source, const Options &options,
                  const std::function<void(std::span<const Token>)> &sink) {
    Document document;
    document.m_storage->source = std::move(source);
    replace_nul_characters(document.m_storage->source);
    BlockParser parser(document, options);
    parser.build();
    HeadingIds ids;
    parser.emit_each([&](TokenList &tokens) {
        if (options.heading_anchors) {
            ids.apply(tokens);
        }
        sink(tokens);
    });
}

} // namespace quorvello::markdown
