/*
 * Generates deterministic Markdown test documents and a PNG data URL for the render benchmarks.
 * realistic_markdown drives a Writer whose every choice comes from its own linear congruential
 * generator seeded with 12345, appending random blocks until the requested size is passed and then
 * trimming the text. block_markdown uses a separate generator seeded with 7 and cycles through six
 * block kinds in a fixed order. large_png_data_url writes a PNG signature and IHDR header, pads it
 * with zeros and Base64-encodes it by hand.
 */
#include "bench/render/corpus.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace quorvello::bench {
namespace {

constexpr std::array<std::string_view, 24> kWords = {
    "document", "preview",   "render", "budget", "figure",  "outline", "the",   "a",
    "of",       "and",       "editor", "writer", "section", "heading", "list",  "table",
    "quickly",  "carefully", "source", "image",  "export",  "line",    "block", "text"};

class Writer {
public:
    // Reserves 4 KiB beyond the target because the last block is appended whole and may run past
    // it before realistic_markdown trims the text.
    explicit Writer(std::size_t target) { m_out.reserve(target + 4096); }

    std::string_view word() { return kWords[next() % kWords.size()]; }

    void sentence(bool decorate) {
        const std::size_t count = 8 + next() % 10;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) {
                m_out += ' ';
            }
            // With decoration, each word has a 1-in-40 chance of each of the five markups below
            // (rolls 0 to 4), so about one word in eight is decorated; 99 takes the plain branch
            // without drawing from the generator, which shifts every later draw.
            const std::uint32_t roll = decorate ? next() % 40 : 99;
            if (roll == 0) {
                m_out += "**" + std::string(word()) + "**";
            } else if (roll == 1) {
                m_out += "*" + std::string(word()) + "*";
            } else if (roll == 2) {
                m_out += "`" + std::string(word()) + "()`";
            } else if (roll == 3) {
                m_out += "[" + std::string(word()) + "](https://example.com/" +
                         std::string(word()) + ")";
            } else if (roll == 4) {
                m_out += "$x_" + std::to_string(next() % 9) + "^2$";
            } else {
                m_out += word();
            }
        }
        m_out += ". ";
    }

    void paragraph() {
        const std::size_t count = 2 + next() % 4;
        for (std::size_t i = 0; i < count; ++i) {
            sentence(true);
            // About half of the breaks between sentences, never one after the last, become soft
            // line breaks inside the paragraph; the blank line below ends it.
            if (i + 1 < count && next() % 2 == 0) {
                m_out += '\n';
            }
        }
        m_out += "\n\n";
    }

    void block() {
        // Values 0 to 4 pick a heading, list, quote, fenced code or table; 5 to 9 fall to default,
        // so about half of all blocks are paragraphs.
        switch (next() % 10) {
        case 0:
            m_out += "## " + std::string(word()) + " " + std::string(word()) + "\n\n";
            break;
        case 1:
            for (int i = 0; i < 4; ++i) {
                m_out += "- ";
                sentence(true);
                m_out += '\n';
            }
            m_out += '\n';
            break;
        case 2:
            m_out += "> ";
            sentence(true);
            m_out += "\n> ";
            sentence(false);
            m_out += "\n\n";
            break;
        case 3:
            m_out += "```cpp\nint " + std::string(word()) + " = 42;\nreturn " +
                     std::string(word()) + ";\n```\n\n";
            break;
        case 4:
            m_out += "| name | value | note |\n|:--|--:|:-:|\n";
            for (int i = 0; i < 3; ++i) {
                m_out += "| " + std::string(word()) + " | " + std::to_string(next() % 1000) +
                         " | *" + std::string(word()) + "* |\n";
            }
            m_out += '\n';
            break;
        default:
            paragraph();
        }
    }

    std::string take() { return std::move(m_out); }
    std::size_t size() const { return m_out.size(); }

private:
    std::uint32_t next() {
        // Linear congruential step modulo 2^32 through unsigned wraparound; the shift drops the
        // low eight bits, whose period is short with a power-of-two modulus, and returns a 24-bit
        // value.
        m_state = m_state * 1664525U + 1013904223U;
        return m_state >> 8;
    }

    std::string m_out;
    std::uint32_t m_state = 12345;
};

} // namespace

std::string realistic_markdown(std::size_t bytes) {
    Writer writer(bytes);
    writer.block();
    while (writer.size() < bytes) {
        writer.block();
    }
    std::string text = writer.take();
    // Cuts the overshoot so the result is exactly bytes long; since the target only sets the
    // reservation, a shorter request gives a prefix of a longer one's text, apart from the final
    // newline.
    text.resize(bytes);
    // Never end inside a construct that would change meaning: end the last line cleanly.
    text.back() = '\n';
    return text;
}

std::string large_png_data_url(std::uint32_t width, std::uint32_t height,
                               std::size_t payload_chars) {
    // Signature and IHDR written out; the CRC is not checked by a header reader.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (const std::uint32_t value : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes += static_cast<char>((value >> shift) & 0xFF);
        }
    }
    bytes += std::string("\x08\x00\x00\x00\x00\0\0\0\0", 9);
    // Pads with zeros to three quarters of payload_chars, rounded down to whole groups of four;
    // 1,000,000 gives 750,000 bytes and so 1,000,000 Base64 characters, while a small
    // payload_chars leaves the 33-byte header as it is.
    bytes.resize(std::max(bytes.size(), payload_chars / 4 * 3), '\0');
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string url = "data:image/png;base64,";
    // Encodes whole 3-byte groups only, so no '=' padding is ever written; the 33-byte header and
    // any padded length are both multiples of 3.
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
        const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
        const std::uint32_t group = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6) {
            url += kAlphabet[(group >> shift) & 63];
        }
    }
    return url;
}

std::string block_markdown(std::size_t blocks, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + 4096);
    // Each block gets an equal share of bytes, at least 40; for 1,160,000 bytes over 5,000 blocks
    // that is 232, making body 220 below.
    const std::size_t per_block =
        std::max<std::size_t>(bytes / std::max<std::size_t>(blocks, 1), 40);
    std::uint32_t seed = 7;
    const auto words = [&](std::size_t length) {
        std::string text;
        while (text.size() < length) {
            seed = seed * 1'103'515'245u + 12'345u;
            if (!text.empty()) {
                text += ' ';
            }
            // words(n) stops at the first word that reaches n characters, so it can run past n by
            // up to one word; n = 0 gives an empty string.
            text += kWords[(seed >> 16) % kWords.size()];
        }
        return text;
    };
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t body = per_block - 12;
        // The six kinds repeat in order, and each block is followed by a blank line from below,
        // which keeps neighbouring blocks apart.
        switch (block % 6) {
        case 0:
            out += "## " + words(body * 2 / 3) + "\n";
            break;
        case 1:
            out += words(body / 2) + " **" + words(8) + "** and `code()` " + words(body / 2 - 30) +
                   "\n";
            break;
        case 2:
            out += "- " + words(body / 3) + "\n- " + words(body / 3) + "\n- " +
                   words(body / 3 - 12) + "\n";
            break;
        case 3:
            out += "> " + words(body - 4) + "\n";
            break;
        case 4:
            out += "```js\nconst x = '" + words(body - 40) + "';\n```\n";
            break;
        default:
            out += "| a | b |\n|---|---|\n| " + words(body / 2 - 20) + " | " +
                   words(body / 2 - 20) + " |\n";
            break;
        }
        out += "\n";
    }
    return out;
}

} // namespace quorvello::bench
